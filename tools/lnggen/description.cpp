// Reader of language library descriptions and the builder of the library
// from one.
#include "description.h"

#include "linker/linker.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Turns a language library description into a LanguageDescription, and that into a library
// Instance. The parser converts the whole text to EUC-JP, then takes it line by line: tokenize
// splits a line and directive checks the tokens and adds them to the description. Both share one
// Reader, which holds the position, the line number and the error message, and from which tokenize
// takes further lines for a "<<" text. The description is handed over only when the whole text has
// parsed. The builder then replays it through the library's entry operations and relies on the
// checks made here.
struct KnownKey {
    const char *key;
    int kind;
};
// Every key the editor and the generator read from a library.
const KnownKey kKnownKeys[] = {
    {"KEY_IF_", kKeyFormat},
    {"KEY_ELSE_", kKeyFormat},
    {"KEY_ENDIF_", kKeyFormat},
    {"KEY_WHILE_", kKeyFormat},
    {"KEY_ENDWHILE_", kKeyFormat},
    {"KEY_SWITCH_", kKeyFormat},
    {"KEY_CASE_", kKeyFormat},
    {"KEY_BREAK_", kKeyFormat},
    {"KEY_DEFAULT_", kKeyFormat},
    {"KEY_ENDSWITCH_", kKeyFormat},
    {"KEY_LABEL_DEF_", kKeyFormat},
    {"KEY_LABEL_USE_", kKeyFormat},
    {"KEY_GOTO_", kKeyFormat},
    {"KEY_LINECOM_", kKeyFormat},
    {"KEY_LINEEND_", kKeyFormat},
    {"KEY_VALDEF_FORMAT", kKeyFormat},
    {"KEY_FUNCDEF_FORMAT", kKeyFormat},
    {"KEY_PARMDEF_FORMAT", kKeyFormat},
    {"KEY_VALDEF_USE", kKeyFlag},
    {"KEY_VALDEF_POSITION", kKeyFlag},
    {"KEY_LVALDEF_USE", kKeyFlag},
    {"KEY_LOCALVALDEF_POSITION", kKeyFlag},
    {"KEY_FUNCDEF_POSITION", kKeyFlag},
    {"KEY_PARMDEF_POSITION", kKeyFlag},
    {"KEY_PROTO_OUT", kKeyFlag},
    {"KEY_USEMAIN", kKeyFlag},
    {"KEY_USEFUNC", kKeyFlag},
    {"KEY_VALTYPE", kKeyList},
    {"KEY_OPERATE", kKeyList},
    {"KEY_LOGIC_OPERATE", kKeyList},
    {"KEY_COMP_OPERATE", kKeyList},
    {"KEY_CLASS", kKeyList},
    {"KEY_STATEMENT", kKeyList},
    {"KEY_USER", kKeyList},
    {"KEY_KAKKO", kKeyList},
    {"KEY_MAINDEF2_LIST", kKeyList},
    {"KEY_MAINDEF3_LIST", kKeyList},
    {"KEY_MAINDEF_STD", kKeyProperty},
    {"KEY_PROTO_FORM", kKeyProperty},
    {"KEY_MAINDEF_EXP", kKeyProperty},
    {"KEY_MAINTITLE", kKeyProperty},
    {"KEY_FUNCTITLE", kKeyProperty},
};

// Names become base-file tokens: the reader's buffers hold 99 bytes.
constexpr size_t kMaxNameBytes = 99;

const char *const kKindNames[] = {"format", "flag", "list", "property"}; // LanguageKeyKind order

int lineOf(std::string_view text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); i++)
        if (text[i] == '\n') line++;
    return line;
}

// The whole description in EUC-JP; a character without EUC-JP form is an
// error rather than a silent "?".
int toEuc(std::string_view utf8, std::string *out, std::string *error)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *error = "no UTF-8 to EUC-JP converter";
        return -1;
    }
    out->clear();
    // iconv's interface asks for a non-const pointer, but it only reads the input.
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char buf[4096];
    int rc = 0;
    // Each turn starts with an empty buffer. A full one ends the call with E2BIG, which is no
    // error here: iconv has advanced in and inLeft, so the next turn continues from there.
    while (inLeft > 0) {
        char *o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out->append(buf, o - buf);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // iconv stops at the start of the sequence it cannot convert, so the consumed length
            // is the offset of the bad character.
            size_t at = utf8.size() - inLeft;
            *error = "line " + std::to_string(lineOf(utf8, at)) +
                     (errno == EILSEQ ? ": a character without EUC-JP form or bad UTF-8"
                                      : ": UTF-8 cut off at the end");
            rc = -1;
            break;
        }
    }
    iconv_close(cd);
    return rc;
}

