// Instances, the name table, the string pools, keyed properties and the
// life of the database.
#include "linker/deferred.h"
#include "linker/linker.h"
#include "linker/linker_internal.h"
#include "platform/textcode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Keeps the database of named Instances: creates, names, copies and frees them, and stores their
// keyed properties as counted strings in a shared pool. A new Instance gets a serial, goes through
// its class's create operation and enters the name table under its short name. Number properties
// can wait in two stages, first in a batch naming many Instances, then as two integers inside the
// Instance, and become pool text when settled. Code that changes properties settles older held
// values first, or these would later overwrite newer ones. The state is global, and openLinker
// must set it up before Instances are created by class name.
struct BySerial {
    bool operator()(const Instance *a, const Instance *b) const { return a->serial < b->serial; }
};
using NameSet = std::set<Instance *, BySerial>;

std::map<std::string, NameSet, std::less<>> *gNames;
// Counts the Instances in all the sets together, not the distinct names; closeLinker works until
// it reaches zero.
size_t gNameCount;
uint64_t gNextSerial = 1;
StringPool *gStringPool;
StringPool *gSelectionPool;
Instance *gElement;
LinkerRoot *gRoot;
// Rises by one for each removeReferrer and freeInstance, even if no selection was in the set.
// notifyReferrers only asks whether it has changed, so a needless rise costs no more than extra
// lookups.
uint64_t gReferrersLeft = 0; // selections taken out of referrer sets so far
uint64_t gNotifyRound = 0;   // calls of notifyReferrers so far
SelectionNotifier gNotifier;
int gTrace = 1;

// Must not return: operator new calls its handler again after each failed try, so returning
// without freeing memory would loop.
void linkerOutOfMemory()
{
    std::fputs("Linker allocate memory Miss!!\n", stderr);
    std::abort();
}

// Key pairs of number properties held back by deferNumberProperties (one in
// practice, the line range); an Instance holds its values and the pair's
// place here. Kept in the Instance, not in a table of its own: the generator
// defers a range on every symbol, and a table that large misses the cache.
std::vector<std::pair<const char *, const char *>> &gDeferredKeys = *new std::vector<std::pair<const char *, const char *>>;
// Shares memberFlags with kMemberJoint (0x01) and kMemberMember (0x02), so it needs a bit of its
// own.
constexpr uint8_t kMemberDeferred = 0x04; // deferred[] holds values not yet written

// Pairs of whole runs (deferNumberPropertyBatch), in the order given: the
// current round's re-covered part [0, gBatchMatched) holds newer values than
// the rest, so the rest is written first.
std::vector<DeferredNumbers> &gBatch = *new std::vector<DeferredNumbers>;
size_t gBatchMatched = 0;
// One pair serves the whole of gBatch, so a batch with other keys must settle the held one before
// this is replaced.
std::pair<const char *, const char *> gBatchKeys;

void deferOwn(Instance *inst, const char *key1, int value1, const char *key2, int value2);

// Moves the held values into their Instances through deferOwn and leaves gBatch empty. Usually no
// text is made here; putNumber runs only where an Instance already holds another key pair or the
// pair table is full.
void settleBatch()
{
    if (gBatch.empty()) return;
    std::vector<DeferredNumbers> batch;
    batch.swap(gBatch);
    size_t matched = gBatchMatched;
    gBatchMatched = 0;
    // The Instances lie all over the heap: fetched ahead, their misses overlap.
    constexpr size_t kAhead = 16;
    const size_t n = batch.size();
    auto put = [&](size_t k) {
        // Walks the older part first and the re-covered part last, so that an Instance named in
        // both ends up with the newer values. With n = 5 and matched = 2, k = 0..4 gives i = 2, 3,
        // 4, 0, 1.
        size_t i = k < n - matched ? matched + k : k - (n - matched);
        size_t ahead = k + kAhead;
        // Applies the same index mapping to the place 16 steps on. The 1 asks for the memory in
        // order to write, as deferOwn stores into the Instance.
        if (ahead < n) __builtin_prefetch(batch[ahead < n - matched ? matched + ahead : ahead - (n - matched)].inst, 1);
        deferOwn(batch[i].inst, gBatchKeys.first, batch[i].value1, gBatchKeys.second, batch[i].value2);
    };
    for (size_t k = 0; k < n; k++) put(k);
}

