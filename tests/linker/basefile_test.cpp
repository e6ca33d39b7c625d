// Base file: layout, round trip, idlinks, save modes, files, malformed input.
#include "linker_fixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Seventeen significant digits are enough to tell any two different doubles apart, so equal dumps
// mean equal values. Text also lets a NaN match a NaN, which a comparison with == would not.
std::string num17(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The brackets keep an empty string, "[]", apart from an absent one, "null", and make trailing
// blanks visible.
std::string quoted(const std::string *s) { return s ? "[" + *s + "]" : "null"; }

// Everything the base file keeps of a tree, one line per Instance, with
// properties sorted (their order reverses on every load).
void dump(Instance *inst, Instance *module, std::ostringstream &out, int depth = 0)
{
    // storageType is cast to int because it holds only 8 bits, and streaming a character type
    // would write a raw byte instead of a number.
    out << std::string(static_cast<size_t>(depth), ' ') << inst->name << "@" << inst->cls->name
        << " ci=" << inst->connectIndex << " fid=" << inst->flowID << " st=" << int(inst->storageType)
        << " api=" << inst->api_bits << " mf=" << int(inst->memberFlags) << " c=" << quoted(inst->comment ? &*inst->comment : nullptr);
    std::vector<std::string> keys = keysOf(inst);
    std::sort(keys.begin(), keys.end());
    for (auto &k : keys) out << " {" << k << "=" << *getPropertyBytes(inst, k) << "}";
    const std::string &c = inst->cls->name;
    // The value and its initial text are separate facts: x in buildProgram gives "v=1.5 init=1.5",
    // while a number without such a text gives "init=null". The test for null also keeps a null
    // char pointer out of the stream.
    if (c == "num") out << " v=" << num17(numValue(inst)) << " init=" << (numInitText(inst) ? numInitText(inst) : "null");
    if (c == "str") out << " s=" << quoted(strValue(inst));
    // Each element prints as value/text, so one set to 2.5 without a text shows as "2.5/null". An
    // element nobody set is printed as well, which catches a load that fills gaps or shifts
    // indexes.
    if (c == "dim") {
        out << " n=" << dimCount(inst);
        for (int i = 0; i < dimCount(inst); i++) {
            double v;
            const char *t;
            dimElement(inst, i, &v, &t);
            out << " " << num17(v) << "/" << (t ? t : "null");
        }
    }
    if (c == "chr") {
        out << " n=" << chrCount(inst);
        for (int i = 0; i < chrCount(inst); i++) out << " " << quoted(chrElement(inst, i));
    }
    // A reference is written as its target's name relative to the module, not as a pointer, so
    // that two trees at different addresses can give the same dump. A target that has no such name
    // prints "outside", and an unset reference prints "null".
    if (c == "_tref") {
        Instance *t = refTarget(inst);
        out << " ref=" << (t ? scopedName(module, t).value_or("outside") : "null");
    }
    out << "\n";
    // Children are gathered first and walked at the end. The class cases below replace the vector,
    // whereas list members are appended to it.
    std::vector<Instance *> kids;
    for (int i = 0; i < 3; i++)
        if (Instance *l = documentList(inst, i)) kids.push_back(l);
    if (c == "_troutine") kids = {routineList(inst, "param"), routineList(inst, "flow")};
    if (c == "handle") kids = {handleIsOpen(inst)};
    if (c == "warpcycle") kids = {warpCycle(inst)};
    if (c == "jamira") kids = {jamiraMember(inst, 0), jamiraMember(inst, 1), jamiraMember(inst, 2), jamiraMember(inst, 3)};
    // Joint members are skipped because the save leaves them out. If they were dumped, the
    // original tree could never equal its reloaded copy.
    if (isListInstance(inst))
        for (Instance *m : members(inst))
            if (!isJointToIlist(m)) kids.push_back(m);
    // The module is handed down unchanged, so references at any depth are named from the same
    // starting point. Only the indentation grows.
    for (Instance *k : kids) dump(k, module, out, depth + 1);
}

// The top Instance serves both as the root of the walk and as the module that reference names are
// relative to.
std::string dumpOf(Instance *top)
{
    std::ostringstream out;
    dump(top, top, out);
    return out.str();
}

// EXPECT is used here because gtest's ASSERT macros need a function returning void. After a failed
// save the test therefore goes on with whatever text was produced.
std::string saveText(Instance *top, int mode = 0)
{
    std::string text, error;
    EXPECT_EQ(Instance_SaveText(top, mode, &text, &error), 0) << error;
    return text;
}

// Returns nullptr when the text is refused, with the reason in error if the caller passed one. A
// tree that is returned must be released by the caller with freeInstance.
Instance *loadText(const std::string &text, std::string *error = nullptr)
{
    return BaseLoadBuffer(text.data(), text.size(), error);
}

} // namespace

