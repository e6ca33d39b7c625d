// Statements in the base file: the lines written into a detail object's
// body, read back with the idlinks of their selections resolved afterwards.
#include "statement/statement.h"
#include "statement/statement_internal.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Argument heads nest inside tokens; a damaged file could nest them without
// end, so reading stops at a depth no editor produces.
constexpr int kMaxNesting = 64;

// Longest text after "<" that the reader takes back in one token.
constexpr size_t kTypedTextMax = kBaseTokenMax - 1;

// The reader cuts these texts at the first blank; writing them the same way
// keeps a blank or line feed from breaking the lines that follow.
std::string readableText(const std::string &text)
{
    // Stops at the first blank or NUL, or at the length limit, which leaves one byte of the token
    // for the "<". "12 34" is written as "12".
    size_t n = 0;
    while (n < text.size() && n < kTypedTextMax) {
        char c = text[n];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0') break;
        n++;
    }
    return text.substr(0, n);
}

// Declared ahead because heads hold tokens and tokens hold argument heads, so the two savers call
// each other.
void saveHead(WriteContext *ctx, const Head *h, int depth);

// The pairs must be written in exactly the order in which loadToken asks for them, since the
// reader names the key it expects next. A new field therefore needs a matching change there.
void saveToken(WriteContext *ctx, const Token *t, int depth)
{
    if (!t) {
        // "NON" stands for a null pointer and ends the record; the reader returns success with a
        // null token.
        writePair(ctx, "grammarToken", "NON");
        return;
    }
    int detail = tokenDetail(t);
    writePairInt(ctx, "grammarToken", t->grammarToken);
    writePairInt(ctx, "detail", detail);
    writePairInt(ctx, "isEntity", tokenIsEntity(t));
    switch (detail) {
    case kDetailSignOp:
    case kDetailOperator: writePairInt(ctx, "operate", t->op); break;
    case kDetailNumber:
    {
        char num[40];
        // Sixteen significant digits: 0.5 becomes "0.5" and one third becomes
        // "0.3333333333333333". The longest such text fits well within the 40 bytes.
        int n = std::snprintf(num, sizeof num, "%.16g", t->number);
        writePair(ctx, "num", std::string_view(num, n > 0 ? static_cast<size_t>(n) : 0));
    }
        // The "<" keeps the value from being empty when the text is, and the reader skips that one
        // character. The typed text is stored beside the number because the number alone does not
        // tell how it was entered.
        writePair(ctx, "input", "<" + readableText(t->text));
        break;
    case kDetailString:
        // The byte count goes first so that the reader knows how many hex bytes to take. Hex lets
        // blanks, line feeds and NUL bytes in the string survive, which readableText would cut.
        writePairInt(ctx, "bytes", static_cast<int>(t->text.size()));
        writeHexLine(ctx, t->text.data(), t->text.size());
        writeText(ctx, "\n");
        break;
    case kDetailTwoRefs:
        saveSelection(ctx, t->sel[0]);
        saveSelection(ctx, t->sel[1]);
        break;
    case kDetailInstance:
    case kDetailVariable:
    case kDetailArray:
    case kDetailSubroutine:
    case kDetailReference: saveSelection(ctx, t->sel[0]); break;
    case kDetailPending: writePair(ctx, "comment", "<" + readableText(t->text)); break;
    default: break;
    }
    // Written for every non-null token, even with no arguments, because the reader expects the
    // pair regardless of the detail.
    writePairInt(ctx, "arg", argumentCount(t));
    for (const Head *a : t->args) saveHead(ctx, a, depth + 1);
}

