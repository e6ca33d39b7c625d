// Shared fixture of the linker tests: an open database, quiet traces, and a
// few test classes registered through the class registration table.
#pragma once
#include "linker/basefile.h"
#include "linker/linker.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Order in which the test classes' loaders ran (reset by each open).
extern std::vector<std::string> gLoadOrder;
// (Instance name, code) of every notify / notifyOwner / relink of "_tspy".
extern std::vector<std::pair<std::string, int>> gSpyNotify, gSpyOwner, gSpyRelink;

// "_tref": holds one reference, written as an idlink and resolved after load.
Instance *refTarget(Instance *ref);
void setRefTarget(Instance *ref, Instance *target);

// "_troutine": a subroutine-like routine with "flow" and "param" lists.
Instance *routineList(Instance *routine, const char *name);

class LinkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        gLoadOrder.clear();
        root = openLinker();
    }
    void TearDown() override { closeLinker(root); }

    // system "" bound under the root, with module prog.
    Instance *newProgram(const char *name)
    {
        Instance *system = createByClassName("", "system");
        addSystem(root->system, system);
        Instance *md = createByClassName(name, "md");
        addModule(system, md);
        return md;
    }

    LinkerRoot *root = nullptr;
};
