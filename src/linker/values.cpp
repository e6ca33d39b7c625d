// The value classes: "nc", "num", "str", "dim", "chr", "refpara",
// "handle", "warpcycle" and "jamira", with their base file bodies.
#include "linker/basefile.h"
#include "linker/linker.h"
#include "linker/linker_internal.h"

#include <cmath>

namespace {

constexpr size_t kMaxBytes = 0xffff; // 16-bit lengths and counts

// init is apart from value: it holds an optional initial text, and an empty text differs from
// none.
struct NumData {
    double value = 0;
    std::optional<std::string> init;
};
// No value and an empty string are two states; strValue returns null just for the first.
struct StrData {
    std::optional<std::string> value;
};
struct DimElement {
    double value = 0;
    std::optional<std::string> text;
};
// declared is the size callers see. elements grows only up to the highest index written, and
// dimElement reads the gap up to declared as zero without text.
struct DimData {
    uint16_t declared = 0;
    std::vector<DimElement> elements;
};
// Sparse like DimData; an unset element and one holding an empty string are different.
struct ChrData {
    uint16_t declared = 0;
    std::vector<std::optional<std::string>> elements;
};
// Members stand in the order of the MemberDef table they were made from, and the accessors find
// them by that position.
struct MemberData {
    std::vector<Instance *> members;
};

// ---------------------------------------------------------------- shared ops

// Plain class data: made by create, freed by destroy, copied whole.
// classOf<T> is the class registered with that data.
template <class T> const ClassRecord *classOf = nullptr;
template <class T> int dataCreate(Instance *, void **data)
{
    *data = new T;
    return 0;
}
template <class T> void dataDestroy(Instance *inst) { delete static_cast<T *>(inst->data); }
// The cast is guarded by the class pointer, so a null Instance or one of another class gives null.
// The accessors rely on this for their type check.
template <class T> T *dataOf(const Instance *inst)
{
    return inst && inst->cls == classOf<T> ? static_cast<T *>(inst->data) : nullptr;
}
// Assigns the whole structure, so strings and vectors are duplicated and the two Instances share
// nothing. Nothing happens unless both are of the class for T.
template <class T> void dataCopy(Instance *src, Instance *dst, int)
{
    if (dataOf<T>(src) && dataOf<T>(dst)) *dataOf<T>(dst) = *dataOf<T>(src);
}
// Setting classOf is what makes dataOf<T> work; until this has run for a class, dataOf<T> returns
// null.
template <class T> void dataOps(ClassRecord *cls)
{
    classOf<T> = cls;
    cls->ops.create = dataCreate<T>;
    cls->ops.destroy = dataDestroy<T>;
    cls->ops.copy = dataCopy<T>;
}

void valueNotify(Instance *inst, int code) { notifyReferrers(inst, code); }
// The code is kept as the storage type, which scopeCodeOf later reads when it picks the scope
// text.
void valueNotifyOwner(Instance *inst, int code) { inst->storageType = static_cast<uint8_t>(code); }

// Common setup for value classes. Callers add their own data and body operations afterwards.
void valueClass(ClassRecord *cls, const char *caption, uint8_t flags, int kind)
{
    setClassCaption(cls, caption);
    cls->flags = flags;
    setClassKind(cls, kind);
    cls->ops.notify = valueNotify;
    cls->ops.notifyOwner = valueNotifyOwner;
}

// ---------------------------------------------------------------- "nc"

struct NcData {
    long word = 0;
};

// Takes just create and destroy, without dataOps, so classOf<NcData> stays null and this loader
// sets no copy operation.
void loadNc(ClassRecord *cls)
{
    valueClass(cls, nullptr, 0, kKindNc);
    cls->ops.create = dataCreate<NcData>;
    cls->ops.destroy = dataDestroy<NcData>;
}

// ---------------------------------------------------------------- "num"

NumData *numData(const Instance *inst) { return dataOf<NumData>(inst); }

void numSave(Instance *inst, WriteContext *ctx, int)
{
    NumData *d = numData(inst);
    writeLine(ctx, "num = %.16g", d->value);
    // The ">" marks where the text begins, so an empty text still leaves something on the line.
    // numLoad drops that one character again: "05" is written as ">05".
    if (d->init) writeLine(ctx, "initstr = >%s", d->init->c_str());
}

int numLoad(Instance *inst, ReadContext *ctx)
{
    BodyLines b;
    if (readBodyLines(ctx, &b) != 0) return -1;
    NumData *d = numData(inst);
    int i = takeLine(&b, "num");
    // A missing line is no error; the field keeps the value it had.
    if (i >= 0) d->value = textDouble(b.line(static_cast<size_t>(i)).value);
    i = takeLine(&b, "initstr");
    if (i >= 0) {
        std::string_view v = b.line(static_cast<size_t>(i)).value;
        // substr(1) on an empty view would throw, so an empty value starts at 0.
        d->init = std::string(v.substr(v.empty() ? 0 : 1));
    }
    return 0;
}

void loadNum(ClassRecord *cls)
{
    valueClass(cls, "数値変数", kClassDeclarable, kKindNumber);
    dataOps<NumData>(cls);
    cls->ops.saveBody = numSave;
    cls->ops.loadBody = numLoad;
}

// ---------------------------------------------------------------- "str"

StrData *strData(const Instance *inst) { return dataOf<StrData>(inst); }

// Without a value just the zero count is written and no byte line follows, which is what loadBytes
// expects for 0.
void saveBytes(WriteContext *ctx, const std::optional<std::string> &v)
{
    if (!v) {
        writeLine(ctx, "useBytes = 0");
        return;
    }
    writeLine(ctx, "useBytes = %d", static_cast<int>(v->size()));
    writeHexLine(ctx, v->data(), v->size());
    writeText(ctx, "\n");
}

// The "useBytes" line at index i and the byte line after it.
int loadBytes(ReadContext *ctx, BodyLines *b, int i, std::optional<std::string> *out)
{
    long n = textLong(b->line(static_cast<size_t>(i)).value);
    // The range is checked before the count is used as a size, so a negative or huge number in the
    // file fails the load.
    if (n < 0 || static_cast<size_t>(n) > kMaxBytes) return readFail(ctx, "useBytes out of range (%ld)", n);
    if (n == 0) {
        out->reset();
        return 0;
    }
    if (static_cast<size_t>(i) + 1 >= b->size()) return readFail(ctx, "byte line missing");
    // Marks the byte line as used, so that a loop over the body, as in chrLoad, does not read it
    // as a key line.
    b->take(static_cast<size_t>(i) + 1);
    std::string bytes;
    // Decodes into a local string first; on failure the caller's value is unchanged.
    if (decodeHexText(ctx, b->line(static_cast<size_t>(i) + 1).text, static_cast<size_t>(n), &bytes) != 0) return -1;
    *out = std::move(bytes);
    return 0;
}

void strSave(Instance *inst, WriteContext *ctx, int) { saveBytes(ctx, strData(inst)->value); }

int strLoad(Instance *inst, ReadContext *ctx)
{
    BodyLines b;
    if (readBodyLines(ctx, &b) != 0) return -1;
    int i = takeLine(&b, "useBytes");
    // A body without "useBytes" loads successfully and leaves the value alone.
    if (i < 0) return 0;
    return loadBytes(ctx, &b, i, &strData(inst)->value);
}

void loadStr(ClassRecord *cls)
{
    valueClass(cls, "文字列変数", kClassDeclarable, kKindString);
    dataOps<StrData>(cls);
    cls->ops.saveBody = strSave;
    cls->ops.loadBody = strLoad;
}

// ---------------------------------------------------------------- "dim"

DimData *dimData(const Instance *inst) { return dataOf<DimData>(inst); }

// Writes only elements that hold something. With declared 5, value 2.5 at index 1 and text "x" at
// index 2, the lines are "elements = 5", "initcount = 1", "1 = 2.5", "initstrings = 1" and "2 =
// >x".
void dimSave(Instance *inst, WriteContext *ctx, int)
{
    DimData *d = dimData(inst);
    writeLine(ctx, "elements = %d", d->declared);
    int nonzero = 0, texts = 0;
    for (auto &e : d->elements) {
        // Must be the same test as in the loop that writes the values, or "initcount" would not
        // agree with the lines after it.
        if (e.value != 0 || std::isnan(e.value)) nonzero++;
        if (e.text) texts++;
    }
    writeLine(ctx, "initcount = %d", nonzero);
    for (size_t i = 0; i < d->elements.size(); i++)
        if (d->elements[i].value != 0 || std::isnan(d->elements[i].value))
            writeLine(ctx, "%d = %.16g", static_cast<int>(i), d->elements[i].value);
    writeLine(ctx, "initstrings = %d", texts);
    for (size_t i = 0; i < d->elements.size(); i++)
        if (d->elements[i].text) writeLine(ctx, "%d = >%s", static_cast<int>(i), d->elements[i].text->c_str());
}

// Shared by dimLoad and chrLoad. The check comes before the narrowing to 16 bits, where 65536
// would turn into 0; 65535 is the largest count accepted.
int declaredCount(ReadContext *ctx, const BodyLine &line, uint16_t *out)
{
    long n = textLong(line.value);
    if (n < 0 || static_cast<size_t>(n) > kMaxBytes) return readFail(ctx, "elements out of range (%ld)", n);
    *out = static_cast<uint16_t>(n);
    return 0;
}

// Values and texts both use "index = ..." lines, so the section last entered decides which field a
// line fills. The counts on the section lines are not used; the lines themselves are what is read.
int dimLoad(Instance *inst, ReadContext *ctx)
{
    BodyLines b;
    if (readBodyLines(ctx, &b) != 0) return -1;
    DimData *d = dimData(inst);
    int section = 0; // 1 after "initcount", 2 after "initstrings"
    for (size_t k = 0; k < b.size(); k++) {
        const BodyLine line = b.line(k);
        if (line.key == "]") break;
        if (line.key == "elements") {
            if (declaredCount(ctx, line, &d->declared) != 0) return -1;
        } else if (line.key == "initcount") {
            section = 1;
        } else if (line.key == "initstrings") {
            section = 2;
        } else if (section > 0) {
            long index = textLong(line.key);
            // Needs "elements" to have been read already. An index outside the declared size is
            // skipped and does not fail the load.
            if (index < 0 || index >= d->declared) continue;
            // Grows just far enough: index 4 makes five entries, the new ones zero and without
            // text.
            if (d->elements.size() <= static_cast<size_t>(index)) d->elements.resize(static_cast<size_t>(index) + 1);
            if (section == 1) d->elements[static_cast<size_t>(index)].value = textDouble(line.value);
            else d->elements[static_cast<size_t>(index)].text = std::string(line.value.substr(line.value.empty() ? 0 : 1));
        }
    }
    return 0;
}

void loadDim(ClassRecord *cls)
{
    valueClass(cls, "数値配列", kClassDeclarable | kClassGlobalOnly, kKindNumArray);
    dataOps<DimData>(cls);
    cls->ops.saveBody = dimSave;
    cls->ops.loadBody = dimLoad;
}

// ---------------------------------------------------------------- "chr"

ChrData *chrData(const Instance *inst) { return dataOf<ChrData>(inst); }

void chrSave(Instance *inst, WriteContext *ctx, int)
{
    ChrData *d = chrData(inst);
    writeLine(ctx, "elements = %d", d->declared);
    // Counts held elements, empty strings included, since chrLoad must be able to tell those from
    // unset ones.
    int held = 0;
    for (auto &e : d->elements)
        if (e) held++;
    writeLine(ctx, "initcount = %d", held);
    for (size_t i = 0; i < d->elements.size(); i++) {
        if (!d->elements[i]) continue;
        // The index goes on its own line before the bytes, because unset elements are left out and
        // position alone would not identify an element.
        writeLine(ctx, "index = %d", static_cast<int>(i));
        const std::string &v = *d->elements[i];
        writeLine(ctx, "useBytes = %d", static_cast<int>(v.size()));
        writeHexLine(ctx, v.data(), v.size());
        writeText(ctx, "\n");
    }
}

// An "index" line is remembered until the next "useBytes" line, which stores its bytes there. Both
// are ignored before "initcount".
int chrLoad(Instance *inst, ReadContext *ctx)
{
    BodyLines b;
    if (readBodyLines(ctx, &b) != 0) return -1;
    ChrData *d = chrData(inst);
    bool counted = false;
    long index = -1;
    for (size_t i = 0; i < b.size(); i++) {
        const BodyLine line = b.line(i);
        // Taken lines are byte lines already consumed together with their "useBytes" line.
        if (b.isTaken(i) || line.key == "]") continue;
        if (line.key == "elements") {
            if (declaredCount(ctx, line, &d->declared) != 0) return -1;
        } else if (line.key == "initcount") {
            counted = true;
        } else if (counted && line.key == "index") {
            index = textLong(line.value);
        } else if (counted && line.key == "useBytes") {
            std::optional<std::string> v;
            if (loadBytes(ctx, &b, static_cast<int>(i), &v) != 0) return -1;
            // Only held elements are written: a zero length is an empty
            // string, whose byte line is blank (or, at depth 0, no line).
            if (!v) {
                v = std::string();
                if (i + 1 < b.size() && b.line(i + 1).key.empty()) b.take(i + 1);
            }
            // Tested after the bytes are read, so an element that is out of range is dropped
            // without losing the place in the body.
            if (index >= 0 && index < d->declared) {
                if (d->elements.size() <= static_cast<size_t>(index)) d->elements.resize(static_cast<size_t>(index) + 1);
                d->elements[static_cast<size_t>(index)] = std::move(v);
            }
            // Each index serves one element; a "useBytes" line without a fresh "index" finds -1
            // and its bytes are dropped.
            index = -1;
        }
    }
    return 0;
}

void loadChr(ClassRecord *cls)
{
    valueClass(cls, "文字列配列", kClassDeclarable | kClassGlobalOnly, kKindStrArray);
    dataOps<ChrData>(cls);
    cls->ops.saveBody = chrSave;
    cls->ops.loadBody = chrLoad;
}

// ---------------------------------------------------------------- "refpara"

int refparaCreate(Instance *, void **data)
{
    *data = newClassList();
    return 0;
}
// Releases the list made by refparaCreate. The cast holds because both functions are installed
// together in loadRefpara.
void refparaDestroy(Instance *inst) { freeClassList(static_cast<ClassList *>(inst->data)); }

// Does not go through valueClass, so no caption, flags, kind or notify operations are set here.
void loadRefpara(ClassRecord *cls)
{
    cls->ops.create = refparaCreate;
    cls->ops.destroy = refparaDestroy;
}

// ---------------------------------------------------------------- member holders

struct MemberDef {
    const char *name;
    const char *cls;
    // Null leaves the member without a comment.
    const char *comment;
    int writeProtect;
};

// The order in these tables is a contract: handleIsOpen and warpCycle take member 0, and
// jamiraMember takes 0 to 3. The create functions pass the counts 1, 1 and 4 by hand, so a new
// entry needs its count changed too.
const MemberDef kHandleMembers[] = {{"isOpen", "num", "OPEN状況", 1}};
const MemberDef kWarpMembers[] = {{"cycle", "num", "周期設定", 0}};
const MemberDef kJamiraMembers[] = {
    {"numA", "num", nullptr, 0}, {"numB", "num", nullptr, 1}, {"strA", "str", nullptr, 0}, {"strB", "str", nullptr, 1}};

// Makes the fixed members of a holder. Their classes are looked up by name at this moment, so
// "num" and "str" must be registered before a holder is created.
MemberData *makeMembers(Instance *owner, const MemberDef *defs, int count)
{
    auto *d = new MemberData;
    for (int i = 0; i < count; i++) {
        Instance *m = createMember(owner, defs[i].name, findClass(defs[i].cls));
        // A member that cannot be made is left out, so the vector may be shorter than the table;
        // memberAt checks its size for that reason.
        if (!m) continue;
        if (defs[i].comment) setInstanceComment(m, defs[i].comment);
        setWriteProtect(m, defs[i].writeProtect);
        setBuiltIn(m);
        d->members.push_back(m);
    }
    return d;
}

int handleCreate(Instance *inst, void **data)
{
    *data = makeMembers(inst, kHandleMembers, 1);
    return 0;
}
int warpCreate(Instance *inst, void **data)
{
    *data = makeMembers(inst, kWarpMembers, 1);
    return 0;
}
int jamiraCreate(Instance *inst, void **data)
{
    *data = makeMembers(inst, kJamiraMembers, 4);
    return 0;
}

// Recognises a holder by its create function, as several classes share MemberData. A new holder
// class must be added to this test, because holderNotify, holderSave and others use the result
// without a null check.
MemberData *memberData(const Instance *inst)
{
    if (!inst) return nullptr;
    auto c = inst->cls->ops.create;
    return c == handleCreate || c == warpCreate || c == jamiraCreate ? static_cast<MemberData *>(inst->data) : nullptr;
}

void holderDestroy(Instance *inst)
{
    MemberData *d = memberData(inst);
    if (!d) return;
    for (Instance *m : d->members) {
        // Clears the link first, so that freeInstance does not reach the holder being destroyed
        // through its member.
        m->owner = nullptr;
        freeInstance(m);
    }
    delete d;
    // With data null, memberData returns null from here on and a second call does nothing.
    inst->data = nullptr;
}

// Pairs members by position and stops at the shorter list. Each pair goes through copyInstance, so
// the destination keeps its own member Instances and just their contents are replaced.
void holderCopy(Instance *src, Instance *dst, int mode)
{
    MemberData *s = memberData(src);
    MemberData *d = memberData(dst);
    if (!s || !d) return;
    for (size_t i = 0; i < s->members.size() && i < d->members.size(); i++)
        copyInstance(s->members[i], d->members[i], mode);
}

// Referrers of the holder hear first, then each member gets the same code and passes it on by its
// own notify.
void holderNotify(Instance *inst, int code)
{
    notifyReferrers(inst, code);
    for (Instance *m : memberData(inst)->members) notifyInstance(m, code);
}

// Members are written as nested records in table order, with no count. holderLoad reads them back
// in that order, so reordering a table changes the file format.
void holderSave(Instance *inst, WriteContext *ctx, int)
{
    for (Instance *m : memberData(inst)->members) writeRecord(ctx, m, 0);
}

// Loads into the members that create already made, and does not create any. The first failing
// record ends the load with -1, leaving earlier members loaded.
int holderLoad(Instance *inst, ReadContext *ctx)
{
    for (Instance *m : memberData(inst)->members)
        if (readRecordHeader(ctx, m) != 0 || readRecordRest(ctx, m) != 0) return -1;
    // The nested records end themselves; this is the bracket that closes the holder's own body.
    return expectToken(ctx, "]");
}

// Hands the step on to the members, skipping those whose class has no such operation.
void holderAfterLoad(Instance *inst, ReadContext *ctx)
{
    for (Instance *m : memberData(inst)->members)
        if (m->cls->ops.afterLoad) m->cls->ops.afterLoad(m, ctx);
}

void holderRelink(Instance *inst, int flag)
{
    for (Instance *m : memberData(inst)->members) relinkInstance(m, flag);
}

// valueClass must come first: it installs valueNotify, which is then replaced by holderNotify. The
// create function is left to each loader, and memberData depends on it.
void holderClass(ClassRecord *cls, const char *caption, uint8_t flags)
{
    valueClass(cls, caption, flags, kKindNone);
    cls->ops.destroy = holderDestroy;
    cls->ops.copy = holderCopy;
    cls->ops.notify = holderNotify;
    cls->ops.saveBody = holderSave;
    cls->ops.loadBody = holderLoad;
    cls->ops.afterLoad = holderAfterLoad;
    cls->ops.relink = holderRelink;
}

void loadHandle(ClassRecord *cls)
{
    holderClass(cls, "ハンドル変数", kClassDeclarable);
    cls->ops.create = handleCreate;
}

void loadWarpcycle(ClassRecord *cls)
{
    holderClass(cls, "ワープサイクル型変数", kClassDeclarable | kClassGlobalOnly);
    cls->ops.create = warpCreate;
}

void loadJamira(ClassRecord *cls)
{
    // No caption and no flags, so unlike the other two holders this class is not marked
    // declarable.
    holderClass(cls, nullptr, 0);
    cls->ops.create = jamiraCreate;
}

Instance *memberAt(Instance *inst, size_t i)
{
    MemberData *d = memberData(inst);
    return d && i < d->members.size() ? d->members[i] : nullptr;
}

} // namespace

