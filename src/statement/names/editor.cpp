// The statement editor's model: lines of boxes, committing boxes into
// tokens, line operations, keys and picks.
#include "statement/names/editor.h"

#include "symbols/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// X11 keysym values, the same code space as the code of a special key event. They lie above
// 0xFF00, so they cannot collide with the printable range 0x20 to 0x7E that inputKey treats as
// characters.
constexpr int kKeyBackSpace = 0xFF08, kKeyTab = 0xFF09, kKeyReturn = 0xFF0D, kKeyEscape = 0xFF1B,
              kKeyHome = 0xFF50, kKeyLeft = 0xFF51, kKeyUp = 0xFF52, kKeyRight = 0xFF53, kKeyDown = 0xFF54,
              kKeyEnd = 0xFF57, kKeyDelete = 0xFFFF;

constexpr double kFirstX = 8, kFirstY = 4, kBoxWidth = 16, kBoxHeight = 20, kLineStep = 24;

// Fallback text clipboard, in use until setTextClipboardOps installs another one.
std::string g_privateClipboard;
void privateSet(const char *text) { g_privateClipboard = text ? text : ""; }
std::string privateGet() { return g_privateClipboard; }
const TextClipboardOps kPrivateClipboard = {privateSet, privateGet};
// Stays non-null: setTextClipboardOps turns a null argument back into the private table, so the
// callers need no check.
const TextClipboardOps *g_clipboard = &kPrivateClipboard;
// Owns its statements. They are copies, independent of the lines they came from, and
// clearLineClipboard frees them.
std::vector<Statement *> g_lineClipboard;

// EUC-JP: a lead byte of 0x8E or more starts a two-byte character.
size_t charLength(const std::string &t, size_t pos)
{
    // The cast matters where char is signed, since a lead byte would otherwise compare as
    // negative. A lead byte at the very end of the text counts as one byte, so a step does not run
    // past the string.
    auto b = static_cast<unsigned char>(t[pos]);
    return b >= 0x8E && b != 0xA0 && pos + 1 < t.size() ? 2 : 1;
}

// Characters are read from the start: there is no way back in EUC-JP.
size_t previousChar(const std::string &t, size_t pos)
{
    // Walks whole characters and remembers the start of the last one before pos. With a one-byte,
    // a two-byte and a one-byte character the starts are 0, 1 and 3, so pos 3 gives 1. Position 0
    // gives 0.
    size_t p = 0, last = 0;
    while (p < pos) {
        last = p;
        p += charLength(t, p);
    }
    return last;
}

size_t nextChar(const std::string &t, size_t pos) { return std::min(t.size(), pos + charLength(t, pos)); }

// With singleHead set the editor works directly on that one head; otherwise each line edits the
// right part of its own statement.
bool argumentMode(const ExperFrame *e) { return e->singleHead != nullptr; }

bool hasArguments(const Token *t)
{
    if (!t || t->grammarToken != kTokenFactor) return false;
    int d = tokenDetail(t);
    return d == kDetailInstance || d == kDetailTwoRefs || d == kDetailArray || d == kDetailSubroutine;
}

// The editor's working form of a statement: a command with a command head.
Statement *workingCopy(const Statement *s)
{
    // The result is a copy or a new statement, so the caller has to free it and the source stays
    // untouched. A null source gives an empty command.
    Statement *c = s ? copyStatement(s) : newStatement();
    setSentenceType(c, SENTENCE_COMMAND);
    if (!rightPart(c)) {
        Head *h = newHead();
        setHeadType(h, kHeadCommand);
        setRightPart(c, h);
    }
    return c;
}

// Drops empty optional arguments and leaves one empty one to fill in.
void trimCalls(Head *h)
{
    if (!h) return;
    for (Token *t : h->tokens) {
        if (!hasArguments(t)) continue;
        int k = optionalStart(t);
        if (k < 0) continue;
        // Runs from the last argument down so that a removal does not shift the ones still to be
        // tested. With optional arguments from 1, the list A, empty, B, empty becomes A, B, and
        // the step after the loop adds one empty argument at 2. Repeating the trim therefore does
        // not pile up empty boxes.
        for (int i = argumentCount(t) - 1; i >= k; i--) {
            if (headText(argumentAt(t, i)).empty()) freeHead(removeArgument(t, i));
        }
        Head *empty = newHead();
        setHeadType(empty, kHeadCommand);
        setArgument(t, empty, argumentCount(t));
    }
}

ExperBox tokenBox(const Token *t)
{
    ExperBox b;
    b.committed = true;
    b.kind = kBoxToken;
    b.text = tokenText(t);
    if (!hasArguments(t)) return b;
    int count = argumentCount(t);
    int k = optionalStart(t);
    for (int i = 0; i < count; i++) {
        ArgumentBox a;
        a.text = headText(argumentAt(t, i));
        FormalParam f = formal(t, i);
        if (f.param) {
            const char *comment = instanceComment(f.param);
            char hint[512];
            std::snprintf(hint, sizeof hint, "%s:%s", instanceName(f.param), comment ? comment : "");
            // The hint is copied out of the buffer before freeFormal runs. Text beyond 511 bytes
            // is cut off by snprintf.
            a.hint = hint;
        }
        freeFormal(&f);
        // The order of the tests decides the kind: an empty optional argument wins over its place
        // in the list, and a single argument is "only" rather than "first" or "last".
        if (k >= 0 && i >= k && a.text.empty()) a.kind = kBoxEmptyOptional;
        else if (count == 1) a.kind = kBoxOnlyArgument;
        else if (i == 0) a.kind = kBoxFirstArgument;
        else if (i == count - 1) a.kind = kBoxLastArgument;
        else a.kind = kBoxArgument;
        b.args.push_back(a);
    }
    return b;
}

