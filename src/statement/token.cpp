// Tokens, heads and statements: creation, copying and freeing.
#include "statement/statement.h"
#include "statement/statement_internal.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------- tokens

namespace {

// Builds, copies and frees the tree behind a statement: a statement owns two heads and an operator
// token, a head owns its tokens and class list, and a token owns its selections and argument
// heads. Copying and freeing recurse along these links, from token to argument head and back to
// token. Whatever a setter or insert function stores is freed with its holder, while the remove
// functions hand ownership back to the caller. Token selections are private copies whose hook word
// points back to the token. The last functions flatten the tree into a list of selections, which
// relinkStatement resolves one by one.
Token *makeToken(uint16_t grammar, int detail, bool entity)
{
    auto *t = new Token{};
    t->grammarToken = grammar;
    t->detailWord = static_cast<uint16_t>((detail & kTokenDetailMask) | (entity ? kTokenIsEntity : 0));
    return t;
}

Token *makeOperator(uint16_t grammar, int detail, int code)
{
    Token *t = makeToken(grammar, detail, false);
    t->op = code;
    return t;
}

// Inserts item at position (clamped), moving it when already present.
template <typename T> void placeAt(std::vector<T *> &v, T *item, int position)
{
    // The old place is vacated first, so position counts in the list without the item: moving a to
    // 2 in [a, b, c] leaves [b, c] and gives [b, c, a]. Without the erase the pointer would be
    // held twice and later freed twice.
    auto found = std::find(v.begin(), v.end(), item);
    if (found != v.end()) v.erase(found);
    // A negative position means the front; it is caught before the cast, which would turn it into
    // a huge number.
    size_t at = position < 0 ? 0 : std::min(static_cast<size_t>(position), v.size());
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), item);
}

// Takes the pointer out without freeing the item, which then belongs to the caller.
template <typename T> T *takeAt(std::vector<T *> &v, int position)
{
    if (position < 0 || static_cast<size_t>(position) >= v.size()) return nullptr;
    T *item = v[static_cast<size_t>(position)];
    v.erase(v.begin() + position);
    return item;
}

} // namespace

int tokenHook(int, int, Selection *) { return 0; }

const char *operatorText(int code)
{
    // Indexed by operator code.
    static const char *const kTexts[] = {
        nullptr, "+", "-", "not", "comp", "*", "/", "+", "-", "and", "or", "^", "mod", ">>", "<<",
        "==", "<", "<=", ">", ">=", "<>", "←", "+=", "-=", "*=", "/=",
    };
    // The lower bound keeps the null entry at index 0 from being returned. The upper one, 25, is
    // the last of the 26 entries, so a new operator code needs both a text and a changed bound.
    if (code < 1 || code > kOpDivLet) return "[?]";
    return kTexts[code];
}

int tokenDetail(const Token *t) { return t ? t->detailWord & kTokenDetailMask : -1; }
int tokenIsEntity(const Token *t) { return t && (t->detailWord & kTokenIsEntity) ? 1 : 0; }
int grammarTokenOf(const Token *t) { return t ? t->grammarToken : -1; }

int operatorCode(const Token *t)
{
    int d = tokenDetail(t);
    return d == kDetailSignOp || d == kDetailOperator ? t->op : 0;
}

Selection *tokenSelection(const Token *t, int index)
{
    if (!t || index < 0 || index > 1) return nullptr;
    return t->sel[index];
}

Token *factorFor(const Selection *sel)
{
    Token *t = makeToken(kTokenFactor, kDetailNone, true);
    int detail = kDetailNone;
    // The class kind can only be read from a live target. Without one the detail stays 0, but the
    // copied selection still carries the name.
    if (sel && sel->target) {
        switch (classKind(sel->target->cls)) {
        case kKindNumber:
        case kKindString: detail = kDetailVariable; break;
        case kKindNumArray:
        case kKindStrArray: detail = kDetailArray; break;
        case kKindSubroutine: detail = kDetailSubroutine; break;
        case 7: detail = kDetailInstance; break;
        default: break;
        }
    }
    t->detailWord = static_cast<uint16_t>(detail | kTokenIsEntity);
    // The token gets its own registered copy, so the caller keeps ownership of sel. For a null sel
    // the copy is null too, and setHook ignores it.
    t->sel[0] = copySelection(sel);
    setHook(t->sel[0], tokenHook, t);
    return t;
}