void settleOwn(const Instance *inst);
void putProperty(Instance *inst, std::string_view key, std::string_view value);
void putNumber(Instance *inst, const char *key, int value);

// Linear search over the Instance's entries, null when the key is absent. The result points into
// the properties vector, so it holds only until the next property is added or removed.
PropertyEntry *findEntry(const Instance *inst, std::string_view key)
{
    // Reading another key needs none of the held pairs: their values and
    // places touch only their own two keys.
    if (!gBatch.empty() && (key == gBatchKeys.first || key == gBatchKeys.second)) settleBatch();
    // Writes this Instance's own held pair even when another key is asked for, so a read can
    // change the properties of a const Instance.
    settleOwn(inst);
    for (auto &e : const_cast<Instance *>(inst)->properties)
        if (*e.key->key == key) return &e;
    return nullptr;
}

// Gives back the two references that putProperty took. The caller must then drop the entry, as its
// pointers may no longer lead anywhere.
void releaseProperty(PropertyEntry &e)
{
    poolRelease(gStringPool, e.key);
    poolRelease(gStringPool, e.value);
}

// Properties may outlive no pool; a closed database keeps them in a
// private pool so that nothing dangles.
StringPool *propertyPool()
{
    if (!gStringPool) gStringPool = new StringPool;
    return gStringPool;
}

} // namespace

void linkerTrace(const char *fmt, ...)
{
    if (!gTrace) return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // Longer text is cut to 1023 bytes plus the closing zero. The result is printed through "%s",
    // so a percent sign in it is not read as a format again.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ZorPrint("%s\n", buf);
}

void setLinkerTrace(int on) { gTrace = on; }
int linkerTraceOn() { return gTrace; }

// ---------------------------------------------------------------- string pool

PoolEntry *poolIntern(StringPool *pool, std::string_view text)
{
    if (!pool) return nullptr;
    auto it = pool->entries.find(text);
    if (it == pool->entries.end()) {
        it = pool->entries.emplace(std::string(text), PoolEntry{}).first;
        // Nodes of a std::map do not move, so this pointer and the PoolEntry addresses handed out
        // stay good until the entry is erased.
        it->second.key = &it->first;
    }
    it->second.refs++;
    return &it->second;
}

// Each poolIntern needs one matching call. At count 0 the entry and its text are destroyed, and
// with them every pointer got from text().
void poolRelease(StringPool *pool, PoolEntry *entry)
{
    if (!pool || !entry) return;
    if (--entry->refs > 0) return;
    pool->entries.erase(*entry->key);
}

int poolRefs(const StringPool *pool, std::string_view text)
{
    if (!pool) return 0;
    auto it = pool->entries.find(text);
    return it == pool->entries.end() ? 0 : it->second.refs;
}

size_t poolSize(const StringPool *pool) { return pool ? pool->entries.size() : 0; }

StringPool *stringPool() { return gStringPool; }
StringPool *selectionPool() { return gSelectionPool; }

// ---------------------------------------------------------------- name table

int nameTableInsert(Instance *inst)
{
    if (!gNames) gNames = new std::map<std::string, NameSet, std::less<>>;
    // The key is built from the Instance's present name and class, so both must be set before this
    // call, as must the serial that orders the set.
    std::string key = shortName(inst);
    auto it = gNames->find(std::string_view(key));
    if (it == gNames->end()) it = gNames->emplace(std::move(key), NameSet{}).first;
    // Serials only grow, so a new Instance normally goes last in its set.
    NameSet &set = it->second;
    // The slower insert serves mainly renames: an Instance with serial 5 that takes a name already
    // held by serial 9 has to go before it. It gives -1 when the Instance is already there, and
    // the count stays as it was.
    if (set.empty() || (*set.rbegin())->serial < inst->serial) set.emplace_hint(set.end(), inst);
    else if (!set.insert(inst).second) return -1;
    gNameCount++;
    return 0;
}

