// Entries of a language library: format, flag and list entries in its
// "define" list, library properties, language functions, and the files.
#include "language/language.h"

#include "linker/basefile.h"
#include "platform/textcode.h"
#include "symbols/symbols.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Null for anything that is not a "lang" Instance, so callers can cover a null library and an
// Instance of another class with one pointer test.
Instance *defineList(Instance *lang) { return isLanguageLibrary(lang) ? documentList(lang, 0) : nullptr; }

ClassRecord *strClass() { return lookupClass("str"); }

std::string textOf(const char *s) { return s ? std::string(s) : std::string(); }

// An entry that holds no string reads as the empty text, so the rows built from it need no null
// check.
std::string valueOf(const Instance *entry)
{
    const std::string *v = strValue(entry);
    return v ? *v : std::string();
}

// Does not look for an existing entry of that name: setListEntries relies on this to store several
// rows under one key, while setFormatEntry searches first. Returns null, with nothing added, when
// the Instance cannot be created.
Instance *newEntry(Instance *lang, const char *key, std::string_view value, const char *comment)
{
    Instance *e = createByClassName(key, "str");
    if (!e) return nullptr;
    setStrValue(e, value.data(), value.size());
    setInstanceComment(e, comment ? comment : "");
    addDefine(lang, e);
    return e;
}

} // namespace

Instance *newLanguageLibrary() { return createByClassName("", "lang"); }

int isLanguageLibrary(const Instance *inst) { return inst && classIsLanguage(inst->cls) ? 1 : 0; }

// Null means there is no such entry, "" an entry that holds no string. The result points into the
// string strValue returns and is not a copy, so copy the text before changing or freeing the
// entry.
const char *formatEntry(Instance *lang, const char *key)
{
    Instance *e = key ? findMember(defineList(lang), key, strClass()) : nullptr;
    if (!e) return nullptr;
    const std::string *v = strValue(e);
    return v ? v->c_str() : "";
}

int flagEntry(Instance *lang, const char *key)
{
    const char *v = formatEntry(lang, key);
    // A missing entry, "OFF" and "on" all give 0.
    return v && std::strcmp(v, "ON") == 0 ? 1 : 0;
}

const char *libraryProperty(Instance *lang, const char *key)
{
    // Reads a key of the library Instance itself, not an entry of its "define" list; the two are
    // looked up separately even when the names are equal.
    return isLanguageLibrary(lang) && key ? getProperty(lang, key) : nullptr;
}

int firstListEntry(Instance *lang, const char *key, ListEntry *out)
{
    // On -1 out stays untouched. seedRoutineSettings depends on this: it passes a fresh ListEntry
    // and uses its empty texts when there is no entry.
    Instance *e = key ? findMember(defineList(lang), key, strClass()) : nullptr;
    if (!e) return -1;
    if (out) *out = {valueOf(e), textOf(instanceComment(e))};
    return 0;
}

std::vector<ListEntry> listEntries(Instance *lang, const char *key)
{
    std::vector<ListEntry> rows;
    Instance *list = defineList(lang);
    if (!list || !key) return rows;
    ClassRecord *str = strClass();
    // findMembers gets only the name, so the class is compared here; a member of another class
    // under the same key is skipped.
    for (Instance *e : findMembers(list, key))
        if (e->cls == str) rows.push_back({valueOf(e), textOf(instanceComment(e))});
    return rows;
}

void setFormatEntry(Instance *lang, const char *key, const char *value, const char *comment)
{
    Instance *list = defineList(lang);
    if (!list || !key) return;
    std::string_view v = value ? value : "";
    // Only the entry found here is changed; further entries of the same name keep their values.
    Instance *e = findMember(list, key, strClass());
    if (!e) {
        newEntry(lang, key, v, comment);
        return;
    }
    setStrValue(e, v.data(), v.size());
    // A null comment keeps the one already there, whereas an entry made by newEntry gets ""
    // instead.
    if (comment) setInstanceComment(e, comment);
}

// Off is stored as the text "OFF" and does not remove the entry, so the key stays present in the
// library.
void setFlagEntry(Instance *lang, const char *key, int on) { setFormatEntry(lang, key, on ? "ON" : "OFF"); }

void setListEntries(Instance *lang, const char *key, const std::vector<ListEntry> &rows)
{
    Instance *list = defineList(lang);
    if (!list || !key) return;
    ClassRecord *str = strClass();
    // Clears the old rows first, so an empty rows vector just deletes the key's entries. Members
    // of another class under that name are kept.
    for (Instance *e : findMembers(list, key)) {
        if (e->cls != str) continue;
        // The entry leaves the list before it is freed, so "define" does not keep a pointer to a
        // dead Instance.
        removeDefine(e);
        freeInstance(e);
    }
    for (const ListEntry &row : rows) newEntry(lang, key, row.value, row.comment.c_str());
}

