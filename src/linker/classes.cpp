// Class table, static registration table and ClassList.
#include "linker/linker.h"
#include "linker/linker_internal.h"
#include "platform/textcode.h"

#include <cstring>

extern "C" {
// The linker supplies these bounds for a section whose name is a C identifier. As weak symbols
// they resolve to null when no object contributes an entry, so the program still links and the
// table counts as empty.
extern const ClassLoadEntry __start_classload[] __attribute__((weak));
extern const ClassLoadEntry __stop_classload[] __attribute__((weak));
}

namespace {

// Owns the records. It is created by the first registration and null again after freeAllClasses,
// so lookups test for null first.
std::map<std::string, ClassRecord *, std::less<>> *gClasses;

// Order in which the registration table is walked.
const char *const kClassLoadOrder[] = {
    "l", "_label", "_lend", "_loop", "_forever", "_timerwarp", "_warp", "_waittime", "_check",
    "_return", "_end", "_if", "_calc", "_subroutine", "_entry", "warpcycle", "jamira",
};

} // namespace

// The first registration of a name wins: a repeated call returns the existing record and does not
// run the loader passed with it.
ClassRecord *registerClass(const char *name, ClassLoader loader)
{
    if (!name) return nullptr;
    if (!gClasses) gClasses = new std::map<std::string, ClassRecord *, std::less<>>;
    auto it = gClasses->find(std::string_view(name));
    if (it != gClasses->end()) return it->second;
    auto *cls = new ClassRecord{};
    cls->name = name;
    // The record enters the table before its loader runs, so a loader that looks up its own class
    // by name finds it.
    gClasses->emplace(cls->name, cls);
    if (loader) loader(cls);
    return cls;
}

ClassRecord *lookupClass(const char *name)
{
    if (!name || !gClasses) return nullptr;
    auto it = gClasses->find(std::string_view(name));
    return it == gClasses->end() ? nullptr : it->second;
}

ClassRecord *findClass(const char *name)
{
    ClassRecord *cls = lookupClass(name);
    if (!cls) ZorPrint("CLASS NOT FOUND !![%s] \n", name ? name : "(null)");
    return cls;
}

const char *classCaption(const ClassRecord *cls)
{
    return cls && cls->caption ? cls->caption->c_str() : nullptr;
}
int classKind(const ClassRecord *cls) { return cls ? (cls->flags2 & kClass2KindMask) : 0; }
// flag may combine several bits; one match is enough for 1.
int classHasFlag(const ClassRecord *cls, uint8_t flag) { return cls && (cls->flags & flag) ? 1 : 0; }
int classIsLanguage(const ClassRecord *cls) { return cls && (cls->flags2 & kClass2Language) ? 1 : 0; }
int classIsFreeLast(const ClassRecord *cls) { return cls && (cls->flags2 & kClass2FreeLast) ? 1 : 0; }
// Replaces the low three bits and keeps the rest: flags2 0x0B with kind 5 becomes 0x08 | 5 = 0x0D.
// Higher bits of kind are dropped.
void setClassKind(ClassRecord *cls, int kind)
{
    if (cls) cls->flags2 = static_cast<uint8_t>((cls->flags2 & ~kClass2KindMask) | (kind & kClass2KindMask));
}
void setClassCaption(ClassRecord *cls, const char *caption)
{
    if (!cls) return;
    if (caption) cls->caption = caption;
    else cls->caption.reset();
}

std::vector<ClassRecord *> allClasses()
{
    std::vector<ClassRecord *> out;
    if (gClasses)
        for (auto &kv : *gClasses) out.push_back(kv.second);
    return out;
}

// Entries linked as "zz", "_if", "l" register as "l", "_if", "zz": the two listed names follow the
// fixed order, then the remainder follows in link order. Listed names without an entry are
// skipped.
void registerClassTable()
{
    const ClassLoadEntry *begin = __start_classload;
    const ClassLoadEntry *end = __stop_classload;
    // The null tests cover a program without registration entries, which gives n = 0.
    size_t n = (begin && end && end > begin) ? static_cast<size_t>(end - begin) : 0;
    std::vector<bool> done(n, false);
    for (const char *name : kClassLoadOrder)
        for (size_t i = 0; i < n; i++)
            if (!done[i] && begin[i].name && std::strcmp(begin[i].name, name) == 0) {
                registerClass(begin[i].name, begin[i].loader);
                done[i] = true;
            }
    for (size_t i = 0; i < n; i++)
        if (!done[i] && begin[i].name) registerClass(begin[i].name, begin[i].loader);
}

void freeAllClasses()
{
    if (!gClasses) return;
    // The list class and free-last classes go after all others.
    for (int pass = 0; pass < 2; pass++)
        for (auto it = gClasses->begin(); it != gClasses->end();) {
            ClassRecord *cls = it->second;
            bool late = classHasFlag(cls, kClassList) || classIsFreeLast(cls);
            if (late == (pass == 1)) {
                // erase returns the next position, so the walk continues safely after the removal;
                // the map key is a separate copy of the name.
                it = gClasses->erase(it);
                delete cls;
            } else {
                ++it;
            }
        }
    delete gClasses;
    // The null pointer lets a later registration start a fresh table and run the loaders again.
    gClasses = nullptr;
}

// ---------------------------------------------------------------- ClassList

ClassList *newClassList() { return new ClassList{}; }

void appendClass(ClassList *list, ClassRecord *cls)
{
    if (list) list->items.push_back(cls);
}

ClassRecord *GetClass_ClassList(const ClassList *list, int i)
{
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (!list || i < 0 || static_cast<size_t>(i) >= list->items.size()) {
        ZorPrint("GetClass_ClassList  ERR\n");
        return nullptr;
    }
    return list->items[static_cast<size_t>(i)];
}

int classListCount(const ClassList *list) { return list ? static_cast<int>(list->items.size()) : 0; }

// The copy has its own vector but shares the class records; a null list gives an empty one.
ClassList *copyClassList(const ClassList *list)
{
    auto *copy = new ClassList{};
    if (list) copy->items = list->items;
    return copy;
}

// The classes stay alive, since they belong to the class table.
void freeClassList(ClassList *list) { delete list; }