// Searches under the name the Instance has now, so it must run before the name changes; otherwise
// the old entry would stay behind.
void nameTableRemove(Instance *inst)
{
    if (!gNames) return;
    auto it = gNames->find(std::string_view(shortName(inst)));
    if (it == gNames->end()) return;
    if (it->second.erase(inst)) gNameCount--;
    // Dropping empty sets keeps the table down to names in use.
    if (it->second.empty()) gNames->erase(it);
}

// Returns a copy in creation order, so the table may change while the caller walks the result.
std::vector<Instance *> instancesByShortName(std::string_view name)
{
    std::vector<Instance *> out;
    if (!gNames) return out;
    auto it = gNames->find(name);
    if (it != gNames->end()) out.assign(it->second.begin(), it->second.end());
    return out;
}

size_t nameTableSize() { return gNameCount; }

// ---------------------------------------------------------------- database life

LinkerRoot *openLinker()
{
    // Opening twice gives the same root, and one closeLinker closes it.
    if (gRoot) return gRoot;
    if (!std::get_new_handler()) std::set_new_handler(linkerOutOfMemory);
    if (!gNames) gNames = new std::map<std::string, NameSet, std::less<>>;
    // The classes must be registered before the two createByClassName calls below, which find them
    // by name.
    registerClassTable();
    registerDocumentClasses();
    registerValueClasses();
    propertyPool();
    gSelectionPool = new StringPool;
    gElement = createByClassName("element", "num");
    setInstanceComment(gElement, "配列の要素番号");
    // Set before the system Instance is made: while that create operation runs, linkerRoot() is
    // already non-null but its system is still null.
    gRoot = new LinkerRoot;
    gRoot->system = createByClassName("system", "sysbind");
    return gRoot;
}

LinkerRoot *linkerRoot() { return gRoot; }
Instance *elementInstance() { return gElement; }

// Does nothing unless root is the open one. Instances go first, then the pools their properties
// point into, then the classes, since freeInstance still reads inst->cls.
void closeLinker(LinkerRoot *root)
{
    if (!root || root != gRoot) return;
    freeInstance(root->system);
    freeInstance(gElement);
    gElement = nullptr;
    // Anything still registered was left behind by its maker: free the
    // top-level ones (their trees follow) so no property outlives the pool.
    while (gNames && gNameCount) {
        // The search starts afresh after each freed Instance, because freeInstance changes the
        // table and may take a whole tree with it.
        Instance *orphan = nullptr;
        for (auto &kv : *gNames) {
            for (Instance *inst : kv.second)
                if (!inst->owner) { orphan = inst; break; }
            if (orphan) break;
        }
        // What is left then all has owners, so another pass would find nothing either and the loop
        // would not end.
        if (!orphan) break;
        ZorPrint("closeLinker free left [%s]\n", orphan->name.c_str());
        freeInstance(orphan);
    }
    // A pool that still has entries is kept, so that PoolEntry pointers to it remain valid;
    // propertyPool goes on using it after the next openLinker.
    if (gStringPool && !gStringPool->entries.empty())
        ZorPrint("closeLinker string pool left %zu\n", gStringPool->entries.size());
    else {
        delete gStringPool;
        gStringPool = nullptr;
    }
    if (gSelectionPool && !gSelectionPool->entries.empty())
        ZorPrint("closeLinker selection pool left %zu\n", gSelectionPool->entries.size());
    else {
        delete gSelectionPool;
        gSelectionPool = nullptr;
    }
    freeAllClasses();
    if (gNames && gNameCount == 0) {
        delete gNames;
        gNames = nullptr;
    }
    delete gRoot;
    gRoot = nullptr;
}

// ---------------------------------------------------------------- instances

Instance *RegistLinkerBase(const char *name, ClassRecord *cls)
{
    if (!cls) {
        ZorPrint("RegistLinkerBase SYSTEM_ERR\n");
        return nullptr;
    }
    auto *inst = new Instance{};
    inst->name = name ? name : "";
    inst->cls = cls;
    inst->serial = gNextSerial++;
    // Runs before the Instance is in the name table, so the create operation cannot find it there
    // by name. A failure is only printed: the Instance is still registered and returned.
    if (cls->ops.create && cls->ops.create(inst, &inst->data) != 0)
        ZorPrint("RegistLinkerBase create failed [%s@%s]\n", inst->name.c_str(), cls->name.c_str());
    if (nameTableInsert(inst) != 0) ZorPrint("RegistLinkerBase SYSTEM_ERR\n");
    return inst;
}

