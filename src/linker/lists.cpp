// The list class "l", the document classes ("sysbind", "system", "md",
// "lang") and the document lists built on them.
#include "linker/basefile.h"
#include "linker/linker.h"
#include "linker/linker_internal.h"
#include "platform/textcode.h"

namespace {

// Returns null for a null instance or for a class without kClassList, so the member functions
// below can take any instance, such as an owner that is not a list, and simply do nothing with it.
ListData *listData(const Instance *list)
{
    return list && classHasFlag(list->cls, kClassList) ? static_cast<ListData *>(list->data) : nullptr;
}

// ---------------------------------------------------------------- "l"

int listCreate(Instance *, void **data)
{
    *data = new ListData;
    return 0;
}

void listDestroy(Instance *list)
{
    auto *d = static_cast<ListData *>(list->data);
    if (!d) return;
    // The members are moved out before any is freed, so code reached from freeInstance that asks
    // this list for its members finds it empty, and the loop's vector can't change under it.
    // Clearing each owner first means removeMember on that instance finds no list to search.
    std::vector<ListMember> taken;
    taken.swap(d->members);
    for (auto &m : taken) {
        m.inst->owner = nullptr;
        freeInstance(m.inst);
    }
    delete d;
    list->data = nullptr;
}

void listCopy(Instance *src, Instance *dst, int mode)
{
    for (Instance *m : members(src)) {
        // A member joined to an ilist gets no clone here, so the destination can end up with fewer
        // members than the source.
        if (isJointToIlist(m)) continue;
        Instance *clone = cloneInstance(m, mode);
        if (!clone) continue;
        // The clone joins the destination list before its contents are copied, so it already has
        // its owner and scope while copyInstance runs.
        addMember(dst, clone);
        copyInstance(m, clone, mode);
    }
}

void listNotify(Instance *list, int code)
{
    for (Instance *m : members(list)) notifyInstance(m, code);
}

void listNotifyOwner(Instance *list, int code)
{
    for (Instance *m : members(list)) notifyOwnerInstance(m, code);
}

// Writes the full member count, then one "jointToIlist" pair per member, followed by a record only
// where that pair is 0. Three members with the second one joined give count 3, flags 0, 1, 0 and
// two records. listLoad reads exactly this sequence, so the two must change together.
void listSave(Instance *list, WriteContext *ctx, int)
{
    std::vector<Instance *> all = members(list);
    writePairInt(ctx, "lists", static_cast<int>(all.size()));
    for (Instance *m : all) {
        int joint = isJointToIlist(m);
        writePairInt(ctx, "jointToIlist", joint);
        if (!joint) writeRecord(ctx, m, 0);
    }
}

// Returns 0 or -1. A failure part way leaves the members read so far in the list, where
// listDestroy will free them along with the rest.
int listLoad(Instance *list, ReadContext *ctx)
{
    if (readPairKey(ctx, "lists") != 0) return -1;
    long n = pairLong(ctx);
    for (long i = 0; i < n; i++) {
        if (readPairKey(ctx, "jointToIlist") != 0) return -1;
        // A joined member has no record to read and is not added here, so the list can hold fewer
        // members than the count in the file.
        if (pairLong(ctx) != 0) continue;
        Instance *m = readNewRecord(ctx);
        if (!m) return -1;
        // Added between the two reading steps, so the member has an owner while the rest of its
        // record, which may hold nested items, is read.
        addMember(list, m);
        if (readRecordRest(ctx, m) != 0) return -1;
    }
    return expectToken(ctx, "]");
}

void listAfterLoad(Instance *list, ReadContext *ctx)
{
    // afterLoad is optional for a class, hence the test. Joined members are skipped because
    // listSave wrote no record for them in this list.
    for (Instance *m : members(list))
        if (!isJointToIlist(m) && m->cls->ops.afterLoad) m->cls->ops.afterLoad(m, ctx);
}

void listRelink(Instance *list, int flag)
{
    for (Instance *m : members(list)) relinkInstance(m, flag);
}

void loadListClass(ClassRecord *cls)
{
    // This flag is what listData tests. Without it, every member function would treat an "l"
    // instance as if it were not a list.
    cls->flags = kClassList;
    cls->ops.create = listCreate;
    cls->ops.destroy = listDestroy;
    cls->ops.copy = listCopy;
    cls->ops.notify = listNotify;
    cls->ops.notifyOwner = listNotifyOwner;
    cls->ops.saveBody = listSave;
    cls->ops.loadBody = listLoad;
    cls->ops.afterLoad = listAfterLoad;
    cls->ops.relink = listRelink;
}

} // namespace

