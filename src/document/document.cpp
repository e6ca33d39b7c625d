// Program list, documents, routines and window titles.
#include "document/document.h"

#include "document/uihooks.h"
#include "statement/statement.h"
#include "linker/linker.h"
#include "symbols/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {

// Keeps the open programs and tears them down in a fixed order. A ProgramList works on the
// linker's root, each document holds its instances and routine flows, and a flow holds its symbol
// table, bound packs and undo history. Closing goes from the list to its documents, from a
// document to its flows and then its instances, and from a flow to its packs before its own table.
// Picker operations and print defaults are shared by all documents and take effect when a document
// or routine is created. The remaining functions rebuild symbol texts and window titles from this
// data.
const PickerOps *gPickers = nullptr;
int gPrintDirection = 0, gPrintSize = 12, gPrintColumns = 3;

Flow *findRoutine(const std::vector<Flow *> &flows, const char *name)
{
    for (Flow *f : flows)
        if (f->name == name) return f;
    return nullptr;
}

void freePickers(ProgramDocument *doc)
{
    if (doc->pickers && gPickers && gPickers->destroy) gPickers->destroy(doc->pickers);
    doc->pickers = nullptr;
}

// The flows of bound packs in the table and those kept for editing, once each.
std::vector<Flow *> packFlowsOf(Flow *flow)
{
    std::vector<Flow *> out;
    std::unordered_set<Flow *> seen;
    auto take = [&](Flow *f) {
        // A pack may be both kept for editing and referred to by a record. The set lets it through
        // once, since freeFlow deletes what is returned; leaving out the flow itself keeps
        // freeFlow from recursing into it.
        if (f && f != flow && seen.insert(f).second) out.push_back(f);
    };
    for (Flow *f : flow->packFlows) take(f);
    if (SymbolTable *t = flow->table) {
        int range = std::min(writtenRange(t), t->capacity - 1);
        for (int i = 0; i <= range; i++) {
            const SymbolRecord &r = t->records[i];
            if (!(r.status & kStatusFree) && r.type == kSymBoundPack) take(r.pack);
        }
    }
    return out;
}

} // namespace

// Existing picker trees are refilled and destroyed through whatever is installed at that time, so
// changing the operations while documents are open would hand them trees another set created.
void setPickerOps(const PickerOps *ops) { gPickers = ops; }

void refillPickers(ProgramDocument *doc)
{
    if (doc && doc->pickers && gPickers && gPickers->refill) gPickers->refill(doc->pickers, doc->language);
}

void setRoutinePrintDefaults(int direction, int size, int columns)
{
    gPrintDirection = direction;
    gPrintSize = size;
    gPrintColumns = columns;
}

// ---------------------------------------------------------------- list

ProgramList *createProgramList()
{
    auto *list = new ProgramList;
    // Asked before openLinker runs, while a null root still shows that nobody opened it earlier.
    list->ownsDatabase = linkerRoot() == nullptr;
    list->database = openLinker();
    list->moduleList = documentList(list->database->system, 0);
    return list;
}

void freeProgramList(ProgramList *list)
{
    if (!list) return;
    for (Flow *&f : list->clipboardSlots) {
        freeFlow(f);
        f = nullptr;
    }
    if (list->clipboard) {
        // Not in the document array: close it by hand.
        list->documents.push_back(list->clipboard);
        closeDocument(list, list->clipboard);
        list->clipboard = nullptr;
    }
    while (!list->documents.empty()) closeDocument(list, list->documents.back());
    // A root that was open before this list stays open for its other users. Closing comes last
    // because the documents' instances live below it.
    if (list->ownsDatabase) closeLinker(list->database);
    delete list;
}

ProgramDocument *addDocument(ProgramList *list)
{
    if (!list) return nullptr;
    auto *doc = new ProgramDocument;
    if (gPickers && gPickers->create) doc->pickers = gPickers->create();
    list->documents.push_back(doc);
    return doc;
}

ProgramDocument *findDocumentByPath(const ProgramList *list, const char *path)
{
    if (!list || !path) return nullptr;
    // A new program has an empty path and is passed over, so searching for an empty path finds
    // nothing.
    for (ProgramDocument *d : list->documents)
        if (!d->path.empty() && d->path == path) return d;
    return nullptr;
}

