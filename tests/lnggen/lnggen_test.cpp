// Language library descriptions and the shipped C library: the reader and
// its refusals, the committed c.lng against a fresh build, what loading it
// gives, the library's own declaration checks, and its language functions
// compiled as statements call them (generated_test.cpp compiles what the
// generator writes with it).
#include "description.h"

#include "language/language.h"
#include "linker/linker.h"
#include "platform/textcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text description is the source; c.lng is the binary built from it, and the tests below hold
// the two together.
const std::string kDescPath = std::string(KV_REPO_DATA_DIR) + "/c.lng.txt";
const std::string kLngPath = std::string(KV_REPO_DATA_DIR) + "/c.lng";

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, not as an error.
std::string readFile(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed on return, so a compiler started afterwards sees the whole text.
void writeFile(const std::string &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Test texts are written in UTF-8 source but the literals are EUC-JP; the
// description reader wants UTF-8, so Japanese in them goes through this.
std::string utf8(const char *euc)
{
    // The converter hands over a malloc'd buffer; the pointer frees it with free after the
    // returned string has taken its copy.
    std::unique_ptr<char, decltype(&std::free)> s(ZorEucToUtf8(euc), &std::free);
    return s.get();
}

// Each test gets its own open linker root and an empty output directory. Instances a test creates
// go through keep, which leaves freeing them to TearDown, so a test that stops at a failed ASSERT
// still releases them.
class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        root = openLinker();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::string(KV_TEST_OUT_DIR) + "/" + info->name();
        // Files from an earlier run are removed, so a test cannot pass or fail on stale output.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // Instances are freed while the linker root they were made under is still open; closing it
        // first would turn the order around.
        for (Instance *i : owned) freeInstance(i);
        closeLinker(root);
    }
    // Null is handed back without being recorded, so a call can be wrapped directly and the result
    // checked afterwards.
    Instance *keep(Instance *i)
    {
        if (i) owned.push_back(i);
        return i;
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed load is only
    // recorded here and null comes back; callers assert on the result before using it.
    Instance *shipped()
    {
        std::string error;
        Instance *lang = keep(loadLanguageLibrary(kLngPath.c_str(), &error));
        EXPECT_NE(lang, nullptr) << error;
        return lang;
    }

    LinkerRoot *root = nullptr;
    std::vector<Instance *> owned;
    std::string dir;
};

// ---------------------------------------------------------------- the reader

TEST(LanguageDescription, ReadsEveryDirectiveWithItsTexts)
{
    // Two layers of escapes are at work: the four backslashes before t in this source are two in
    // the description, and the reader turns those into one. The text also has an indented
    // directive, a line ending in CR LF and a list key whose rows are split by another directive.
    std::string text = "# comment\n"
                       "library C言語 \"二行の\\nコメント\"\n"
                       "  format KEY_VALDEF_FORMAT \"%s\\\\t%s\" \"bs-t stays\"\n"
                       "format KEY_IF_ \"if (%s) {\"\n"
                       "flag KEY_PROTO_OUT ON\n"
                       "list KEY_VALTYPE \"int\" \"整数\"\n"
                       "property KEY_MAINDEF_EXP \".c\"\n"
                       "list KEY_VALTYPE \"int\" \"again\"\n"
                       "property KEY_MAINDEF_STD <<END\n"
                       "/*\n"
                       " *\t\"as is\" \\n\n"
                       " */\n"
                       "END\n"
                       "function return \"予約語\" \"戻る\" fence\n"
                       "param [,value \"\" \"戻り値\"\n"
                       "function strlen \"string.h\" \"長さ\"\r\n"
                       "param s \"const char *\" \"\\\"s\\\"\"\n";
    LanguageDescription d;
    std::string error;
    ASSERT_EQ(parseLanguageDescription(utf8(text.c_str()), &d, &error), 0) << error;
    EXPECT_EQ(d.name, "C言語");
    EXPECT_EQ(d.comment, "二行の\nコメント");
    // Seven entry directives give six entries, because the second KEY_VALTYPE row joins the first
    // instead of opening a new entry.
    ASSERT_EQ(d.entries.size(), 6u);
    // Description order, a list key where its first row stands.
    const char *keys[] = {"KEY_VALDEF_FORMAT", "KEY_IF_", "KEY_PROTO_OUT", "KEY_VALTYPE", "KEY_MAINDEF_EXP",
                          "KEY_MAINDEF_STD"};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(d.entries[i].key, keys[i]);
    // An escaped backslash stays a backslash followed by the letter t, not a tab, whereas \n in
    // the library comment above became a real newline.
    EXPECT_EQ(d.entries[0].value, "%s\\t%s");
    EXPECT_EQ(d.entries[0].comment, "bs-t stays");
    EXPECT_EQ(d.entries[2].kind, kKeyFlag);
    EXPECT_EQ(d.entries[2].value, "ON");
    // Rows are not merged by value: "int" appears twice and both rows stay, in order, each with
    // its own comment.
    ASSERT_EQ(d.entries[3].rows.size(), 2u);
    EXPECT_EQ(d.entries[3].rows[0].comment, "整数");
    EXPECT_EQ(d.entries[3].rows[1].comment, "again");
    // Text between <<END and END is taken raw: the quotes, the tab and the backslash with n
    // survive, and the newline before END is not part of the value.
    EXPECT_EQ(d.entries[5].value, "/*\n *\t\"as is\" \\n\n */");
    ASSERT_EQ(d.functions.size(), 2u);
    EXPECT_TRUE(d.functions[0].fence);
    EXPECT_EQ(d.functions[0].params[0].name, "[,value");
    EXPECT_EQ(d.functions[0].params[0].type, "");
    // The strlen line ends in CR LF; the carriage return must not be taken for a fourth value,
    // which could only be "fence".
    EXPECT_FALSE(d.functions[1].fence);
    EXPECT_EQ(d.functions[1].params[0].comment, "\"s\"");
}

TEST(LanguageDescription, RefusesFaultsWithTheirLine)
{
    const std::string lib = "library C \"\"\n";
    std::string tooMany = lib + "function f \"\" \"\"\n";
    for (int i = 0; i < 11; i++) tooMany += "param p" + std::to_string(i) + " \"int\" \"\"\n";
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {"format KEY_IF_ \"x\"\n", "no \"library\" line"},
        {lib + "lib C \"\"\n", "line 2: unknown directive lib"},
        {lib + "library D \"\"\n", "line 2: a second \"library\" line"},
        {lib + "format KEY_IF \"if\"\n", "line 2: unknown key KEY_IF"},
        {lib + "flag KEY_IF_ ON\n", "line 2: KEY_IF_ is a format key"},
        {lib + "format KEY_VALTYPE \"int\"\n", "line 2: KEY_VALTYPE is a list key"},
        {lib + "flag KEY_USEMAIN on\n", "line 2: a flag is ON or OFF"},
        {lib + "format KEY_IF_ \"a\"\nformat KEY_IF_ \"b\"\n", "line 3: KEY_IF_ given twice"},
        {lib + "list KEY_USER \";\"\n", "line 2: \"list\" takes 3 values"},
        {lib + "format KEY_IF_ \"if (%s\n", "line 2: unterminated text"},
        {lib + "format KEY_IF_ \"\\x\"\n", "line 2: unknown escape \\x"},
        {lib + "format KEY_IF_ \"a\"b\n", "line 2: text runs into a word"},
        {lib + "property KEY_MAINDEF_STD <<END x\n", "line 2: \"<<END\" must end the line"},
        {lib + "\nproperty KEY_MAINDEF_STD <<END\n/*\n*/\n", "line 3: no line \"END\" ends the text"},
        {lib + "param p \"int\" \"\"\n", "line 2: \"param\" before any \"function\""},
        {tooMany, "line 13: f has more than 10 parameters"},
        {lib + "function f \"\" \"\" inline\n", "line 2: the fourth value of a function can only be fence"},
        {lib + "function f \"\" \"\"\nfunction f \"\" \"\"\n", "line 3: function f given twice"},
        {lib + "function \"f\" \"\" \"\"\n", "line 2: a function name must be a bare word"},
        {lib + "function " + std::string(100, 'f') + " \"\" \"\"\n", "line 2: a function name longer than 99 bytes"},
        {lib + "# ok\nformat KEY_IF_ \"\xF0\x9F\x98\x80\"\n", "line 3: a character without EUC-JP form or bad UTF-8"},
        {lib + "format KEY_IF_ \"\xE3\x81\"\n", "line 2: a character without EUC-JP form or bad UTF-8"},
    };
    for (const Case &c : cases) {
        LanguageDescription d;
        // A marker value: a refused text must leave the caller's description as it was, even when
        // the fault comes after lines that were read correctly.
        d.name = "untouched";
        std::string error;
        EXPECT_EQ(parseLanguageDescription(c.text, &d, &error), -1) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(d.name, "untouched") << c.text;
    }
}

