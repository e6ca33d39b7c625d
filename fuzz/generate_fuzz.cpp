// Load and generate: whatever the load sequence accepts, the generator
// writes whole (into /dev/null, and once more counting lines only).
#include "program_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzprogram::Folder &f = fuzzprogram::folder();
    std::string flx = fuzzprogram::writePair(data, size, "p");
    ProgramDocument *doc = loadProgram(&f.list, flx.c_str());
    if (!doc) return 0;
    FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) std::abort();
    GenerateResult written, counted;
    if (generateSourceTo(doc, sink, &written) != 0) std::abort();
    std::fclose(sink);
    if (generateSource(doc, kGenerateCount, &counted) != 0 || counted.lines != written.lines) std::abort();
    closeDocument(f.list, doc);
    return 0;
}