void setLibraryProperty(Instance *lang, const char *key, const char *value)
{
    if (isLanguageLibrary(lang) && key) setProperty(lang, key, value ? value : "");
}

// ---------------------------------------------------------------- functions

Instance *addLanguageFunction(Instance *lang, const LanguageFunction &fn)
{
    if (!isLanguageLibrary(lang)) return nullptr;
    Instance *func = createByClassName(fn.name.c_str(), "_subroutine");
    if (!func) return nullptr;
    setInstanceComment(func, fn.comment.c_str());
    setProperty(func, "KEY_FUNCCATEGORY", fn.category.c_str());
    setFlagProperty(func, "KEY_FUNCPARMFENCE", fn.fence ? 1 : 0);
    int i = 0;
    for (const LanguageParam &p : fn.params) {
        // Positions run from 0 to 9: with twelve parameters the first ten are written and the last
        // two dropped.
        if (i == kLanguageMaxParams) break;
        // Each parameter is a "num" Instance whatever its type; the type of the target language is
        // kept as text in KEY_FUNCPARMTYPE. If creation fails, the function is still added with
        // the parameters made so far.
        Instance *param = createByClassName(p.name.c_str(), "num");
        if (!param) break;
        setProperty(param, "KEY_FUNCPARMTYPE", p.type.c_str());
        setInstanceComment(param, p.comment.c_str());
        addParameter(func, param);
        setParameterPosition(param, i++);
    }
    // Joins the library last, once its properties and parameters are complete.
    addLangFunc(lang, func);
    return func;
}

LanguageFunction readLanguageFunction(Instance *func)
{
    LanguageFunction fn;
    if (!func) return fn;
    fn.name = instanceName(func);
    fn.comment = textOf(instanceComment(func));
    fn.category = textOf(getProperty(func, "KEY_FUNCCATEGORY"));
    fn.fence = isFlagProperty(func, "KEY_FUNCPARMFENCE") != 0;
    // Applies the same limit as addLanguageFunction, so a function holding more parameters than
    // that is read only up to the tenth.
    int n = std::min(parameterCount(func), kLanguageMaxParams);
    for (int i = 0; i < n; i++) {
        Instance *p = parameterAt(func, i);
        fn.params.push_back({instanceName(p), textOf(getProperty(p, "KEY_FUNCPARMTYPE")),
                             textOf(instanceComment(p))});
    }
    return fn;
}

std::vector<LanguageFunction> languageFunctions(Instance *lang)
{
    std::vector<LanguageFunction> out;
    if (!isLanguageLibrary(lang)) return out;
    // Members of "langfunc" that are not of the subroutine kind are left out, so the result can be
    // shorter than the list.
    for (Instance *f : langFuncsOf(lang))
        if (classKind(f->cls) == kKindSubroutine) out.push_back(readLanguageFunction(f));
    return out;
}

// ---------------------------------------------------------------- files

Instance *loadLanguageLibraryBuffer(const char *data, size_t size, std::string *error)
{
    std::string reason;
    Instance *top = BaseLoadBuffer(data, size, &reason);
    if (!top) {
        // The loader may fail without giving a reason; the caller then still gets a text to print.
        if (error) *error = reason.empty() ? "not a base file" : reason;
        return nullptr;
    }
    if (!isLanguageLibrary(top)) {
        // The message reads the class name through top, so it has to be built before top is freed.
        // The caller receives null and could not free the Instance itself.
        if (error) *error = "not a language library (top class " + top->cls->name + ")";
        freeInstance(top);
        return nullptr;
    }
    return top;
}

Instance *loadLanguageLibrary(const char *path, std::string *error)
{
    if (!path) {
        if (error) *error = "no path";
        return nullptr;
    }
    // Paths are EUC-JP inside the program and are converted to UTF-8 for fopen. The converted copy
    // is released with free on every return.
    std::unique_ptr<char, decltype(&std::free)> osPath(ZorEucToUtf8(path), &std::free);
    FILE *f = std::fopen(osPath.get(), "rb");
    if (!f) {
        // errno is read straight after fopen, before another call can overwrite it.
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    // fread returns 0 both at the end of the file and on an error, so ferror tells them apart; it
    // must be asked before fclose. Without it a partly read file would go to the loader as if
    // complete.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        if (error) *error = "read error";
        return nullptr;
    }
    return loadLanguageLibraryBuffer(data.data(), data.size(), error);
}

// Refuses an Instance that is not a library, which loadLanguageLibrary would reject on reading;
// otherwise the result is that of Instance_SaveFile.
int saveLanguageLibrary(const char *path, Instance *lang)
{
    if (!isLanguageLibrary(lang) || !path) return -1;
    return Instance_SaveFile(path, lang, 0);
}