KV_CLASSLOAD("l", loadListClass);

namespace {

// ---------------------------------------------------------------- documents

struct ListDef {
    const char *name;
    int scope;
};

DocumentData *docData(const Instance *inst) { return static_cast<DocumentData *>(inst->data); }

// Builds the fixed set of lists a document owns, in table order. count must not exceed 3, the size
// of DocumentData::lists, and a list's position in the table is the index that documentList takes.
int docCreate(Instance *inst, void **data, const ListDef *defs, int count)
{
    auto *d = new DocumentData;
    d->count = count;
    for (int i = 0; i < count; i++) d->lists[i] = createScopedList(inst, defs[i].name, defs[i].scope);
    *data = d;
    return 0;
}

// The order of these tables is part of the saved form: docSaveLists writes the lists by position
// and docLoadLists reads them back the same way, without looking at names. It also fixes the
// indexes used by listOfClass callers, so "subroutine" is index 2 of "md".
const ListDef kSysbindLists[] = {{"system", kScopeSystem}};
const ListDef kSystemLists[] = {{"module", kScopeModule}, {"lang", kScopeLang}};
const ListDef kModuleLists[] = {{"global", kScopeGlobal}, {"entry", kScopeEntry}, {"subroutine", kScopeSubroutine}};
const ListDef kLangLists[] = {{"define", kScopeDefine}, {"user", kScopeUser}, {"langfunc", kScopeLangFunc}};

int sysbindCreate(Instance *inst, void **data) { return docCreate(inst, data, kSysbindLists, 1); }
int systemCreate(Instance *inst, void **data) { return docCreate(inst, data, kSystemLists, 2); }
int moduleCreate(Instance *inst, void **data) { return docCreate(inst, data, kModuleLists, 3); }
int langCreate(Instance *inst, void **data) { return docCreate(inst, data, kLangLists, 3); }

void docDestroy(Instance *inst)
{
    DocumentData *d = docData(inst);
    if (!d) return;
    for (int i = 0; i < d->count; i++) {
        // Detached first, so the list being freed no longer points at the document. Freeing the
        // list then frees its members through listDestroy.
        d->lists[i]->owner = nullptr;
        freeInstance(d->lists[i]);
    }
    delete d;
    inst->data = nullptr;
}

// Both documents already have their lists from docCreate, so contents are copied list by list into
// the existing ones. The smaller count bounds the loop when the two are of different classes.
void docCopy(Instance *src, Instance *dst, int mode)
{
    DocumentData *s = docData(src);
    DocumentData *d = docData(dst);
    for (int i = 0; i < s->count && i < d->count; i++) copyInstance(s->lists[i], d->lists[i], mode);
}

void docNotify(Instance *inst, int code)
{
    notifyReferrers(inst, code);
    DocumentData *d = docData(inst);
    for (int i = 0; i < d->count; i++) notifyInstance(d->lists[i], code);
}

// Keeps the low eight bits of the code in storageType, then passes the whole code down to each
// list. scopeCodeOf later reads that field, so a module given code 3 shows the kScopeEi scope in
// its full name.
void moduleNotifyOwner(Instance *inst, int code)
{
    inst->storageType = static_cast<uint8_t>(code);
    DocumentData *d = docData(inst);
    for (int i = 0; i < d->count; i++) notifyOwnerInstance(d->lists[i], code);
}

void docSaveLists(Instance *inst, WriteContext *ctx)
{
    DocumentData *d = docData(inst);
    for (int i = 0; i < d->count; i++) writeRecord(ctx, d->lists[i], 0);
}

void systemSave(Instance *inst, WriteContext *ctx, int) { docSaveLists(inst, ctx); }

// The mode is stored as "listdown", and only mode 0 is followed by the lists. moduleLoad uses the
// stored value to know whether lists follow, whereas system bodies have no such pair and always
// carry their lists.
void moduleSave(Instance *inst, WriteContext *ctx, int mode)
{
    writePairInt(ctx, "listdown", mode);
    if (mode == 0) docSaveLists(inst, ctx);
}

// Reads into the lists docCreate made instead of creating new ones, so pointers to those lists
// stay valid through a load. The first failure stops the loop and leaves later lists as they were.
int docLoadLists(Instance *inst, ReadContext *ctx)
{
    DocumentData *d = docData(inst);
    for (int i = 0; i < d->count; i++)
        if (readRecordHeader(ctx, d->lists[i]) != 0 || readRecordRest(ctx, d->lists[i]) != 0) return -1;
    return 0;
}

int systemLoad(Instance *inst, ReadContext *ctx)
{
    if (docLoadLists(inst, ctx) != 0) return -1;
    return expectToken(ctx, "]");
}

int moduleLoad(Instance *inst, ReadContext *ctx)
{
    if (readPairKey(ctx, "listdown") != 0) return -1;
    if (pairLong(ctx) == 0 && docLoadLists(inst, ctx) != 0) return -1;
    return expectToken(ctx, "]");
}

void docAfterLoad(Instance *inst, ReadContext *ctx)
{
    DocumentData *d = docData(inst);
    // Called without the null test that listAfterLoad makes for its members, because loadListClass
    // always sets this operation for "l".
    for (int i = 0; i < d->count; i++) d->lists[i]->cls->ops.afterLoad(d->lists[i], ctx);
}

void docRelink(Instance *inst, int flag)
{
    DocumentData *d = docData(inst);
    for (int i = 0; i < d->count; i++) relinkInstance(d->lists[i], flag);
}

// Sets the operations that work for any number of lists. Each loader adds its own create, save and
// load, which must agree on the same DocumentData layout.
void docCommonOps(ClassRecord *cls)
{
    cls->ops.destroy = docDestroy;
    cls->ops.copy = docCopy;
    cls->ops.notify = docNotify;
    cls->ops.afterLoad = docAfterLoad;
    cls->ops.relink = docRelink;
}

void loadSysbind(ClassRecord *cls)
{
    docCommonOps(cls);
    cls->flags = kClassRoot;
    cls->ops.create = sysbindCreate;
    cls->ops.saveBody = systemSave;
    cls->ops.loadBody = systemLoad;
}

void loadSystem(ClassRecord *cls)
{
    docCommonOps(cls);
    // As a root class, a system ends the owner walk in fullName and contributes no component, so
    // the full name of a module starts with the module itself.
    cls->flags = kClassRoot;
    cls->ops.create = systemCreate;
    cls->ops.saveBody = systemSave;
    cls->ops.loadBody = systemLoad;
}

void loadModule(ClassRecord *cls)
{
    docCommonOps(cls);
    cls->flags = kClassModule;
    cls->ops.create = moduleCreate;
    cls->ops.notifyOwner = moduleNotifyOwner;
    cls->ops.saveBody = moduleSave;
    cls->ops.loadBody = moduleLoad;
}

void loadLang(ClassRecord *cls)
{
    docCommonOps(cls);
    // A language is marked in flags2 and not with kClassModule, so renumberForSave passes it by
    // and enclosingDocument has to test for languages separately.
    cls->flags2 |= kClass2Language;
    cls->ops.create = langCreate;
    cls->ops.saveBody = moduleSave;
    cls->ops.loadBody = moduleLoad;
}

// Checks the exact class name before picking a list. Passing a "lang" to addModule thus yields
// null, and addToList then leaves the item untouched.
Instance *listOfClass(Instance *inst, const char *className, int index)
{
    if (!inst || inst->cls->name != className) return nullptr;
    return documentList(inst, index);
}

} // namespace

