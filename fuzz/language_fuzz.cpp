// Language library loader on arbitrary bytes: a bad file is refused with an
// error and leaves nothing behind; a good one survives every reader of the
// library and is written back to a text that loads again.
#include "language/language.h"
#include "linker/basefile.h"
#include "statement/names/names.h"
#include "sample_patch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Feeds the loader either the raw input or a patched copy of a valid library, chosen by the first
// input byte. check() loads the text, runs exercise() over the result, then saves and reloads it.
// Any broken rule ends in abort(), which the fuzzer reports as a crash. The size of the name table
// before and after serves as the test that nothing was left behind.
const char *const kKeys[] = {"KEY_IF_", "KEY_VALTYPE", "KEY_CLASS", "KEY_STATEMENT", "KEY_MAINDEF2_LIST",
                             "KEY_PROTO_OUT", "KEY_VALDEF_FORMAT", "KEY_FUNCDEF_FORMAT"};

// Uses format, flag, list and property entries and one function with parameters, so that small
// patches reach the code for each of them. The instance is freed here, before check() takes its
// first name count.
std::string sampleText()
{
    Instance *lang = newLanguageLibrary();
    renameInstance(lang, "c");
    setFormatEntry(lang, "KEY_IF_", "if (%s) {", "条件");
    setFlagEntry(lang, "KEY_PROTO_OUT", 1);
    setFormatEntry(lang, "KEY_VALDEF_FORMAT", "%s\\t%s;");
    setListEntries(lang, "KEY_VALTYPE", {{"int", "整数"}, {"char", ""}});
    setListEntries(lang, "KEY_MAINDEF2_LIST", {{"{", "}"}});
    setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
    setLibraryProperty(lang, "KEY_PROTO_FORM", "%s;");
    LanguageFunction fn;
    fn.name = "printf";
    fn.category = "stdio";
    fn.params = {{"fmt", "char *", ""}, {"[,a", "int", ""}};
    addLanguageFunction(lang, fn);
    std::string text;
    Instance_SaveText(lang, 0, &text);
    freeInstance(lang);
    return text;
}

// Results are mostly dropped, as the aim is that no reader fails on odd data. Every key goes
// through all three readers, whatever kind of entry it holds.
void exercise(Instance *lang)
{
    for (const char *key : kKeys) {
        languageTemplate(lang, key);
        flagEntry(lang, key);
        listEntries(lang, key);
    }
    for (int kind = kDeclVariable; kind <= kDeclPrototype; kind++) checkDeclarationFormat(lang, kind);
    // The parameter limit must hold for loaded functions as well, so a longer list should have
    // been refused by the loader.
    for (const LanguageFunction &fn : languageFunctions(lang))
        if (fn.params.size() > static_cast<size_t>(kLanguageMaxParams)) std::abort();
    sourceFilePath("a.flx.bak", lang);
    LanguagePickers *pickers = createLanguagePickers();
    buildLanguagePickers(lang, pickers);
    freeLanguagePickers(pickers);
}

void check(const char *data, size_t size)
{
    size_t names = nameTableSize();
    std::string error;
    Instance *lang = loadLanguageLibraryBuffer(data, size, &error);
    if (!lang) {
        // A refusal must give an error text and leave the name count as it was.
        if (error.empty() || nameTableSize() != names) std::abort();
        return;
    }
    exercise(lang);
    std::string text;
    // A library that cannot be saved is accepted, but text that was saved must load again.
    if (Instance_SaveText(lang, 0, &text) == 0) {
        Instance *back = loadLanguageLibraryBuffer(text.data(), text.size(), &error);
        if (!back) std::abort();
        freeInstance(back);
    }
    // Must come before the last count, because names held by lang would otherwise still be in the
    // table.
    freeInstance(lang);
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
    // Has to come first: with size 0 there is no selector byte, and size - 1 would wrap to a huge
    // length.
    if (size == 0) return 0;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    size_t n = size - 1;
    // An even first byte sends the rest in as it is, so 02 61 62 checks the text "ab". An odd one
    // uses the rest to patch the sample.
    if (data[0] % 2 == 0) {
        check(bytes, n);
        return 0;
    }
    std::string text = patchSample(sample, bytes, n);
    check(text.data(), text.size());
    return 0;
}