// Positions: boxes follow each other, argument boxes follow their box.
void layoutLine(ExperLineTag *line, int index)
{
    // Runs x from left to right. A box at 8 with width 16 and two arguments puts the arguments at
    // 24 and 40 and the next box at 56. A box wider than the minimum keeps its width; argument
    // boxes are reset to it.
    double x = kFirstX;
    double y = kFirstY + kLineStep * index;
    for (ExperBox &b : line->boxes) {
        b.x = x;
        b.y = y;
        b.height = kBoxHeight;
        if (b.width < kBoxWidth) b.width = kBoxWidth;
        x = b.x + b.width;
        for (ArgumentBox &a : b.args) {
            a.x = x;
            a.y = y;
            a.width = kBoxWidth;
            a.height = kBoxHeight;
            x = a.x + a.width;
        }
    }
}

void layout(ExperFrame *e)
{
    for (size_t i = 0; i < e->lines.size(); i++) layoutLine(&e->lines[i], static_cast<int>(i));
}

void addTokenBoxes(ExperLineTag *line, const Head *h)
{
    if (!h) return;
    for (const Token *t : h->tokens) line->boxes.push_back(tokenBox(t));
}

// A line for a copy of the statement (argument mode: boxes of the single head).
ExperLineTag makeLine(ExperFrame *e, const Statement *s)
{
    // The returned line carries a statement that must be released with freeStatement, as
    // freeLines, rebuildLine and deleteLine do. In argument mode that statement is just a carrier:
    // the boxes come from singleHead, which trimCalls changes in place.
    ExperLineTag line;
    line.statement = workingCopy(s);
    Head *h = argumentMode(e) ? e->singleHead : rightPart(line.statement);
    trimCalls(h);
    addTokenBoxes(&line, h);
    return line;
}

void freeLines(ExperFrame *e)
{
    // The statements are freed by hand here, before the vector forgets the pointers. The input
    // state is reset as well because its indexes refer to the lines just dropped.
    for (ExperLineTag &l : e->lines) freeStatement(l.statement);
    e->lines.clear();
    e->currentLine = e->currentBox = -1;
    e->inputOpen = false;
    e->input.clear();
    e->caret = 0;
    e->anchor = -1;
}

void resetPending(ExperFrame *e)
{
    // The frame owns pendingSel, so it is released whenever the pending kind is dropped. Code that
    // still needs the selection has to use it before this call.
    e->pendingKind = kPendingNone;
    freeSelection(e->pendingSel);
    e->pendingSel = nullptr;
}

bool hasCurrent(const ExperFrame *e)
{
    // Most editing functions start with this test, because the current indexes are -1 while the
    // input is closed. Code that indexes lines and boxes by them relies on it.
    return e->inputOpen && e->currentLine >= 0 && e->currentLine < static_cast<int>(e->lines.size()) &&
           e->currentBox >= 0 && e->currentBox < static_cast<int>(e->lines[e->currentLine].boxes.size());
}

void markTyped(ExperFrame *e)
{
    // Requires a current box; the indexes are not checked here. The box text follows the input,
    // and typing over a picked item discards the pick, so the commit makes a token from the text
    // instead.
    e->lines[e->currentLine].boxes[e->currentBox].text = e->input;
    if (e->pendingKind != kPendingTyped) resetPending(e);
    e->pendingKind = kPendingTyped;
}

// Removes the text selected inside the box; false when there was none.
bool deleteBoxSelection(ExperFrame *e)
{
    if (e->anchor < 0 || !hasCurrent(e)) return false;
    // The anchor may lie on either side of the caret. Anchor 4 and caret 1 erase bytes 1 to 3 and
    // leave the caret at 1. The end is limited to the input size.
    size_t a = std::min(static_cast<size_t>(e->anchor), e->caret);
    size_t b = std::min(std::max(static_cast<size_t>(e->anchor), e->caret), e->input.size());
    e->anchor = -1;
    if (a >= b) return false;
    e->input.erase(a, b - a);
    e->caret = a;
    markTyped(e);
    return true;
}

// The token position of a box: the committed boxes before it.
int tokenPosition(const ExperLineTag &line, int box)
{
    // Boxes without a token are skipped. For a committed, an empty and a committed box, box 2 is
    // at token position 1. This holds as long as the committed boxes match the head's tokens one
    // to one and in order, which the functions that change either must preserve.
    int n = 0;
    for (int i = 0; i < box && i < static_cast<int>(line.boxes.size()); i++) n += line.boxes[i].committed ? 1 : 0;
    return n;
}

int boxCount(const ExperFrame *e, int line) { return static_cast<int>(e->lines[line].boxes.size()); }

void insertEmptyBox(ExperFrame *e, int line, int position)
{
    auto &boxes = e->lines[line].boxes;
    position = std::clamp(position, 0, static_cast<int>(boxes.size()));
    // Later boxes move one to the right, so a current box index at or after the position no longer
    // fits. Callers follow up with focusBox to set it again.
    boxes.insert(boxes.begin() + position, ExperBox());
    layoutLine(&e->lines[line], line);
}