// ---------------------------------------------------------------- the shipped file

TEST_F(LanguageFileTest, CommittedLibraryEqualsAFreshBuild)
{
    LanguageDescription d;
    std::string error;
    ASSERT_EQ(readLanguageDescription(kDescPath.c_str(), &d, &error), 0) << error;
    // Built in memory from the description, then saved under the test's own directory, so the
    // committed file is never written to.
    Instance *lang = keep(buildLanguageLibrary(d));
    ASSERT_NE(lang, nullptr);
    std::string fresh = dir + "/c.lng";
    ASSERT_EQ(saveLanguageLibrary(fresh.c_str(), lang), 0);
    // The comparison is byte for byte, so building and saving must not put anything into the file
    // that varies between runs. Comparing inside EXPECT_TRUE also keeps the binary contents out of
    // the failure message.
    EXPECT_TRUE(readFile(fresh) == readFile(kLngPath))
        << "data/c.lng is not the build of data/c.lng.txt; rebuild it with the target lng_update";
}

// Every key the generator and the routine seeding read.
TEST_F(LanguageFileTest, ShippedLibraryHoldsEveryKeyTheGeneratorReads)
{
    Instance *lang = shipped();
    ASSERT_NE(lang, nullptr);
    for (const char *key : {"KEY_IF_", "KEY_ELSE_", "KEY_ENDIF_", "KEY_WHILE_", "KEY_ENDWHILE_", "KEY_SWITCH_",
                            "KEY_CASE_", "KEY_BREAK_", "KEY_DEFAULT_", "KEY_ENDSWITCH_", "KEY_LABEL_DEF_",
                            "KEY_LABEL_USE_", "KEY_GOTO_", "KEY_LINECOM_", "KEY_LINEEND_", "KEY_VALDEF_FORMAT",
                            "KEY_FUNCDEF_FORMAT", "KEY_PARMDEF_FORMAT"}) {
        const char *v = formatEntry(lang, key);
        // A missing key gives null, so this has to stop the test before v[0] is read; an entry
        // that exists but is empty fails on the next line.
        ASSERT_NE(v, nullptr) << key;
        EXPECT_NE(v[0], '\0') << key;
    }
    // Flags are read through the same call as formats, but only the exact texts ON and OFF are
    // accepted.
    for (const char *key : {"KEY_VALDEF_USE", "KEY_VALDEF_POSITION", "KEY_LVALDEF_USE", "KEY_LOCALVALDEF_POSITION",
                            "KEY_FUNCDEF_POSITION", "KEY_PARMDEF_POSITION", "KEY_PROTO_OUT", "KEY_USEMAIN",
                            "KEY_USEFUNC"}) {
        const char *v = formatEntry(lang, key);
        ASSERT_NE(v, nullptr) << key;
        EXPECT_TRUE(std::string(v) == "ON" || std::string(v) == "OFF") << key;
    }
    for (const char *key : {"KEY_VALTYPE", "KEY_OPERATE", "KEY_LOGIC_OPERATE", "KEY_COMP_OPERATE", "KEY_CLASS",
                            "KEY_STATEMENT", "KEY_USER", "KEY_KAKKO", "KEY_MAINDEF2_LIST", "KEY_MAINDEF3_LIST"})
        EXPECT_FALSE(listEntries(lang, key).empty()) << key;
    // Properties have their own accessor; asking formatEntry for them would not test what is read
    // here.
    for (const char *key : {"KEY_MAINDEF_STD", "KEY_PROTO_FORM", "KEY_MAINDEF_EXP", "KEY_MAINTITLE", "KEY_FUNCTITLE"}) {
        const char *v = libraryProperty(lang, key);
        ASSERT_NE(v, nullptr) << key;
        EXPECT_NE(v[0], '\0') << key;
    }
    EXPECT_EQ(sourceExtension(lang), ".c");
    // The extension of the document path is replaced, not added to: "prog.flx" gives "prog.c", in
    // the same directory.
    EXPECT_EQ(sourceFilePath("/p/prog.flx", lang), "/p/prog.c");
}

