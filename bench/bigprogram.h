// A program of many routines for the benchmarks: every routine a column of
// process symbols, each with a detail object and the statement "x = x + 1".
#pragma once
#include <string>

#include "document/document.h"
#include "flow/flow.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

inline void fillRoutines(ProgramDocument *doc, int routines, int symbols)
{
    for (int r = 0; r < routines; r++) {
        std::string rn = "r" + std::to_string(r);
        Flow *f = r % 2 ? addSubroutine(doc, rn.c_str()) : addEntryRoutine(doc, rn.c_str());
        newFlowContents(f);
        int above = 0;
        for (int i = 0; i < symbols; i++) {
            int s = newSymbol(f, kSymCalc);
            f->table->records[s].y = static_cast<float>(i + 1);
            setLink1(f->table, above, s, 1, kJoined);
            Statement *st = newStatement();
            setSentenceType(st, SENTENCE_COMMAND);
            Head *h = newHead();
            setHeadType(h, kHeadCommand);
            insertToken(h, stringLiteral("x = x + 1"), 0);
            setRightPart(st, h);
            insertStatement(f->table->records[s].detail, st, 0);
            above = s;
        }
    }
}
