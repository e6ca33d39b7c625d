// A routine of the shape real programs have, built record by record as the
// edit window links them: loops, decisions whose side branch (a column of
// its own, reached through a side-merge junction and left through a
// branch-out junction) holds a further decision with its own side column,
// decisions that skip ahead in their own column, and calls. Shared by the
// layout tests and the benchmarks.
#pragma once
#include "flow/flow.h"

#include <functional>
#include <vector>

namespace realistic {

// What a statement symbol stands for, so a caller can give it a text.
enum Role { kStatement, kCondition, kLoopCondition, kCall };

struct Builder {
    Flow *flow;
    SymbolTable *t;
    std::vector<int> last; // per column: its lowest record (or head)
    std::vector<int> lastY;
    std::function<void(int rec, Role role)> onSymbol;
    int symbols = 0;

    Builder(Flow *f, int columns, std::function<void(int, Role)> fn) : flow(f), t(f->table), onSymbol(std::move(fn))
    {
        int head = t->startLine;
        last.push_back(0); // the start terminal under the first head
        lastY.push_back(0);
        for (int c = 1; c < columns; c++) {
            int h = newSymbol(flow, kSymHead);
            setLink2(t, head, h, 1, kJoined);
            t->records[static_cast<size_t>(h)].x = static_cast<float>(c);
            head = h;
            last.push_back(h);
            lastY.push_back(0);
        }
    }
    // A record at row y of column c, below the column's lowest record.
    int at(int c, int y, int type, Role role = kStatement, bool joined = true)
    {
        int r = newSymbol(flow, type);
        SymbolRecord &s = t->records[static_cast<size_t>(r)];
        s.x = static_cast<float>(c);
        s.y = static_cast<float>(y);
        setLink1(t, last[static_cast<size_t>(c)], r, y - lastY[static_cast<size_t>(c)], joined ? kJoined : kUnjoined);
        last[static_cast<size_t>(c)] = r;
        lastY[static_cast<size_t>(c)] = y;
        symbols++;
        if (onSymbol && type != kSymMerge && type != kSymSideMerge && type != kSymBranchOut && type != kSymLoopEnd)
            onSymbol(r, type == kSymDecision ? kCondition : type == kSymLoopStart ? kLoopCondition : role);
        return r;
    }
    // A side branch from decision d in column c: a side-merge at d's row
    // (the branch's first link from the piece above is not joined).
    int sideMerge(int d, int c)
    {
        int y = static_cast<int>(t->records[static_cast<size_t>(d)].y);
        int sm = at(c, y, kSymSideMerge, kStatement, false);
        setLink2(t, d, sm, c - static_cast<int>(t->records[static_cast<size_t>(d)].x), kJoined);
        return sm;
    }
    // The branch's end: a branch-out junction leading to merge m.
    void branchOut(int c, int y, int m)
    {
        int b = at(c, y, kSymBranchOut);
        setLink2(t, b, m, static_cast<int>(t->records[static_cast<size_t>(m)].x) - c, kJoined);
    }

    // One block of 30 symbols down column 0, with side columns 1 and 2;
    // inside a loop or not.
    void block(bool loop)
    {
        int y = lastY[0] + 1;
        at(0, y++, loop ? kSymLoopStart : kSymCalc);
        at(0, y++, kSymCalc);
        // Decision 1: its side branch holds decision 2, whose own side
        // branch rejoins in column 1.
        int d1 = at(0, y, kSymDecision);
        int d1y = y++;
        at(0, y++, kSymCalc);
        at(0, y++, kSymCall, kCall);
        sideMerge(d1, 1);
        at(1, d1y + 1, kSymCalc);
        int d2 = at(1, d1y + 2, kSymDecision);
        sideMerge(d2, 2);
        at(2, d1y + 3, kSymCalc);
        at(2, d1y + 4, kSymCall, kCall);
        at(1, d1y + 3, kSymCalc);
        int m2y = d1y + 6;
        int m2 = at(1, m2y, kSymMerge);
        branchOut(2, m2y - 1, m2);
        at(1, m2y + 1, kSymCalc);
        int m1y = m2y + 3;
        int m1 = at(0, m1y, kSymMerge);
        branchOut(1, m1y - 1, m1);
        y = m1y + 1;
        at(0, y++, kSymCalc);
        // Decision 3 skips ahead in its own column.
        int d3 = at(0, y++, kSymDecision);
        at(0, y++, kSymCalc);
        at(0, y++, kSymCall, kCall);
        int m3 = at(0, y++, kSymMerge);
        setLink2(t, d3, m3, 0, kJoined);
        at(0, y++, loop ? kSymLoopEnd : kSymCalc);
        for (int i = 0; i < 6; i++) at(0, y++, kSymCalc);
        at(0, y++, kSymCall, kCall);
    }
};

// A routine of about `symbols` symbols (blocks of 30, every other one a
// loop) ending in an end terminal.
inline void build(Flow *flow, int symbols, std::function<void(int rec, Role role)> onSymbol = {})
{
    newFlowContents(flow);
    Builder b(flow, 3, std::move(onSymbol));
    for (int n = 0; b.symbols + 30 <= symbols; n++) b.block(n % 2 == 0);
    b.at(0, b.lastY[0] + 1, kSymEnd);
}

} // namespace realistic