// Fixture whose sample program gathers the awkward values in one tree: empty against absent, NaN,
// embedded zero bytes, unset elements and repeated references. Several tests depend on its exact
// order, for instance x being the first global and the flow list holding four references, so
// additions belong at the end of a list.
class BaseFileTest : public LinkerTest {
protected:
    // A module with every value class, comments, properties, routines and
    // references inside the module.
    Instance *buildProgram()
    {
        Instance *md = newProgram("prog");
        setInstanceComment(md, "プログラム\n 2行目");
        setProperty(md, "LANG", "c.lng");
        // Both the key and the value contain characters that would break a line-based format. They
        // survive because properties are stored as hexadecimal bytes with a length in front.
        setProperty(md, "K W", "a b\nc\xa4\xa2|");
        setFlagProperty(md, "FLAG", 1);
        md->flowID = 123456;

        Instance *x = createByClassName("x", "num");
        setNumValueText(x, 1.5, "1.5");
        // An empty comment is not the same as no comment: it is saved as "comment = 0", whereas a
        // missing one is saved as "comment = NON".
        setInstanceComment(x, "");
        addGlobal(md, x);
        Instance *nan = createByClassName("nanv", "num");
        setNumValue(nan, std::nan(""));
        addGlobal(md, nan);
        Instance *unnamed = createByClassName("", "num");
        addGlobal(md, unnamed);
        Instance *s = createByClassName("s", "str");
        // The length is passed explicitly because the text has a zero byte in second place.
        // Counted as a C string it would end after "a" instead of after 8 bytes.
        setStrValue(s, "a\0b\n\xa4\xa2 |", 8);
        addGlobal(md, s);
        addGlobal(md, createByClassName("absent", "str"));
        Instance *d = createByClassName("d", "dim");
        // Index 2 stays unset on purpose. The others cover a value with matching text, a value
        // alone, NaN, and a text that has nothing to do with its value.
        setDimCount(d, 5);
        setDimElement(d, 0, 0, "0");
        setDimElement(d, 1, 2.5, nullptr);
        setDimElement(d, 3, std::nan(""), nullptr);
        setDimElement(d, 4, -1e300, "x");
        addGlobal(md, d);
        Instance *c = createByClassName("c", "chr");
        // Element 0 is set to an empty string and element 1 is not set at all, so the round trip
        // has to keep the two states apart.
        setChrCount(c, 3);
        setChrElement(c, 0, "", 0);
        setChrElement(c, 2, "a b\n", 4);
        addGlobal(md, c);
        Instance *h = createByClassName("h", "handle");
        setNumValue(handleIsOpen(h), 1);
        addGlobal(md, h);
        addGlobal(md, createByClassName("w", "warpcycle"));
        Instance *j = createByClassName("j", "jamira");
        setStrValue(jamiraMember(j, 3), "B", 1);
        addGlobal(md, j);
        addGlobal(md, createByClassName("r", "refpara"));
        addGlobal(md, createByClassName("none", "nc"));
        // The joint goes in last, so the positions of the real globals before it are not
        // disturbed. RoundTripKeepsTheTree looks for its trace in the saved text, "jointToIlist =
        // 1".
        Instance *joint = createByClassName("joint", "num");
        setJointToIlist(joint, 1);
        addMember(documentList(md, 0), joint);

        Instance *sub = createByClassName("sub1", "_troutine");
        addSubroutine(md, sub);
        Instance *a = createByClassName("a", "num");
        addToList(routineList(sub, "param"), a, 2 | kStorageByRef);
        setWriteProtect(a, 1);
        addToList(routineList(sub, "param"), createByClassName("b", "str"), 2);
        // The targets are a global, a parameter, nothing, and the first global again; the repeat
        // shows that one idlink can serve two references. The cast is needed because a bare
        // nullptr has another type and the braced list could not be deduced.
        for (Instance *target : {x, a, static_cast<Instance *>(nullptr), x}) {
            Instance *ref = createByClassName("calc", "_tref");
            setRefTarget(ref, target);
            // The count is read before the reference is added, so the four get flowIDs 1000 to
            // 1003 and a swapped order would show in the dump.
            ref->flowID = 1000 + memberCount(routineList(sub, "flow"));
            addMember(routineList(sub, "flow"), ref);
        }
        addEntry(md, createByClassName("main", "_troutine"));
        return md;
    }
};

