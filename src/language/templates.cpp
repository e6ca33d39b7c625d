// Template lookup, placeholders, the source file name, the seeding of
// routine text settings and the checks of the declaration formats.
#include "language/language.h"

#include <cstring>

// Turns language library entries into text: looks up templates, fills their placeholders, derives
// the source file name, seeds a routine's text settings and checks declaration formats. The checks
// build on the helpers above them: placeholderCount decides whether a format is acceptable,
// fillTemplate builds the example, expandTabPairs resolves its tabs and exampleOf adds the caption
// prefix. Nothing here keeps state between calls; only seedRoutineSettings writes, and it writes
// to the routine, not the library.
const char kNoLanguageText[] = "言語モジュールが選択されていません。\n";
const char kLanguageMissingFormat[] = "[%s]\n言語ライブラリファイルが見つかりません。";

std::string languageTemplate(Instance *lang, const char *key)
{
    if (!isLanguageLibrary(lang)) return kNoLanguageText;
    const char *v = formatEntry(lang, key);
    // A missing entry must become "" here, because constructing a std::string from a null pointer
    // is undefined.
    return v ? v : "";
}

int placeholderCount(std::string_view format)
{
    int n = 0;
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty format.
    for (size_t i = 0; i + 1 < format.size();) {
        if (format[i] == '%' && format[i + 1] == 's') {
            n++;
            i += 2;
        } else {
            i++;
        }
    }
    return n;
}

