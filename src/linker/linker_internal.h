// Helpers shared by the linker's own source files.
#pragma once
#include "linker/linker.h"

#include <map>
#include <string>
#include <unordered_map>

void registerClassTable();
void registerDocumentClasses(); // "sysbind", "lang", "md", "system"

// Name table.
int nameTableInsert(Instance *inst);
void nameTableRemove(Instance *inst);

// Byte sum of a name as signed characters: the cheap key of list lookups.
int nameByteSum(std::string_view name);
// Called by renameInstance so the owner list keeps a fresh cheap key.
void listMemberRenamed(Instance *inst);

// Writes the properties deferNumberProperties held back, before anything
// reads, changes, copies or saves the Instance's properties.
void settleDeferred(const Instance *inst);

// findScopedName for many names under one scope while no Instance is made,
// renamed or moved (an instance file's idlinks): the Instances of each short
// name asked for are named once, not compared again for every name.
class ScopedNames {
public:
    explicit ScopedNames(const Instance *scope) : scope_(scope) {}
    Instance *find(const char *text);

private:
    const Instance *scope_;
    std::map<std::string, std::unordered_map<std::string, Instance *>, std::less<>> byShort_;
};

void linkerTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Data of the database's own container classes.
struct ListMember {
    Instance *inst;
    int sum;
};
struct ListData {
    std::vector<ListMember> members;
    int scope = 0;
};
struct DocumentData {
    Instance *lists[3] = {nullptr, nullptr, nullptr};
    int count = 0;
};
