// Base file reader on arbitrary bytes: a bad file is refused with an error,
// a good one is written and read back, and no Instance is left behind.
#include "linker/basefile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include "sample_patch.h"

namespace {

// A small real file, so that mutated inputs reach the bodies.
std::string sampleText()
{
    Instance *system = createByClassName("", "system");
    addSystem(linkerRoot()->system, system);
    Instance *md = createByClassName("prog", "md");
    addModule(system, md);
    setProperty(md, "LANG", "c.lng");
    setInstanceComment(md, "comment");
    Instance *x = createByClassName("x", "num");
    setNumValueText(x, 1.5, "1.5");
    addGlobal(md, x);
    Instance *s = createByClassName("s", "str");
    setStrValue(s, "ab", 2);
    addGlobal(md, s);
    Instance *d = createByClassName("d", "dim");
    setDimCount(d, 3);
    setDimElement(d, 1, 2, "2");
    addGlobal(md, d);
    Instance *c = createByClassName("c", "chr");
    setChrCount(c, 2);
    setChrElement(c, 1, "z", 1);
    addGlobal(md, c);
    addGlobal(md, createByClassName("h", "handle"));
    addGlobal(md, createByClassName("j", "jamira"));
    std::string text;
    Instance_SaveText(md, 0, &text);
    removeModule(md);
    freeInstance(md);
    return text;
}

void check(const char *data, size_t size)
{
    size_t names = nameTableSize();
    Instance *top = BaseLoadBuffer(data, size);
    if (top) {
        // Whatever was read can be written and read again.
        std::string text;
        if (Instance_SaveText(top, 0, &text) != 0) std::abort();
        Instance *again = BaseLoadBuffer(text.data(), text.size());
        if (!again) std::abort();
        freeInstance(again);
        freeInstance(top);
    }
    if (nameTableSize() != names) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string sample = [] {
        setLinkerTrace(0);
        openLinker();
        return sampleText();
    }();
    fuzzSampleForms(data, size, sample, "version = 00.00\nTree = Start\n", check);
    return 0;
}