void registerDocumentClasses()
{
    // Normally already registered from the table; this only matters for a
    // link that dropped the "classload" section.
    registerClass("l", loadListClass);
    // Unlike "l", these four have no KV_CLASSLOAD line beside their loaders, so they rely on this
    // call to be registered.
    registerClass("sysbind", loadSysbind);
    registerClass("lang", loadLang);
    registerClass("md", loadModule);
    registerClass("system", loadSystem);
}

// ---------------------------------------------------------------- members

int nameByteSum(std::string_view name)
{
    int sum = 0;
    for (char c : name) sum += static_cast<signed char>(c);
    return sum;
}

int isListInstance(const Instance *inst) { return listData(inst) ? 1 : 0; }

int listScope(const Instance *list)
{
    ListData *d = listData(list);
    return d ? d->scope : kScopeNone;
}

void setListScope(Instance *list, int scope)
{
    if (ListData *d = listData(list)) d->scope = scope;
}

// An instance is in at most one list: it leaves its old list first, so adding it again to the same
// list moves it to the end. An owner that isn't a list is just replaced. The key is taken from the
// name as it is now, so a later rename must go through listMemberRenamed.
void addMember(Instance *list, Instance *inst)
{
    ListData *d = listData(list);
    if (!d || !inst) return;
    if (inst->owner && isListInstance(inst->owner)) removeMember(inst);
    inst->owner = list;
    d->members.push_back(ListMember{inst, nameByteSum(inst->name)});
}