void closeInput(ExperFrame *e)
{
    // Discards the input without committing it; commitBox has to run first if the text should
    // survive. The lines themselves stay.
    e->inputOpen = false;
    e->input.clear();
    e->caret = 0;
    e->anchor = -1;
    e->currentLine = e->currentBox = -1;
}

Token *literalOf(const std::string &text) { return stringLiteral(text.data(), text.size()); }

Token *makeToken(ExperFrame *e, int kind, const std::string &text)
{
    switch (kind) {
    // Uses the selection still held by the frame, which is why commitBox clears the pending state
    // only after the token has been made.
    case kPendingPicked: return factorFor(e->pendingSel);
    // A word becomes a literal without entering the literal history, unlike history and typed
    // text.
    case kPendingWord: return literalOf(text);
    case kPendingHistory: rememberLiteral(&e->names, text.c_str()); return literalOf(text);
    case kPendingNewEntry:
    case kPendingNewGlobal:
    case kPendingNewLocal: {
        Token *t = newVariable(&e->names, kind, text.c_str());
        // When no variable comes back, the text is kept as a literal, so the commit still has a
        // token to insert.
        return t ? t : literalOf(text);
    }
    case kPendingNewFunction: {
        Token *t = newFunction(&e->names, text.c_str());
        return t ? t : literalOf(text);
    }
    // The box text shows four blanks, but the token holds one real tab character.
    case kPendingTab: return stringLiteral("\t");
    default: rememberLiteral(&e->names, text.c_str()); return literalOf(text);
    }
}

// A new call gets one empty argument per formal parameter up to the first
// optional one, so that each shows a box to fill in (the optional ones get
// their one empty box when the line is built).
void giveArguments(Token *t)
{
    // Leaves a call alone that already has arguments. With four formals and the first optional one
    // at 2, it adds empty arguments 0 and 1; trimCalls then adds the one at 2 when commitBox
    // rebuilds the line.
    if (tokenDetail(t) != kDetailSubroutine || argumentCount(t) > 0) return;
    int k = optionalStart(t), n = formalCount(t);
    int required = k >= 0 ? k : n;
    for (int i = 0; i < required; i++) {
        Head *h = newHead();
        setHeadType(h, kHeadCommand);
        setArgument(t, h, i);
    }
}

// The brackets of an array variable, when the token holds one.
std::string bracketsOf(const Token *t)
{
    Instance *target = selectionTarget(tokenSelection(t));
    const char *valarry = getProperty(target, "KEY_VALARRY");
    if (!valarry || !*valarry) return "";
    return arrayBrackets(valarry);
}

void insertEachCharacter(ExperFrame *e, const std::string &text)
{
    // Each byte becomes a token of its own: "[,]" gives three. The pending kind is set again for
    // every one because a commit clears it, and the current box is tested each time because
    // advance can close the input.
    for (char c : text) {
        if (!hasCurrent(e)) return;
        resetPending(e);
        e->pendingKind = kPendingWord;
        e->input.assign(1, c);
        e->caret = 1;
        e->anchor = -1;
        advance(e);
    }
}

// The token just committed in front of the current box (after an advance).
const Token *tokenBeforeCurrent(const ExperFrame *e)
{
    if (!hasCurrent(e)) return nullptr;
    // The current box itself is not counted, so position - 1 is the last token to its left.
    // Position 0 means that there is none.
    int pos = tokenPosition(e->lines[e->currentLine], e->currentBox);
    Head *h = lineHead(e, e->currentLine);
    return pos > 0 && h ? h->tokens[pos - 1] : nullptr;
}

void newVariableButton(ExperFrame *e, int kind)
{
    if (!hasCurrent(e)) return;
    resetPending(e);
    // The kind has to be set before advance, since the commit inside it reads the kind to decide
    // which sort of name to create from the box text.
    e->pendingKind = kind;
    advance(e);
    if (kind == kPendingNewGlobal) return;
    const Token *t = tokenBeforeCurrent(e);
    if (t && tokenSelection(t)) insertEachCharacter(e, bracketsOf(t));
}

void extendSelection(ExperFrame *e, int step)
{
    if (e->lines.empty()) return;
    int last = static_cast<int>(e->lines.size()) - 1;
    if (e->selFirst < 0) {
        int cur = std::clamp(e->currentLine, 0, last);
        e->selFirst = e->selLast = cur;
    }
    e->selLast = std::clamp(e->selLast + step, 0, last);
}

void deleteSelectedLines(ExperFrame *e)
{
    commitBox(e);
    int lo = std::min(e->selFirst, e->selLast), hi = std::max(e->selFirst, e->selLast);
    for (int i = lo; i <= hi && lo < static_cast<int>(e->lines.size()); i++) deleteLine(e, lo);
    e->selFirst = e->selLast = -1;
    // When no line is left, focusBox creates a blank one.
    focusBox(e, std::min(lo, std::max(0, static_cast<int>(e->lines.size()) - 1)), 0);
}

// Appends copies of line `from`'s tokens to line `to` and deletes `from`;
// the join point gets an empty box.
void joinLines(ExperFrame *e, int to, int from)
{
    Head *dst = rightPart(e->lines[to].statement);
    Head *src = rightPart(e->lines[from].statement);
    // Taken before the append, so it marks the old end of the line. The rebuilt line has one box
    // per token, which makes this token count valid as a box index too: joining 3 and 2 tokens
    // puts the empty box at 3.
    int joinPoint = tokenCount(dst);
    // Copies are needed because deleteLine frees the source statement with its tokens. Since from
    // lies below to, the deletion does not shift the index to.
    for (const Token *t : src->tokens) insertToken(dst, copyToken(t), tokenCount(dst));
    deleteLine(e, from);
    rebuildLine(e, to);
    insertEmptyBox(e, to, joinPoint);
    focusBox(e, to, joinPoint);
}

} // namespace

