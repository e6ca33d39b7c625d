// The statement editor's model: the statement lines of one "_calc" detail
// object (or the single head of one call argument) as rows of boxes, one
// box per token. The user types into the current box or picks an item; a
// finished box becomes a token. Headless: the widget that draws the boxes
// and feeds keys and clicks sits on top of it.
#pragma once
#include "statement/names/names.h"
#include "statement/statement.h"

#include <string>
#include <vector>

// Display kinds of a box; the drawing chooses frames by them.
enum BoxKind {
    kBoxToken = 0,            // committed token
    kBoxEmpty = 1,            // empty box
    kBoxArgument = 2,         // argument box
    kBoxEmptyOptional = 3,    // argument box at or after the optional start, empty
    kBoxFirstArgument = 4,
    kBoxLastArgument = 5,
    kBoxOnlyArgument = 6,
};

struct ArgumentBox {
    std::string text; // the argument head's text
    std::string hint; // "name:comment" of the formal parameter
    int kind = kBoxArgument;
    double x = 0, y = 0, width = 16, height = 20;
};

struct ExperBox {
    bool committed = false;
    std::string text;
    int kind = kBoxEmpty;
    std::vector<ArgumentBox> args;
    double x = 8, y = 4, width = 16, height = 20;
};

struct ExperLineTag {
    Statement *statement = nullptr; // owned working copy
    std::vector<ExperBox> boxes;
};

// Pending kinds: how the current box's text becomes a token.
enum PendingKind {
    kPendingNone = 0,
    kPendingPicked = 1,    // a variable, parameter or function
    kPendingTyped = 3,     // remembered in the literal history
    kPendingWord = 6,      // language word or bracket: not remembered
    kPendingHistory = 7,   // an entry of the literal history
    kPendingNewEntry = 14, // "新規Local変数" in an entry routine
    kPendingNewGlobal = 15,
    kPendingNewLocal = 16, // "新規Local変数" in a subroutine
    kPendingNewFunction = 20,
    kPendingTab = 3050,
};

struct ExperFrame {
    Instance *detail = nullptr; // detail mode: the "_calc" edited
    Head *singleHead = nullptr; // argument mode: the head edited (not owned)
    NamesEditor names;          // routine, module, language and literal history
    std::vector<ExperLineTag> lines;
    int currentLine = -1, currentBox = -1;
    // The text input shown over the current box.
    bool inputOpen = false;
    std::string input;
    size_t caret = 0;
    long anchor = -1; // text selected from anchor to caret inside the box; -1 none
    int pendingKind = kPendingNone;
    Selection *pendingSel = nullptr; // owned
    int selFirst = -1, selLast = -1; // line selection
    ExperFrame() = default;
    ExperFrame(const ExperFrame &) = delete;
    ExperFrame &operator=(const ExperFrame &) = delete;
    ~ExperFrame();
};

// A box text as shown: every TAB as 4 blanks.
std::string displayText(const std::string &text);

// Discards all lines and reads them again (and the literal history).
void loadEditor(ExperFrame *e);
// Hands the lines back to the detail object and writes the literal history.
void storeEditor(ExperFrame *e);
// line -1: last line; box -1: last box, -2: new empty box at the end,
// -3: new empty box at the front, <= -500: new empty box at box + 1000.
void focusBox(ExperFrame *e, int line, int box);
// 1 when the box was removed, 0 otherwise.
int commitBox(ExperFrame *e);
void advance(ExperFrame *e);
void rebuildLine(ExperFrame *e, int line);
void splitLine(ExperFrame *e, int line, int box);
void joinWithPrevious(ExperFrame *e);
void joinWithNext(ExperFrame *e);
void deleteLine(ExperFrame *e, int line);
void copyLines(ExperFrame *e);
void pasteLines(ExperFrame *e, int line);
// Commits, clears the selection and closes the input; no store.
void endEditing(ExperFrame *e);

// The head a line's tokens go to (the single head in argument mode).
Head *lineHead(const ExperFrame *e, int line);

// Typing into the text input (characters or an input-method string).
void typeText(ExperFrame *e, const char *text);
// Picking: kind 1 with the item's selection, kind 6 or 7 with its text.
void pickItem(ExperFrame *e, int kind, const char *text, const Selection *sel);
// A "KEY_KAKKO" entry: each character a literal of its own.
void pickBrackets(ExperFrame *e, const char *text);
// The buttons "新規Local変数", "新規Global変数", "新規関数", "Tab", "改行".
void pressNewLocal(ExperFrame *e);
void pressNewGlobal(ExperFrame *e);
void pressNewFunction(ExperFrame *e);
void pressTab(ExperFrame *e);
void pressReturn(ExperFrame *e);

// Key codes taken by the text input after translation.
constexpr int kKeyShiftLeft = 0xFFE1;
constexpr int kKeyShiftRight = 0xFFE2;
constexpr int kKeyShiftUp = 0xFFEB;
constexpr int kKeyShiftDown = 0xFFEC;
constexpr int kKeyCtrlLeft = 0xFFE3;
constexpr int kKeyCtrlRight = 0xFFE4;
constexpr int kKeyCtrlDelete = 0xFFE9;
constexpr int kKeyCtrlBackSpace = 0xFFEA;

constexpr unsigned kModShift = 1;
constexpr unsigned kModCtrl = 4;

// The code a key reaches the text input as.
int translateKey(int key, unsigned modifiers, bool rightPressed);
// One key (a keysym; printable ASCII types itself) with its modifiers.
void editorKey(ExperFrame *e, int key, unsigned modifiers, bool rightPressed = false);

// Mouse: a click on a box, and a click outside the editor's area. clickOutside
// also serves every other end of editing: the focus moving to another
// widget, or the editor being destroyed while a box is open.
void clickBox(ExperFrame *e, int line, int box);
void clickOutside(ExperFrame *e);
// Hit test on the box positions: false when no box is hit.
bool boxAt(const ExperFrame *e, double x, double y, int *line, int *box);

// The text clipboard: the toolkit's once its window code installs it (the
// model stays headless), else one private to the process.
struct TextClipboardOps {
    void (*set)(const char *text);
    std::string (*get)();
};
void setTextClipboardOps(const TextClipboardOps *ops); // null: the private one
void setTextClipboard(const std::string &text);
std::string textClipboard();
// The text selected inside the current box ("" when none).
std::string selectedBoxText(const ExperFrame *e);
// The line clipboard (process-wide).
const std::vector<Statement *> &lineClipboard();
void clearLineClipboard();
