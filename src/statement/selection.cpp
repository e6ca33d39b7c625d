// Selections: live links to Instances that remember the target's full name.
#include "statement/statement.h"
#include "statement/statement_internal.h"

#include "platform/textcode.h"

#include <cstdarg>
#include <string>

namespace {

// Keeps selections in step with the Instances they point to. A selection with a target is
// registered in that target's referrer set, and the linker then calls selectionNotifier, which
// updates status and name and passes the event to the selection's hook. Names are counted entries
// of a shared pool, so each selection holds one reference and gives it back when the name changes
// or the selection is freed. When a target is freed, the selection keeps its last name, and
// relinkSelection can use it to find a target again. The access table set by the symbol classes
// supplies the return class of subroutines.
StatementAccess gAccess;

void callHook(Selection *sel, int event)
{
    if (sel->hook) sel->hook(event, 0, sel);
}

// Replaces the name and moves the selection's one pool reference to the new entry. Without a pool
// the name stays as it is.
void setName(Selection *sel, const std::string &text)
{
    StringPool *pool = selectionPool();
    if (!pool) return;
    // Intern first: the new entry may be the old one.
    PoolEntry *entry = poolIntern(pool, text);
    if (sel->name) poolRelease(pool, sel->name);
    sel->name = entry;
}

// The target's full name, once for all its referrers in one notify round
// (a variable named by every symbol of a big routine has that many): the
// name cannot change within the round unless a hook does something (the
// tokens' own hook does nothing); any other hook forgets it.
struct NameMemo {
    // The entry is borrowed from the selection that was named last; the memo adds no reference of
    // its own. If a renamed variable has 300 referrers with no hook or the tokens' hook, the first
    // builds the full name and the other 299 just raise the count.
    const Instance *target = nullptr;
    uint64_t round = 0;
    PoolEntry *entry = nullptr;
} gMemo;

void setTargetName(Selection *sel, Instance *target)
{
    StringPool *pool = selectionPool();
    if (!pool) return;
    if (gMemo.entry && gMemo.target == target && gMemo.round == notifyRound()) {
        // Taken first: the entry may be the old one.
        gMemo.entry->refs++;
        if (sel->name) poolRelease(pool, sel->name);
        sel->name = gMemo.entry;
    } else {
        setName(sel, fullName(target));
        gMemo = {target, notifyRound(), sel->name};
    }
    // Cleared before the caller runs the hook, so the next referrer builds the name anew after
    // whatever the hook did.
    if (sel->hook && sel->hook != tokenHook) gMemo = {};
}

// Kept by the linker in each target's referrer set and called for its
// notify codes.
void selectionNotifier(Selection *sel, Instance *target, int code)
{
    switch (code) {
    case kNotifyAttached:
        sel->status = kSelectionBound;
        setTargetName(sel, target);
        callHook(sel, kHookAttached);
        break;
    // The target is kept: a detached Instance still exists and can be attached again.
    case kNotifyDetached:
        sel->status = kSelectionDetached;
        setTargetName(sel, target);
        callHook(sel, kHookDetached);
        break;
    case kNotifyRenamed:
        setTargetName(sel, target);
        callHook(sel, kHookRenamed);
        break;
    // The name is left alone here, as it is all that remains to find the target by. The target is
    // cleared before the hook runs, so the hook sees a selection without one.
    case kNotifyFreed:
        sel->status = kSelectionDeleted;
        removeReferrer(target, sel);
        sel->target = nullptr;
        callHook(sel, kHookFreed);
        break;
    default:
        break;
    }
}

// Needs a target. The notifier is installed before each registration, so no separate start-up call
// is needed.
void record(Selection *sel)
{
    setSelectionNotifier(selectionNotifier);
    addReferrer(sel->target, sel);
}

// Full names that end with rest at a component boundary: "ok@handle$gl.x"
// ends with "k@handle$gl.x" as text but is another Instance's name.
std::vector<Instance *> wholeComponentMatches(std::vector<Instance *> found, const std::string &rest)
{
    std::vector<Instance *> out;
    for (Instance *inst : found) {
        std::string name = fullName(inst);
        // Only the boundary is tested; that the name ends with rest is up to the caller. For rest
        // "handle$gl.x" (11 bytes) and name "ok.handle$gl.x" (14), index 14 - 11 - 1 = 2 holds the
        // dot, so it is kept. The size test comes first because the unsigned subtraction would
        // wrap for a shorter name.
        if (name.size() == rest.size() || (name.size() > rest.size() && name[name.size() - rest.size() - 1] == '.'))
            out.push_back(inst);
    }
    return out;
}

} // namespace

void statementTrace(const char *fmt, ...)
{
    if (!linkerTraceOn()) return;
    va_list ap;
    va_start(ap, fmt);
    char buf[4200];
    // Text beyond the buffer is cut off, not overrun.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ZorPrint("%s\n", buf);
}

