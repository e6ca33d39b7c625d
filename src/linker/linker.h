// The linker base: the program's one in-memory database of named Instances
// of registered classes, with the name table, the class table and the
// string pools. Single-threaded; every text is EUC-JP.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct Instance;
struct ClassRecord;
struct Selection;     // statement selections keep their targets in referrer sets
struct WriteContext;  // base file writer (linker/basefile.h)
struct ReadContext;   // base file reader (linker/basefile.h)

// ---------------------------------------------------------------- classes

// Class operations, every slot optional. `create` gets the address of the
// Instance's data field and returns 0 (anything else is printed and ignored).
struct ClassOps {
    int (*create)(Instance *inst, void **data);
    void (*destroy)(Instance *inst);
    void (*copy)(Instance *src, Instance *dst, int mode);
    void (*notify)(Instance *inst, int code);
    void (*notifyOwner)(Instance *inst, int code);
    void (*saveBody)(Instance *inst, WriteContext *ctx, int mode);
    int (*loadBody)(Instance *inst, ReadContext *ctx); // reads through "]"; 0 ok
    void (*afterLoad)(Instance *inst, ReadContext *ctx);
    void (*relink)(Instance *inst, int flag);
};

// Class flag bits.
constexpr uint8_t kClassGlobalOnly = 0x01;
constexpr uint8_t kClassDeclarable = 0x02;
constexpr uint8_t kClassRoot = 0x04;
constexpr uint8_t kClassModule = 0x08;
constexpr uint8_t kClassRoutine = 0x10;
constexpr uint8_t kClassEntry = 0x20;
constexpr uint8_t kClassLabel = 0x40;
constexpr uint8_t kClassList = 0x80;

// Kind codes (3 bits of the second flag byte).
enum ClassKind {
    kKindNone = 0,
    kKindNc = 1,
    kKindNumber = 2,
    kKindString = 3,
    kKindNumArray = 4,
    kKindStrArray = 5,
    kKindSubroutine = 6,
};

// Second flag byte: kind code in bits 0-2, then these.
constexpr uint8_t kClass2KindMask = 0x07;
constexpr uint8_t kClass2Language = 0x08;
constexpr uint8_t kClass2FreeLast = 0x10;

struct ClassRecord {
    std::string name;
    std::optional<std::string> caption;
    const void *anchor = nullptr; // per-class static record of the symbol classes
    ClassOps ops{};
    uint8_t flags = 0;
    uint8_t flags2 = 0;
};

using ClassLoader = void (*)(ClassRecord *cls);

// Static class registration table. Every entry lands in the "classload"
// section; openLinker registers them in the fixed class order, then any
// other entries in link order. The entry must sit in a translation unit that
// the program links for other reasons (the library member with the class's
// functions), since the archive member is otherwise left out.
struct ClassLoadEntry {
    const char *name;
    ClassLoader loader;
};
#define KV_CLASSLOAD_CAT2(a, b) a##b
#define KV_CLASSLOAD_CAT(a, b) KV_CLASSLOAD_CAT2(a, b)
#define KV_CLASSLOAD(name, loader)                                                     \
    __attribute__((used, section("classload"))) static const ClassLoadEntry            \
        KV_CLASSLOAD_CAT(kClassLoad_, __LINE__) = {name, loader}

// Returns the class of that name, registering it through loader when new.
ClassRecord *registerClass(const char *name, ClassLoader loader);
// Prints "CLASS NOT FOUND !![%s] " and returns null for an unknown name.
ClassRecord *findClass(const char *name);
// Like findClass without the console line.
ClassRecord *lookupClass(const char *name);
const char *classCaption(const ClassRecord *cls); // null when none
int classKind(const ClassRecord *cls);
int classHasFlag(const ClassRecord *cls, uint8_t flag);
int classIsLanguage(const ClassRecord *cls);
int classIsFreeLast(const ClassRecord *cls);
void setClassKind(ClassRecord *cls, int kind);
void setClassCaption(ClassRecord *cls, const char *caption);
// Every registered class in name order.
std::vector<ClassRecord *> allClasses();

// ---------------------------------------------------------------- string pool

struct PoolEntry {
    const std::string *key = nullptr; // the pool's own copy of the text
    int refs = 0;
    int index = -1; // idlink index while saving
    const char *text() const { return key->c_str(); }
    size_t size() const { return key->size(); }
};

