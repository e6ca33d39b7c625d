// Shared fixture of the language and names tests: an open database with
// quiet traces, one program (system, module, an entry and a subroutine) and
// a scratch folder per test.
#pragma once
#include "language/language.h"
#include "linker/linker.h"
#include "statement/names/names.h"
#include "symbols/symbols.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        system = m.system;
        md = m.module;
        entry = createByClassName("main", "_entry");
        addEntry(md, entry);
        sub = createByClassName("sub", "_subroutine");
        addSubroutine(md, sub);
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The suite and test name form the folder, such as LanguageTest.TemplateLookup, so two
        // tests do not share files. Clearing it first keeps files of an earlier run from
        // satisfying a test.
        dir = std::string(KV_TEST_OUT_DIR) + "/" + info->test_suite_name() + "." + info->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // Installed hooks outlive a single test, and BindingTest installs ones that write into its
        // own fixture object, so they are cleared before that object is destroyed.
        setLanguageHooks(nullptr);
        closeLinker(root);
    }

    std::string path(const char *name) const { return dir + "/" + name; }

    static std::string readFile(const std::string &p)
    {
        // Binary mode keeps bytes and line ends as they are on disk, which the exact comparisons
        // of saved files rely on.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void writeFile(const std::string &p, const std::string &text)
    {
        // The stream closes when the function returns, so the text is on disk before the caller
        // loads it.
        std::ofstream out(p, std::ios::binary);
        out << text;
    }

    // A small library: formats, flags, a word list, a function.
    static Instance *sampleLibrary(const char *name, const char *funcName = "strlen")
    {
        // The new library belongs to the caller, who has to release it with freeInstance.
        Instance *lang = newLanguageLibrary();
        renameInstance(lang, name);
        setFormatEntry(lang, "KEY_IF_", "if (%s) {");
        setFlagEntry(lang, "KEY_PROTO_OUT", 1);
        setListEntries(lang, "KEY_VALTYPE", {{"int", "整数"}, {"char", "文字"}});
        setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
        LanguageFunction fn;
        fn.name = funcName;
        fn.category = "string";
        fn.params = {{"s", "char *", "文字列"}};
        addLanguageFunction(lang, fn);
        return lang;
    }

    LinkerRoot *root = nullptr;
    Instance *system = nullptr;
    Instance *md = nullptr;
    Instance *entry = nullptr;
    Instance *sub = nullptr;
    std::string dir;
};
