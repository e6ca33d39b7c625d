// The database every model test starts from: an open linker with one system
// holding one module.
#pragma once
#include "linker/linker.h"

struct TestModel {
    LinkerRoot *root = nullptr;
    Instance *system = nullptr;
    Instance *module = nullptr;
};

inline TestModel openTestModel(const char *moduleName = "prog")
{
    TestModel m;
    setLinkerTrace(0);
    m.root = openLinker();
    m.system = createByClassName("", "system");
    addSystem(m.root->system, m.system);
    m.module = createByClassName(moduleName, "md");
    addModule(m.system, m.module);
    return m;
}