struct Token {
    std::string text;
    bool bare = false; // an unquoted word
};

// Hands out lines and remembers where it is. line is the number of the line last handed out, so
// fail() names that line.
struct Reader {
    // A view only, so the string behind it must outlive the Reader. In EUC-JP each byte of a
    // multi-byte character has its high bit set, so byte-wise searches for quotes, backslashes,
    // blanks or line feeds cannot match inside one.
    std::string_view text; // EUC-JP
    size_t pos = 0;
    int line = 0;
    std::string error;

    // Returns the line without its line feed and without one trailing carriage return. "a\r\nb"
    // gives "a", then "b", then false. A line feed at the very end does not produce an extra empty
    // line.
    bool nextLine(std::string_view *out)
    {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        *out = text.substr(pos, end - pos);
        if (!out->empty() && out->back() == '\r') out->remove_suffix(1);
        pos = end + 1;
        line++;
        return true;
    }
    // Gives -1 back so that callers can record the reason and return in one statement.
    int fail(const std::string &why)
    {
        error = "line " + std::to_string(line) + ": " + why;
        return -1;
    }
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits one line into tokens; a "<<WORD" token takes the following lines.
int tokenize(Reader &rd, std::string_view line, std::vector<Token> *out)
{
    // i is the next unread byte of the line. A token is a quoted text, a "<<" text or a bare word,
    // and tokens are parted by blanks.
    size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) i++;
        if (i >= line.size()) return 0;
        Token tok;
        if (line[i] == '"') {
            i++;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    tok.text += c;
                    continue;
                }
                // A backslash as the last character leaves closed false, so the line is reported
                // as unterminated.
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                case 'n': tok.text += '\n'; break;
                case 't': tok.text += '\t'; break;
                case '\\': tok.text += '\\'; break;
                case '"': tok.text += '"'; break;
                default: return rd.fail(std::string("unknown escape \\") + e);
                }
            }
            if (!closed) return rd.fail("unterminated text");
            // Refuses input such as "a"b, which would otherwise split into two tokens without a
            // blank between them.
            if (i < line.size() && !isBlank(line[i])) return rd.fail("text runs into a word");
        } else if (line.substr(i, 2) == "<<") {
            size_t start = i + 2;
            while (i < line.size() && !isBlank(line[i])) i++;
            std::string word(line.substr(start, i - start));
            while (i < line.size() && isBlank(line[i])) i++;
            if (word.empty()) return rd.fail("\"<<\" without an end word");
            if (i < line.size()) return rd.fail("\"<<" + word + "\" must end the line");
            // A search for a missing end word runs to the end of the description, so the opening
            // line is kept and restored for the message.
            int opened = rd.line;
            std::string_view body;
            bool first = true, ended = false;
            while (rd.nextLine(&body)) {
                // The whole line has to match. An end word with blanks before or after it is still
                // part of the text.
                if (body == word) {
                    ended = true;
                    break;
                }
                // Line feeds go between lines and not after the last: lines a and b give "a\nb".
                // The flag is used instead of testing for empty text, so an empty first line still
                // keeps its line feed.
                if (!first) tok.text += '\n';
                tok.text.append(body);
                first = false;
            }
            if (!ended) {
                rd.line = opened;
                return rd.fail("no line \"" + word + "\" ends the text");
            }
        } else {
            size_t start = i;
            while (i < line.size() && !isBlank(line[i])) i++;
            tok.text = std::string(line.substr(start, i - start));
            // Lets later checks tell a plain word from a quoted text with the same characters.
            tok.bare = true;
        }
        out->push_back(std::move(tok));
    }
}

// A quoted text could contain blanks or be empty, so names have to be bare. The length is counted
// in EUC-JP bytes, not characters.
int checkName(Reader &rd, const Token &tok, const char *what)
{
    if (!tok.bare) return rd.fail(std::string(what) + " must be a bare word");
    if (tok.text.size() > kMaxNameBytes) return rd.fail(std::string(what) + " longer than 99 bytes");
    return 0;
}