KV_CLASSLOAD("warpcycle", loadWarpcycle);
KV_CLASSLOAD("jamira", loadJamira);

void registerValueClasses()
{
    registerClass("nc", loadNc);
    registerClass("num", loadNum);
    registerClass("str", loadStr);
    registerClass("dim", loadDim);
    registerClass("chr", loadChr);
    registerClass("refpara", loadRefpara);
    registerClass("handle", loadHandle);
    // Table classes, in case the "classload" section was dropped.
    registerClass("warpcycle", loadWarpcycle);
    registerClass("jamira", loadJamira);
}

// ---------------------------------------------------------------- accessors

double numValue(const Instance *inst)
{
    NumData *d = numData(inst);
    return d ? d->value : 0;
}

// Changes the number alone; an initial text stays. setNumValueText sets both.
void setNumValue(Instance *inst, double value)
{
    if (NumData *d = numData(inst)) d->value = value;
}

// The pointer is into the Instance's own string, so it holds only until the text is changed or the
// Instance is freed.
const char *numInitText(const Instance *inst)
{
    NumData *d = numData(inst);
    return d && d->init ? d->init->c_str() : nullptr;
}

// Null text removes the initial text.
void setNumValueText(Instance *inst, double value, const char *text)
{
    NumData *d = numData(inst);
    if (!d) return;
    d->value = value;
    if (text) d->init = text;
    else d->init.reset();
}

