/*
 * Works out the explorer's small decisions as plain values, so that the calling code supplies the
 * facts and acts on the answers. Name searches and checks ask the caller's NameTaken callback what
 * is in use. Nothing is kept between calls, so the functions can be used in any order.
 */
#include "editor/explorer/explorerrules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Columns times rows covers n: 3 gives 2 by 2, 5 gives 3 by 2 and 7 gives 3 by 3.
void tileGrid(int n, int *columns, int *rows)
{
    if (n <= 0) {
        *columns = *rows = 0;
        return;
    }
    double root = std::sqrt(static_cast<double>(n));
    *columns = static_cast<int>(std::ceil(root));
    *rows = static_cast<int>(std::floor(root + 0.5));
    // Exact squares can come out a hair above the whole number.
    if ((*columns - 1) * (*columns - 1) >= n) (*columns)--;
}

std::vector<TileCell> tileCells(int n, int screenW, int screenH)
{
    std::vector<TileCell> cells;
    int c = 0, r = 0;
    tileGrid(n, &c, &r);
    if (c <= 0 || r <= 0) return cells;
    int cw = screenW / c, ch = screenH / r;
    for (int i = 0; i < n; i++) {
        // With 5 windows on 1200 x 800 the grid is 3 by 2, so window 4 goes to column 1, row 1: at
        // 400, 400, sized 388 x 378.
        int col = i % c, row = i / c;
        cells.push_back({col * cw, row * ch, cw - 12, ch - 22});
    }
    return cells;
}

std::string firstFreeName(const char *format, const NameTaken &taken)
{
    char buf[256];
    for (int k = 1;; k++) {
        std::snprintf(buf, sizeof buf, format, k);
        if (!taken(buf)) return buf;
    }
}

std::string pasteName(const std::string &name, const NameTaken &taken)
{
    if (!taken(name)) return name;
    for (int k = 0;; k++) {
        std::string candidate = "copy" + std::to_string(k) + "_" + name;
        if (!taken(candidate)) return candidate;
    }
}

const char *routineNameMessage(int check)
{
    switch (check) {
    case kNameBadChars: return "名前にスペース[ ]、ドット[.]は使用できません。";
    case kNameDuplicate: return "ルーチン名が重複しています。";
    default: return nullptr;
    }
}

bool routineNameUsable(const char *name)
{
    return name && *name && !std::strchr(name, ' ') && !std::strchr(name, '.');
}

int checkRoutineRename(const char *newName, const char *oldName, const NameTaken &takenBySameKind)
{
    if (!routineNameUsable(newName)) return kNameBadChars;
    // Tested before the duplicate check, so an unchanged name is not refused when the callback
    // counts the routine's own name as taken.
    if (oldName && std::strcmp(newName, oldName) == 0) return kNameUnchanged;
    if (takenBySameKind(newName)) return kNameDuplicate;
    return kNameOk;
}

int chooseProgram(int count, const std::function<int()> &ask)
{
    if (count <= 0) return -1;
    if (count == 1) return 0;
    int k = ask();
    return k >= 0 && k < count ? k : -1;
}

std::string exitWarningText(const char *path, int pathWidth)
{
    char buf[2048];
    if (pathWidth >= 256)
        std::snprintf(buf, sizeof buf, "Warning!! \n\n このファイル\n %s\n は変更されています。\n", path ? path : "");
    else
        std::snprintf(buf, sizeof buf, "Warning!! \n\n このファイル %s は変更されています。\n", path ? path : "");
    return buf;
}

int exitWarningWidth(int textWidth) { return std::clamp(textWidth, 320, 800); }

int searchRowEdited(int row, int rowCount, int value)
{
    // The only row stays even at 0. With 3 rows, 15 typed into row 2 asks for a new row, while 15
    // in row 1 changes nothing.
    if (value == 0) return rowCount > 1 ? kSearchRemoveRow : kSearchKeep;
    return row == rowCount - 1 ? kSearchAddRow : kSearchKeep;
}