void saveHead(WriteContext *ctx, const Head *h, int depth)
{
    // What the reader would refuse is not written either.
    if (depth > kMaxNesting) {
        // The error is recorded in the context and this head is left out. Callers get no return
        // value, so they must look at ctx->error.
        ctx->error = "statement nested too deeply";
        return;
    }
    if (!h) {
        writePair(ctx, "headtype", "NON");
        return;
    }
    writePairInt(ctx, "headtype", h->headType);
    int n = classListCount(h->required);
    writePairInt(ctx, "classList", n);
    for (int i = 0; i < n; i++) {
        ClassRecord *cls = GetClass_ClassList(h->required, i);
        writePair(ctx, "class", cls ? cls->name : "nc");
    }
    writePairInt(ctx, "insertOK", h->insertOK ? 1 : 0);
    writePairInt(ctx, "desertOK", h->desertOK ? 1 : 0);
    writePairInt(ctx, "nodes", tokenCount(h));
    // Tokens keep the depth of their head; only an argument head adds one. A long flat expression
    // therefore never reaches the limit.
    for (const Token *t : h->tokens) saveToken(ctx, t, depth);
}

// ---------------------------------------------------------------- reading

struct HeadDeleter {
    // These deleters let the loaders return from the middle of a record: whatever was built so far
    // is freed with its parts, and ownership passes on only at release().
    void operator()(Head *h) const { freeHead(h); }
};
struct TokenDeleter {
    void operator()(Token *t) const { freeToken(t); }
};
struct StatementDeleter {
    void operator()(Statement *s) const { freeStatement(s); }
};
struct SelectionDeleter {
    void operator()(Selection *s) const { freeSelection(s); }
};

// A pair with a count that must not be negative.
int readCount(ReadContext *ctx, const char *key, long max, long *out)
{
    if (readPairKey(ctx, key) != 0) return -1;
    long n = pairLong(ctx);
    // Checked before *out is set, so a caller never loops on a bad count. With a maximum of
    // 0xffff, both -1 and 65536 are refused.
    if (n < 0 || n > max) return readFail(ctx, "bad %s count [%s]", key, ctx->value);
    *out = n;
    return 0;
}

// A valid null, as opposed to a failed read: loaders answer it with 0 and a null result.
bool isNon(const ReadContext *ctx) { return std::strcmp(ctx->value, "NON") == 0; }

int loadHead(ReadContext *ctx, Head **out, int depth);

// Returns -1 on failure and 0 otherwise, so a null *out together with 0 means the record was
// "NON".
int loadToken(ReadContext *ctx, Token **out, int depth)
{
    *out = nullptr;
    if (readPairKey(ctx, "grammarToken") != 0) return -1;
    if (isNon(ctx)) return 0;
    std::unique_ptr<Token, TokenDeleter> t(new Token{});
    t->grammarToken = static_cast<uint16_t>(pairLong(ctx));
    if (readPairKey(ctx, "detail") != 0) return -1;
    // Masked so that stray bits of the stored number cannot reach the entity flag, which comes
    // from its own pair below.
    int detail = static_cast<int>(pairLong(ctx) & kTokenDetailMask);
    if (readPairKey(ctx, "isEntity") != 0) return -1;
    t->detailWord = static_cast<uint16_t>(detail | (pairLong(ctx) ? kTokenIsEntity : 0));
    // The detail alone decides how many selections follow; the file holds no count for them. The
    // cases must therefore agree with those in saveToken.
    int selections = 0;
    switch (detail) {
    case kDetailSignOp:
    case kDetailOperator:
        if (readPairKey(ctx, "operate") != 0) return -1;
        t->op = static_cast<int>(pairLong(ctx));
        break;
    case kDetailNumber:
        if (readPairKey(ctx, "num") != 0) return -1;
        t->number = pairDouble(ctx);
        if (readPairKey(ctx, "input") != 0) return -1;
        t->text = ctx->value + 1;
        break;
    case kDetailString: {
        long n = 0;
        if (readCount(ctx, "bytes", 0xffff, &n) != 0) return -1;
        if (readHexBytes(ctx, static_cast<size_t>(n), &t->text) != 0) return -1;
        break;
    }
    case kDetailTwoRefs: selections = 2; break;
    case kDetailInstance:
    case kDetailVariable:
    case kDetailArray:
    case kDetailSubroutine:
    case kDetailReference: selections = 1; break;
    case kDetailPending:
        if (readPairKey(ctx, "comment") != 0) return -1;
        t->text = ctx->value + 1;
        break;
    default: break;
    }
    for (int i = 0; i < selections; i++) {
        if (loadSelection(ctx, &t->sel[i]) != 0) return -1;
        // The hook keeps the token's address, which stays the same when release() hands the token
        // over. It must be set now, because afterLoadSelection calls it once the link is bound.
        setHook(t->sel[i], tokenHook, t.get());
    }
    long args = 0;
    if (readCount(ctx, "arg", 0x7fffffff, &args) != 0) return -1;
    for (long i = 0; i < args; i++) {
        Head *h = nullptr;
        // Only arguments go one level deeper, as in saveHead, so a nesting that could be written
        // can also be read: depth 64 passes and 65 fails.
        if (loadHead(ctx, &h, depth + 1) != 0) return -1;
        // An absent argument head has no place in the list; it is dropped.
        if (h) t->args.push_back(h);
    }
    *out = t.release();
    return 0;
}

