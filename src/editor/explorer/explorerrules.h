// The explorer's rules that need no window: tiling, free names, paste
// names, routine renaming, choosing a program and the exit warning text.
#pragma once
#include <functional>
#include <string>
#include <vector>

// One cell of the window tiling, in screen pixels.
struct TileCell {
    int x, y, w, h;
};
// c = ceil(sqrt n) columns, r = sqrt n rounded with halves up; cells row
// by row, each window (screen / c - 12) x (screen / r - 22).
void tileGrid(int n, int *columns, int *rows);
std::vector<TileCell> tileCells(int n, int screenW, int screenH);

using NameTaken = std::function<bool(const std::string &)>;
// The first of format % 1, 2, ... that is not taken ("newfile_%d").
std::string firstFreeName(const char *format, const NameTaken &taken);
// The name itself when free, else "copy%d_%s" with 0, 1, 2, ...
std::string pasteName(const std::string &name, const NameTaken &taken);

enum RoutineNameCheck {
    kNameOk = 0,
    kNameBadChars = 1, // empty, or holds a blank or a dot
    kNameUnchanged = 2,
    kNameDuplicate = 3,
};
// The text of a refusal, null for kNameOk and kNameUnchanged.
const char *routineNameMessage(int check);
// Only the characters: empty, a blank or a dot refuse the name.
bool routineNameUsable(const char *name);
int checkRoutineRename(const char *newName, const char *oldName, const NameTaken &takenBySameKind);

// With no program -1; with one it is taken without asking; otherwise
// ask() gives the index (or -1 when the user chose none).
int chooseProgram(int count, const std::function<int()> &ask);

// The "Warning" dialog's text for an unsaved program; pathWidth is the
// path's width in pixels (the long form from 256 on).
std::string exitWarningText(const char *path, int pathWidth);
// The dialog width following the text: 320 to 800 pixels.
int exitWarningWidth(int textWidth);

// The search list: what a row whose line number was set to value does.
enum SearchRowChange { kSearchKeep = 0, kSearchAddRow = 1, kSearchRemoveRow = 2 };
int searchRowEdited(int row, int rowCount, int value);