struct StringPool {
    std::map<std::string, PoolEntry, std::less<>> entries;
};

// Shared entry for the text: created with count 1 or raised by one.
PoolEntry *poolIntern(StringPool *pool, std::string_view text);
// Lowers the count; the entry is removed at 0.
void poolRelease(StringPool *pool, PoolEntry *entry);
// Count of the entry for text, 0 when absent.
int poolRefs(const StringPool *pool, std::string_view text);
size_t poolSize(const StringPool *pool);

// The pools of the open database (null while it is closed).
StringPool *stringPool();
StringPool *selectionPool();

// ---------------------------------------------------------------- instances

// Member flag bits.
constexpr uint8_t kMemberJoint = 0x01;  // jointToIlist: shared with a list, not owned
constexpr uint8_t kMemberMember = 0x02; // created as a member ("$me")

// api_bits.
constexpr uint16_t kApiWriteProtect = 0x0001;
constexpr uint16_t kApiBuiltIn = 0x0002;

constexpr uint8_t kStorageByRef = 0x80;

struct PropertyEntry {
    PoolEntry *key;
    PoolEntry *value;
};

// Selections pointing at one Instance. Most Instances have none, so the
// set lives out of line and is made on the first insert.
class ReferrerSet {
public:
    using Set = std::unordered_set<Selection *>;
    ReferrerSet() = default;
    ReferrerSet(const ReferrerSet &) = delete;
    ReferrerSet &operator=(const ReferrerSet &) = delete;
    ~ReferrerSet() { delete set_; }
    bool empty() const { return !set_ || set_->empty(); }
    size_t size() const { return set_ ? set_->size() : 0; }
    size_t count(Selection *sel) const { return set_ ? set_->count(sel) : 0; }
    void insert(Selection *sel)
    {
        if (!set_) set_ = new Set;
        set_->insert(sel);
    }
    void erase(Selection *sel)
    {
        if (set_) set_->erase(sel);
    }
    void clear()
    {
        delete set_;
        set_ = nullptr;
    }
    std::vector<Selection *> snapshot() const
    {
        return set_ ? std::vector<Selection *>(set_->begin(), set_->end()) : std::vector<Selection *>();
    }

private:
    Set *set_ = nullptr;
};

// Kept small: a program holds one per flowchart symbol, and more.
struct Instance {
    void *data = nullptr;
    std::string name;
    ClassRecord *cls = nullptr;
    Instance *owner = nullptr;
    int32_t connectIndex = -1;
    int32_t flowID = -1;
    uint16_t api_bits = 0;
    uint8_t storageType = 0;
    uint8_t memberFlags = 0;
    // Two number properties held back (deferred.h): their values, and which
    // pair of keys they belong to.
    uint8_t deferredKeys = 0;
    int32_t deferred[2] = {0, 0};
    std::unique_ptr<std::string> comment; // absent and "" are different
    ReferrerSet referrers;
    std::vector<PropertyEntry> properties; // oldest first
    uint64_t serial = 0;                   // creation order, orders the name table
};

// Root record of the open database: the "system" Instance of class "sysbind".
struct LinkerRoot {
    Instance *system = nullptr;
};

LinkerRoot *openLinker();
void closeLinker(LinkerRoot *root);
LinkerRoot *linkerRoot();       // null while closed
Instance *elementInstance();    // the built-in "element" ("num")

Instance *RegistLinkerBase(const char *name, ClassRecord *cls);
Instance *createByClassName(const char *name, const char *className);
Instance *createList(Instance *owner, const char *name);
// A list with its scope code, as the owner's create makes them.
Instance *createScopedList(Instance *owner, const char *name, int scope);
Instance *createMember(Instance *owner, const char *name, ClassRecord *cls);
void freeInstance(Instance *inst);
void renameInstance(Instance *inst, const char *newName);
void copyInstance(Instance *src, Instance *dst, int mode);
Instance *cloneInstance(Instance *src, int mode);

// Class operation dispatch (no-ops when the slot is empty or inst null).
void notifyInstance(Instance *inst, int code);
void notifyOwnerInstance(Instance *inst, int code);
void relinkInstance(Instance *inst, int flag);

// Notification codes.
constexpr int kNotifyAttached = 1;
constexpr int kNotifyDetached = 2;
constexpr int kNotifyRenamed = 4;
constexpr int kNotifyFreed = 8;