// Unlinks without notifying anyone and without freeing, so the caller then holds an instance with
// no owner. The owner is cleared even when it was not a list.
void removeMember(Instance *inst)
{
    if (!inst) return;
    if (ListData *d = listData(inst->owner)) {
        for (auto it = d->members.begin(); it != d->members.end(); ++it)
            if (it->inst == inst) {
                d->members.erase(it);
                // erase invalidates the iterator, so the loop has to end here.
                break;
            }
    }
    inst->owner = nullptr;
}

// Must run after the name has changed, since it reads the new one. With a stale key, findMember
// would reject the member before comparing names.
void listMemberRenamed(Instance *inst)
{
    if (ListData *d = listData(inst->owner))
        for (auto &m : d->members)
            if (m.inst == inst) m.sum = nameByteSum(inst->name);
}

// Returns every match in list order, whatever its class, since a list may hold several members of
// one name. The integer key is compared first to spare most string comparisons.
std::vector<Instance *> findMembers(Instance *list, const char *name)
{
    std::vector<Instance *> out;
    ListData *d = listData(list);
    if (!d || !name) return out;
    int sum = nameByteSum(name);
    for (auto &m : d->members)
        if (m.sum == sum && m.inst->name == name) out.push_back(m.inst);
    return out;
}

// Returns the first match in list order. The class is compared by record pointer, not by name, so
// cls must be the registered record.
Instance *findMember(Instance *list, const char *name, ClassRecord *cls)
{
    ListData *d = listData(list);
    if (!d || !name) return nullptr;
    int sum = nameByteSum(name);
    for (auto &m : d->members)
        if (m.sum == sum && m.inst->cls == cls && m.inst->name == name) return m.inst;
    return nullptr;
}

// Returns a snapshot, so callers can loop over it while members are added to or removed from the
// list. The pointers are not owned and do not keep an instance alive if the loop frees it.
std::vector<Instance *> members(Instance *list)
{
    std::vector<Instance *> out;
    if (ListData *d = listData(list)) {
        out.reserve(d->members.size());
        for (auto &m : d->members) out.push_back(m.inst);
    }
    return out;
}

