// Save and reload: a program the load sequence accepts is saved (program
// file, instance file, source text as one step) and loads again to the same
// program file, with no temporary file left.
#include "program_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzprogram::Folder &f = fuzzprogram::folder();
    std::string flx = fuzzprogram::writePair(data, size, "p");
    ProgramDocument *doc = loadProgram(&f.list, flx.c_str());
    if (!doc) return 0;
    std::string again = f.dir + "q.flx";
    if (saveProgram(doc, again.c_str(), kSaveNormal) != 0) std::abort();
    std::string saved = fuzzprogram::readFile(again);
    closeDocument(f.list, doc);
    ProgramDocument *back = loadProgram(&f.list, again.c_str());
    if (!back) std::abort();
    if (fuzzprogram::withoutStartGrid(programFileText(back, kSaveAuto)) != fuzzprogram::withoutStartGrid(saved))
        std::abort();
    closeDocument(f.list, back);
    for (const auto &e : std::filesystem::directory_iterator(f.dir))
        if (e.path().filename().string().find(kTempMark) != std::string::npos) std::abort();
    return 0;
}