Instance *createByClassName(const char *name, const char *className)
{
    ClassRecord *cls = findClass(className);
    return cls ? RegistLinkerBase(name, cls) : nullptr;
}

Instance *createList(Instance *owner, const char *name)
{
    Instance *list = createByClassName(name, "l");
    // Sets the owner link only; the list is not added to the members of anything.
    if (list) list->owner = owner;
    return list;
}

Instance *createScopedList(Instance *owner, const char *name, int scope)
{
    Instance *list = createList(owner, name);
    setListScope(list, scope);
    return list;
}

// The member flag and the owner are set after the class's create operation has run, so that
// operation sees neither.
Instance *createMember(Instance *owner, const char *name, ClassRecord *cls)
{
    Instance *inst = RegistLinkerBase(name, cls);
    if (inst) {
        inst->memberFlags |= kMemberMember;
        inst->owner = owner;
    }
    return inst;
}

// The order matters: the class is notified while the Instance is still complete, the list and the
// name table let go of it while its name is intact, and only then is its data destroyed. Values
// still held inside the Instance are dropped unwritten.
void freeInstance(Instance *inst)
{
    if (!inst) return;
    settleBatch(); // nothing held may name a freed Instance
    notifyInstance(inst, kNotifyFreed);
    // A member freed on its own leaves its list first, so the list never
    // holds a freed Instance.
    if (inst->owner && isListInstance(inst->owner)) removeMember(inst);
    nameTableRemove(inst);
    if (inst->cls->ops.destroy) inst->cls->ops.destroy(inst);
    inst->referrers.clear();
    // One step is enough however many selections were cleared, as notifyReferrers compares the
    // counter only for equality.
    gReferrersLeft++;
    for (auto &e : inst->properties) releaseProperty(e);
    inst->properties.clear();
    delete inst;
}

// The table entry is removed under the old name and made again under the new one. The list and the
// class are told last, when a lookup already finds the new name.
void renameInstance(Instance *inst, const char *newName)
{
    if (!inst) return;
    nameTableRemove(inst);
    inst->name = newName ? newName : "";
    if (nameTableInsert(inst) != 0) ZorPrint("RegistLinkerBase SYSTEM_ERR\n");
    listMemberRenamed(inst);
    notifyInstance(inst, kNotifyRenamed);
}

// Leaves dst its name, class, owner and serial. Properties are merged: those of src replace equal
// keys, and other keys of dst stay.
void copyInstance(Instance *src, Instance *dst, int mode)
{
    if (!src || !dst) return;
    dst->connectIndex = src->connectIndex;
    dst->flowID = src->flowID;
    dst->storageType = src->storageType;
    dst->api_bits = src->api_bits;
    // Takes over just the joint and member bits. The deferred bit stays dst's own, since it speaks
    // of values held in dst: dst 0x05 with src 0x02 gives 0x06.
    dst->memberFlags = static_cast<uint8_t>((dst->memberFlags & ~(kMemberJoint | kMemberMember)) |
                                            (src->memberFlags & (kMemberJoint | kMemberMember)));
    dst->comment = src->comment ? std::make_unique<std::string>(*src->comment) : nullptr;
    settleDeferred(src);
    for (auto &e : src->properties) setPropertyBytes(dst, *e.key->key, *e.value->key);
    // The body is copied only for classes that also have a loadBody operation.
    if (src->cls->ops.loadBody && src->cls->ops.copy) src->cls->ops.copy(src, dst, mode);
}

Instance *cloneInstance(Instance *src, int mode)
{
    if (!src) return nullptr;
    // Yields null when the class name is no longer registered; copyInstance then does nothing and
    // the clone is null. The clone has no owner.
    Instance *clone = RegistLinkerBase(src->name.c_str(), findClass(src->cls->name.c_str()));
    copyInstance(src, clone, mode);
    return clone;
}

void notifyInstance(Instance *inst, int code)
{
    if (inst && inst->cls->ops.notify) inst->cls->ops.notify(inst, code);
}

