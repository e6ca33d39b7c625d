// Readable description of a language library, the source from which the
// shipped ".lng" files are built. The description is UTF-8; every text is
// converted to EUC-JP while it is read, so a parsed description holds
// internal text only.
//
// One directive per line; "#" at the start of a line begins a comment:
//
//   library   NAME "comment"                  name (no blanks) and comment
//   format    KEY "value" ["comment"]         single-valued format entry
//   flag      KEY ON|OFF                      flag entry
//   list      KEY "value" "comment"           one row of a list key, in order
//   property  KEY "value"                     library property
//   function  NAME "category" "comment" [fence]
//   param     NAME "type" "comment"           parameter of the last function
//
// A quoted text knows the escapes \n, \t, \\ and \" and nothing else, so
// the two characters backslash and "t" that declaration formats store are
// written "\\t". The last text of a line may instead be "<<WORD": the text
// is then every following line up to a line that reads WORD alone, joined
// with line feeds, taken as it stands.
#pragma once
#include "language/language.h"

#include <string>
#include <string_view>
#include <vector>

enum LanguageKeyKind {
    kKeyFormat = 0,
    kKeyFlag = 1,
    kKeyList = 2,
    kKeyProperty = 3,
};
// The kind of a key the language library knows, or -1.
int languageKeyKind(std::string_view key);

// One entry of the description: a format or flag entry ("ON"/"OFF" in
// value), a list key with all its rows, or a library property.
struct DescribedEntry {
    int kind = kKeyFormat;
    std::string key;
    std::string value;
    std::string comment;
    std::vector<ListEntry> rows; // list keys only
};

struct LanguageDescription {
    std::string name;
    std::string comment;
    // In the order of the description; a list key stands where its first
    // row does.
    std::vector<DescribedEntry> entries;
    std::vector<LanguageFunction> functions;
};

// The entry of that key, or null.
const DescribedEntry *describedEntry(const LanguageDescription &desc, std::string_view key);

// 0 on success; -1 with "line N: reason" in error.
int parseLanguageDescription(std::string_view utf8, LanguageDescription *out, std::string *error);
// Reads and parses a description file.
int readLanguageDescription(const char *path, LanguageDescription *out, std::string *error);

// A new "lang" Instance holding the description, written through the
// library's own entry operations; null when the database cannot make it.
Instance *buildLanguageLibrary(const LanguageDescription &desc);
