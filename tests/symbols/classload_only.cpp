// A program that links the symbol classes but calls none of them still has
// them registered: an instance file holding detail objects reads back.
#include "linker/basefile.h"
#include "linker/linker.h"

#include <gtest/gtest.h>

#include <string>

TEST(SymbolClassload, ClassesRegisterWithoutDirectUse)
{
    setLinkerTrace(0);
    LinkerRoot *root = openLinker();
    for (const char *name : {"_calc", "_if", "_loop", "_lend", "_entry", "_subroutine"})
        EXPECT_NE(lookupClass(name), nullptr) << name;
    Instance *sub = createByClassName("f", "_subroutine");
    ASSERT_NE(sub, nullptr);
    std::string text;
    ASSERT_EQ(Instance_SaveText(sub, 0, &text), 0);
    Instance *back = BaseLoadBuffer(text.data(), text.size());
    EXPECT_NE(back, nullptr);
    freeInstance(back);
    freeInstance(sub);
    closeLinker(root);
}