int memberCount(Instance *list)
{
    ListData *d = listData(list);
    return d ? static_cast<int>(d->members.size()) : 0;
}

// Goes through the name table with the list's short name, so "flow" is looked up as "flow@l", then
// keeps the first list that this owner holds directly.
Instance *findOwnedList(Instance *owner, const char *name)
{
    if (!owner || !name) return nullptr;
    std::string key = std::string(name) + "@l";
    for (Instance *list : instancesByShortName(key))
        if (list->owner == owner) return list;
    return nullptr;
}

// Numbers members upward from start and returns the next free index. An empty or null list returns
// start unchanged, which lets calls be chained.
int renumber(Instance *list, int start)
{
    if (ListData *d = listData(list))
        for (auto &m : d->members) m.inst->connectIndex = start++;
    return start;
}

void renumberForSave(Instance *inst)
{
    if (!inst) return;
    if (classHasFlag(inst->cls, kClassModule)) {
        // Entries and subroutines share one sequence: with three entries numbered 0 to 2, the
        // first subroutine gets 3. A routine's "flow" and "param" lists are each numbered from 0.
        int next = renumber(documentList(inst, 1), 0);
        renumber(documentList(inst, 2), next);
    } else if (classHasFlag(inst->cls, kClassRoutine)) {
        renumber(findOwnedList(inst, "flow"), 0);
        if (classKind(inst->cls) == kKindSubroutine) renumber(findOwnedList(inst, "param"), 0);
    }
}

// Links first and notifies afterwards, so handlers see the new owner. A negative ownerCode skips
// the second notice, while 0 is still sent.
void addToList(Instance *list, Instance *inst, int ownerCode)
{
    if (!listData(list) || !inst) return;
    addMember(list, inst);
    notifyInstance(inst, kNotifyAttached);
    if (ownerCode >= 0) notifyOwnerInstance(inst, ownerCode);
}

// The detach notice goes out while the instance is still in its list, so handlers can see where it
// was. The owner notice with code 0 comes after removal, when the owner is already null.
void removeFromList(Instance *inst, int withOwner)
{
    if (!inst || !isListInstance(inst->owner)) return;
    notifyInstance(inst, kNotifyDetached);
    removeMember(inst);
    if (withOwner) notifyOwnerInstance(inst, 0);
}

Instance *documentList(Instance *inst, int index)
{
    if (!inst || index < 0) return nullptr;
    const std::string &c = inst->cls->name;
    // The class name is checked because the cast in docData is only valid for these four classes;
    // other classes keep different data behind the same pointer.
    if (c != "sysbind" && c != "system" && c != "md" && c != "lang") return nullptr;
    DocumentData *d = docData(inst);
    return d && index < d->count ? d->lists[index] : nullptr;
}

// Document lists: the root's "system", a system's "module" and "lang" lists
// get notify only; the others also notifyOwner with the list's code.
void addSystem(Instance *root, Instance *system) { addToList(listOfClass(root, "sysbind", 0), system, -1); }
void removeSystem(Instance *system) { removeFromList(system, 0); }
void addModule(Instance *system, Instance *module) { addToList(listOfClass(system, "system", 0), module, -1); }
void removeModule(Instance *module) { removeFromList(module, 0); }
void addLanguage(Instance *system, Instance *lang) { addToList(listOfClass(system, "system", 1), lang, -1); }
void removeLanguage(Instance *lang) { removeFromList(lang, 0); }
void addGlobal(Instance *module, Instance *inst) { addToList(listOfClass(module, "md", 0), inst, 1); }
// In the remove functions the second argument is the withOwner switch and not a code, so removal
// sends owner code 0 even for subroutines and language functions, which were added with 2.
void removeGlobal(Instance *inst) { removeFromList(inst, 1); }
void addEntry(Instance *module, Instance *routine) { addToList(listOfClass(module, "md", 1), routine, 1); }
void removeEntry(Instance *routine) { removeFromList(routine, 1); }
void addSubroutine(Instance *module, Instance *routine) { addToList(listOfClass(module, "md", 2), routine, 2); }
void removeSubroutine(Instance *routine) { removeFromList(routine, 1); }
void addDefine(Instance *lang, Instance *inst) { addToList(listOfClass(lang, "lang", 0), inst, 1); }
void removeDefine(Instance *inst) { removeFromList(inst, 1); }
void addUserItem(Instance *lang, Instance *inst) { addToList(listOfClass(lang, "lang", 1), inst, 1); }
void removeUserItem(Instance *inst) { removeFromList(inst, 1); }
void addLangFunc(Instance *lang, Instance *func) { addToList(listOfClass(lang, "lang", 2), func, 2); }
void removeLangFunc(Instance *func) { removeFromList(func, 1); }