// Loading gives back exactly what the description says, entry by entry.
TEST_F(LanguageFileTest, LoadingTheShippedLibraryGivesTheDescribedEntries)
{
    LanguageDescription d;
    std::string error;
    ASSERT_EQ(readLanguageDescription(kDescPath.c_str(), &d, &error), 0) << error;
    Instance *lang = shipped();
    ASSERT_NE(lang, nullptr);
    EXPECT_EQ(instanceName(lang), d.name);
    // Comparing a null char pointer with a std::string is undefined, so presence is asserted
    // before the content is compared. The format and property cases below do the same.
    ASSERT_NE(instanceComment(lang), nullptr);
    EXPECT_EQ(instanceComment(lang), d.comment);
    for (const DescribedEntry &e : d.entries) {
        switch (e.kind) {
        // Format and flag entries share one check because both are read back with formatEntry; the
        // kind matters only in the description.
        case kKeyFormat:
        case kKeyFlag:
            ASSERT_NE(formatEntry(lang, e.key.c_str()), nullptr) << e.key;
            EXPECT_EQ(formatEntry(lang, e.key.c_str()), e.value) << e.key;
            break;
        case kKeyList: {
            std::vector<ListEntry> rows = listEntries(lang, e.key.c_str());
            // The sizes must agree before rows are compared by index, and the test ends here if
            // they do not. Rows are matched by position, so a changed order fails too.
            ASSERT_EQ(rows.size(), e.rows.size()) << e.key;
            for (size_t i = 0; i < rows.size(); i++) {
                EXPECT_EQ(rows[i].value, e.rows[i].value) << e.key << " " << i;
                EXPECT_EQ(rows[i].comment, e.rows[i].comment) << e.key << " " << i;
            }
            break;
        }
        case kKeyProperty:
            ASSERT_NE(libraryProperty(lang, e.key.c_str()), nullptr) << e.key;
            EXPECT_EQ(libraryProperty(lang, e.key.c_str()), e.value) << e.key;
            break;
        }
    }
    std::vector<LanguageFunction> fns = languageFunctions(lang);
    // Functions are paired by position as well; equal counts keep d.functions[i] within range.
    ASSERT_EQ(fns.size(), d.functions.size());
    for (size_t i = 0; i < fns.size(); i++) {
        const LanguageFunction &a = fns[i], &b = d.functions[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.category, b.category) << a.name;
        EXPECT_EQ(a.comment, b.comment) << a.name;
        EXPECT_EQ(a.fence, b.fence) << a.name;
        ASSERT_EQ(a.params.size(), b.params.size()) << a.name;
        for (size_t j = 0; j < a.params.size(); j++) {
            EXPECT_EQ(a.params[j].name, b.params[j].name) << a.name;
            EXPECT_EQ(a.params[j].type, b.params[j].type) << a.name;
            EXPECT_EQ(a.params[j].comment, b.params[j].comment) << a.name;
        }
    }
}

