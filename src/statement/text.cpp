// The text form of statements: what a symbol shows and the generator writes.
#include "statement/statement.h"
#include "statement/statement_internal.h"

#include <cstring>

namespace {

// Turns tokens, heads and statements into the text shown for them. headText joins the texts of a
// head's tokens, and appendArguments calls headText again for each argument, so nested calls
// unfold by recursion. Instance names are read from the selection's target at the time of the
// call, not from the name the selection stores. For whole statements only the right part is
// written.
const char kNoInstance[] = "instanceが取得できない。";

std::string payloadText(const Token *t)
{
    switch (tokenDetail(t)) {
    case kDetailSignOp:
    case kDetailOperator: return operatorText(t->op);
    case kDetailNumber: return t->text;
    case kDetailString: return std::string(t->text.c_str()); // up to the first zero byte
    case kDetailInstance:
    case kDetailVariable:
    case kDetailArray:
    case kDetailSubroutine:
    case kDetailReference: {
        Instance *target = selectionTarget(t->sel[0]);
        // Shows the Instance's own name, not the full name; a selection without a target gives the
        // fixed message.
        return target ? target->name : kNoInstance;
    }
    case kDetailTwoRefs: return "[?]";
    case kDetailPending: return "pending";
    default: return "";
    }
}

bool hasArgumentList(const Token *t)
{
    if (!t || t->grammarToken != kTokenFactor) return false;
    int d = tokenDetail(t);
    return d == kDetailInstance || d == kDetailTwoRefs || d == kDetailArray || d == kDetailSubroutine;
}

} // namespace

int optionalStart(const Token *t)
{
    int count = argumentCount(t);
    for (int i = 0; i < count; i++) {
        FormalParam f = formal(t, i);
        // The result is worked out before freeFormal, which clears f.param. Each formal call
        // allocates a class list, so it has to be freed on every turn, also before the early
        // return.
        bool optional = f.param && std::strncmp(f.param->name.c_str(), "[,", 2) == 0;
        freeFormal(&f);
        if (optional) return i;
    }
    return -1;
}

namespace {

void appendArguments(const Token *t, std::string *out)
{
    // With this property set to "ON" the arguments follow a tab and get no closing parenthesis.
    const char *fence = getProperty(selectionTarget(t->sel[0]), "KEY_FUNCPARMFENCE");
    bool bare = fence && std::strcmp(fence, "ON") == 0;
    int k = optionalStart(t);
    *out += bare ? "\t" : "(";
    int count = argumentCount(t);
    for (int j = 0; j < count; j++) {
        std::string text = headText(argumentAt(t, j));
        // From the first optional position on, an empty argument ends the list, and later ones are
        // not written. With k = 1 the texts "a", "", "c" give "(a)"; with k = -1 they give
        // "(a,,c)".
        if (k >= 0 && text.empty() && j >= k) break;
        if (j > 0) *out += ",";
        *out += text;
    }
    if (!bare) *out += ")";
}

} // namespace

std::string tokenText(const Token *t)
{
    if (!t) return "";
    switch (t->grammarToken) {
    case kTokenRightParen: return ")";
    case kTokenLeftParen: return "(";
    case kTokenSign:
    case kTokenBinary:
    case kTokenAssign:
    case kTokenCompare:
    case kTokenFactor: return payloadText(t);
    case kTokenReference: return "@" + payloadText(t);
    case kTokenErr: return "err";
    default: return "[?]";
    }
}

std::string headText(const Head *h)
{
    std::string out;
    if (!h) return out;
    for (const Token *t : h->tokens) {
        out += tokenText(t);
        if (hasArgumentList(t)) appendArguments(t, &out);
    }
    return out;
}

std::string statementsText(const std::vector<Statement *> &list)
{
    std::string out;
    for (const Statement *s : list) {
        out += headText(rightPart(s));
        out += "\n";
    }
    return out;
}

std::string detailText(Instance *detail)
{
    const StatementAccess &a = statementAccess();
    // Both access functions must be installed, since the loop needs the count and the items. The
    // statements are only borrowed and not freed here.
    if (!detail || !a.statementCount || !a.statementAt) return "";
    std::vector<Statement *> list;
    int n = a.statementCount(detail);
    for (int i = 0; i < n; i++) list.push_back(a.statementAt(detail, i));
    return statementsText(list);
}

std::string arrayBrackets(const char *valarry)
{
    if (!valarry) return "";
    if (std::strlen(valarry) == 2) return valarry;
    std::string out;
    for (const char *p = valarry; *p && *p != '='; p++)
        if (*p != ' ' && (*p < '0' || *p > '9')) out += *p;
    return out;
}