ExperFrame::~ExperFrame()
{
    // Frees the lines and the pending selection. singleHead and detail are left alone; the frame
    // works on them without releasing them.
    freeLines(this);
    freeSelection(pendingSel);
}

Head *lineHead(const ExperFrame *e, int line)
{
    // The line number is ignored in argument mode, so each line answers with the same head.
    // Otherwise a line out of range gives null.
    if (argumentMode(e)) return e->singleHead;
    if (line < 0 || line >= static_cast<int>(e->lines.size())) return nullptr;
    return rightPart(e->lines[line].statement);
}

std::string displayText(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "    ";
        else out += c;
    }
    return out;
}

void loadEditor(ExperFrame *e)
{
    // Drops the current lines and input without storing them. If neither singleHead nor detail is
    // set, the editor is left without lines until focusBox adds one.
    freeLines(e);
    resetPending(e);
    e->selFirst = e->selLast = -1;
    if (argumentMode(e)) {
        e->lines.push_back(makeLine(e, nullptr));
    } else if (e->detail) {
        int n = statementCount(e->detail);
        for (int i = 0; i < n; i++) e->lines.push_back(makeLine(e, statementAt(e->detail, i)));
    }
    layout(e);
    loadLiteralHistory(&e->names);
    refreshLiteralTree(&e->names);
}

void storeEditor(ExperFrame *e)
{
    // In argument mode the commits have already changed singleHead, so just the literal history
    // remains to be saved. An open box is not committed here; callers that want its text run
    // endEditing first.
    if (!argumentMode(e) && e->detail) {
        while (statementCount(e->detail) > 0) {
            Statement *s = statementAt(e->detail, 0);
            removeStatement(e->detail, s);
            freeStatement(s);
        }
        int i = 0;
        for (ExperLineTag &l : e->lines) {
            // The detail gets copies and the lines keep statements of their own, so editing can go
            // on afterwards. The line's statement is replaced as well, so pointers to its head or
            // tokens taken before the store are no longer valid.
            insertStatement(e->detail, copyStatement(l.statement), i++);
            Statement *fresh = copyStatement(l.statement);
            freeStatement(l.statement);
            l.statement = fresh;
        }
    }
    saveLiteralHistory(&e->names);
}

void focusBox(ExperFrame *e, int line, int box)
{
    if (e->lines.empty()) {
        ExperLineTag l;
        l.statement = workingCopy(nullptr);
        e->lines.push_back(l);
    }
    int lastLine = static_cast<int>(e->lines.size()) - 1;
    // Line -1 means the last line. For the box, -1 is the last one, -2 a new one at the end, -3 a
    // new one at the start, and -500 or less a new one at box + 1000, so -998 inserts at 2. Other
    // values are clamped, and a line without boxes gets one.
    line = line == -1 ? lastLine : std::clamp(line, 0, lastLine);
    auto &boxes = e->lines[line].boxes;
    int n = static_cast<int>(boxes.size());
    if (box == -2) {
        insertEmptyBox(e, line, n);
        box = n;
    } else if (box == -3) {
        insertEmptyBox(e, line, 0);
        box = 0;
    } else if (box <= -500) {
        box = std::clamp(box + 1000, 0, n);
        insertEmptyBox(e, line, box);
    } else if (n == 0) {
        insertEmptyBox(e, line, 0);
        box = 0;
    } else {
        box = box == -1 ? n - 1 : std::clamp(box, 0, n - 1);
    }
    layoutLine(&e->lines[line], line);
    e->currentLine = line;
    e->currentBox = box;
    e->inputOpen = true;
    // Overwrites the input, so uncommitted text of the previous box is lost unless the caller ran
    // commitBox before. The caret goes to the end of the text.
    e->input = e->lines[line].boxes[box].text;
    e->caret = e->input.size();
    e->anchor = -1;
}

int commitBox(ExperFrame *e)
{
    // Returns 1 when the box was empty and has been removed, and 0 otherwise. Callers need the
    // difference because after a 1 the following boxes have moved one place to the left. The focus
    // is not moved here.
    if (!hasCurrent(e)) return 0;
    ExperLineTag &line = e->lines[e->currentLine];
    int b = e->currentBox;
    std::string text = e->input;
    // One trailing blank is dropped: "GO " commits as "GO", and a single blank counts as an empty
    // box.
    if (!text.empty() && text.back() == ' ') text.pop_back();
    Head *h = lineHead(e, e->currentLine);
    int pos = tokenPosition(line, b);
    if (text.empty()) {
        // A committed box takes its token with it, which keeps boxes and tokens matched.
        if (line.boxes[b].committed) freeToken(removeTokenAt(h, pos));
        line.boxes.erase(line.boxes.begin() + b);
        layoutLine(&line, e->currentLine);
        resetPending(e);
        return 1;
    }
    int kind = e->pendingKind;
    // Nothing was typed or picked since the box got the focus, so an existing token stays as it
    // is, together with its arguments.
    if (kind == kPendingNone || (kind == kPendingPicked && !e->pendingSel)) {
        resetPending(e);
        return 0;
    }
    if (kind != kPendingPicked && kind != kPendingWord && kind != kPendingHistory && kind != kPendingNewEntry &&
        kind != kPendingNewGlobal && kind != kPendingNewLocal && kind != kPendingNewFunction && kind != kPendingTab)
        kind = kPendingTyped;
    // The new token is made before the old one is removed, while the pending selection and the old
    // contents are still there.
    Token *t = makeToken(e, kind, text);
    giveArguments(t);
    bool replaced = line.boxes[b].committed;
    if (replaced) freeToken(removeTokenAt(h, pos));
    insertToken(h, t, pos);
    // The box may have moved: the dialogs of the new names run in between.
    ExperLineTag &again = e->lines[e->currentLine];
    again.boxes[b] = tokenBox(t);
    // A rebuild draws the whole line from its tokens, which shows new argument boxes but drops
    // boxes without a token. It also replaces the statement outside argument mode, so t, h and the
    // earlier box indexes must not be relied on afterwards. Plain new text needs just a new
    // layout.
    if (replaced || kind == kPendingPicked || kind == kPendingTab || argumentCount(t) > 0) rebuildLine(e, e->currentLine);
    else layoutLine(&again, e->currentLine);
    resetPending(e);
    return 0;
}