TEST_F(LanguageFileTest, ShippedFunctionsCoverTheCommonHeadersAndKeepOptionalsLast)
{
    Instance *lang = shipped();
    ASSERT_NE(lang, nullptr);
    std::set<std::string> categories;
    // These point into fns, so the vector must outlive them and must not change size. Looping over
    // the call's result directly would leave them dangling after the loop.
    const LanguageFunction *printf_ = nullptr, *return_ = nullptr, *sizeof_ = nullptr;
    std::vector<LanguageFunction> fns = languageFunctions(lang);
    for (const LanguageFunction &fn : fns) {
        categories.insert(fn.category);
        if (fn.name == "printf") printf_ = &fn;
        if (fn.name == "return") return_ = &fn;
        if (fn.name == "sizeof") sizeof_ = &fn;
        // Once a parameter is optional every later one is.
        bool optional = false;
        for (const LanguageParam &p : fn.params) {
            // rfind with start position 0 can only match at the front, so this tells whether the
            // name begins with "[,", the mark of an optional parameter.
            bool opt = p.name.rfind("[,", 0) == 0;
            // For parameters a, [,b, c the check fails at c: optional is already true from b, and
            // c lacks the mark.
            EXPECT_FALSE(optional && !opt) << fn.name << " " << p.name;
            optional = optional || opt;
        }
    }
    for (const char *h : {"stdio.h", "stdlib.h", "string.h", "math.h", "ctype.h"})
        EXPECT_TRUE(categories.count(h)) << h;
    ASSERT_NE(printf_, nullptr);
    // One format and nine arguments use up the ten parameters that the description reader allows a
    // function.
    ASSERT_EQ(printf_->params.size(), 10u);
    EXPECT_EQ(printf_->params[0].name, "format");
    EXPECT_EQ(printf_->params[1].name, "[,arg1");
    ASSERT_NE(return_, nullptr);
    // A fenced function is written as its name, a tab and its arguments, without parentheses, as
    // in "return\tsum;".
    EXPECT_TRUE(return_->fence);
    ASSERT_NE(sizeof_, nullptr);
    EXPECT_FALSE(sizeof_->fence); // sizeof(type) needs its parentheses
}