int loadHead(ReadContext *ctx, Head **out, int depth)
{
    *out = nullptr;
    // Tested before anything is read or allocated, which bounds the recursion whatever the file
    // contains.
    if (depth > kMaxNesting) return readFail(ctx, "statement nested too deeply");
    if (readPairKey(ctx, "headtype") != 0) return -1;
    if (isNon(ctx)) return 0;
    std::unique_ptr<Head, HeadDeleter> h(newHead());
    h->headType = static_cast<int16_t>(pairLong(ctx));
    long classes = 0;
    if (readCount(ctx, "classList", 0x7fffffff, &classes) != 0) return -1;
    for (long i = 0; i < classes; i++) {
        if (readPairKey(ctx, "class") != 0) return -1;
        // Classes are looked up at once, unlike the selections' Instances, so they must be
        // registered before statements are read. An unknown name fails the whole load.
        ClassRecord *cls = findClass(ctx->value);
        if (!cls) return readFail(ctx, "class not registered [%s]", ctx->value);
        appendClass(h->required, cls);
    }
    if (readPairKey(ctx, "insertOK") != 0) return -1;
    h->insertOK = pairLong(ctx) != 0;
    if (readPairKey(ctx, "desertOK") != 0) return -1;
    h->desertOK = pairLong(ctx) != 0;
    long nodes = 0;
    if (readCount(ctx, "nodes", 0x7fffffff, &nodes) != 0) return -1;
    for (long i = 0; i < nodes; i++) {
        Token *t = nullptr;
        if (loadToken(ctx, &t, depth) != 0) return -1;
        // Null tokens are dropped, so the head may end up with fewer tokens than the "nodes"
        // count.
        if (t) h->tokens.push_back(t);
    }
    // Sized from the tokens really kept, not from "nodes". There is one mark per token but one
    // mask more: three tokens give three marks and four masks.
    h->marks.assign(h->tokens.size(), 0);
    h->masks.assign(h->tokens.size() + 1, 0);
    *out = h.release();
    return 0;
}

void afterLoadHead(Head *h, ReadContext *ctx);

void afterLoadToken(Token *t, ReadContext *ctx)
{
    if (!t) return;
    // Covers every selection slot, whatever the detail; unused slots are null and
    // afterLoadSelection ignores them.
    for (Selection *s : t->sel) afterLoadSelection(s, ctx);
    for (Head *h : t->args) afterLoadHead(h, ctx);
}

void afterLoadHead(Head *h, ReadContext *ctx)
{
    if (!h) return;
    for (Token *t : h->tokens) afterLoadToken(t, ctx);
}

} // namespace

// A null selection has no written form, so it writes no pairs and marks the whole save as failed.
void saveSelection(WriteContext *ctx, const Selection *sel)
{
    if (!sel) {
        ctx->error = "selection missing in a statement";
        return;
    }
    const char *name = selectionName(sel);
    if (!*name) ctx->error = "selection without a name";
    writePairInt(ctx, "scopeRange", sel->scopeRange & 7);
    writePairInt(ctx, "status", sel->status);
    // The name is replaced by its number in the idlink table, which loadSelection turns back into
    // a link.
    writePairInt(ctx, "spoolid", idlinkIndex(ctx, name));
    writePair(ctx, "returnclass", sel->returnClass ? sel->returnClass->name : "NON");
}

