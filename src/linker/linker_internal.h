// Helpers shared by the linker's own source files.
#pragma once
#include "linker/linker.h"

void registerClassTable();
void registerDocumentClasses(); // "sysbind", "lang", "md", "system"

// Name table.
int nameTableInsert(Instance *inst);
void nameTableRemove(Instance *inst);

// Byte sum of a name as signed characters: the cheap key of list lookups.
int nameByteSum(std::string_view name);
// Called by renameInstance so the owner list keeps a fresh cheap key.
void listMemberRenamed(Instance *inst);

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