void advance(ExperFrame *e)
{
    if (!hasCurrent(e)) return;
    int l = e->currentLine, b = e->currentBox;
    if (commitBox(e) == 1) {
        // The box is gone and its right neighbour has moved into index b. If it was the last one,
        // the input closes.
        if (b < boxCount(e, l)) focusBox(e, l, b);
        else closeInput(e);
        return;
    }
    int next = b + 1;
    // An empty box that already follows is reused; otherwise one is inserted. Committing the first
    // of two tokens thus puts the input into a new box 1, with the second token moved to box 2.
    if (next >= boxCount(e, l)) insertEmptyBox(e, l, boxCount(e, l));
    else if (e->lines[l].boxes[next].committed) insertEmptyBox(e, l, next);
    focusBox(e, l, next);
}

void rebuildLine(ExperFrame *e, int line)
{
    if (line < 0 || line >= static_cast<int>(e->lines.size())) return;
    // The new line is built from the old statement before that statement is freed. Boxes without a
    // token do not survive.
    ExperLineTag fresh = makeLine(e, e->lines[line].statement);
    freeStatement(e->lines[line].statement);
    e->lines[line] = fresh;
    layoutLine(&e->lines[line], line);
}

void splitLine(ExperFrame *e, int line, int box)
{
    if (line < 0 || line >= static_cast<int>(e->lines.size())) return;
    if (argumentMode(e)) {
        commitBox(e);
        focusBox(e, line, -2);
        return;
    }
    // Has to run before the token position is taken, since the commit can add or remove a token.
    if (hasCurrent(e) && e->currentLine == line) commitBox(e);
    int pos = tokenPosition(e->lines[line], box);
    Head *old = rightPart(e->lines[line].statement);
    Statement *s = workingCopy(nullptr);
    Head *h = rightPart(s);
    // Removes at the same position until the tail is gone. With five committed boxes and a split
    // at box 2, tokens 0 and 1 stay and 2, 3 and 4 go to the new line.
    while (tokenCount(old) > pos) {
        Token *t = removeTokenAt(old, pos);
        insertToken(h, copyToken(t), tokenCount(h));
        freeToken(t);
    }
    // makeLine works on its own copy, so s is freed right after it.
    ExperLineTag below = makeLine(e, s);
    freeStatement(s);
    e->lines.insert(e->lines.begin() + line + 1, below);
    rebuildLine(e, line);
    // The lines below have moved down by one, so the whole editor is laid out again.
    layout(e);
    focusBox(e, line + 1, 0);
}

void joinWithPrevious(ExperFrame *e)
{
    if (!hasCurrent(e) || argumentMode(e) || e->currentLine == 0) return;
    int l = e->currentLine;
    // Text that is not committed has no token, and joinLines moves tokens only; without this step
    // it would be lost.
    commitBox(e);
    joinLines(e, l - 1, l);
}

void joinWithNext(ExperFrame *e)
{
    if (!hasCurrent(e) || argumentMode(e) || e->currentLine + 1 >= static_cast<int>(e->lines.size())) return;
    int l = e->currentLine;
    commitBox(e);
    joinLines(e, l, l + 1);
}

void deleteLine(ExperFrame *e, int line)
{
    if (line < 0 || line >= static_cast<int>(e->lines.size())) return;
    freeStatement(e->lines[line].statement);
    e->lines.erase(e->lines.begin() + line);
    // Keeps the current index on the same line when a line above it goes. Deleting the current
    // line closes the input, so callers have to set the focus again. The list may become empty.
    if (e->currentLine == line) closeInput(e);
    else if (e->currentLine > line) e->currentLine--;
    layout(e);
}

void copyLines(ExperFrame *e)
{
    if (e->selFirst < 0) return;
    int lo = std::min(e->selFirst, e->selLast), hi = std::max(e->selFirst, e->selLast);
    // pasteLines prefers text over lines, so old text has to go or it would hide the lines copied
    // here.
    setTextClipboard("");
    clearLineClipboard();
    for (int i = lo; i <= hi && i < static_cast<int>(e->lines.size()); i++)
        g_lineClipboard.push_back(copyStatement(e->lines[i].statement));
    e->selFirst = e->selLast = -1;
}

