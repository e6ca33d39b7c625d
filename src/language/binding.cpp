// Binding a language library to a program: when the program is opened and
// when the user selects another language.
#include "language/language.h"

#include "platform/textcode.h"
#include "statement/names/names.h"

namespace {

std::string textOf(const char *s) { return s ? std::string(s) : std::string(); }

void consoleMessage(const char *text) { ZorPrint("%s\n", text ? text : ""); }
int consoleAsk(const LanguageFileDialog *, std::string *) { return 1; }
void consoleChanged(void *) {}

const LanguageHooks kConsoleHooks = {consoleMessage, consoleAsk, consoleChanged};
const LanguageHooks *gHooks = &kConsoleHooks;

void showMissing(const std::string &path)
{
    std::string text = fillTemplate(kLanguageMissingFormat, {path});
    if (gHooks->message) gHooks->message(text.c_str());
}

// LANG names a file of the program directory: only its last component is
// used, so a program file cannot point the loader elsewhere.
std::string bareName(std::string_view path)
{
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string joinPath(const char *dir, const std::string &name)
{
    std::string path = dir ? dir : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

void attach(LanguageBinding *b, Instance *lang)
{
    releaseLanguage(b);
    if (b->system) addLanguage(b->system, lang);
    *b->language = lang;
    if (b->pickers) buildLanguagePickers(lang, b->pickers);
}

} // namespace

void setLanguageHooks(const LanguageHooks *hooks) { gHooks = hooks ? hooks : &kConsoleHooks; }
const LanguageHooks *languageHooks() { return gHooks; }

void releaseLanguage(LanguageBinding *b)
{
    if (!b || !b->language) return;
    // The pickers hold selections of the library's Instances: empty them first.
    if (b->pickers) buildLanguagePickers(nullptr, b->pickers);
    Instance *old = *b->language;
    *b->language = nullptr;
    if (!old) return;
    if (old->owner) removeLanguage(old);
    freeInstance(old);
}

int bindProgramLanguage(LanguageBinding *b, const char *programDir)
{
    if (!b || !b->language) return -1;
    std::string path = joinPath(programDir, bareName(textOf(getProperty(b->module, "LANG"))));
    std::string error;
    Instance *lang = loadLanguageLibrary(path.c_str(), &error);
    if (!lang) {
        ZorPrint("language library [%s]: %s\n", path.c_str(), error.c_str());
        showMissing(path);
        return -1;
    }
    attach(b, lang);
    return 0;
}

int selectLanguage(LanguageBinding *b, const char *path)
{
    if (!b || !b->language) return -1;
    std::string error;
    Instance *lang = loadLanguageLibrary(path, &error);
    if (!lang) {
        ZorPrint("language library [%s]: %s\n", path ? path : "", error.c_str());
        showMissing(path ? path : "");
        return -1;
    }
    attach(b, lang);
    setProperty(b->module, "LANG", bareName(path).c_str());
    // Calls of the old library's functions find the new library's by name.
    if (b->system) relinkInstance(b->system, 0);
    if (gHooks->languageChanged) gHooks->languageChanged(b->program);
    return 0;
}

int askLanguageLibraryFile(const char *dir, std::string *chosen)
{
    LanguageFileDialog dialog = {"言語ライブラリファイル開く", "kestra language", "*.lng", ".lng", dir ? dir : ""};
    if (!gHooks->askLanguageLibrary || !chosen) return 1;
    return gHooks->askLanguageLibrary(&dialog, chosen) != 0 ? 1 : 0;
}

int selectLanguageCommand(LanguageBinding *b, const char *programDir)
{
    std::string chosen;
    if (askLanguageLibraryFile(programDir, &chosen) != 0) return 1;
    return selectLanguage(b, chosen.c_str());
}

void showLanguageMissing(const char *path) { showMissing(path ? path : ""); }