// The directive itself is token 0 and is not counted, so t must not be empty. With limits 2 and 3,
// "format KEY_IF_" has one value and fails with "takes 2 to 3 values".
int checkCount(Reader &rd, const std::vector<Token> &t, size_t least, size_t most)
{
    size_t n = t.size() - 1;
    if (n < least || n > most) return rd.fail("\"" + t[0].text + "\" takes " + std::to_string(least) +
                                              (least == most ? "" : " to " + std::to_string(most)) + " values");
    return 0;
}

// The pointer refers into the entries vector and holds only until an entry is added.
DescribedEntry *findEntry(LanguageDescription *d, const std::string &key)
{
    for (DescribedEntry &e : d->entries)
        if (e.key == key) return &e;
    return nullptr;
}

// The KEY of an entry directive: known, of the directive's kind.
int checkKey(Reader &rd, const Token &tok, int kind)
{
    if (checkName(rd, tok, "a key") != 0) return -1;
    int known = languageKeyKind(tok.text);
    // Must come before the kind comparison, whose message uses the kind as an index into
    // kKindNames.
    if (known < 0) return rd.fail("unknown key " + tok.text);
    if (known != kind) return rd.fail(tok.text + " is a " + kKindNames[known] + " key");
    return 0;
}

// Needs at least one token, which the parser ensures by skipping blank lines. Within each
// directive the count is checked before any value is read by index.
int directive(Reader &rd, const std::vector<Token> &t, LanguageDescription *d, bool *haveLibrary)
{
    const std::string &word = t[0].text;
    if (!t[0].bare) return rd.fail("a line must begin with a directive");

    if (word == "library") {
        if (checkCount(rd, t, 2, 2) != 0 || checkName(rd, t[1], "the library name") != 0) return -1;
        if (*haveLibrary) return rd.fail("a second \"library\" line");
        *haveLibrary = true;
        d->name = t[1].text;
        d->comment = t[2].text;
        return 0;
    }

    int kind = word == "format" ? kKeyFormat : word == "flag" ? kKeyFlag : word == "list" ? kKeyList
             : word == "property" ? kKeyProperty : -1;
    if (kind >= 0) {
        static const size_t kLeast[] = {2, 2, 3, 2}; // LanguageKeyKind order
        static const size_t kMost[] = {3, 2, 3, 2};
        // The order matters: checkKey reads t[1], which is known to exist only once the count has
        // passed.
        if (checkCount(rd, t, kLeast[kind], kMost[kind]) != 0 || checkKey(rd, t[1], kind) != 0) return -1;
        DescribedEntry *old = findEntry(d, t[1].text);
        // Rows with the same key gather in one entry, even when other directives stand between
        // them. Repeating a key is therefore normal for lists and an error for the other kinds.
        if (kind == kKeyList) {
            if (!old) {
                d->entries.push_back({kKeyList, t[1].text, "", "", {}});
                // The new entry is looked up again in the vector because push_back may have moved
                // its storage.
                old = &d->entries.back();
            }
            old->rows.push_back({t[2].text, t[3].text});
            return 0;
        }
        if (old) return rd.fail(t[1].text + " given twice");
        DescribedEntry e{kind, t[1].text, t[2].text, t.size() > 3 ? t[3].text : "", {}};
        // The builder takes each value other than "ON" as off, so a misspelling such as "on" has
        // to be stopped here.
        if (kind == kKeyFlag && e.value != "ON" && e.value != "OFF") return rd.fail("a flag is ON or OFF");
        d->entries.push_back(std::move(e));
        return 0;
    }

    if (word == "function") {
        if (checkCount(rd, t, 3, 4) != 0 || checkName(rd, t[1], "a function name") != 0) return -1;
        for (const LanguageFunction &f : d->functions)
            if (f.name == t[1].text) return rd.fail("function " + f.name + " given twice");
        LanguageFunction fn;
        fn.name = t[1].text;
        fn.category = t[2].text;
        fn.comment = t[3].text;
        if (t.size() > 4) {
            // The word must be bare, so a quoted "fence" is refused too.
            if (!t[4].bare || t[4].text != "fence") return rd.fail("the fourth value of a function can only be fence");
            fn.fence = true;
        }
        d->functions.push_back(std::move(fn));
        return 0;
    }

    if (word == "param") {
        if (checkCount(rd, t, 3, 3) != 0 || checkName(rd, t[1], "a parameter name") != 0) return -1;
        // A parameter belongs to the function line before it, and back() needs at least one
        // function.
        if (d->functions.empty()) return rd.fail("\"param\" before any \"function\"");
        LanguageFunction &fn = d->functions.back();
        // Testing for equality is enough, since parameters are added one at a time.
        if (fn.params.size() == static_cast<size_t>(kLanguageMaxParams))
            return rd.fail(fn.name + " has more than " + std::to_string(kLanguageMaxParams) + " parameters");
        fn.params.push_back({t[1].text, t[2].text, t[3].text});
        return 0;
    }

    return rd.fail("unknown directive " + word);
}

} // namespace