TEST_F(LanguageFileTest, ShippedDeclarationFormatsPassTheLibraryChecks)
{
    Instance *lang = shipped();
    ASSERT_NE(lang, nullptr);
    struct Case {
        int kind;
        const char *example;
    } cases[] = {
        {kDeclVariable, "出力例) integer\tvalname"},
        {kDeclFunction, "出力例) integer func()"},
        {kDeclParameter, "出力例) integer valname"},
        {kDeclPrototype, "出力例) integer func()"},
    };
    for (const Case &c : cases) {
        // When the check passes, its text is a sample declaration made with the format. Comparing
        // it pins the separator too: a tab between type and name for a variable, a space for the
        // other kinds.
        FormatCheck check = checkDeclarationFormat(lang, c.kind);
        EXPECT_TRUE(check.ok) << c.kind << ": " << check.text;
        EXPECT_EQ(check.text, c.example) << c.kind;
    }
}

TEST_F(LanguageFileTest, NewRoutinesAreSeededWithCBodies)
{
    Instance *lang = shipped();
    ASSERT_NE(lang, nullptr);
    // The class name decides what seeding writes: the same call gives an "_entry" the full main
    // header and a return, and a "_subroutine" only its braces.
    Instance *entry = keep(createByClassName("main", "_entry"));
    Instance *sub = keep(createByClassName("sub", "_subroutine"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(sub, nullptr);
    seedRoutineSettings(entry, lang);
    seedRoutineSettings(sub, lang);
    EXPECT_STREQ(getProperty(entry, "KEY_MAINDEF2"), "int main(void)\n{");
    EXPECT_STREQ(getProperty(entry, "KEY_MAINDEF3"), "\treturn 0;\n}");
    EXPECT_STREQ(getProperty(sub, "KEY_MAINDEF2"), "{");
    EXPECT_STREQ(getProperty(sub, "KEY_MAINDEF3"), "}");
    // EXPECT_STREQ tells null from an empty string, so the property must have been set, though
    // with no text.
    EXPECT_STREQ(getProperty(sub, "KEY_FUNCSTATEMENT"), "");
    EXPECT_STREQ(getProperty(sub, "KEY_MAINDEF0"), libraryProperty(lang, "KEY_MAINDEF_STD"));
}

// ---------------------------------------------------------------- compiled C

bool haveGcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

// Compiles EUC-JP text as the generator would write it (Shift_JIS).
::testing::AssertionResult compiles(const std::string &dir, const char *name, const std::string &euc,
                                    const char *flags)
{
    // The converted buffer comes from malloc as well, hence free as the deleter. The EUC-JP
    // original is kept for the failure message.
    std::unique_ptr<char, decltype(&std::free)> sjis(ZorEucToSjis(euc.c_str()), &std::free);
    std::string src = dir + "/" + name + ".c", log = dir + "/" + name + ".log";
    writeFile(src, sjis.get());
    // With -fsyntax-only gcc checks the source but writes no object file; its messages go to the
    // log, which is quoted if the command fails.
    std::string cmd = std::string("gcc -finput-charset=CP932 -fexec-charset=CP932 -fsyntax-only ") + flags + " '" +
                      src + "' >'" + log + "' 2>&1";
    if (std::system(cmd.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << cmd << "\n" << readFile(log) << "\n--- " << src << " (EUC-JP shown)\n" << euc;
}

// Every language function called the way a statement writes it (name,
// fence or parentheses, arguments joined by ","), each argument a value of
// the parameter's declared type, with the header its category names.
TEST_F(LanguageFileTest, EveryShippedFunctionCallsWithItsDeclaredParameters)
{
    if (!haveGcc()) GTEST_SKIP() << "no gcc";
    Instance *lang = shipped();
    ASSERT_NE(lang, nullptr);
    // A set names each header once, however many functions share it.
    std::set<std::string> headers;
    std::string calls, fenced;
    // Numbers the wrapper functions fence0, fence1 and so on, since each needs a name of its own
    // in the one source file.
    int n = 0;
    for (const LanguageFunction &fn : languageFunctions(lang)) {
        std::string args;
        for (size_t i = 0; i < fn.params.size(); i++) {
            // A typed parameter gets a cast zero, so strlen is called as strlen((const char *)0).
            // Parameters with no type, or with "...", get a plain 0. The calls are only compiled,
            // never run, so null pointers do no harm.
            const std::string &type = fn.params[i].type;
            args += (i ? "," : "") + (type.empty() || type == "..." ? std::string("0") : "(" + type + ")0");
        }
        // Only categories ending in ".h" become includes; a group name such as the one for
        // reserved words is left out. The length test comes first because size() - 2 would wrap
        // around on a shorter text.
        if (fn.category.size() > 2 && fn.category.compare(fn.category.size() - 2, 2, ".h") == 0)
            headers.insert(fn.category);
        // Fenced entries are statements and cannot stand in an expression. Each gets a function
        // that returns int, so a return with a value fits, and an endless loop, so a break or
        // continue is legal there too.
        if (fn.fence)
            fenced += "static int fence" + std::to_string(n++) + "(void)\n{\n\tfor (;;) {\n\t\t" + fn.name + "\t" +
                      args + ";\n\t}\n\treturn 0;\n}\n";
        else
            calls += "\t(void)(" + fn.name + "(" + args + "));\n";
    }
    // The headers come first, because under -Wall -Werror a call without a declaration is an
    // error: a function filed under the wrong header makes the test fail.
    std::string c;
    for (const std::string &h : headers) c += "#include <" + h + ">\n";
    c += fenced + "void calls(void);\nvoid calls(void)\n{\n" + calls + "}\n";
    // The switched-off warnings are those the made-up calls would set off by themselves: null
    // arguments, a null format, static wrappers that nobody calls and values that are not used.
    // Wrong argument counts or types still fail.
    EXPECT_TRUE(compiles(dir, "functions", c,
                         "-std=c99 -Wall -Werror -Wno-nonnull -Wno-format -Wno-unused-function"
                         " -Wno-unused-value"));
}

} // namespace
