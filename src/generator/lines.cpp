// From a generated line back to the symbol that wrote it, by the line
// ranges every run records in the detail objects.
#include "generator/generator.h"

#include "document/document.h"
#include "linker/linker.h"

#include <algorithm>

namespace {

// Visits the symbols of the flow in search order (bound packs through their
// nested flow) until visit returns true.
template <typename Visit> bool visitSymbols(Flow *routine, Flow *flow, Visit &visit)
{
    if (!flow || !flow->table) return false;
    std::vector<SymbolRecord> &records = flow->table->records;
    for (size_t i = 0; i < records.size(); i++) {
        SymbolRecord &r = records[i];
        if (r.status & kStatusFree) continue;
        if (r.pack) {
            if (visitSymbols(routine, r.pack, visit)) return true;
            continue;
        }
        if (!r.detail || r.detail == flow->node) continue;
        if (visit(LineSymbol{routine, flow, static_cast<int>(i)}, r.lineStart, r.lineEnd)) return true;
    }
    return false;
}

template <typename Visit> void visitProgram(ProgramDocument *program, Visit visit)
{
    if (!program) return;
    for (std::vector<Flow *> *flows : {&program->entries, &program->subroutines})
        for (Flow *f : *flows)
            if (visitSymbols(f, f, visit)) return;
}

} // namespace

bool symbolHoldsLine(int start, int end, int line)
{
    if (line < 1) return false;
    if (start == line || end == line) return true;
    return start >= 0 && end >= start && start <= line && line <= end;
}

LineSymbol findLineSymbol(ProgramDocument *program, int line)
{
    LineSymbol found;
    visitProgram(program, [&](const LineSymbol &s, int start, int end) {
        if (!symbolHoldsLine(start, end, line)) return false;
        found = s;
        return true;
    });
    return found;
}

int startTerminal(const Flow *routine)
{
    if (!routine || !routine->table) return -1;
    const std::vector<SymbolRecord> &records = routine->table->records;
    int first = -1;
    for (size_t i = 0; i < records.size(); i++) {
        const SymbolRecord &r = records[i];
        if ((r.status & kStatusFree) || r.type == kSymHead) continue;
        if (r.type == kSymStart || r.type == kSymSubStart || r.type == kSymStartOther) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

void buildLineIndex(ProgramDocument *program, const GenerateResult &run, SourceLineIndex *index)
{
    int count = std::max(run.lines, 0);
    index->lines.assign(static_cast<size_t>(count) + 1, LineSymbol{});
    index->routines = run.routines;
    // Filled in search order, each line by the first symbol that answers it:
    // the same answer as findLineSymbol, for every line in one walk.
    std::vector<LineSymbol> &lines = index->lines;
    auto take = [&](const LineSymbol &s, int line) {
        if (line >= 1 && line <= count && lines[static_cast<size_t>(line)].record < 0) lines[static_cast<size_t>(line)] = s;
    };
    visitProgram(program, [&](const LineSymbol &s, int start, int end) {
        take(s, start);
        take(s, end);
        if (start >= 0 && end >= start)
            for (int l = std::max(start, 1); l <= std::min(end, count); l++) take(s, l);
        return false;
    });
}

LineSymbol lineSymbol(const SourceLineIndex &index, int line)
{
    if (line >= 1 && static_cast<size_t>(line) < index.lines.size() && index.lines[static_cast<size_t>(line)].record >= 0)
        return index.lines[static_cast<size_t>(line)];
    for (const RoutineLines &r : index.routines)
        if (line >= r.first && line <= r.last) return {r.flow, r.flow, startTerminal(r.flow)};
    return {};
}