// Null means no value or not a "str"; a held empty string gives a pointer to it.
const std::string *strValue(const Instance *inst)
{
    StrData *d = strData(inst);
    return d && d->value ? &*d->value : nullptr;
}

// Null bytes store an empty string whatever the length; clearStrValue is the way to have no value.
// A length over 65535 is refused and the old value stays.
int setStrValue(Instance *inst, const char *bytes, size_t length)
{
    StrData *d = strData(inst);
    if (!d || length > kMaxBytes) return -1;
    d->value = std::string(bytes ? bytes : "", bytes ? length : 0);
    return 0;
}

void clearStrValue(Instance *inst)
{
    if (StrData *d = strData(inst)) d->value.reset();
}

int dimCount(const Instance *inst)
{
    DimData *d = dimData(inst);
    return d ? d->declared : 0;
}

// Shrinking drops elements for good: going from 8 to 3 and back to 8 leaves indexes 3 to 7 at
// zero. Growing changes just the declared size and stores nothing.
int setDimCount(Instance *inst, int count)
{
    DimData *d = dimData(inst);
    if (!d || count < 0 || static_cast<size_t>(count) > kMaxBytes) return -1;
    d->declared = static_cast<uint16_t>(count);
    if (d->elements.size() > static_cast<size_t>(count)) d->elements.resize(static_cast<size_t>(count));
    return 0;
}

