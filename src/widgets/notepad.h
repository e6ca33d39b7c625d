// NotePad (type 8): multi-line EUC-JP text with caret, selection, the
// toolkit clipboard, TABs shown at their stops, two-byte characters kept
// whole, both scroll bars and a read-only mode. Only the lines in view are
// drawn, so texts of many thousand lines scroll at the cost of one page.
#pragma once
#include <string>
#include <vector>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

enum { NOTEPAD_CHANGED = 1 }; // callback reason: the text was edited
enum { NOTEPAD_LINE_HEIGHT = 16 };

struct NotePadParams {
    double x, y, w, h;
    const char *text = nullptr;
    int read_only = 0;
    int tab = 4; // TAB stop every tab half-width cells
};

struct NotePadPos {
    int32_t line = 0, byte = 0;
};

struct NotePad {
    WidgetHead head;
    std::vector<std::string> lines; // never empty; no line breaks inside
    int32_t read_only = 0;
    int32_t tab = 4;
    NotePadPos caret;
    NotePadPos anchor{-1, 0}; // selection from anchor to caret; line -1 none
    int32_t want_x = -1;      // column kept by Up / Down, in pixels
    int32_t top = 0;          // first shown line
    int32_t left = 0;         // horizontal scroll in pixels
    int32_t widest = 0;       // widest line seen, in pixels (bar range)
    int32_t focused = 0;
    int32_t dragging = 0;
    int32_t drawn_lines = 0;  // lines painted by the last paint (tests, bench)
    ScrollWidget *bar[2] = {}; // vertical, horizontal (owned, not entries)
};

extern const WidgetOps notePadOps;
void RegisterNotePad();

void NotePadSetText(NotePad *np, const char *text);
// The whole text joined with "\n"; new string (malloc) owned by the caller.
char *NotePadGetText(const NotePad *np);
int NotePadLineCount(const NotePad *np);
const char *NotePadLine(const NotePad *np, int line); // "" outside
// Gives the pad the keyboard, as a click into it does.
void NotePadTakeKeys(NotePad *np);
void NotePadSetReadOnly(NotePad *np, int read_only);
// Shows the line (0-based) as the first line of the view, as far as the text allows.
void NotePadScrollToLine(NotePad *np, int line);
void NotePadSetCaret(NotePad *np, int line, int byte); // snapped to a character boundary
// Selection as two positions in text order; 0 when there is none.
int NotePadSelection(const NotePad *np, NotePadPos *from, NotePadPos *to);
// Applies one edit code (and the modifiers) as a key press.
void NotePadKey(NotePad *np, uint32_t code, int kind, int modifiers);
// Pixel width of bytes [0, byte) of a line, TABs expanded.
int NotePadColumnX(const NotePad *np, const char *line, int byte);