void notifyOwnerInstance(Instance *inst, int code)
{
    if (inst && inst->cls->ops.notifyOwner) inst->cls->ops.notifyOwner(inst, code);
}

void relinkInstance(Instance *inst, int flag)
{
    if (inst && inst->cls->ops.relink) inst->cls->ops.relink(inst, flag);
}

// ---------------------------------------------------------------- fields

const char *instanceName(const Instance *inst) { return inst ? inst->name.c_str() : ""; }
ClassRecord *instanceClass(const Instance *inst) { return inst ? inst->cls : nullptr; }
Instance *instanceOwner(const Instance *inst) { return inst ? inst->owner : nullptr; }
const char *instanceComment(const Instance *inst)
{
    // Null means no comment, while a comment set to "" comes back as an empty string.
    return inst && inst->comment ? inst->comment->c_str() : nullptr;
}
void setInstanceComment(Instance *inst, const char *comment)
{
    if (!inst) return;
    if (!comment) inst->comment.reset();
    else if (inst->comment) *inst->comment = comment;
    else inst->comment = std::make_unique<std::string>(comment);
}
// Null gives 0 here, although a fresh Instance has -1; flowIDOf gives -1 in both cases.
int connectIndexOf(const Instance *inst) { return inst ? inst->connectIndex : 0; }
void setConnectIndex(Instance *inst, int index)
{
    if (inst) inst->connectIndex = index;
}
int flowIDOf(const Instance *inst) { return inst ? inst->flowID : -1; }
void setFlowID(Instance *inst, int id)
{
    if (inst) inst->flowID = id;
}
int storageTypeOf(const Instance *inst) { return inst ? inst->storageType : 0; }
void setStorageType(Instance *inst, int storage)
{
    // Only the low eight bits are kept: 0x180 is stored as 0x80, which isByRefStorage then reports
    // as by reference.
    if (inst) inst->storageType = static_cast<uint8_t>(storage);
}
int isByRefStorage(const Instance *inst) { return inst && (inst->storageType & kStorageByRef) ? 1 : 0; }
void setWriteProtect(Instance *inst, int on)
{
    if (!inst) return;
    if (on) inst->api_bits |= kApiWriteProtect;
    else inst->api_bits &= static_cast<uint16_t>(~kApiWriteProtect);
}
int isWriteProtected(const Instance *inst) { return inst && (inst->api_bits & kApiWriteProtect) ? 1 : 0; }
void setBuiltIn(Instance *inst)
{
    if (inst) inst->api_bits |= kApiBuiltIn;
}
int isBuiltIn(const Instance *inst) { return inst && (inst->api_bits & kApiBuiltIn) ? 1 : 0; }
void setJointToIlist(Instance *inst, int on)
{
    if (!inst) return;
    if (on) inst->memberFlags |= kMemberJoint;
    else inst->memberFlags &= static_cast<uint8_t>(~kMemberJoint);
}
int isJointToIlist(const Instance *inst) { return inst && (inst->memberFlags & kMemberJoint) ? 1 : 0; }
int isMemberInstance(const Instance *inst) { return inst && (inst->memberFlags & kMemberMember) ? 1 : 0; }

// ---------------------------------------------------------------- referrers

void setSelectionNotifier(SelectionNotifier fn) { gNotifier = fn; }

void addReferrer(Instance *inst, Selection *sel)
{
    if (inst && sel) inst->referrers.insert(sel);
}

void removeReferrer(Instance *inst, Selection *sel)
{
    if (!inst || !sel) return;
    inst->referrers.erase(sel);
    gReferrersLeft++;
}

// Calls that find no notifier or no referrers return before the round is counted. Selections added
// while the loop runs are not called, as it walks a copy.
void notifyReferrers(Instance *inst, int code)
{
    if (!inst || !gNotifier || inst->referrers.empty()) return;
    gNotifyRound++;
    // The notifier may take a selection out of the set (code 8): until one
    // leaves any set, every one of the snapshot is still in.
    std::vector<Selection *> snapshot = inst->referrers.snapshot();
    // While the counter stands still, the lookup in the set is skipped. After it moves, each
    // remaining selection is looked up, so one that has left this set is not called.
    uint64_t left = gReferrersLeft;
    for (Selection *sel : snapshot)
        if (left == gReferrersLeft || inst->referrers.count(sel)) gNotifier(sel, inst, code);
}

