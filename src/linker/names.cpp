// Short names, full names with scope codes, and lookup by name.
#include "linker/linker.h"
#include "linker/linker_internal.h"

#include <cstring>

namespace {

// In scope-code order.
const char *const kScopeTexts[kScopeCount] = {
    "$??", "$mo", "$en", "$su", "$em", "$ei", "$st", "$in", "$gl", "$lo",
    "$pa", "$cm", "$me", "$--", "$sy", "$la", "$de", "$us", "$lf",
};

// Writes one component as name, "@", class name and scope text: "count" of class "num" with scope
// text "$gl" becomes "count@num$gl". eatComponent takes the same pieces off again, so a change of
// format must be made in both.
void appendComponent(std::string &out, const Instance *x)
{
    out += x->name;
    out += '@';
    out += x->cls->name;
    out += scopeText(scopeCodeOf(x));
}

// Short name of the last component of a full name: the part after the last
// ".", less a trailing scope code.
std::string lastShortName(std::string_view text)
{
    size_t dot = text.rfind('.');
    std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
    // Cuts three characters when the third from the end is "$": "x@num$gl" gives "x@num", the form
    // shortName builds.
    if (last.size() >= 3 && last[last.size() - 3] == '$') last.remove_suffix(3);
    return std::string(last);
}

// A failed match leaves t as it was.
bool eatTail(std::string_view &t, std::string_view piece)
{
    if (t.size() < piece.size() || t.substr(t.size() - piece.size()) != piece) return false;
    t.remove_suffix(piece.size());
    return true;
}

// Pieces come off in reverse of the order appendComponent writes them. A failure part way leaves t
// partly eaten, so the caller must give up on it.
bool eatComponent(std::string_view &t, const Instance *x)
{
    return eatTail(t, scopeText(scopeCodeOf(x))) && eatTail(t, x->cls->name) && eatTail(t, "@") &&
           eatTail(t, x->name);
}

// fullName(inst, stop) == text, compared from the end without building the
// name, so that candidates from other documents drop out at their first
// differing component. The walk must end at stop when requireStop is set.
bool fullNameIs(const Instance *inst, const Instance *stop, bool requireStop, std::string_view text)
{
    if (!eatComponent(text, inst)) return false;
    Instance *x = inst->owner;
    // Stops at the same places as the loop in fullName; the two must agree, or lookups would miss
    // names that fullName produced.
    while (x && x != stop && !classHasFlag(x->cls, kClassRoot)) {
        // Lists add no component to a name, so they are stepped over without eating any text.
        if (!classHasFlag(x->cls, kClassList) && !(eatTail(text, ".") && eatComponent(text, x))) return false;
        x = x->owner;
    }
    // Text left over means it names more owners than inst has below the stopping point.
    return text.empty() && (!requireStop || x == stop);
}

bool endsWith(const std::string &s, std::string_view tail)
{
    return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

} // namespace

const char *scopeText(int code)
{
    if (code < 0 || code >= kScopeCount) code = 0;
    return kScopeTexts[code];
}

// The order of the tests decides: storage type 3 and the member flag both win over the scope of
// the owning list. The mask drops the top bit of storageType, so 0x83 counts as 3 too.
int scopeCodeOf(const Instance *x)
{
    if (!x) return kScopeNone;
    if (classHasFlag(x->cls, kClassRoot) || classHasFlag(x->cls, kClassList)) return kScopeNone;
    if ((x->storageType & 0x7f) == 3) return kScopeEi;
    if (x->memberFlags & kMemberMember) return kScopeMember;
    if (x->owner) return isListInstance(x->owner) ? listScope(x->owner) : kScopeNone;
    return kScopeOrphan;
}

std::string shortName(const Instance *inst)
{
    if (!inst) return std::string();
    std::string s = inst->name;
    s += '@';
    s += inst->cls->name;
    return s;
}

// Neither stop nor a root Instance appears in the name. The walk can end at stop, at a root or at
// null, and reached tells the caller which it was.
std::string fullName(const Instance *inst, const Instance *stop, Instance **reached)
{
    if (reached) *reached = nullptr;
    if (!inst) return std::string();
    std::vector<const Instance *> path;
    Instance *x = inst->owner;
    while (x && x != stop && !classHasFlag(x->cls, kClassRoot)) {
        if (!classHasFlag(x->cls, kClassList)) path.push_back(x);
        x = x->owner;
    }
    if (reached) *reached = x;
    std::string out;
    // The path was gathered from the innermost owner outwards, so it is written backwards.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        appendComponent(out, *it);
        out += '.';
    }
    appendComponent(out, inst);
    return out;
}

std::optional<std::string> scopedName(const Instance *scope, const Instance *inst)
{
    if (!inst) return std::nullopt;
    Instance *reached = nullptr;
    std::string name = fullName(inst, scope, &reached);
    // The walk ended somewhere other than scope, so inst does not lie under it and has no name
    // relative to it.
    if (reached != scope) return std::nullopt;
    return name;
}