Token *numberLiteral(double value, const char *typedText)
{
    Token *t = makeToken(kTokenFactor, kDetailNumber, true);
    t->number = value;
    // The typed text is kept beside the value because it is what tokenText shows: 1.0 typed as
    // "1.00" still reads "1.00".
    t->text = typedText ? typedText : "";
    return t;
}

Token *stringLiteral(const void *bytes, size_t length)
{
    Token *t = makeToken(kTokenFactor, kDetailString, true);
    // Stores at most 65535 bytes. Zero bytes within the length are kept, though tokenText shows
    // only what comes before the first one.
    if (bytes) t->text.assign(static_cast<const char *>(bytes), std::min<size_t>(length, 0xffff));
    return t;
}

// Checks for null before strlen, which may not be given a null pointer; the result is then an
// empty literal.
Token *stringLiteral(const char *text) { return stringLiteral(text, text ? std::strlen(text) : 0); }
Token *signToken(int code) { return makeOperator(kTokenSign, kDetailSignOp, code); }
Token *binaryToken(int code) { return makeOperator(kTokenBinary, kDetailOperator, code); }
Token *assignToken(int code) { return makeOperator(kTokenAssign, kDetailOperator, code); }
Token *compareToken(int code) { return makeOperator(kTokenCompare, kDetailOperator, code); }
Token *leftParen() { return makeToken(kTokenLeftParen, kDetailNone, false); }
Token *rightParen() { return makeToken(kTokenRightParen, kDetailNone, false); }

Token *pendingFactor()
{
    Token *t = makeToken(kTokenFactor, kDetailPending, true);
    t->text = "pending";
    return t;
}

Token *referenceToken(const Selection *sel)
{
    Token *t = makeToken(kTokenReference, kDetailReference, true);
    t->sel[0] = copySelection(sel);
    setHook(t->sel[0], tokenHook, t);
    return t;
}

// Makes a deep copy: selections are registered anew and argument heads are copied recursively, so
// either token can be freed without touching the other.
Token *copyToken(const Token *t)
{
    if (!t) return nullptr;
    auto *c = new Token{};
    c->grammarToken = t->grammarToken;
    c->detailWord = t->detailWord;
    c->op = t->op;
    c->number = t->number;
    c->text = t->text;
    for (int i = 0; i < 2; i++) {
        c->sel[i] = copySelection(t->sel[i]);
        // The user word must be the new token c, not t, which may be freed earlier.
        setHook(c->sel[i], tokenHook, c);
    }
    for (const Head *h : t->args) c->args.push_back(copyHead(h));
    return c;
}

void freeToken(Token *t)
{
    if (!t) return;
    for (Head *h : t->args) freeHead(h);
    for (Selection *s : t->sel) {
        // Drops the hook and its pointer to this token before the selection goes. Empty slots are
        // null, which both calls accept.
        clearHook(s);
        freeSelection(s);
    }
    delete t;
}

void setArgument(Token *t, Head *head, int position)
{
    // If either pointer is null nothing is stored, and head stays with the caller.
    if (t && head) placeAt(t->args, head, position);
}

Head *removeArgument(Token *t, int position) { return t ? takeAt(t->args, position) : nullptr; }
int argumentCount(const Token *t) { return t ? static_cast<int>(t->args.size()) : 0; }