// Field access, null-tolerant.
const char *instanceName(const Instance *inst); // "" for null
ClassRecord *instanceClass(const Instance *inst);
Instance *instanceOwner(const Instance *inst);
const char *instanceComment(const Instance *inst); // null when none
void setInstanceComment(Instance *inst, const char *comment);
int connectIndexOf(const Instance *inst);
void setConnectIndex(Instance *inst, int index);
int flowIDOf(const Instance *inst); // -1 for null
void setFlowID(Instance *inst, int id);
int storageTypeOf(const Instance *inst);
void setStorageType(Instance *inst, int storage);
int isByRefStorage(const Instance *inst);
void setWriteProtect(Instance *inst, int on);
int isWriteProtected(const Instance *inst);
void setBuiltIn(Instance *inst);
int isBuiltIn(const Instance *inst);
void setJointToIlist(Instance *inst, int on);
int isJointToIlist(const Instance *inst);
int isMemberInstance(const Instance *inst);

// Referrer set: statement selections that point at an Instance. The
// statement code installs the notifier the first time it records a
// selection; value and document classes pass notify codes through it.
using SelectionNotifier = void (*)(Selection *sel, Instance *target, int code);
void setSelectionNotifier(SelectionNotifier fn);
void addReferrer(Instance *inst, Selection *sel);
void removeReferrer(Instance *inst, Selection *sel);
// Passes code to every selection in the referrer set (in set order).
void notifyReferrers(Instance *inst, int code);
// Counts the calls of notifyReferrers: while it stays the same, the
// notifier is still being called for the referrers of one Instance.
uint64_t notifyRound();

// Keyed properties, null-tolerant.
const char *getProperty(const Instance *inst, const char *key);
void setProperty(Instance *inst, const char *key, const char *value);
// Byte-exact variant: values may hold any bytes.
void setPropertyBytes(Instance *inst, std::string_view key, std::string_view value);
const std::string *getPropertyBytes(const Instance *inst, std::string_view key);
void removeProperty(Instance *inst, const char *key);
std::vector<std::string> keysOf(const Instance *inst); // newest first
void setFlagProperty(Instance *inst, const char *key, int on);
int isFlagProperty(const Instance *inst, const char *key);
void setNumberProperty(Instance *inst, const char *key, int value); // "%5d"
int getNumberProperty(const Instance *inst, const char *key);       // -1 when absent

// ---------------------------------------------------------------- lists

void addMember(Instance *list, Instance *inst);
void removeMember(Instance *inst);
std::vector<Instance *> findMembers(Instance *list, const char *name);
Instance *findMember(Instance *list, const char *name, ClassRecord *cls);
std::vector<Instance *> members(Instance *list);
int memberCount(Instance *list);
int listScope(const Instance *list);
void setListScope(Instance *list, int scope);
int isListInstance(const Instance *inst);
// The list named name whose owner is owner (the lists a class's create made).
Instance *findOwnedList(Instance *owner, const char *name);
// Next number after giving members start, start+1, ... in list order.
int renumber(Instance *list, int start);
// Renumbering before a module or routine is written. A routine class finds
// its lists by name: it makes them with createScopedList(routine, "flow",
// kScopeFlow) and, for a subroutine (kind 6), "param" (kScopeParam).
void renumberForSave(Instance *inst);

// Adds with notify(1) and, when ownerCode >= 0, notifyOwner(ownerCode).
void addToList(Instance *list, Instance *inst, int ownerCode);
// notify(2) (while the full name is still complete), then removes, then
// notifyOwner(0) when withOwner.
void removeFromList(Instance *inst, int withOwner);

// Document lists (index 0-2) of "system", "sysbind", "md" and "lang".
Instance *documentList(Instance *inst, int index);