// The short name narrows the search to a few candidates, then the whole text is compared. The
// first match in the order of instancesByShortName wins.
Instance *FindFullName(const char *text)
{
    if (!text) return nullptr;
    linkerTrace("FindFullName fullName = [%s]", text);
    std::vector<Instance *> candidates = instancesByShortName(lastShortName(text));
    linkerTrace("FindFullName _ListupBaseName count = %d  ", static_cast<int>(candidates.size()));
    for (Instance *c : candidates) {
        // The full name is built here for the trace alone, hence the check first.
        if (linkerTraceOn())
            linkerTrace("FindFullName targetFullName = [%s] fullName=[%s]", fullName(c).c_str(), text);
        if (fullNameIs(c, nullptr, false, text)) {
            linkerTrace("FindFullName hit  = %p", static_cast<void *>(c));
            return c;
        }
    }
    return nullptr;
}

// Like FindFullName, but text is relative to scope, and a candidate whose owner walk does not end
// at scope is rejected even if its text matches.
Instance *findScopedName(const Instance *scope, const char *text)
{
    if (!text) return nullptr;
    linkerTrace("FindFullName fullName = [%s]", text);
    std::vector<Instance *> candidates = instancesByShortName(lastShortName(text));
    linkerTrace("FindFullName _ListupBaseName count = %d  ", static_cast<int>(candidates.size()));
    for (Instance *c : candidates) {
        if (linkerTraceOn()) {
            Instance *reached = nullptr;
            std::string name = fullName(c, scope, &reached);
            if (reached == scope) linkerTrace("targetScopeName = [%s]", name.c_str());
        }
        if (fullNameIs(c, scope, true, text)) {
            linkerTrace("FindFullName hit  = %p", static_cast<void *>(c));
            return c;
        }
    }
    return nullptr;
}

Instance *ScopedNames::find(const char *text)
{
    if (!text) return nullptr;
    // A short name with no Instances under the scope keeps its empty map, so asking again costs no
    // new search.
    auto [it, fresh] = byShort_.try_emplace(lastShortName(text));
    if (fresh) {
        // In serial order, so the first of equal names wins as in findScopedName.
        for (Instance *c : instancesByShortName(it->first)) {
            Instance *reached = nullptr;
            std::string name = fullName(c, scope_, &reached);
            if (reached == scope_) it->second.emplace(std::move(name), c);
        }
    }
    // The inner key is the whole scoped name with its scope codes, so text must match exactly.
    auto hit = it->second.find(text);
    return hit == it->second.end() ? nullptr : hit->second;
}

// Collects every Instance whose full name ends with text, so outer owners may be left out. Null
// text gives an empty list.
std::vector<Instance *> Listup_FindName(const char *text)
{
    std::vector<Instance *> hits;
    if (!text) return hits;
    for (Instance *c : instancesByShortName(lastShortName(text))) {
        std::string name = fullName(c);
        if (endsWith(name, text)) {
            linkerTrace("Listup_FindName Hit target=[%s] : sub=[%s]/n", name.c_str(), text);
            hits.push_back(c);
        }
    }
    return hits;
}

// Takes off the first component: "a@num$gl.b@str$lo" gives name "a", cls "num", scope "gl" and
// rest "b@str$lo".
SplitName splitFullName(const char *text)
{
    SplitName out;
    if (!text) return out;
    std::string_view all(text);
    size_t dot = all.find('.');
    std::string_view first = dot == std::string_view::npos ? all : all.substr(0, dot);
    if (dot != std::string_view::npos) {
        out.rest = std::string(all.substr(dot + 1));
        // Tells "a." with an empty rest from "a" with none.
        out.hasRest = true;
    }
    size_t at = first.find('@');
    size_t dollar = first.rfind('$');
    std::string_view user = at == std::string_view::npos ? first : first.substr(0, at);
    std::string_view cls, category;
    if (at != std::string_view::npos) {
        // A "$" counts as the scope mark only after the "@": "a$b@num" has name "a$b", class "num"
        // and no scope.
        size_t clsEnd = (dollar != std::string_view::npos && dollar > at) ? dollar : first.size();
        cls = first.substr(at + 1, clsEnd - at - 1);
    }
    if (dollar != std::string_view::npos && (at == std::string_view::npos || dollar > at))
        category = first.substr(dollar + 1);
    out.name = std::string(user);
    out.cls = std::string(cls);
    out.scope = std::string(category);
    linkerTrace("user      = [%.*s]", static_cast<int>(user.size()), user.data());
    linkerTrace("class     = [%.*s]", static_cast<int>(cls.size()), cls.data());
    linkerTrace("category  = [%.*s]", static_cast<int>(category.size()), category.data());
    linkerTrace("zan       = [%s]", out.rest.c_str());
    return out;
}

// A document has no enclosing document here: the result is null when inst is one itself, even if
// it has owners.
Instance *enclosingDocument(const Instance *inst)
{
    if (!inst) return nullptr;
    auto isDoc = [](const Instance *x) {
        return classHasFlag(x->cls, kClassModule) || classIsLanguage(x->cls);
    };
    if (isDoc(inst)) return nullptr;
    for (Instance *x = inst->owner; x; x = x->owner)
        if (isDoc(x)) return x;
    return nullptr;
}

// As with documents, a routine passed in gives null rather than itself.
Instance *enclosingRoutine(const Instance *inst)
{
    if (!inst || classHasFlag(inst->cls, kClassRoutine)) return nullptr;
    for (Instance *x = inst->owner; x; x = x->owner)
        if (classHasFlag(x->cls, kClassRoutine)) return x;
    return nullptr;
}