// Pins the saved text byte for byte, including tabs and the blank after each hexadecimal byte. A
// change to the writer that still loads correctly fails here first.
TEST_F(BaseFileTest, LayoutOfASmallModule)
{
    Instance *md = createByClassName("p", "md");
    setProperty(md, "LANG", "a");
    Instance *x = createByClassName("x", "num");
    setNumValueText(x, 1.5, "1.5");
    setInstanceComment(x, "");
    addGlobal(md, x);
    // Skeleton of an empty list record. The entry and subroutine lists differ only in their names,
    // so both are filled in from it.
    const char *list = "\t{\n\tidname = <%s\n\tclass = l\n\tconnectIndex = -1\n\tflowID = -1\n\tstorage = 0\n"
                       "\tapi_bits = 0\n\tcomment = NON\n\tkeycomment = 0\n\t[\n\tlists = 0\n\t]\n\t}\n";
    char entry[400], sub[400];
    std::snprintf(entry, sizeof entry, list, "entry");
    std::snprintf(sub, sizeof sub, list, "subroutine");
    // In the hexadecimal lines "4c 41 4e 47" is the key LANG and "61" its value a, each preceded
    // by its byte count. The empty comment of x still gets its data line, which holds nothing but
    // the two indenting tabs.
    std::string expected = std::string("version = 00.00\nTree = Start\n{\nidname = <p\nclass = md\nconnectIndex = -1\n"
                                       "flowID = -1\nstorage = 0\napi_bits = 0\ncomment = NON\nkeycomment = 1\n"
                                       "key = 4\n4c 41 4e 47 \ncom = 1\n61 \n[\nlistdown = 0\n"
                                       "\t{\n\tidname = <global\n\tclass = l\n\tconnectIndex = -1\n\tflowID = -1\n"
                                       "\tstorage = 0\n\tapi_bits = 0\n\tcomment = NON\n\tkeycomment = 0\n\t[\n"
                                       "\tlists = 1\n\tjointToIlist = 0\n"
                                       "\t\t{\n\t\tidname = <x\n\t\tclass = num\n\t\tconnectIndex = -1\n\t\tflowID = -1\n"
                                       "\t\tstorage = 1\n\t\tapi_bits = 0\n\t\tcomment = 0\n\t\t\n\t\tkeycomment = 0\n"
                                       "\t\t[\n\t\tnum = 1.5\n\t\tinitstr = >1.5\n\t\t]\n\t\t}\n\t]\n\t}\n") +
                           entry + sub + "]\n}\nidlinks = 0\n";
    EXPECT_EQ(saveText(md), expected);
    freeInstance(md);
}