uint64_t notifyRound() { return gNotifyRound; }

// ---------------------------------------------------------------- properties

const char *getProperty(const Instance *inst, const char *key)
{
    if (!inst || !key) return nullptr;
    PropertyEntry *e = findEntry(inst, key);
    // The text belongs to the pool and lasts only while its entry is referenced. A value with a
    // zero byte inside seems to end there; getPropertyBytes gives the whole of it.
    return e ? e->value->text() : nullptr;
}

const std::string *getPropertyBytes(const Instance *inst, std::string_view key)
{
    if (!inst) return nullptr;
    PropertyEntry *e = findEntry(inst, key);
    return e ? e->value->key : nullptr;
}

void setPropertyBytes(Instance *inst, std::string_view key, std::string_view value)
{
    if (!inst) return;
    // Older held values go in first; settled after the new value, they would replace it.
    settleDeferred(inst);
    putProperty(inst, key, value);
}

namespace {

// The property set in place, nothing held back written first.
void putProperty(Instance *inst, std::string_view key, std::string_view value)
{
    StringPool *pool = propertyPool();
    // A property that is set again moves to the end, which keeps the vector oldest first. With a,
    // b stored, setting a leaves b, a, and keysOf then returns a, b.
    for (auto it = inst->properties.begin(); it != inst->properties.end(); ++it)
        if (*it->key->key == key) {
            releaseProperty(*it);
            inst->properties.erase(it);
            break;
        }
    inst->properties.push_back(PropertyEntry{poolIntern(pool, key), poolIntern(pool, value)});
}

// Pads to five places and does not cut longer numbers: 42 becomes "   42" and 123456 stays whole.
// It settles nothing itself, as settleOwn calls it to write the held values.
void putNumber(Instance *inst, const char *key, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5d", value);
    putProperty(inst, key, buf);
}

} // namespace

void setProperty(Instance *inst, const char *key, const char *value)
{
    if (!inst || !key) return;
    setPropertyBytes(inst, key, value ? value : "");
}

void removeProperty(Instance *inst, const char *key)
{
    if (!inst || !key) return;
    // Without this a held value for the key would be written later and bring the property back.
    settleDeferred(inst);
    for (auto it = inst->properties.begin(); it != inst->properties.end(); ++it)
        if (*it->key->key == key) {
            releaseProperty(*it);
            inst->properties.erase(it);
            return;
        }
}

std::vector<std::string> keysOf(const Instance *inst)
{
    std::vector<std::string> keys;
    if (!inst) return keys;
    settleDeferred(inst);
    // Walks backwards because the newest entry is last. A held pair, written just before, is
    // therefore listed second key first.
    for (auto it = inst->properties.rbegin(); it != inst->properties.rend(); ++it)
        keys.push_back(*it->key->key);
    return keys;
}

void setFlagProperty(Instance *inst, const char *key, int on) { setProperty(inst, key, on ? "ON" : "OFF"); }

// Only the exact text "ON" counts; "OFF", any other text and an absent property all give 0.
int isFlagProperty(const Instance *inst, const char *key)
{
    const char *v = getProperty(inst, key);
    return v && std::string_view(v) == "ON" ? 1 : 0;
}

void setNumberProperty(Instance *inst, const char *key, int value)
{
    if (!inst || !key) return;
    settleDeferred(inst);
    putNumber(inst, key, value);
}

void deferNumberProperties(Instance *inst, const char *key1, int value1, const char *key2, int value2)
{
    if (!inst || !key1 || !key2) return;
    // A batch given earlier may name this Instance too; settled later, it would put its older
    // values over these.
    settleBatch();
    deferOwn(inst, key1, value1, key2, value2);
}