int loadSelection(ReadContext *ctx, Selection **out)
{
    *out = nullptr;
    std::unique_ptr<Selection, SelectionDeleter> sel(new Selection{});
    // Counts as deleted until afterLoadSelection binds it to an Instance.
    sel->status = kSelectionDeleted;
    if (readPairKey(ctx, "scopeRange") != 0) return -1;
    sel->scopeRange = static_cast<uint8_t>(pairLong(ctx) & 7);
    // The stored status is read only to move past it. The state after loading depends on whether
    // the link resolves.
    if (readPairKey(ctx, "status") != 0) return -1;
    if (readPairKey(ctx, "spoolid") != 0) return -1;
    long id = pairLong(ctx);
    const char *text = idlinkText(ctx, static_cast<int>(id));
    // An index outside the table fails here, so afterLoadSelection can rely on the one kept in
    // sel->idlink.
    if (id < 0 || id >= idlinkCount(ctx) || !text) return readFail(ctx, "selection idlink %ld out of range", id);
    sel->idlink = static_cast<int>(id);
    if (readPairKey(ctx, "returnclass") != 0) return -1;
    if (!isNon(ctx)) {
        sel->returnClass = findClass(ctx->value);
        if (!sel->returnClass) return readFail(ctx, "class not registered [%s]", ctx->value);
    }
    statementTrace("FL_Selection [%p] ID = %ld NAME = [%s]", static_cast<void *>(sel.get()), id, text);
    *out = sel.release();
    ctx->selectionsRead++;
    return 0;
}

void afterLoadSelection(Selection *sel, ReadContext *ctx)
{
    // A negative idlink means there is nothing left to resolve. As it is set to -1 at the end, a
    // second pass over the same selection does nothing.
    if (!sel || sel->idlink < 0) return;
    Instance *resolved = idlinkResolved(ctx, sel->idlink);
    if (resolved) {
        bindSelection(sel, resolved);
        // Called after the binding, so the hook already sees the selection attached to its
        // Instance.
        if (sel->hook) sel->hook(kHookAttached, 0, sel);
    } else if (const char *text = idlinkText(ctx, sel->idlink)) {
        sel->status = kSelectionDeleted;
        if (StringPool *pool = selectionPool()) {
            // The new entry is taken before the old one is released, so a text that is the same in
            // both is not given up in between.
            PoolEntry *entry = poolIntern(pool, text);
            if (sel->name) poolRelease(pool, sel->name);
            sel->name = entry;
        }
        statementTrace("[%s]", text);
        // The list only points at the selection, which still belongs to its token.
        ctx->unresolved.push_back(sel);
    }
    sel->idlink = -1;
}

void saveStatement(WriteContext *ctx, const Statement *s)
{
    if (!s) {
        writePair(ctx, "sentence", "NON");
        return;
    }
    writePairInt(ctx, "sentence", s->sentenceType);
    // Left head, operator token, right head: loadStatement reads them in this order. Each part
    // starts at depth 0, so the nesting limit applies to each separately.
    saveHead(ctx, s->left, 0);
    saveToken(ctx, s->op, 0);
    saveHead(ctx, s->right, 0);
}

int loadStatement(ReadContext *ctx, Statement **out)
{
    *out = nullptr;
    if (readPairKey(ctx, "sentence") != 0) return -1;
    if (isNon(ctx)) return 0;
    std::unique_ptr<Statement, StatementDeleter> s(newStatement());
    s->sentenceType = static_cast<int>(pairLong(ctx));
    // Each part is stored straight into the statement, so if a later one fails, the deleter frees
    // those already read.
    if (loadHead(ctx, &s->left, 0) != 0) return -1;
    if (loadToken(ctx, &s->op, 0) != 0) return -1;
    if (loadHead(ctx, &s->right, 0) != 0) return -1;
    *out = s.release();
    return 0;
}

// Second phase of loading: call it once the Instances behind the idlinks can be resolved, since a
// selection may refer to an object that comes later in the file. Until then the loaded selections
// are unbound.
void afterLoadStatement(Statement *s, ReadContext *ctx)
{
    if (!s) return;
    afterLoadHead(s->left, ctx);
    afterLoadToken(s->op, ctx);
    afterLoadHead(s->right, ctx);
}
