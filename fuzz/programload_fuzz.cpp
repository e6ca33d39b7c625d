// The load sequence from files: program file, instance file and the bound
// language library. What loads has a sound structure in every flow; what
// does not leaves no document behind.
#include "flow/edit.h"
#include "program_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzprogram::Folder &f = fuzzprogram::folder();
    std::string flx = fuzzprogram::writePair(data, size, "p");
    size_t open = f.list->documents.size();
    ProgramDocument *doc = loadProgram(&f.list, flx.c_str());
    if (!doc) {
        if (f.list->documents.size() != open) std::abort();
        return 0;
    }
    for (const auto *flows : {&doc->entries, &doc->subroutines})
        for (Flow *flow : *flows)
            if (!checkFlowStructure(flow->table).empty()) std::abort();
    closeDocument(f.list, doc);
    return 0;
}
