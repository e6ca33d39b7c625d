// lnggen: builds a language library file (".lng") from its readable
// description, through the language library's own operations.
//
//   lnggen DESCRIPTION OUTPUT.lng
#include "description.h"

#include "linker/linker.h"
#include "platform/textcode.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lnggen DESCRIPTION OUTPUT.lng\n");
        return 2;
    }
    LanguageDescription desc;
    std::string error;
    if (readLanguageDescription(argv[1], &desc, &error) != 0) {
        std::fprintf(stderr, "lnggen: %s\n", error.c_str());
        return 1;
    }
    setLinkerTrace(0);
    LinkerRoot *root = openLinker();
    Instance *lang = buildLanguageLibrary(desc);
    // The library's file operations take paths in the internal code.
    char *path = ZorUtf8ToEuc(argv[2]);
    int rc = lang && saveLanguageLibrary(path, lang) == 0 ? 0 : 1;
    std::free(path);
    if (rc != 0) std::fprintf(stderr, "lnggen: cannot write %s\n", argv[2]);
    if (lang) freeInstance(lang);
    closeLinker(root);
    return rc;
}