ProgramDocument *findDocumentByModule(const ProgramList *list, const char *moduleName)
{
    if (!list || !moduleName) return nullptr;
    for (ProgramDocument *d : list->documents)
        if (d->moduleName == moduleName) return d;
    return nullptr;
}

ProgramDocument *newProgram(ProgramList *list, const char *name)
{
    if (!list || !name) return nullptr;
    // The module name ends at the first dot: "calc.flx" gives "calc", and "a.b.c" gives "a".
    std::string module(name, strcspn(name, "."));
    if (findDocumentByModule(list, module.c_str())) return nullptr;
    ProgramDocument *doc = addDocument(list);
    doc->moduleName = module;
    doc->database = createByClassName(module.c_str(), "md");
    // An unnamed system instance sits between the list's system and the module, so closeDocument
    // can free the program through doc->module alone.
    doc->module = createByClassName("", "system");
    addSystem(list->database->system, doc->module);
    addModule(doc->module, doc->database);
    return doc;
}

void closeDocument(ProgramList *list, ProgramDocument *doc)
{
    if (!list || !doc) return;
    // Flows first: their windows go before the detail objects they show.
    for (Flow *f : doc->entries) freeFlow(f);
    for (Flow *f : doc->subroutines) freeFlow(f);
    doc->entries.clear();
    doc->subroutines.clear();
    if (doc->module) {
        freeInstance(doc->module); // the module and language library go with it
    } else {
        freeInstance(doc->database);
        // A library that has an owner is left to that owner.
        if (doc->language && !instanceOwner(doc->language)) freeInstance(doc->language);
    }
    doc->module = doc->database = doc->language = nullptr;
    auto it = std::find(list->documents.begin(), list->documents.end(), doc);
    // The document may be absent from the array, so the erase depends on the search.
    if (it != list->documents.end()) list->documents.erase(it);
    if (list->clipboard == doc) list->clipboard = nullptr;
    freePickers(doc);
    delete doc;
}

// ---------------------------------------------------------------- routines

Flow *createRoutineFlow(ProgramDocument *doc, const char *name, int type)
{
    Flow *f = createFlow(name, type);
    f->owner = doc;
    // Copied at creation: a later setRoutinePrintDefaults does not reach routines that already
    // exist.
    f->printDirection = gPrintDirection;
    f->printSize = gPrintSize;
    f->printColumns = gPrintColumns;
    f->printRange = 0;
    if (doc && type == kFlowEntry) doc->entries.push_back(f);
    if (doc && type == kFlowSubroutine) doc->subroutines.push_back(f);
    return f;
}

namespace {

Flow *addRoutine(ProgramDocument *doc, const char *name, int type)
{
    if (!doc || !name) return nullptr;
    bool entry = type == kFlowEntry;
    // The name is looked up among routines of its own kind, so an entry and a subroutine may share
    // one.
    if (findRoutine(entry ? doc->entries : doc->subroutines, name)) return nullptr;
    Flow *f = createRoutineFlow(doc, name, type);
    f->node = createByClassName(name, entry ? "_entry" : "_subroutine");
    // The node joins the module's tree and is freed with it; freeFlow frees a node just for
    // clipboard flows.
    if (entry) addEntry(doc->database, f->node);
    else addSubroutine(doc->database, f->node);
    return f;
}

} // namespace

Flow *addEntryRoutine(ProgramDocument *doc, const char *name) { return addRoutine(doc, name, kFlowEntry); }
Flow *addSubroutine(ProgramDocument *doc, const char *name) { return addRoutine(doc, name, kFlowSubroutine); }

int hasUnsavedChanges(const ProgramDocument *doc)
{
    if (!doc) return 0;
    // A program that was never saved counts as unsaved even when no routine was modified.
    if (doc->saved == -1) return 1;
    for (const Flow *f : doc->entries)
        if (f->modified) return 1;
    for (const Flow *f : doc->subroutines)
        if (f->modified) return 1;
    return 0;
}

