// Program file reader on arbitrary bytes: a bad file is refused with a
// reason and leaves nothing behind; a good one is written and read again.
#include "document/document.h"
#include "document/programfile.h"
#include "linker/linker.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include "sample_patch.h"

namespace {

ProgramList *gList = nullptr;
ProgramDocument *gDoc = nullptr;

int below(Flow *f, int above, int type)
{
    int r = newSymbol(f, type);
    f->table->records[r].y = f->table->records[above].y + 1;
    setLink1(f->table, above, r, 1, kJoined);
    return r;
}

// A program with a freed slot, free text and a nested bound pack, so that
// mutated inputs reach every kind of line.
std::string sampleText()
{
    gList = createProgramList();
    gDoc = newProgram(gList, "prog");
    Flow *main = addEntryRoutine(gDoc, "main");
    newFlowContents(main);
    int a = below(main, 0, kSymCalc);
    main->table->records[a].comment1 = "a|b\nc";
    int gone = newSymbol(main, kSymCalc);
    int p = below(main, a, kSymBoundPack);
    Flow *inner = createFlow("main", kFlowPack);
    inner->owner = gDoc;
    inner->node = main->node;
    newFlowContents(inner);
    below(inner, 0, kSymDecision);
    main->table->records[p].pack = inner;
    int ft = newSymbol(main, kSymFreeText);
    main->table->records[ft].comment2 = "text";
    linkFreeText(main->table, ft);
    freeSymbol(main->table, gone);
    Flow *sub = addSubroutine(gDoc, "sub");
    newFlowContents(sub);
    below(sub, 0, kSymLoopStart);
    return programFileText(gDoc, kSaveAuto);
}

void dropRead(size_t entries, size_t subs)
{
    while (gDoc->entries.size() > entries) {
        freeFlow(gDoc->entries.back());
        gDoc->entries.pop_back();
    }
    while (gDoc->subroutines.size() > subs) {
        freeFlow(gDoc->subroutines.back());
        gDoc->subroutines.pop_back();
    }
}

void check(const char *data, size_t size)
{
    size_t names = nameTableSize();
    size_t entries = gDoc->entries.size(), subs = gDoc->subroutines.size();
    std::string module = gDoc->moduleName, error;
    if (readProgramText(gDoc, data, size, &error) == 0) {
        // What was read can be written and read back.
        std::string text = programFileText(gDoc, kSaveAuto);
        dropRead(entries, subs);
        if (readProgramText(gDoc, text.data(), text.size(), &error) != 0) std::abort();
        dropRead(entries, subs);
    } else {
        if (error.empty()) std::abort();
        if (gDoc->entries.size() != entries || gDoc->subroutines.size() != subs) std::abort();
    }
    gDoc->moduleName = module;
    if (nameTableSize() != names) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string sample = [] {
        setLinkerTrace(0);
        return sampleText();
    }();
    fuzzSampleForms(data, size, sample, "KESTRA_VOX\nversion   :1.250000\n", check);
    return 0;
}