void pasteLines(ExperFrame *e, int line)
{
    std::string clip = textClipboard();
    if (!clip.empty()) {
        if (!hasCurrent(e)) return;
        // A box holds one line: a pasted line break becomes a blank.
        for (char &c : clip)
            if (c == '\n' || c == '\r') c = ' ';
        typeText(e, clip.c_str());
        return;
    }
    if (g_lineClipboard.empty() || argumentMode(e)) return;
    commitBox(e);
    // The size itself is allowed and appends at the end. The lines go in above the given one, in
    // their copied order: three lines pasted at 2 become 2, 3 and 4.
    line = std::clamp(line, 0, static_cast<int>(e->lines.size()));
    int at = line;
    // makeLine copies each statement, so the clipboard keeps its own and can be pasted again.
    for (const Statement *s : g_lineClipboard) e->lines.insert(e->lines.begin() + at++, makeLine(e, s));
    layout(e);
    focusBox(e, line, 0);
}

void endEditing(ExperFrame *e)
{
    e->selFirst = e->selLast = -1;
    // The commit must come before closeInput, which throws the input away. Nothing is written to
    // the detail yet; that is left to storeEditor.
    commitBox(e);
    closeInput(e);
}

void typeText(ExperFrame *e, const char *text)
{
    if (!hasCurrent(e) || !text || !*text) return;
    deleteBoxSelection(e);
    e->input.insert(e->caret, text);
    // The caret is a byte offset, so it moves by the byte length of the text, not by its number of
    // characters.
    e->caret += std::strlen(text);
    markTyped(e);
}

void pickItem(ExperFrame *e, int kind, const char *text, const Selection *sel)
{
    // With the input closed both indexes are -1, which focusBox takes as the last box of the last
    // line.
    if (!hasCurrent(e)) focusBox(e, e->currentLine, e->currentBox);
    resetPending(e);
    e->pendingKind = kind;
    // The frame keeps its own copy, which resetPending frees; the caller's selection is not taken
    // over.
    if (kind == kPendingPicked) e->pendingSel = copySelection(sel);
    e->input = text ? text : "";
    e->caret = e->input.size();
    e->anchor = -1;
    e->lines[e->currentLine].boxes[e->currentBox].text = e->input;
    advance(e);
    if (kind == kPendingPicked) {
        // advance has moved on to the next box, so the picked token now lies just before it. Its
        // brackets, if it is an array, follow as separate tokens.
        const Token *t = tokenBeforeCurrent(e);
        if (t) insertEachCharacter(e, bracketsOf(t));
    }
}

void pickBrackets(ExperFrame *e, const char *text)
{
    if (!hasCurrent(e)) focusBox(e, e->currentLine, e->currentBox);
    insertEachCharacter(e, text ? text : "");
}

void pressNewLocal(ExperFrame *e)
{
    newVariableButton(e, isEntryRoutine(e->names.routine) ? kPendingNewEntry : kPendingNewLocal);
}

void pressNewGlobal(ExperFrame *e) { newVariableButton(e, kPendingNewGlobal); }

void pressNewFunction(ExperFrame *e)
{
    if (!hasCurrent(e)) return;
    resetPending(e);
    e->pendingKind = kPendingNewFunction;
    advance(e);
}

void pressTab(ExperFrame *e)
{
    if (!hasCurrent(e)) return;
    deleteBoxSelection(e);
    e->input.insert(e->caret, "    ");
    e->caret += 4;
    e->lines[e->currentLine].boxes[e->currentBox].text = e->input;
    // Clears a pick or the typed mark that deleting the selection may have set; the kind is then
    // chosen by length.
    resetPending(e);
    // In an empty box the input is now 4 bytes long and commits as a tab token. A box that already
    // held two or more bytes stays open, with the blanks as part of its text.
    if (e->input.size() <= 5) {
        e->pendingKind = kPendingTab;
        advance(e);
    } else {
        e->pendingKind = kPendingTyped;
    }
}

void pressReturn(ExperFrame *e)
{
    if (!hasCurrent(e)) return;
    // Return on text commits it and opens an empty box after it. A second Return finds that box
    // empty and splits the line there.
    if (!e->input.empty()) advance(e);
    else splitLine(e, e->currentLine, e->currentBox);
}

int translateKey(int key, unsigned modifiers, bool rightPressed)
{
    // The right button counts as Escape whatever the key is. Shift is tested before Ctrl, so with
    // both held an arrow key gets its Shift meaning.
    if (rightPressed) return kKeyEscape;
    bool shift = modifiers & kModShift, ctrl = modifiers & kModCtrl;
    if (shift) {
        switch (key) {
        case kKeyLeft: return kKeyShiftLeft;
        case kKeyRight: return kKeyShiftRight;
        case kKeyUp: return kKeyShiftUp;
        case kKeyDown: return kKeyShiftDown;
        default: return key;
        }
    }
    if (ctrl) {
        switch (key) {
        case kKeyLeft: return kKeyCtrlLeft;
        case kKeyRight: return kKeyCtrlRight;
        case kKeyDelete: return kKeyCtrlDelete;
        case kKeyBackSpace: return kKeyCtrlBackSpace;
        default: return key;
        }
    }
    return key;
}