Head *argumentAt(const Token *t, int i)
{
    if (!t || i < 0 || static_cast<size_t>(i) >= t->args.size()) return nullptr;
    return t->args[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------- formals

int formalCount(const Token *t)
{
    if (!t || t->grammarToken != kTokenFactor) return -2;
    switch (tokenDetail(t)) {
    case kDetailArray: return 1;
    case kDetailSubroutine: {
        Instance *sub = selectionTarget(t->sel[0]);
        const StatementAccess &a = statementAccess();
        // A call whose target is gone, or for which no access is installed, counts no parameters,
        // so formal treats every index as past the end.
        return sub && a.parameterCount ? a.parameterCount(sub) : 0;
    }
    default: return -1;
    }
}

namespace {

ClassList *listOf(const char *className)
{
    ClassList *list = newClassList();
    appendClass(list, lookupClass(className));
    return list;
}

} // namespace

// Each path puts a newly made class list into the result, so every call needs a matching
// freeFormal. The param pointer is only borrowed.
FormalParam formal(const Token *t, int i)
{
    FormalParam f;
    int count = formalCount(t);
    // The negative results of formalCount also end here: with a count of -1 or -2 even index 0 is
    // out of range, giving a null param and the class "nc".
    if (i < 0 || i >= count) {
        f.classes = listOf("nc");
        return f;
    }
    if (tokenDetail(t) == kDetailArray) {
        f.param = elementInstance();
        f.classes = listOf("num");
        return f;
    }
    const StatementAccess &a = statementAccess();
    Instance *param = a.parameterAt ? a.parameterAt(selectionTarget(t->sel[0]), i) : nullptr;
    if (!param) {
        f.classes = listOf("nc");
        return f;
    }
    f.param = param;
    f.passing = isByRefStorage(param) ? kByReference : kByValue;
    // Such a parameter carries its own list of accepted classes, which is copied so that
    // freeFormal does not free the parameter's list. If there is none, an empty list takes its
    // place and classes is still not null.
    if (param->cls->name == "refpara") {
        f.classes = copyClassList(refparaClassList(param));
        if (!f.classes) f.classes = newClassList();
    } else {
        f.classes = newClassList();
        appendClass(f.classes, param->cls);
    }
    return f;
}

void freeFormal(FormalParam *f)
{
    if (!f) return;
    freeClassList(f->classes);
    f->classes = nullptr;
    // The Instance belongs to the subroutine or the linker, so only the pointer is cleared.
    f->param = nullptr;
}

// ---------------------------------------------------------------- heads

Head *newHead()
{
    auto *h = new Head{};
    // addRequiredClass appends to this list without checking it, so a head must have one from the
    // start, even when empty.
    h->required = newClassList();
    return h;
}

void setHeadType(Head *h, int type)
{
    if (h) h->headType = static_cast<int16_t>(type);
}

int headType(const Head *h) { return h ? h->headType : -1; }

void addRequiredClass(Head *h, ClassRecord *cls)
{
    if (h && cls) appendClass(h->required, cls);
}

void setRequiredClasses(Head *h, const ClassList *list)
{
    if (!h) return;
    freeClassList(h->required);
    // A null list means no required classes and still leaves an allocated list. The argument must
    // not be the head's own list, which has just been freed.
    h->required = list ? copyClassList(list) : newClassList();
}

ClassRecord *requiredClass(const Head *h, int i) { return h ? GetClass_ClassList(h->required, i) : nullptr; }

void setReadOnlyAllowed(Head *h, int allowed)
{
    if (h) h->readOnlyAllowed = allowed;
}

int readOnlyAllowed(const Head *h) { return h ? h->readOnlyAllowed : 0; }

void insertToken(Head *h, Token *t, int position)
{
    if (!h || !t) return;
    placeAt(h->tokens, t, position);
    // Keeps one mark per token. The insertion masks and insertOK are not renewed here; after an
    // edit they are out of date until computeInsertMasks runs.
    h->marks.resize(h->tokens.size(), 0);
}

Token *removeTokenAt(Head *h, int position)
{
    if (!h) return nullptr;
    Token *t = takeAt(h->tokens, position);
    if (t) h->marks.resize(h->tokens.size(), 0);
    return t;
}

const std::vector<Token *> &tokens(const Head *h)
{
    // The function returns a reference, so a null head needs an empty vector that outlives the
    // call.
    static const std::vector<Token *> kNone;
    return h ? h->tokens : kNone;
}

int tokenCount(const Head *h) { return h ? static_cast<int>(h->tokens.size()) : 0; }

Head *copyHead(const Head *h)
{
    if (!h) return nullptr;
    auto *c = new Head{};
    c->headType = h->headType;
    c->readOnlyAllowed = h->readOnlyAllowed;
    c->required = h->required ? copyClassList(h->required) : newClassList();
    for (const Token *t : h->tokens) c->tokens.push_back(copyToken(t));
    c->marks = h->marks;
    c->marks.resize(c->tokens.size(), 0);
    c->desertOK = h->desertOK;
    c->insertOK = h->insertOK;
    // The masks are not copied but worked out afresh, which has to wait until the copy has its
    // tokens and required classes.
    computeInsertMasks(c);
    return c;
}

void freeHead(Head *h)
{
    if (!h) return;
    for (Token *t : h->tokens) freeToken(t);
    freeClassList(h->required);
    delete h;
}

// ---------------------------------------------------------------- statements

Statement *newStatement() { return new Statement{}; }

int sentenceType(const Statement *s)
{
    // Negative values read as 0 as well. Only the reading is corrected: the field keeps the raw
    // number, and copyStatement passes it on.
    if (!s || s->sentenceType < 0 || s->sentenceType > SENTENCE_COMMAND) return SENTENCE_NONERROR;
    return s->sentenceType;
}

void setSentenceType(Statement *s, int type)
{
    if (s) s->sentenceType = type;
}

Head *leftPart(const Statement *s) { return s ? s->left : nullptr; }
Token *operatorToken(const Statement *s) { return s ? s->op : nullptr; }
Head *rightPart(const Statement *s) { return s ? s->right : nullptr; }

void setLeftPart(Statement *s, Head *h)
{
    // Storing the head that is already there must do nothing, because the next line would free it
    // and leave the statement with a dangling pointer. The two setters below have the same check
    // for the same reason.
    if (!s || s->left == h) return;
    freeHead(s->left);
    s->left = h;
}

void setOperatorToken(Statement *s, Token *t)
{
    if (!s || s->op == t) return;
    freeToken(s->op);
    s->op = t;
}

void setRightPart(Statement *s, Head *h)
{
    if (!s || s->right == h) return;
    freeHead(s->right);
    s->right = h;
}

Statement *copyStatement(const Statement *s)
{
    if (!s) return nullptr;
    // The reserved words are not carried over; the copy has them as zero.
    Statement *c = newStatement();
    c->sentenceType = s->sentenceType;
    c->left = copyHead(s->left);
    c->op = copyToken(s->op);
    c->right = copyHead(s->right);
    return c;
}

void freeStatement(Statement *s)
{
    if (!s) return;
    freeHead(s->left);
    freeToken(s->op);
    freeHead(s->right);
    delete s;
}

namespace {

// Declared ahead because heads and tokens collect from each other: a token's arguments are heads,
// which hold tokens again.
void collectHead(const Head *h, std::vector<Selection *> *out);

void collectToken(const Token *t, std::vector<Selection *> *out)
{
    if (!t) return;
    // A token's own selections come before those of its arguments, so a call is listed ahead of
    // what is passed to it.
    for (Selection *s : t->sel)
        if (s) out->push_back(s);
    for (const Head *h : t->args) collectHead(h, out);
}

void collectHead(const Head *h, std::vector<Selection *> *out)
{
    if (!h) return;
    for (const Token *t : h->tokens) collectToken(t, out);
}

} // namespace

// The pointers still belong to the tokens, so the list is valid only while the statement's tokens
// are neither freed nor replaced.
std::vector<Selection *> statementSelections(const Statement *s)
{
    std::vector<Selection *> out;
    if (!s) return out;
    collectHead(s->left, &out);
    collectToken(s->op, &out);
    collectHead(s->right, &out);
    return out;
}

void relinkStatement(Statement *s)
{
    // Results are ignored, so one name that cannot be found does not stop the rest. Relinking
    // changes selections in place and leaves the tree's shape alone, so the list stays valid
    // during the loop.
    for (Selection *sel : statementSelections(s)) relinkSelection(sel);
}