// Inserted arguments are not scanned again, so a "%s" inside an argument stays as text. For
// example "%s %s;" with "int" and "a" gives "int a;", and with "int" alone "int ;". Surplus
// arguments are ignored.
std::string fillTemplate(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); i++) {
        char c = format[i];
        // A "%" at the very end has no partner and falls through to the plain copy below.
        if (c == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                if (next != args.end()) out.append(*next++);
                i++;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                i++;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string expandTabPairs(std::string_view text, bool asBlank)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A double-byte character is copied whole (three bytes after 0x8F).
        size_t width = c == 0x8F ? 3 : c >= 0x8E ? 2 : 1;
        if (width > 1) {
            // substr stops at the end of the text, so a character cut short there is copied as far
            // as it goes and the loop ends.
            out.append(text.substr(i, width));
            i += width;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out += asBlank ? ' ' : '\t';
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
        i++;
    }
    return out;
}

std::string sourceExtension(Instance *lang)
{
    const char *ext = libraryProperty(lang, "KEY_MAINDEF_EXP");
    if (ext && ext[0] && std::strchr(ext, '.')) return ext;
    return ".txt";
}

// With the extension ".c", "dir/a.flx" and "dir/a.flx.bak" both give "dir/a.c", and "dir/a" gives
// "dir/a.c" too.
std::string sourceFilePath(const char *programPath, Instance *lang)
{
    std::string path = programPath ? programPath : "";
    size_t at = path.find(".flx");
    if (at != std::string::npos) path.erase(at);
    return path + sourceExtension(lang);
}

// ---------------------------------------------------------------- seeding

namespace {

bool emptyProperty(Instance *inst, const char *key)
{
    const char *v = getProperty(inst, key);
    return !v || !v[0];
}

// Unlike emptyProperty, this tests only for a null property: an existing "" or text is left alone.
void setIfMissing(Instance *inst, const char *key)
{
    if (!getProperty(inst, key)) setProperty(inst, key, "");
}

} // namespace

void seedRoutineSettings(Instance *routine, Instance *lang)
{
    if (!routine) return;
    bool function = classKind(routine->cls) == kKindSubroutine;
    // The four switches are set on every call, whatever they held before; the texts below are
    // filled only where they are empty or missing.
    setProperty(routine, "KEY_MAINDEF0SW", "ON");
    setProperty(routine, "KEY_MAINDEF1SW", "OFF");
    setProperty(routine, "KEY_MAINDEF2SW", "ON");
    setProperty(routine, "KEY_MAINDEF3SW", "ON");
    if (emptyProperty(routine, "KEY_MAINDEF0")) {
        const char *boiler = libraryProperty(lang, "KEY_MAINDEF_STD");
        setProperty(routine, "KEY_MAINDEF0", boiler ? boiler : "");
    }
    setIfMissing(routine, "KEY_MAINDEF1");
    // The two texts come from one list entry, its value and its comment, so they are seeded
    // together or not at all. If either already has text, both are kept.
    if (emptyProperty(routine, "KEY_MAINDEF2") && emptyProperty(routine, "KEY_MAINDEF3")) {
        ListEntry body;
        firstListEntry(lang, function ? "KEY_MAINDEF3_LIST" : "KEY_MAINDEF2_LIST", &body);
        setProperty(routine, "KEY_MAINDEF2", body.value.c_str());
        setProperty(routine, "KEY_MAINDEF3", body.comment.c_str());
    }
    if (!function) return;
    // The same pair rule as above: one filled half keeps the other from being seeded.
    if (emptyProperty(routine, "KEY_FUNCSTATEMENT") && emptyProperty(routine, "KEY_FUNCSTATEMENT_E")) {
        ListEntry st;
        firstListEntry(lang, "KEY_STATEMENT", &st);
        setProperty(routine, "KEY_FUNCSTATEMENT", st.value.c_str());
        setProperty(routine, "KEY_FUNCSTATEMENT_E", st.comment.c_str());
    }
    setIfMissing(routine, "KEY_FUNCTYPE");
    setIfMissing(routine, "KEY_FUNCCLASS");
    setIfMissing(routine, "KEY_FUNCCATEGORY");
}

// ---------------------------------------------------------------- checks

namespace {

// Kept in DeclarationKind order.
struct DeclarationRule {
    const char *formatKey;
    const char *positionKey;
    const char *noEntry;
    const char *noPlaceholder;
    const char *tooMany;
    const char *caption;
};
// Indexed directly by kind, with no row for kDeclPrototype, so callers must check the range up to
// kDeclParameter first.
const DeclarationRule kRules[] = {
    {"KEY_VALDEF_FORMAT", "KEY_VALDEF_POSITION",
     "変数宣言文字列が登録されていません。(変数の宣言文を出力しません)",
     "変数宣言文字列には、1個以上(2個以下)の%sが必要です。", "変数宣言文字列には、2個以下の%sが必要です。",
     "設定例)%s %s  (int a)"},
    {"KEY_FUNCDEF_FORMAT", "KEY_FUNCDEF_POSITION", "関数型宣言文字列が登録されていません。",
     "関数型宣言文字列には、1個以上(2個以下)の%sが必要です。", "関数宣言文字列には、2個以下の%sが必要です。",
     "設定例)%s %s  int func()"},
    {"KEY_PARMDEF_FORMAT", "KEY_PARMDEF_POSITION", "パラメータ宣言文字列が登録されていません。",
     "パラメータ宣言文字列には、1個以上(2個以下)の%sが必要です。",
     "パラメータ宣言文字列には、2個以下の%sが必要です。", "設定例)%s %s  func(int a,int b)"},
};
const char kProtoMessage[] = "プロトタイプ宣言フォーマットには、1個の %s が必要です。";
const char kExampleFormat[] = "出力例) %s";
const char kExampleName[] = "valname";
const char kExampleType[] = "integer";
const char kExampleDeclarator[] = "func()";

// The filled text goes in as an argument, not as a format, so any "%" it contains reaches the
// example unchanged.
FormatCheck exampleOf(const std::string &text) { return {true, fillTemplate(kExampleFormat, {text})}; }

FormatCheck checkPrototype(const char *format, const std::string &declaration)
{
    if (!format || placeholderCount(format) != 1) return {false, kProtoMessage};
    return exampleOf(fillTemplate(format, {declaration}));
}

} // namespace

const char *declarationExampleCaption(int kind)
{
    return kind >= kDeclVariable && kind <= kDeclParameter ? kRules[kind].caption : nullptr;
}

// With two placeholders the flag picks the order: "%s %s" gives "integer valname" when it is off
// and "valname integer" when it is on. With one, only the name is inserted, so "int %s" gives "int
// valname". An unknown kind returns ok false with an empty text.
FormatCheck checkDeclarationFormat(int kind, const char *format, bool positionOn, bool tabAsBlank)
{
    if (kind == kDeclPrototype) return checkPrototype(format, kExampleDeclarator);
    if (kind < kDeclVariable || kind > kDeclParameter) return {};
    const DeclarationRule &rule = kRules[kind];
    if (!format) return {false, rule.noEntry};
    int n = placeholderCount(format);
    if (n == 0) return {false, rule.noPlaceholder};
    if (n > 2) return {false, rule.tooMany};
    std::string name = kind == kDeclFunction ? kExampleDeclarator : kExampleName;
    std::string filled = n == 1            ? fillTemplate(format, {name})
                         : positionOn      ? fillTemplate(format, {name, kExampleType})
                                           : fillTemplate(format, {kExampleType, name});
    // Parameters always get blanks and functions always get TABs; only the variable format follows
    // tabAsBlank.
    bool blank = kind == kDeclParameter || (kind == kDeclVariable && tabAsBlank);
    return exampleOf(expandTabPairs(filled, blank));
}

FormatCheck checkPrototypeFormat(const char *format, const char *functionFormat, bool functionPositionOn)
{
    // The example shows the library's own function declaration when it has one.
    FormatCheck fn = checkDeclarationFormat(kDeclFunction, functionFormat, functionPositionOn);
    std::string decl = kExampleDeclarator;
    // Drops the caption prefix, whose length is that of kExampleFormat without its "%s"; this
    // holds only while "%s" ends that format. With "%s %s" and the flag off, decl becomes "integer
    // func()", so the prototype "%s;" shows "integer func();". A rejected function format leaves
    // "func()".
    if (fn.ok) decl = fn.text.substr(std::strlen(kExampleFormat) - 2);
    return checkPrototype(format, decl);
}

FormatCheck checkDeclarationFormat(Instance *lang, int kind)
{
    // Handled before the table lookup, since the prototype has no row in kRules and also needs the
    // function format.
    if (kind == kDeclPrototype)
        return checkPrototypeFormat(libraryProperty(lang, "KEY_PROTO_FORM"), formatEntry(lang, "KEY_FUNCDEF_FORMAT"),
                                    flagEntry(lang, "KEY_FUNCDEF_POSITION") != 0);
    if (kind < kDeclVariable || kind > kDeclParameter) return {};
    const DeclarationRule &rule = kRules[kind];
    return checkDeclarationFormat(kind, formatEntry(lang, rule.formatKey), flagEntry(lang, rule.positionKey) != 0,
                                  flagEntry(lang, "KEY_LOCALVALDEF_POSITION") != 0);
}