namespace {

void setTyped(ExperFrame *e)
{
    // After an edit the anchor's byte offset may no longer fit the text, so the selection is
    // dropped.
    e->anchor = -1;
    markTyped(e);
}

// Moves the caret; with select the selection grows from where it stood.
void moveCaret(ExperFrame *e, size_t to, bool select)
{
    // The anchor is taken before the caret moves. Shift+Left from 3 gives anchor 3 and caret 2;
    // Shift+Right brings the caret back to 3, and the last test clears the empty selection.
    if (select && e->anchor < 0) e->anchor = static_cast<long>(e->caret);
    if (!select) e->anchor = -1;
    e->caret = to;
    if (e->anchor == static_cast<long>(to)) e->anchor = -1;
}

// Keys the text input handles inside the box; true when taken.
bool inputKey(ExperFrame *e, int key)
{
    // Left, Right, BackSpace and Delete return false at the edge of the text. editorKey then
    // applies them to the neighbouring boxes or lines.
    size_t n = e->input.size();
    switch (key) {
    case kKeyLeft:
        if (e->anchor >= 0) { // a selection collapses to its start
            moveCaret(e, std::min(e->caret, static_cast<size_t>(e->anchor)), false);
            return true;
        }
        if (e->caret == 0) return false;
        moveCaret(e, previousChar(e->input, e->caret), false);
        return true;
    case kKeyRight:
        if (e->anchor >= 0) {
            moveCaret(e, std::max(e->caret, static_cast<size_t>(e->anchor)), false);
            return true;
        }
        if (e->caret >= n) return false;
        moveCaret(e, nextChar(e->input, e->caret), false);
        return true;
    case kKeyBackSpace:
        if (deleteBoxSelection(e)) return true;
        if (e->caret == 0) return false;
        // The caret steps back first, and then the character at its new place is erased, so a
        // two-byte character goes as a whole.
        e->caret = previousChar(e->input, e->caret);
        e->input.erase(e->caret, charLength(e->input, e->caret));
        setTyped(e);
        return true;
    case kKeyDelete:
        if (deleteBoxSelection(e)) return true;
        if (e->caret >= n) return false;
        e->input.erase(e->caret, charLength(e->input, e->caret));
        setTyped(e);
        return true;
    case kKeyCtrlLeft: moveCaret(e, 0, false); return true;
    case kKeyCtrlRight: moveCaret(e, n, false); return true;
    case kKeyCtrlBackSpace:
        e->anchor = -1;
        if (e->caret > 0) {
            e->input.erase(0, e->caret);
            e->caret = 0;
            setTyped(e);
        }
        return true;
    case kKeyCtrlDelete:
        e->anchor = -1;
        if (e->caret < n) {
            e->input.erase(e->caret);
            setTyped(e);
        }
        return true;
    case kKeyShiftLeft:
        // Taken even when the caret cannot move, so extending a text selection does not leave the
        // box.
        if (e->caret > 0) moveCaret(e, previousChar(e->input, e->caret), true);
        return true;
    case kKeyShiftRight:
        if (e->caret < n) moveCaret(e, nextChar(e->input, e->caret), true);
        return true;
    default:
        if (key >= 0x20 && key < 0x7F) {
            char c[2] = {static_cast<char>(key), 0};
            typeText(e, c);
            return true;
        }
        return false;
    }
}

void keyLeft(ExperFrame *e)
{
    int l = e->currentLine, b = e->currentBox;
    // An empty first box leads to the last box of the line above; on the first line the key has no
    // effect.
    if (b == 0 && e->input.empty()) {
        if (l == 0) return;
        commitBox(e);
        focusBox(e, l - 1, -1);
        return;
    }
    bool committed = e->lines[l].boxes[b].committed;
    // Left alternates between tokens and gaps. From a token it opens an empty box in front, where
    // something can be inserted. From that empty box the commit removes it and the focus goes to
    // the token before.
    if (commitBox(e) == 1) {
        focusBox(e, l, std::max(b - 1, 0));
    } else if (committed || e->lines[l].boxes[b].committed) {
        insertEmptyBox(e, l, b);
        focusBox(e, l, b);
    } else if (b > 0) {
        focusBox(e, l, b - 1);
    }
}

void keyRight(ExperFrame *e)
{
    int l = e->currentLine, b = e->currentBox;
    // An empty last box leads to the first box of the next line. Elsewhere advance commits the box
    // and opens or enters the one after it.
    if (e->input.empty() && b == boxCount(e, l) - 1) {
        if (l + 1 >= static_cast<int>(e->lines.size())) return;
        commitBox(e);
        focusBox(e, l + 1, 0);
        return;
    }
    advance(e);
}

void keyVertical(ExperFrame *e, int step)
{
    int l = e->currentLine, b = e->currentBox;
    commitBox(e);
    int target = l + step;
    // At the top or bottom the target is the line itself, but the box has still been committed and
    // the line selection is cleared. The box index is kept as far as the target line has that many
    // boxes.
    if (target < 0 || target >= static_cast<int>(e->lines.size())) target = l;
    e->selFirst = e->selLast = -1;
    focusBox(e, target, std::min(b, std::max(boxCount(e, target) - 1, 0)));
}

} // namespace