void addSystem(Instance *root, Instance *system);
void removeSystem(Instance *system);
void addModule(Instance *system, Instance *module);
void removeModule(Instance *module);
void addLanguage(Instance *system, Instance *lang);
void removeLanguage(Instance *lang);
void addGlobal(Instance *module, Instance *inst);
void removeGlobal(Instance *inst);
void addEntry(Instance *module, Instance *routine);
void removeEntry(Instance *routine);
void addSubroutine(Instance *module, Instance *routine);
void removeSubroutine(Instance *routine);
void addDefine(Instance *lang, Instance *inst);
void removeDefine(Instance *inst);
void addUserItem(Instance *lang, Instance *inst);
void removeUserItem(Instance *inst);
void addLangFunc(Instance *lang, Instance *func);
void removeLangFunc(Instance *func);
std::vector<Instance *> systemsOf(Instance *root);
std::vector<Instance *> modulesOf(Instance *system);
std::vector<Instance *> languagesOf(Instance *system);
std::vector<Instance *> globalsOf(Instance *module);
std::vector<Instance *> entriesOf(Instance *module);
std::vector<Instance *> subroutinesOf(Instance *module);
std::vector<Instance *> definesOf(Instance *lang);
std::vector<Instance *> userItemsOf(Instance *lang);
std::vector<Instance *> langFuncsOf(Instance *lang);

// Definitions of a language library ("str" Instances in "define" or "user").
void setDefinition(Instance *lang, const char *name, const char *text, const char *comment);
const char *getDefinition(Instance *lang, const char *name);
void setFlagDefinition(Instance *lang, const char *name, int on, const char *comment);
int isFlagDefinition(Instance *lang, const char *name);

// ---------------------------------------------------------------- names

// Scope codes.
enum ScopeCode {
    kScopeNone = 0, kScopeModule, kScopeEntry, kScopeSubroutine, kScopeEm, kScopeEi,
    kScopeFlow, kScopeIndepend, kScopeGlobal, kScopeLocal, kScopeParam, kScopeCm,
    kScopeMember, kScopeOrphan, kScopeSystem, kScopeLang, kScopeDefine, kScopeUser,
    kScopeLangFunc, kScopeCount
};
const char *scopeText(int code); // "$??" outside the table
int scopeCodeOf(const Instance *inst);

std::string shortName(const Instance *inst);
std::string fullName(const Instance *inst, const Instance *stop = nullptr,
                     Instance **reached = nullptr);
// Null when the walk from inst does not reach scope.
std::optional<std::string> scopedName(const Instance *scope, const Instance *inst);
Instance *FindFullName(const char *text);
Instance *findScopedName(const Instance *scope, const char *text);
std::vector<Instance *> Listup_FindName(const char *text);
// Every Instance registered under the short name "name@class".
std::vector<Instance *> instancesByShortName(std::string_view shortName);
size_t nameTableSize(); // number of registered Instances

struct SplitName {
    std::string name, cls, scope, rest;
    bool hasRest = false;
};
SplitName splitFullName(const char *text);

Instance *enclosingDocument(const Instance *inst);
Instance *enclosingRoutine(const Instance *inst);

// Trace lines of lookups and file access (on by default).
void setLinkerTrace(int on);
int linkerTraceOn();

// ---------------------------------------------------------------- ClassList

struct ClassList {
    std::vector<ClassRecord *> items;
};
ClassList *newClassList();
void appendClass(ClassList *list, ClassRecord *cls);
ClassRecord *GetClass_ClassList(const ClassList *list, int i);
int classListCount(const ClassList *list);
ClassList *copyClassList(const ClassList *list);
void freeClassList(ClassList *list);

// ---------------------------------------------------------------- value classes

double numValue(const Instance *inst);
void setNumValue(Instance *inst, double value);
const char *numInitText(const Instance *inst); // null when none
void setNumValueText(Instance *inst, double value, const char *text);

// Null when the value is absent. Values hold any bytes, at most 65535.
const std::string *strValue(const Instance *inst);
int setStrValue(Instance *inst, const char *bytes, size_t length); // -1 when too long
void clearStrValue(Instance *inst);

int dimCount(const Instance *inst);
int setDimCount(Instance *inst, int count);
// Returns -1 outside 0 .. count-1.
int dimElement(const Instance *inst, int i, double *value, const char **text);
int setDimElement(Instance *inst, int i, double value, const char *text);

int chrCount(const Instance *inst);
int setChrCount(Instance *inst, int count);
const std::string *chrElement(const Instance *inst, int i); // null when empty
int setChrElement(Instance *inst, int i, const char *bytes, size_t length);

ClassList *refparaClassList(Instance *inst);
Instance *handleIsOpen(Instance *inst);
Instance *warpCycle(Instance *inst);
Instance *jamiraMember(Instance *inst, int i); // numA, numB, strA, strB

// ---------------------------------------------------------------- internal

// Shared by the linker's own class loaders.
void registerOwnClasses();
void registerValueClasses();
void freeAllClasses();