// Either output may be null. On -1 neither is written.
int dimElement(const Instance *inst, int i, double *value, const char **text)
{
    DimData *d = dimData(inst);
    if (!d || i < 0 || i >= d->declared) return -1;
    // An index can be declared but not stored yet; it then reads as zero without text.
    const DimElement *e = static_cast<size_t>(i) < d->elements.size() ? &d->elements[static_cast<size_t>(i)] : nullptr;
    if (value) *value = e ? e->value : 0;
    if (text) *text = e && e->text ? e->text->c_str() : nullptr;
    return 0;
}

// Replaces value and text together, so null text clears an earlier one. The index must lie within
// the declared size, so setDimCount comes first.
int setDimElement(Instance *inst, int i, double value, const char *text)
{
    DimData *d = dimData(inst);
    if (!d || i < 0 || i >= d->declared) return -1;
    if (d->elements.size() <= static_cast<size_t>(i)) d->elements.resize(static_cast<size_t>(i) + 1);
    d->elements[static_cast<size_t>(i)].value = value;
    if (text) d->elements[static_cast<size_t>(i)].text = text;
    else d->elements[static_cast<size_t>(i)].text.reset();
    return 0;
}

int chrCount(const Instance *inst)
{
    ChrData *d = chrData(inst);
    return d ? d->declared : 0;
}