void freeFlow(Flow *flow)
{
    if (!flow) return;
    // Told first, while the flow and its table are still intact, so that windows can let go of
    // them.
    if (const UiHooks *ui = uiHooks(); ui->flowFreed) ui->flowFreed(flow);
    // The packs come as a separate list, so freeing them does not disturb the records or packFlows
    // being walked.
    for (Flow *pack : packFlowsOf(flow)) freeFlow(pack);
    flow->packFlows.clear();
    releaseUndo(flow);
    if (SymbolTable *t = flow->table) {
        if (flow->type == kFlowClipboard) {
            // A clipboard flow owns its detail objects and node outright.
            for (SymbolRecord &r : t->records) {
                // The node is skipped because it is freed once after the loop, and routine
                // instances are skipped because a symbol merely refers to them.
                if (r.detail && !(r.status & kStatusFree) && r.detail != flow->node && !isRoutine(r.detail)) {
                    removeFromFlow(r.detail);
                    freeInstance(r.detail);
                }
                // Cleared in skipped records too, so freeTable sees no detail pointers.
                r.detail = nullptr;
            }
            freeInstance(flow->node);
            flow->node = nullptr;
        }
        freeTable(t);
        flow->table = nullptr;
    }
    delete flow;
}

// ---------------------------------------------------------------- titles

std::string windowTitle(const Flow *flow)
{
    if (!flow) return {};
    char buf[512];
    // A flow without an owner shows an empty module name: routine "main" then gives "</main>",
    // where module "calc" would give "<calc/main>".
    const char *module = flow->owner ? flow->owner->moduleName.c_str() : "";
    const char *name = flow->name.c_str();
    switch (flow->type) {
    case kFlowEntry:
        std::snprintf(buf, sizeof buf, "%s ﾒｲﾝﾙｰﾁﾝ <%s/%s>  %s", "KESTRA Vox", module, name, "ORBIS WORKSHOPS");
        break;
    case kFlowSubroutine:
        std::snprintf(buf, sizeof buf, "%s ｻﾌﾞﾙｰﾁﾝ <%s/%s>  %s", "KESTRA Vox", module, name, "ORBIS WORKSHOPS");
        break;
    case kFlowPack:
        std::snprintf(buf, sizeof buf, "ORBIS WORKSHOPS KESTRA PACK <%s/%s>", module, name);
        break;
    case kFlowClipboard:
        std::snprintf(buf, sizeof buf, "%s ｸﾘｯﾌﾟﾎﾞｰﾄﾞ <%s>  %s", "KESTRA Vox", name, "ORBIS WORKSHOPS");
        break;
    default:
        return {};
    }
    return buf;
}

void setWindowTitle(Flow *flow)
{
    if (!flow) return;
    std::string title = windowTitle(flow);
    // Clipboard flows and flows without an owner have no program module, so the hook receives null
    // for them.
    Instance *db = flow->type == kFlowClipboard || !flow->owner ? nullptr : flow->owner->database;
    if (const UiHooks *ui = uiHooks(); ui->showTitle) ui->showTitle(flow, title.c_str(), db);
}

namespace {

// 1 when the record's text changed.
int rebuildText(SymbolRecord *r)
{
    if (!r || !r->detail || r->type == kSymFreeText || (r->status & kStatusFree)) return 0;
    std::string text = detailText(r->detail);
    // An equal text counts as no change, which keeps refreshSymbolText from marking the flow
    // modified for nothing.
    if (text == r->comment2) return 0;
    r->comment2 = std::move(text);
    return 1;
}

} // namespace

int refreshSymbolText(Flow *flow, int record)
{
    SymbolRecord *r = flow && flow->table ? symbolAt(flow->table, record) : nullptr;
    if (!r || (r->status & kStatusFree)) return -1;
    // Also taken for free text and for a symbol without a detail object, which rebuildText leaves
    // alone.
    if (!rebuildText(r)) return 0;
    flow->modified = flow->autoModified = 1;
    return 1;
}

int refreshFlowTexts(Flow *flow)
{
    if (!flow || !flow->table) return 0;
    int changed = 0;
    for (SymbolRecord &r : flow->table->records) {
        changed += rebuildText(&r);
        // The free-slot test is repeated because rebuildText's own test does not guard this step.
        // The pack's count is added in: two texts changed here and three in the pack make five.
        if (r.type == kSymBoundPack && r.pack && !(r.status & kStatusFree)) changed += refreshFlowTexts(r.pack);
    }
    return changed;
}

int refreshProgramTexts(ProgramDocument *document)
{
    if (!document) return 0;
    int changed = 0;
    for (Flow *f : document->entries) changed += refreshFlowTexts(f);
    for (Flow *f : document->subroutines) changed += refreshFlowTexts(f);
    return changed;
}