TEST_F(BaseFileTest, RoundTripKeepsTheTree)
{
    Instance *md = buildProgram();
    std::vector<std::string> keys = keysOf(md);
    std::string text = saveText(md);
    std::string before = dumpOf(md);
    // Taken while the original tree is alive and before the load. The same count after freeing the
    // copy shows that the copy gave back the names it had taken.
    size_t names = nameTableSize();

    std::string error;
    Instance *back = loadText(text, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(dumpOf(back), before);
    // Properties come back oldest-first-in-file: the reverse order.
    EXPECT_EQ(keysOf(back), std::vector<std::string>(keys.rbegin(), keys.rend()));
    // Joint members are not saved.
    EXPECT_EQ(before.find("joint@"), std::string::npos);
    EXPECT_NE(text.find("jointToIlist = 1"), std::string::npos);
    // References are restored to the loaded tree's own Instances.
    Instance *sub = subroutinesOf(back)[0];
    // The dump compares references by name only. These checks compare addresses, so a loaded
    // reference that still pointed into the original tree would be caught.
    std::vector<Instance *> flow = members(routineList(sub, "flow"));
    ASSERT_EQ(flow.size(), 4u);
    EXPECT_EQ(refTarget(flow[0]), globalsOf(back)[0]);
    EXPECT_EQ(refTarget(flow[1]), members(routineList(sub, "param"))[0]);
    EXPECT_EQ(refTarget(flow[2]), nullptr);
    EXPECT_EQ(refTarget(flow[3]), globalsOf(back)[0]);
    // Saved connect indexes are list positions.
    EXPECT_EQ(flow[3]->connectIndex, 3);
    // The subroutine has index 1 although it is the first in its own list, so entries and
    // subroutines do not each start from 0.
    EXPECT_EQ(entriesOf(back)[0]->connectIndex, 0);
    EXPECT_EQ(sub->connectIndex, 1);

    freeInstance(back);
    EXPECT_EQ(nameTableSize(), names);
}

// Six references need only three idlinks: x is 0, a is 1 and the definition is 2. The second
// reference to x reuses 0, and the null reference adds no line.
TEST_F(BaseFileTest, IdlinksAreNumberedByFirstUse)
{
    Instance *md = buildProgram();
    Instance *lang = createByClassName("c", "lang");
    // The language is attached two owners above the module, which puts its definition outside the
    // saved tree. Its idlink therefore starts with "c@lang" rather than "prog@md".
    addLanguage(md->owner->owner, lang);
    setDefinition(lang, "KEY_IF_", "if", nullptr);
    Instance *outside = createByClassName("calc", "_tref");
    setRefTarget(outside, definesOf(lang)[0]);
    addMember(routineList(subroutinesOf(md)[0], "flow"), outside);

    std::string text = saveText(md);
    // The tail runs to the end of the text, so the comparison also proves that nothing follows the
    // last idlink.
    std::string tail = text.substr(text.find("idlinks = "));
    EXPECT_EQ(tail, "idlinks = 3\nprog@md$mo.x@num$gl\nprog@md$mo.sub1@_troutine$su.a@num$pa\nc@lang$la.KEY_IF_@str$de\n");
    EXPECT_NE(text.find("ref = 0"), std::string::npos);
    EXPECT_NE(text.find("ref = 1"), std::string::npos);
    EXPECT_NE(text.find("ref = 2"), std::string::npos);
    Instance *back = loadText(text);
    ASSERT_NE(back, nullptr);
    // Only names inside the loaded module resolve.
    std::vector<Instance *> flow = members(routineList(subroutinesOf(back)[0], "flow"));
    EXPECT_EQ(refTarget(flow.back()), nullptr);
    freeInstance(back);
}

// Mode 1 writes the module's own data without its list records. Loading such a text still yields a
// module with its lists in place, but empty.
TEST_F(BaseFileTest, ListdownModeLeavesListsOut)
{
    Instance *md = buildProgram();
    std::string text = saveText(md, 1);
    EXPECT_NE(text.find("listdown = 1"), std::string::npos);
    EXPECT_EQ(text.find("idname = <global"), std::string::npos);
    Instance *back = loadText(text);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(documentList(back, 0), nullptr);
    EXPECT_TRUE(globalsOf(back).empty());
    EXPECT_TRUE(subroutinesOf(back).empty());
    EXPECT_STREQ(getProperty(back, "LANG"), "c.lng");
    freeInstance(back);
}

TEST_F(BaseFileTest, ReadingRulesOfValueBodies)
{
    // A blank cuts an initial-value text; dim indexes outside the count are
    // ignored; a bad number reads as 0.
    const char *text = "version = 00.00\nTree = Start\n{\nidname = <v\nclass = num\nconnectIndex = abc\n"
                       "flowID = 7\nstorage = 258\napi_bits = 3\ncomment = NON\nkeycomment = 0\n[\n"
                       "num = 2.5\ninitstr = >a b\n]\n}\n";
    // The text stops after the top record without an idlinks line, which the reader accepts.
    // storage = 258 loses its high byte: 258 - 256 = 2.
    Instance *v = loadText(text);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->connectIndex, 0);
    EXPECT_EQ(v->flowID, 7);
    EXPECT_EQ(v->storageType, 2); // truncated to 8 bits
    EXPECT_EQ(numValue(v), 2.5);
    EXPECT_STREQ(numInitText(v), "a");
    freeInstance(v);

    // Of the pairs in the body only "1 = 4" lands inside the two elements. Index 9 and the text at
    // index -1 are dropped without failing the load. The comment bytes 61 62 63 spell "abc".
    const char *dim = "version = 00.00\nTree = Start\n{\nidname = <d\nclass = dim\nconnectIndex = 0\n"
                      "flowID = 0\nstorage = 0\napi_bits = 0\ncomment = 3\n61 62 63 \nkeycomment = 0\n[\n"
                      "elements = 2\ninitcount = 2\n1 = 4\n9 = 5\ninitstrings = 1\n-1 = >z\n]\n}\nidlinks = 0\n";
    Instance *d = loadText(dim);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(instanceComment(d), "abc");
    double value;
    const char *t;
    ASSERT_EQ(dimElement(d, 1, &value, &t), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(dimElement(d, 9, &value, &t), -1);
    freeInstance(d);
}

TEST_F(BaseFileTest, MalformedFilesGiveClearErrors)
{
    const std::string head = "version = 00.00\nTree = Start\n";
    const std::string numRec = "{\nidname = <v\nclass = num\nconnectIndex = 0\nflowID = 0\nstorage = 0\n"
                               "api_bits = 0\ncomment = NON\nkeycomment = 0\n[\nnum = 1\n]\n}\n";
    const std::string listHead = "{\nidname = <l\nclass = l\nconnectIndex = 0\nflowID = 0\nstorage = 0\n"
                                 "api_bits = 0\ncomment = NON\nkeycomment = 0\n[\n";
    std::string deep;
    for (int i = 0; i < 300; i++) deep += listHead + "lists = 1\njointToIlist = 0\n";
    for (int i = 0; i < 300; i++) deep += "]\n}\n";
    struct Case {
        const char *name;
        std::string text;
        const char *error;
    } cases[] = {
        {"empty", "", "unexpected end of file"},
        {"not a base file", "hello world\n", "\"=\" missing"},
        {"truncated record", head + numRec.substr(0, 60), "top record not closed"},
        {"unknown class", head + "{\nidname = <v\nclass = nosuch\n}\n", "unknown class [nosuch]"},
        {"bad hex", head + "{\nidname = <v\nclass = num\nconnectIndex = 0\nflowID = 0\nstorage = 0\napi_bits = 0\n"
                           "comment = 2\n6g 61 \nkeycomment = 0\n[\n]\n}\n", "bad hexadecimal byte"},
        {"hex runs into the record end", head + "{\nidname = <v\nclass = num\nconnectIndex = 0\nflowID = 0\n"
                                               "storage = 0\napi_bits = 0\ncomment = 200\n61 \n}\n", "bad hexadecimal byte"},
        {"missing idlink", head + numRec + "idlinks = 3\nprog@md$mo.x@num$gl\nprog@md$mo.y@num$gl\n", "idlinks: 2 of 3"},
        {"idlink cut", head + numRec + "idlinks = 1\nprog@md$mo.x@n", "cut short"},
        {"idlink with a zero byte", head + numRec + "idlinks = 1\n" + std::string("\0\0ne$lf\n", 8), "zero byte"},
        {"over-long name", head + "{\nidname = <" + std::string(150, 'n') + "\nclass = num\n}\n", "longer than 99"},
        {"over-long idlink", head + numRec + "idlinks = 1\n" + std::string(5000, 'i') + "\n", "longer than 4096"},
        {"wrong key", head + "{\nidname = <v\nclass = num\nflowID = 0\n}\n", "expected \"connectIndex\""},
        {"no idname mark", head + "{\nidname = v\nclass = num\n}\n", "bad idname"},
        {"negative count", head + listHead + "lists = 1\njointToIlist = 0\n{\nidname = <v\nclass = num\nconnectIndex = 0\n"
                                             "flowID = 0\nstorage = 0\napi_bits = 0\ncomment = -5\n}\n]\n}\n",
         "bad comment length"},
        {"fewer members than counted", head + listHead + "lists = 2\njointToIlist = 0\n" + numRec + "]\n}\n", "\"=\" missing after \"]\""},
        {"list header of another class", head + "{\nidname = <p\nclass = md\nconnectIndex = 0\nflowID = 0\nstorage = 0\n"
                                                "api_bits = 0\ncomment = NON\nkeycomment = 0\n[\nlistdown = 0\n" + numRec +
                                                "]\n}\n", "expected class [l], found [num]"},
        {"body not closed", head + "{\nidname = <v\nclass = num\nconnectIndex = 0\nflowID = 0\nstorage = 0\n"
                                   "api_bits = 0\ncomment = NON\nkeycomment = 0\n[\nnum = 1\n}\n", "body not closed"},
        {"bad string length", head + "{\nidname = <v\nclass = str\nconnectIndex = 0\nflowID = 0\nstorage = 0\n"
                                     "api_bits = 0\ncomment = NON\nkeycomment = 0\n[\nuseBytes = 99999\n00\n]\n}\n",
         "useBytes out of range"},
        {"nested too deep", head + deep, "nested deeper"},
        {"garbage after tree", head + numRec + "xyz = 1\n", "expected \"idlinks\""},
    };
    size_t names = nameTableSize();
    size_t strings = poolSize(stringPool());
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(loadText(c.text, &error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find("(line "), std::string::npos) << error;
        EXPECT_EQ(nameTableSize(), names);
        EXPECT_EQ(poolSize(stringPool()), strings);
    }
}

TEST_F(BaseFileTest, EveryTruncationFailsCleanly)
{
    Instance *md = buildProgram();
    std::string text = saveText(md);
    // Splits the text into the tree and the idlinks that follow. The two parts have different
    // rules when cut: an incomplete tree must be refused, while a complete tree without idlinks
    // loads.
    size_t endOfTree = text.find("idlinks = ");
    size_t names = nameTableSize();
    // Ending right after the top record is a file without idlinks.
    Instance *noLinks = BaseLoadBuffer(text.data(), endOfTree);
    ASSERT_NE(noLinks, nullptr);
    // A reference is saved as a number into the idlinks, so without that section even a target
    // inside the module stays unresolved.
    EXPECT_EQ(refTarget(members(routineList(subroutinesOf(noLinks)[0], "flow"))[0]), nullptr);
    freeInstance(noLinks);
    // The last prefix tried is two bytes short of the whole text, because losing just the final
    // line end takes nothing from the content.
    for (size_t n = 0; n + 1 < text.size(); n++) {
        std::string error;
        Instance *inst = BaseLoadBuffer(text.data(), n, &error);
        // Refusal is demanded only while more than the line end after the top record is missing.
        // For later cuts, inside the idlinks, either outcome is allowed and only the name count is
        // checked.
        if (n + 1 < endOfTree) {
            EXPECT_EQ(inst, nullptr) << "prefix " << n;
            EXPECT_FALSE(error.empty());
        }
        // For refused prefixes this passes a null pointer, so the loop relies on freeInstance
        // accepting one.
        freeInstance(inst);
        // ASSERT ends the test at the first leak, since the count would stay wrong and each later
        // prefix would report it again.
        ASSERT_EQ(nameTableSize(), names) << "prefix " << n;
    }
}

TEST_F(BaseFileTest, FilesAreReplacedWholeOrNotAtAll)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "basefile";
    // Files from an earlier run would upset the count of directory entries further down.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string euc = dir.string() + "/テスト.txm"; // EUC-JP inside the program
    fs::path utf8 = dir / fs::u8path(u8"テスト.txm");

    Instance *md = buildProgram();
    ASSERT_EQ(Instance_SaveFile(euc.c_str(), md, 0), 0);
    ASSERT_TRUE(fs::exists(utf8));
    // Taken before the bad name is added, as the content the file must still have after the
    // refused save.
    std::string first = saveText(md);
    Instance *back = BaseLoadFile(euc.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dumpOf(back), dumpOf(md));
    freeInstance(back);

    // A name the reader could not take back refuses the save and keeps the file.
    Instance *bad = createByClassName("a b", "num");
    addGlobal(md, bad);
    EXPECT_EQ(Instance_SaveFile(euc.c_str(), md, 0), -1);
    std::ifstream in(utf8, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, first);
    int files = 0;
    for (auto &e : fs::directory_iterator(dir)) (void)e, files++;
    EXPECT_EQ(files, 1); // no temporary file left behind
    freeInstance(bad);

    // Saving does not create missing directories; it reports failure. Loading answers a missing
    // file and a null path alike with nullptr.
    EXPECT_EQ(Instance_SaveFile((dir.string() + "/missing/x.txm").c_str(), md, 0), -1);
    EXPECT_EQ(BaseLoadFile((dir.string() + "/missing.txm").c_str()), nullptr);
    EXPECT_EQ(BaseLoadFile(nullptr), nullptr);
}

TEST_F(BaseFileTest, ClassListLines)
{
    ClassList list;
    appendClass(&list, lookupClass("num"));
    appendClass(&list, lookupClass("str"));
    WriteContext w;
    // Depth sets the number of leading tabs, here one on each line. The same indented text is then
    // fed to the reader, which has to skip them.
    w.depth = 1;
    writeClassList(&w, &list);
    EXPECT_EQ(w.out, "\tclassList = 2\n\tclass = num\n\tclass = str\n");

    ReadContext r;
    // The context is given a pointer and a size, so w.out must stay alive and unchanged while r is
    // in use.
    r.data = w.out.data();
    r.size = w.out.size();
    ClassList back;
    ASSERT_EQ(readClassList(&r, &back), 0) << r.error;
    EXPECT_EQ(back.items, list.items);

    std::string bad = "classList = 1\nclass = nosuch\n";
    ReadContext rb;
    rb.data = bad.data();
    rb.size = bad.size();
    ClassList none;
    EXPECT_EQ(readClassList(&rb, &none), -1);
    EXPECT_NE(rb.error.find("unknown class"), std::string::npos);
}