// Holds the pairs as one sequence over a whole round. After batches of 3 and 2, gBatch has 5 pairs
// and gBatchMatched is 5. In the next round the same two batches overwrite places 0-2 and 3-4 and
// move the mark to 3, then to 5, without touching an Instance.
void deferNumberPropertyBatch(const char *key1, const char *key2, std::vector<DeferredNumbers> &batch)
{
    if (!key1 || !key2) return;
    batch.erase(std::remove_if(batch.begin(), batch.end(), [](const DeferredNumbers &d) { return !d.inst; }),
                batch.end());
    if (batch.empty()) return;
    if (!gBatch.empty() && (gBatchKeys.first != key1 || gBatchKeys.second != key2)) settleBatch();
    // Must come after the settling above, which still writes under the old keys.
    gBatchKeys = {key1, key2};
    // True when the Instances of batch stand in gBatch from place at onwards, in the same order; a
    // batch that would run past the end does not match.
    auto sameAt = [&](size_t at) {
        if (at + batch.size() > gBatch.size()) return false;
        for (size_t i = 0; i < batch.size(); i++)
            if (gBatch[at + i].inst != batch[i].inst) return false;
        return true;
    };
    // Everything held was given again in this round: pairs that begin as the
    // held ones begin start the next round.
    if (gBatchMatched == gBatch.size() && sameAt(0)) gBatchMatched = 0;
    if (sameAt(gBatchMatched)) {
        std::copy(batch.begin(), batch.end(), gBatch.begin() + static_cast<std::ptrdiff_t>(gBatchMatched));
        gBatchMatched += batch.size();
    } else {
        // An unmatched tail holds older values, and appending behind it would mix old with new. So
        // all of it is settled and this batch starts a fresh sequence; with no tail left, the
        // batch just extends the round.
        if (gBatchMatched != gBatch.size()) settleBatch();
        gBatch.insert(gBatch.end(), batch.begin(), batch.end());
        gBatchMatched = gBatch.size();
    }
    batch.clear();
}

void beginDeferredRound()
{
    // Pairs of the round before that the last round did not give again are
    // older than the rest: written now, so that the order stays simple.
    if (gBatchMatched != gBatch.size()) settleBatch();
    // Keeps the held pairs but counts them all as old, ready to be overwritten from the first
    // place.
    gBatchMatched = 0;
}

// The batch goes first because it may carry values for this Instance, which settleOwn then writes.
// The other Instances of the batch keep theirs held.
void settleDeferred(const Instance *inst)
{
    settleBatch();
    settleOwn(inst);
}

namespace {

// Keys are compared by address, so equal texts at two addresses count as two pairs; the held one
// is then written before the new one is taken.
void deferOwn(Instance *inst, const char *key1, int value1, const char *key2, int value2)
{
    // Another pair's values must not be lost: those are written first.
    if (inst->memberFlags & kMemberDeferred) {
        const auto &held = gDeferredKeys[inst->deferredKeys];
        if (held.first != key1 || held.second != key2) settleOwn(inst);
    }
    size_t k = 0;
    while (k < gDeferredKeys.size() && (gDeferredKeys[k].first != key1 || gDeferredKeys[k].second != key2)) k++;
    if (k == gDeferredKeys.size()) {
        // The Instance keeps the pair's place in one byte, so places 0 to 255 are usable. A 257th
        // pair is not held but written at once.
        if (k > UINT8_MAX) {
            putNumber(inst, key1, value1);
            putNumber(inst, key2, value2);
            return;
        }
        gDeferredKeys.emplace_back(key1, key2);
    }
    inst->deferredKeys = static_cast<uint8_t>(k);
    inst->deferred[0] = value1;
    inst->deferred[1] = value2;
    inst->memberFlags |= kMemberDeferred;
}

void settleOwn(const Instance *inst)
{
    if (!inst || !(inst->memberFlags & kMemberDeferred)) return;
    Instance *x = const_cast<Instance *>(inst);
    // Once the flag is clear, a further call finds nothing to do and the values are written only
    // once.
    x->memberFlags &= static_cast<uint8_t>(~kMemberDeferred);
    const auto &keys = gDeferredKeys[x->deferredKeys];
    putNumber(x, keys.first, x->deferred[0]);
    putNumber(x, keys.second, x->deferred[1]);
}

} // namespace

// An absent property and a stored -1 look the same. strtol skips the padding, so "   42" gives 42,
// and text that does not begin with a number gives 0.
int getNumberProperty(const Instance *inst, const char *key)
{
    const char *v = getProperty(inst, key);
    if (!v) return -1;
    return static_cast<int>(std::strtol(v, nullptr, 10));
}