// Works as setDimCount does, for strings: elements past a smaller count are lost.
int setChrCount(Instance *inst, int count)
{
    ChrData *d = chrData(inst);
    if (!d || count < 0 || static_cast<size_t>(count) > kMaxBytes) return -1;
    d->declared = static_cast<uint16_t>(count);
    if (d->elements.size() > static_cast<size_t>(count)) d->elements.resize(static_cast<size_t>(count));
    return 0;
}

// Checked against the stored elements, not the declared size: an index past them and an unset
// element both give null.
const std::string *chrElement(const Instance *inst, int i)
{
    ChrData *d = chrData(inst);
    if (!d || i < 0 || static_cast<size_t>(i) >= d->elements.size() || !d->elements[static_cast<size_t>(i)])
        return nullptr;
    return &*d->elements[static_cast<size_t>(i)];
}

// Null bytes unset the element, whereas setStrValue turns null into an empty string. To store an
// empty string, pass a pointer that is not null with length 0.
int setChrElement(Instance *inst, int i, const char *bytes, size_t length)
{
    ChrData *d = chrData(inst);
    if (!d || i < 0 || i >= d->declared || length > kMaxBytes) return -1;
    if (d->elements.size() <= static_cast<size_t>(i)) d->elements.resize(static_cast<size_t>(i) + 1);
    if (bytes) d->elements[static_cast<size_t>(i)] = std::string(bytes, length);
    else d->elements[static_cast<size_t>(i)].reset();
    return 0;
}

// Tests the create function, since this class does not set classOf and dataOf cannot identify it.
ClassList *refparaClassList(Instance *inst)
{
    return inst && inst->cls->ops.create == refparaCreate ? static_cast<ClassList *>(inst->data) : nullptr;
}

// Returns the member Instance itself, still owned by the handle; it must not be freed by the
// caller.
Instance *handleIsOpen(Instance *inst)
{
    return inst && inst->cls->ops.create == handleCreate ? memberAt(inst, 0) : nullptr;
}

Instance *warpCycle(Instance *inst)
{
    return inst && inst->cls->ops.create == warpCreate ? memberAt(inst, 0) : nullptr;
}

// The sign is tested before the cast to size_t; memberAt handles an index that is too large by
// returning null.
Instance *jamiraMember(Instance *inst, int i)
{
    return inst && inst->cls->ops.create == jamiraCreate && i >= 0 ? memberAt(inst, static_cast<size_t>(i)) : nullptr;
}