// These getters give an empty vector for null or for a document of the wrong class, so callers can
// loop over the result without testing first.
std::vector<Instance *> systemsOf(Instance *root) { return members(listOfClass(root, "sysbind", 0)); }
std::vector<Instance *> modulesOf(Instance *system) { return members(listOfClass(system, "system", 0)); }
std::vector<Instance *> languagesOf(Instance *system) { return members(listOfClass(system, "system", 1)); }
std::vector<Instance *> globalsOf(Instance *module) { return members(listOfClass(module, "md", 0)); }
std::vector<Instance *> entriesOf(Instance *module) { return members(listOfClass(module, "md", 1)); }
std::vector<Instance *> subroutinesOf(Instance *module) { return members(listOfClass(module, "md", 2)); }
std::vector<Instance *> definesOf(Instance *lang) { return members(listOfClass(lang, "lang", 0)); }
std::vector<Instance *> userItemsOf(Instance *lang) { return members(listOfClass(lang, "lang", 1)); }
std::vector<Instance *> langFuncsOf(Instance *lang) { return members(listOfClass(lang, "lang", 2)); }

// ---------------------------------------------------------------- definitions

namespace {

// Searches "define" before "user", so a definition in the first hides one of the same name in the
// second. "langfunc" is not searched, and members that are not "str" are passed over.
Instance *findDefinition(Instance *lang, const char *name)
{
    ClassRecord *str = lookupClass("str");
    for (int i = 0; i < 2; i++)
        if (Instance *d = findMember(listOfClass(lang, "lang", i), name, str)) return d;
    return nullptr;
}

} // namespace

// Updates an existing definition in whichever list holds it, so one found under "user" stays
// there; only a new one goes to "define". Null text becomes an empty string, while a null comment
// leaves the present comment alone.
void setDefinition(Instance *lang, const char *name, const char *text, const char *comment)
{
    if (!listOfClass(lang, "lang", 0) || !name) return;
    Instance *def = findDefinition(lang, name);
    if (!def) {
        def = createByClassName(name, "str");
        if (!def) return;
        addDefine(lang, def);
    }
    const char *t = text ? text : "";
    setStrValue(def, t, std::string_view(t).size());
    if (comment) setInstanceComment(def, comment);
}

// Null means there is no such definition, which differs from an empty one. The pointer refers to
// the definition's own string, so copy the text before changing or freeing that definition.
const char *getDefinition(Instance *lang, const char *name)
{
    const std::string *v = strValue(findDefinition(lang, name));
    return v ? v->c_str() : nullptr;
}

void setFlagDefinition(Instance *lang, const char *name, int on, const char *comment)
{
    setDefinition(lang, name, on ? "ON" : "OFF", comment);
}

int isFlagDefinition(Instance *lang, const char *name)
{
    const char *v = getDefinition(lang, name);
    // Only the exact text "ON" counts: "on", "1" and a missing definition all give 0.
    return v && std::string_view(v) == "ON" ? 1 : 0;
}