void editorKey(ExperFrame *e, int key, unsigned modifiers, bool rightPressed)
{
    if (!hasCurrent(e)) return;
    int code = translateKey(key, modifiers, rightPressed);
    // Ctrl together with Shift does not count as a clipboard shortcut.
    bool ctrl = (modifiers & kModCtrl) && !(modifiers & kModShift);
    if (ctrl && (code == 'c' || code == 'C' || code == 'x' || code == 'X')) {
        // Text selected in the box goes to the clipboard; else the lines.
        std::string text = selectedBoxText(e);
        if (!text.empty()) {
            setTextClipboard(text);
            if (code == 'x' || code == 'X') deleteBoxSelection(e);
        } else if (e->selFirst >= 0 && (code == 'c' || code == 'C')) {
            copyLines(e);
        }
        // Returns even when there was nothing to copy, so the letter is not typed into the box.
        return;
    }
    if (ctrl && (code == 'v' || code == 'V')) {
        pasteLines(e, e->currentLine);
        return;
    }
    if (code == kKeyTab) {
        pressTab(e);
        return;
    }
    // The box gets the key first. What follows runs for keys it does not handle, or when the caret
    // is already at the edge of the text.
    if (inputKey(e, code)) return;
    int l = e->currentLine, b = e->currentBox;
    switch (code) {
    case kKeyReturn: pressReturn(e); break;
    case kKeyEscape:
        // endEditing commits the open box, so it must run before storeEditor copies the lines.
        endEditing(e);
        storeEditor(e);
        break;
    case kKeyLeft: keyLeft(e); break;
    case kKeyRight: keyRight(e); break;
    case kKeyUp: keyVertical(e, -1); break;
    case kKeyDown: keyVertical(e, 1); break;
    case kKeyHome:
        commitBox(e);
        focusBox(e, l, 0);
        break;
    case kKeyEnd:
        commitBox(e);
        focusBox(e, l, -1);
        break;
    case kKeyBackSpace:
        // Reached with the caret at the start of the text, since inputKey erases otherwise. In the
        // first box of a later line this joins the lines; elsewhere it acts like Left.
        if (b == 0 && l > 0 && !argumentMode(e)) joinWithPrevious(e);
        else keyLeft(e);
        break;
    case kKeyDelete:
        // Reached with the caret at the end of the text and nothing selected in the box. Selected
        // lines go first; otherwise the last box of a line pulls up the next line.
        if (e->selFirst >= 0) deleteSelectedLines(e);
        else if (b == boxCount(e, l) - 1 && l + 1 < static_cast<int>(e->lines.size()) && !argumentMode(e))
            joinWithNext(e);
        break;
    case kKeyShiftUp: extendSelection(e, -1); break;
    case kKeyShiftDown: extendSelection(e, 1); break;
    default: break;
    }
}

void clickBox(ExperFrame *e, int line, int box)
{
    if (hasCurrent(e) && e->currentLine == line && e->currentBox == box) return;
    if (line < 0 || line >= static_cast<int>(e->lines.size()) || box < 0 || box >= boxCount(e, line)) return;
    // Committing may remove the current box or rebuild the line (dropping
    // empty boxes): find a committed target again by its token position.
    bool sameLine = hasCurrent(e) && e->currentLine == line;
    const ExperLineTag &l = e->lines[line];
    bool clickedToken = l.boxes[box].committed;
    int target = tokenPosition(l, box);
    bool before = sameLine && e->currentBox < box;
    int count = tokenCount(lineHead(e, line));
    commitBox(e);
    // A commit to the left of the clicked box shifts its token by the change in count. With A,
    // uncommitted X and B, a click on B has target 1; committing X raises the count from 2 to 3,
    // so the target becomes 2. Emptying a committed box shifts it by -1.
    if (before) target += tokenCount(lineHead(e, line)) - count;
    if (clickedToken) {
        const auto &boxes = e->lines[line].boxes;
        for (int i = 0, seen = 0; i < static_cast<int>(boxes.size()); i++) {
            if (!boxes[i].committed) continue;
            if (seen++ == target) {
                box = i;
                break;
            }
        }
    }
    // The line may have become shorter than the clicked index; -1 then selects its last box.
    if (box >= boxCount(e, line)) box = -1;
    focusBox(e, line, box);
}

void clickOutside(ExperFrame *e)
{
    if (!hasCurrent(e)) return;
    // Same order as for Escape: commit first, then store.
    endEditing(e);
    storeEditor(e);
}

bool boxAt(const ExperFrame *e, double x, double y, int *line, int *box)
{
    for (size_t l = 0; l < e->lines.size(); l++) {
        const auto &boxes = e->lines[l].boxes;
        for (size_t b = 0; b < boxes.size(); b++) {
            const ExperBox &bx = boxes[b];
            // The right and bottom edges are excluded, so adjoining boxes do not both match.
            // Argument boxes are not tested, and the outputs stay unchanged when nothing is hit.
            if (x >= bx.x && x < bx.x + bx.width && y >= bx.y && y < bx.y + bx.height) {
                *line = static_cast<int>(l);
                *box = static_cast<int>(b);
                return true;
            }
        }
    }
    return false;
}

// Just the pointer is kept, so the table has to outlive its use here.
void setTextClipboardOps(const TextClipboardOps *ops) { g_clipboard = ops ? ops : &kPrivateClipboard; }
void setTextClipboard(const std::string &text) { g_clipboard->set(text.c_str()); }
std::string textClipboard() { return g_clipboard->get(); }

std::string selectedBoxText(const ExperFrame *e)
{
    if (!hasCurrent(e) || e->anchor < 0) return "";
    // Uses the same range as deleteBoxSelection, so a cut copies exactly the bytes it then erases.
    size_t a = std::min(static_cast<size_t>(e->anchor), e->caret);
    size_t b = std::min(std::max(static_cast<size_t>(e->anchor), e->caret), e->input.size());
    return a < b ? e->input.substr(a, b - a) : "";
}
const std::vector<Statement *> &lineClipboard() { return g_lineClipboard; }

void clearLineClipboard()
{
    // Statement pointers taken from lineClipboard are invalid after this; copyLines calls it
    // before filling the list again.
    for (Statement *s : g_lineClipboard) freeStatement(s);
    g_lineClipboard.clear();
}
