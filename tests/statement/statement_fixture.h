// Shared fixture of the statement tests: an open database with quiet traces,
// a program module, and two test classes: "_tstate" holds one statement in
// a base file body, "_tsub" is a subroutine (kind 6) with an ordered
// parameter list and a return class.
#pragma once
#include "linker/basefile.h"
#include "linker/linker.h"
#include "statement/statement.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

void registerTestClasses();

// "_tstate": the statement it owns (null when none).
Statement *heldStatement(Instance *holder);
void holdStatement(Instance *holder, Statement *s);

// "_tsub": parameters in order (owned by the subroutine), return class.
Instance *addTestParam(Instance *sub, const char *name, const char *className);
void setTestReturnClass(Instance *sub, const char *className);

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        root = openLinker();
        registerTestClasses();
        md = newProgram("prog");
    }
    void TearDown() override { closeLinker(root); }

    Instance *newProgram(const char *name)
    {
        Instance *system = createByClassName("", "system");
        addSystem(root->system, system);
        Instance *m = createByClassName(name, "md");
        addModule(system, m);
        return m;
    }

    // Takes a program out of its system and frees it with everything in it.
    static void dropProgram(Instance *m)
    {
        removeModule(m);
        freeInstance(m);
    }

    Instance *global(const char *name, const char *className, Instance *module = nullptr)
    {
        Instance *inst = createByClassName(name, className);
        addGlobal(module ? module : md, inst);
        return inst;
    }

    Instance *subroutine(const char *name, Instance *module = nullptr)
    {
        Instance *inst = createByClassName(name, "_tsub");
        addSubroutine(module ? module : md, inst);
        return inst;
    }

    // A head of the given type and required class holding tokens.
    static Head *head(int type, const char *required, std::initializer_list<Token *> list)
    {
        Head *h = newHead();
        setHeadType(h, type);
        if (required) addRequiredClass(h, lookupClass(required));
        int i = 0;
        for (Token *t : list) insertToken(h, t, i++);
        return h;
    }

    // A factor for inst (through a temporary selection).
    static Token *factor(Instance *inst)
    {
        Selection *sel = selectionFor(inst);
        Token *t = factorFor(sel);
        freeSelection(sel);
        return t;
    }

    // A call or array factor with its argument heads.
    static Token *call(Instance *inst, std::initializer_list<Head *> args)
    {
        Token *t = factor(inst);
        int i = 0;
        for (Head *h : args) setArgument(t, h, i++);
        return t;
    }

    // A command statement whose right part holds tokens.
    static Statement *command(std::initializer_list<Token *> list)
    {
        Statement *s = newStatement();
        setSentenceType(s, SENTENCE_COMMAND);
        setRightPart(s, head(kHeadCommand, nullptr, list));
        return s;
    }

    LinkerRoot *root = nullptr;
    Instance *md = nullptr;
};