// The match is exact and case-sensitive. Results from 0 up also serve as indexes into the tables
// ordered like LanguageKeyKind.
int languageKeyKind(std::string_view key)
{
    for (const KnownKey &k : kKnownKeys)
        if (key == k.key) return k.kind;
    return -1;
}

// The result points into desc, so it is good only while desc lives and its entries stay unchanged.
const DescribedEntry *describedEntry(const LanguageDescription &desc, std::string_view key)
{
    for (const DescribedEntry &e : desc.entries)
        if (e.key == key) return &e;
    return nullptr;
}

int parseLanguageDescription(std::string_view utf8, LanguageDescription *out, std::string *error)
{
    // Gives the code below a place to write its message when the caller passes no error string.
    std::string dummy;
    if (!error) error = &dummy;
    std::string euc;
    if (toEuc(utf8, &euc, error) != 0) return -1;

    Reader rd;
    rd.text = euc;
    // Collected in a local, so a failed parse leaves the caller's description as it was.
    LanguageDescription d;
    bool haveLibrary = false;
    std::string_view line;
    while (rd.nextLine(&line)) {
        size_t i = 0;
        while (i < line.size() && isBlank(line[i])) i++;
        // Only a "#" that is the first non-blank character begins a comment; later in a line it is
        // ordinary text. Lines inside a "<<" text never reach this test, because tokenize has
        // already taken them.
        if (i == line.size() || line[i] == '#') continue;
        std::vector<Token> tokens;
        if (tokenize(rd, line, &tokens) != 0 || directive(rd, tokens, &d, &haveLibrary) != 0) {
            *error = rd.error;
            return -1;
        }
    }
    // Tested at the end because the library line may stand anywhere among the directives. An empty
    // description fails here.
    if (!haveLibrary) {
        *error = "no \"library\" line";
        return -1;
    }
    *out = std::move(d);
    return 0;
}

int readLanguageDescription(const char *path, LanguageDescription *out, std::string *error)
{
    // Binary mode passes the bytes on unchanged; carriage returns are dropped later by nextLine.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = std::string(path) + ": " + std::strerror(errno);
        return -1;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (parseLanguageDescription(s.str(), out, error) != 0) {
        if (error) *error = std::string(path) + ": " + *error;
        return -1;
    }
    return 0;
}

// The caller owns the Instance returned and has to free it. The entries are expected to have
// passed the parser's checks, since their kinds and values are not tested again.
Instance *buildLanguageLibrary(const LanguageDescription &desc)
{
    Instance *lang = newLanguageLibrary();
    if (!lang) return nullptr;
    renameInstance(lang, desc.name.c_str());
    setInstanceComment(lang, desc.comment.c_str());
    for (const DescribedEntry &e : desc.entries) {
        switch (e.kind) {
        case kKeyFormat: setFormatEntry(lang, e.key.c_str(), e.value.c_str(), e.comment.c_str()); break;
        case kKeyFlag: setFlagEntry(lang, e.key.c_str(), e.value == "ON"); break;
        // All rows of a list go over in a single call, in the order of the description.
        case kKeyList: setListEntries(lang, e.key.c_str(), e.rows); break;
        case kKeyProperty: setLibraryProperty(lang, e.key.c_str(), e.value.c_str()); break;
        }
    }
    for (const LanguageFunction &fn : desc.functions) {
        if (!addLanguageFunction(lang, fn)) {
            // A library with functions missing is not handed out: the partial Instance is freed
            // and the caller gets null.
            freeInstance(lang);
            return nullptr;
        }
    }
    return lang;
}