void setStatementAccess(const StatementAccess &access) { gAccess = access; }
const StatementAccess &statementAccess() { return gAccess; }

// Until the symbol classes have installed their access, a subroutine yields "nc".
ClassRecord *returnClassFor(Instance *target)
{
    if (!target) return nullptr;
    if (classKind(target->cls) != kKindSubroutine) return target->cls;
    if (gAccess.returnClass) return gAccess.returnClass(target);
    return lookupClass("nc");
}

void bindSelection(Selection *sel, Instance *target)
{
    // Must happen while sel->target still names the old Instance, or that one would go on
    // notifying this selection.
    if (sel->target) removeReferrer(sel->target, sel);
    sel->status = kSelectionBound;
    sel->target = target;
    setName(sel, fullName(target));
    // For a target of kind 7 the return class stays what it was before.
    if (classKind(target->cls) != 7) sel->returnClass = returnClassFor(target);
    record(sel);
}

Selection *selectionFor(Instance *inst)
{
    if (!inst) return nullptr;
    auto *sel = new Selection{};
    sel->target = inst;
    setName(sel, fullName(inst));
    sel->returnClass = returnClassFor(inst);
    record(sel);
    return sel;
}

// The copy takes its own pool reference and its own place in the target's referrer set, so either
// selection can be freed without affecting the other. A detached status is carried over, not reset
// to bound.
Selection *copySelection(const Selection *sel)
{
    if (!sel) return nullptr;
    auto *copy = new Selection{};
    copy->scopeRange = sel->scopeRange;
    copy->status = sel->status;
    copy->target = sel->target;
    copy->returnClass = sel->returnClass;
    copy->idlink = sel->idlink;
    if (sel->name && selectionPool()) copy->name = poolIntern(selectionPool(), *sel->name->key);
    if (copy->target) record(copy);
    return copy;
}

void freeSelection(Selection *sel)
{
    if (!sel) return;
    // Without this the target's referrer set would keep a pointer to deleted memory and use it at
    // the next notification.
    if (sel->target) removeReferrer(sel->target, sel);
    if (sel->name && selectionPool()) poolRelease(selectionPool(), sel->name);
    delete sel;
}

void setHook(Selection *sel, SelectionHook hook, void *user)
{
    if (!sel) return;
    sel->hook = hook;
    sel->hookUser = user;
}

void clearHook(Selection *sel) { setHook(sel, nullptr, nullptr); }

Instance *selectionTarget(const Selection *sel) { return sel ? sel->target : nullptr; }
const char *selectionName(const Selection *sel) { return sel && sel->name ? sel->name->text() : ""; }
ClassRecord *selectionReturnClass(const Selection *sel) { return sel ? sel->returnClass : nullptr; }
int selectionStatus(const Selection *sel) { return sel ? sel->status : -1; }

const char *selectionStatusText(const Selection *sel)
{
    switch (selectionStatus(sel)) {
    case kSelectionBound: return "NORM";
    case kSelectionDetached: return "DETA";
    // Also covers a null selection, whose status is -1.
    default: return "DELE";
    }
}

std::vector<Selection *> selectionsOf(Instance *list)
{
    std::vector<Selection *> out;
    for (Instance *m : members(list)) out.push_back(selectionFor(m));
    return out;
}

int relinkSelection(Selection *sel)
{
    if (!sel) return -1;
    // A detached selection still has its target, so it counts as resolved too.
    if (sel->target) {
        statementTrace("Linker_Selection 確定ずみ[%s]", selectionName(sel));
        return 0;
    }
    // Copied because bindSelection replaces the pool entry, and the old text is still traced
    // afterwards.
    std::string text = selectionName(sel);
    statementTrace("Linker_Selection string = [%s]", text.c_str());
    if (Instance *found = FindFullName(text.c_str())) {
        bindSelection(sel, found);
        statementTrace("Linker_Selection FindFullName 成功[%s]", text.c_str());
        // bindSelection calls no hook itself, so the event is sent from here once the link is
        // complete.
        callHook(sel, kHookAttached);
        return 0;
    }
    statementTrace("Linker_Selection FindFullName 失敗[%s]", text.c_str());
    statementTrace("Linker_Selection SplitNameString 挑戦");
    std::string rest = text;
    for (;;) {
        SplitName split = splitFullName(rest.c_str());
        if (!split.hasRest || split.rest.empty()) return -1;
        rest = split.rest;
        std::vector<Instance *> found = wholeComponentMatches(Listup_FindName(rest.c_str()), rest);
        if (found.empty()) return -1;
        // Only a single match is bound, so an ambiguous name never links to an arbitrary Instance.
        // Each further pass uses a shorter rest, and the search gives up with -1 when nothing is
        // left to split off.
        if (found.size() == 1) {
            bindSelection(sel, found[0]);
            statementTrace("Linker_Selection SplitNameString 成功[%s]", rest.c_str());
            callHook(sel, kHookAttached);
            return 0;
        }
    }
}
