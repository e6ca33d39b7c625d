// Classes, Instances, names, properties, lists and notifications.
#include "linker_fixture.h"
#include "linker/deferred.h"
#include "linker/linker_internal.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Gives the index of the first match, or -1 when the name is absent. The callers test for an index
// above 1, so a missing name fails them just as a misplaced one does.
int position(const std::vector<std::string> &v, const char *name)
{
    auto it = std::find(v.begin(), v.end(), name);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

} // namespace

TEST_F(LinkerTest, RegistersTableInFixedOrderThenTheRest)
{
    // "_label" comes before "_end" in the fixed order; the other test
    // classes are not in it and follow.
    ASSERT_EQ(gLoadOrder.size(), 5u);
    EXPECT_EQ(gLoadOrder[0], "_label");
    EXPECT_EQ(gLoadOrder[1], "_end");
    // With "_label" at 0 and "_end" at 1, any index above 1 means "after the fixed part". The
    // order of the remaining classes among themselves is left open.
    EXPECT_GT(position(gLoadOrder, "_tspy"), 1);
    EXPECT_GT(position(gLoadOrder, "_tref"), 1);

    // A null caption in a row means the class must report none. Flags are compared as a whole, so
    // an extra bit fails as surely as a missing one.
    struct Case {
        const char *name, *caption;
        uint8_t flags;
        int kind;
    } cases[] = {
        {"l", nullptr, kClassList, kKindNone},
        {"system", nullptr, kClassRoot, kKindNone},
        {"sysbind", nullptr, kClassRoot, kKindNone},
        {"md", nullptr, kClassModule, kKindNone},
        {"lang", nullptr, 0, kKindNone},
        {"nc", nullptr, 0, kKindNc},
        {"num", "数値変数", kClassDeclarable, kKindNumber},
        {"str", "文字列変数", kClassDeclarable, kKindString},
        {"dim", "数値配列", kClassDeclarable | kClassGlobalOnly, kKindNumArray},
        {"chr", "文字列配列", kClassDeclarable | kClassGlobalOnly, kKindStrArray},
        {"refpara", nullptr, 0, kKindNone},
        {"handle", "ハンドル変数", kClassDeclarable, kKindNone},
        {"warpcycle", "ワープサイクル型変数", kClassDeclarable | kClassGlobalOnly, kKindNone},
        {"jamira", nullptr, 0, kKindNone},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClassRecord *cls = lookupClass(c.name);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->flags, c.flags);
        EXPECT_EQ(classKind(cls), c.kind);
        // EXPECT_STREQ compares the text, while a class without a caption must return a null
        // pointer and not an empty string, hence the separate branch.
        if (c.caption) EXPECT_STREQ(classCaption(cls), c.caption);
        else EXPECT_EQ(classCaption(cls), nullptr);
    }
    EXPECT_TRUE(classIsLanguage(lookupClass("lang")));
    EXPECT_EQ(findClass("nosuch"), nullptr);
    // An unknown class name is reported by a null result from both the search and the creation, so
    // callers can test the Instance alone.
    EXPECT_EQ(createByClassName("x", "nosuch"), nullptr);
    // An existing class is returned unchanged.
    EXPECT_EQ(registerClass("num", nullptr), lookupClass("num"));
}

TEST_F(LinkerTest, OpenMakesElementAndRoot)
{
    Instance *element = elementInstance();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->cls, lookupClass("num"));
    EXPECT_STREQ(instanceComment(element), "配列の要素番号");
    EXPECT_EQ(root->system->name, "system");
    EXPECT_EQ(root->system->cls->name, "sysbind");
    EXPECT_EQ(root->system->connectIndex, -1);
    EXPECT_EQ(root->system->flowID, -1);
    // A short name is name@class without a scope code. Exactly one hit shows that opening enters
    // the root in the name table once.
    EXPECT_EQ(instancesByShortName("system@sysbind").size(), 1u);
}

// Text queries differ on null: the name comes back as an empty string, the comment and a property
// as a null pointer. Numeric queries give -1.
TEST_F(LinkerTest, NullInstanceGivesNeutralValues)
{
    EXPECT_STREQ(instanceName(nullptr), "");
    EXPECT_EQ(instanceComment(nullptr), nullptr);
    EXPECT_EQ(flowIDOf(nullptr), -1);
    EXPECT_EQ(getProperty(nullptr, "K"), nullptr);
    EXPECT_EQ(getNumberProperty(nullptr, "K"), -1);
    EXPECT_TRUE(keysOf(nullptr).empty());
    EXPECT_EQ(cloneInstance(nullptr, 0), nullptr);
    // The last three calls have no result to check. The test passes if they return without
    // touching the null Instance.
    setProperty(nullptr, "K", "V");
    renameInstance(nullptr, "x");
    freeInstance(nullptr);
}

// Builds one Instance for each kind of scope and checks that the full name and the search by full
// name are inverse to each other. A level reads name@class$scope and levels are joined by dots;
// the system and the root above a module leave no trace in the text.
TEST_F(LinkerTest, FullNamesAndScopes)
{
    Instance *md = newProgram("prog");
    Instance *x = createByClassName("x", "num");
    addGlobal(md, x);
    Instance *sub = createByClassName("sub1", "_troutine");
    addSubroutine(md, sub);
    Instance *a = createByClassName("a", "num");
    // The list itself does not appear in the path. It decides the scope code instead: a member of
    // "param" gets $pa, one of "flow" gets $st.
    addMember(routineList(sub, "param"), a);
    Instance *flowItem = createByClassName("calc", "nc");
    addMember(routineList(sub, "flow"), flowItem);
    Instance *h = createByClassName("h", "handle");
    addGlobal(md, h);
    Instance *lang = createByClassName("c", "lang");
    // The module's owner is the list that holds it, and that list's owner is the system, so two
    // steps up are needed to reach it.
    addLanguage(md->owner->owner, lang);
    setDefinition(lang, "KEY_IF_", "if (%s) {", nullptr);
    Instance *def = findMember(documentList(lang, 0), "KEY_IF_", lookupClass("str"));
    Instance *orphan = createByClassName("lone", "num");
    Instance *ei = createByClassName("e", "num");
    addGlobal(md, ei);
    // Set after addGlobal, which stores 1 there. The changed value turns the scope code from $gl
    // into $ei although the Instance stays in the globals list.
    ei->storageType = 3;

    struct Case {
        Instance *inst;
        const char *full;
    } cases[] = {
        {md, "prog@md$mo"},
        {x, "prog@md$mo.x@num$gl"},
        {sub, "prog@md$mo.sub1@_troutine$su"},
        {a, "prog@md$mo.sub1@_troutine$su.a@num$pa"},
        {flowItem, "prog@md$mo.sub1@_troutine$su.calc@nc$st"},
        {handleIsOpen(h), "prog@md$mo.h@handle$gl.isOpen@num$me"},
        {def, "c@lang$la.KEY_IF_@str$de"},
        {orphan, "lone@num$--"},
        {ei, "prog@md$mo.e@num$ei"},
        {documentList(md, 0), "prog@md$mo.global@l$??"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(fullName(c.inst), c.full);
        EXPECT_EQ(FindFullName(c.full), c.inst);
    }
    // Without its scope code the text names nothing.
    EXPECT_EQ(FindFullName("prog@md$mo.x@num"), nullptr);
    EXPECT_EQ(FindFullName(nullptr), nullptr);

    Instance *reached = nullptr;
    // With a stop Instance the path ends below it: sub is left out of the text and handed back
    // through the third argument, which tells the caller that the walk did meet it.
    EXPECT_EQ(fullName(a, sub, &reached), "a@num$pa");
    EXPECT_EQ(reached, sub);
    EXPECT_EQ(scopedName(md, a).value_or("?"), "sub1@_troutine$su.a@num$pa");
    // The language is not above a, so there is no relative name. The result is an empty optional
    // and not an empty string.
    EXPECT_FALSE(scopedName(lang, a).has_value());
    EXPECT_EQ(findScopedName(md, "sub1@_troutine$su.a@num$pa"), a);
    EXPECT_EQ(findScopedName(lang, "sub1@_troutine$su.a@num$pa"), nullptr);

    EXPECT_EQ(enclosingDocument(a), md);
    EXPECT_EQ(enclosingDocument(def), lang);
    // The search starts above the Instance passed in. A module therefore is not its own document,
    // and below, a routine is not its own enclosing routine.
    EXPECT_EQ(enclosingDocument(md), nullptr);
    EXPECT_EQ(enclosingRoutine(flowItem), sub);
    EXPECT_EQ(enclosingRoutine(sub), nullptr);
    EXPECT_EQ(enclosingRoutine(x), nullptr);
    EXPECT_EQ(shortName(x), "x@num");
    freeInstance(orphan);
}

TEST_F(LinkerTest, SameGlobalInTwoModules)
{
    // Each call makes its own system with an empty name, so the two globals differ in their full
    // names by the module part alone.
    Instance *m1 = newProgram("p1");
    Instance *m2 = newProgram("p2");
    Instance *x1 = createByClassName("x", "num");
    Instance *x2 = createByClassName("x", "num");
    addGlobal(m1, x1);
    addGlobal(m2, x2);
    // A text that starts at the variable matches every Instance whose full name ends in it. The
    // order of the hits is not fixed, so each is looked for.
    std::vector<Instance *> hits = Listup_FindName("x@num$gl");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NE(std::find(hits.begin(), hits.end(), x1), hits.end());
    EXPECT_NE(std::find(hits.begin(), hits.end(), x2), hits.end());
    EXPECT_EQ(FindFullName("p1@md$mo.x@num$gl"), x1);
    EXPECT_EQ(FindFullName("p2@md$mo.x@num$gl"), x2);
    // Adding the module part narrows the same search to one hit.
    EXPECT_EQ(Listup_FindName("p2@md$mo.x@num$gl"), std::vector<Instance *>{x2});
    EXPECT_TRUE(Listup_FindName("y@num$gl").empty());
}

// The same local name in many routines of two modules: the index answers as
// findScopedName does, the first of two equal names included.
TEST_F(LinkerTest, ScopedNamesAnswerAsFindScopedName)
{
    Instance *m1 = newProgram("p1");
    Instance *m2 = newProgram("p2");
    std::vector<Instance *> locals;
    for (Instance *md : {m1, m2}) {
        for (int i = 0; i < 4; i++) {
            Instance *sub = createByClassName(("sub" + std::to_string(i)).c_str(), "_troutine");
            addSubroutine(md, sub);
            Instance *x = createByClassName("x", "num");
            addMember(routineList(sub, "param"), x);
            // The outer loop runs over the modules, so indexes 0 to 3 belong to p1 and 4 to 7 to
            // p2.
            locals.push_back(x);
        }
        Instance *g = createByClassName("x", "num");
        addGlobal(md, g);
    }
    Instance *twin = createByClassName("x", "num"); // a second global x in p1
    addGlobal(m1, twin);
    // Hits and misses are mixed: a routine that does not exist, a wrong scope code, a missing
    // scope code, an empty text, and a full name that starts with the module and so is not
    // relative to it.
    const char *texts[] = {
        "sub0@_troutine$su.x@num$pa", "sub3@_troutine$su.x@num$pa", "x@num$gl",
        "sub9@_troutine$su.x@num$pa", "sub1@_troutine$su.x@num$gl", "x@num", "sub1@_troutine$su", "", "p1@md$mo.x@num$gl",
    };
    for (Instance *scope : {m1, m2}) {
        // Built after all Instances are in place, once for each module, so that the same text is
        // answered from two different scopes.
        ScopedNames names(scope);
        for (const char *text : texts) {
            SCOPED_TRACE(text);
            // The expected value comes from the plain search and not from a fixed pointer. For
            // "x@num$gl" in p1, where two globals fit, both must choose the same one.
            EXPECT_EQ(names.find(text), findScopedName(scope, text));
        }
    }
    ScopedNames names(m2);
    // Index 6 is 4 for the routines of p1 plus 2 for sub2 in p2. An index that ignored its scope
    // would give locals[2].
    EXPECT_EQ(names.find("sub2@_troutine$su.x@num$pa"), locals[6]);
    EXPECT_NE(ScopedNames(m1).find("x@num$gl"), nullptr);
    EXPECT_EQ(names.find(nullptr), nullptr);
}

// Deferred number properties read, list, change and copy exactly as if
// they had been set at the call.
TEST_F(LinkerTest, DeferredNumberPropertiesStandAsIfSetAtOnce)
{
    // Both variants start with KEY_LINEEND already set, so the new value has to replace an entry
    // and move it, not just append one. Listed newest first, the result is KEY_LINEEND,
    // KEY_LINESTART, A.
    auto build = [](bool defer) {
        Instance *x = createByClassName("x", "num");
        setProperty(x, "KEY_LINEEND", "old");
        setProperty(x, "A", "1");
        if (defer) deferNumberProperties(x, "KEY_LINESTART", 42, "KEY_LINEEND", -1);
        else {
            setNumberProperty(x, "KEY_LINESTART", 42);
            setNumberProperty(x, "KEY_LINEEND", -1);
        }
        return x;
    };
    Instance *eager = build(false), *lazy = build(true);
    EXPECT_EQ(getNumberProperty(lazy, "KEY_LINESTART"), 42);
    // The number is stored as text padded to five places, so -1 gets three blanks in front. A
    // deferred value must show the same padding.
    EXPECT_STREQ(getProperty(lazy, "KEY_LINEEND"), "   -1");
    EXPECT_EQ(keysOf(lazy), keysOf(eager));
    // A later change comes after them; a second deferral replaces the first.
    Instance *later = build(true);
    // The pairs from build are still unread here. The second call has to overwrite them without
    // leaving a second entry for either key.
    deferNumberProperties(later, "KEY_LINESTART", 7, "KEY_LINEEND", 9);
    setProperty(later, "B", "2");
    // Newest first: B was set last, then come the two deferred keys in reverse order of the call,
    // and A is the oldest.
    EXPECT_EQ(keysOf(later), (std::vector<std::string>{"B", "KEY_LINEEND", "KEY_LINESTART", "A"}));
    EXPECT_EQ(getNumberProperty(later, "KEY_LINEEND"), 9);
    Instance *copied = build(true);
    // Nothing has read the source yet, so the clone has to take over values that are still
    // deferred.
    Instance *copy = cloneInstance(copied, 0);
    EXPECT_EQ(keysOf(copy), keysOf(eager));
    EXPECT_EQ(getNumberProperty(copy, "KEY_LINESTART"), 42);
    Instance *removed = build(true);
    // Removing one key of a deferred pair must not lose the other: KEY_LINEEND has to be there
    // afterwards with its -1.
    removeProperty(removed, "KEY_LINESTART");
    EXPECT_EQ(getProperty(removed, "KEY_LINESTART"), nullptr);
    // A stored -1 and a missing key give the same number. The list of keys or getProperty is
    // needed to tell them apart.
    EXPECT_EQ(getNumberProperty(removed, "KEY_LINEEND"), -1);
    // Freed before anything read them.
    freeInstance(build(true));
    for (Instance *x : {eager, lazy, later, copied, copy, removed}) freeInstance(x);
}

// Batches of pairs replayed round after round over the same Instances, the
// rounds changed now and then, reads, changes and frees between them:
// every Instance reads and lists as if each pair had been set when its
// batch was handed over (a model of the property list says what that is).
TEST_F(LinkerTest, DeferredBatchesStandAsIfSetAtOnce)
{
    // The fixed seed makes every run take the same sequence of steps, so the step number in a
    // failure message leads back to the same state.
    std::mt19937 rng(21);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr int kCount = 5;
    Instance *lazy[kCount];
    // The properties as set at once: oldest first, a set key moves last.
    std::vector<std::pair<std::string, std::string>> model[kCount];
    // Erasing before appending is what moves a key to the newest place. With A, B stored, setting
    // A again gives B, A, which keysOf must list as A, B.
    auto set = [&](int i, const std::string &key, const std::string &value) {
        auto &m = model[i];
        m.erase(std::remove_if(m.begin(), m.end(), [&](const auto &e) { return e.first == key; }), m.end());
        m.emplace_back(key, value);
    };
    // Instance and model are reset together and both start with A alone. The old Instance is not
    // freed here; a caller that replaces one has to do that first.
    auto make = [&](int i) {
        lazy[i] = createByClassName(("x" + std::to_string(i)).c_str(), "num");
        setProperty(lazy[i], "A", "1");
        model[i].clear();
        set(i, "A", "1");
    };
    for (int i = 0; i < kCount; i++) make(i);
    const char *keys[] = {"KEY_LINESTART", "KEY_LINEEND", "A", "B"};
    auto expected = [&](int i, const char *key) {
        for (const auto &e : model[i])
            if (e.first == key) return e.second;
        // A dash stands for a missing key in both lambdas, so absence can be compared as text. No
        // value in this test is a bare dash, since all are numbers.
        return std::string("-");
    };
    auto read = [&](int i, const char *key) {
        const char *v = getProperty(lazy[i], key);
        return std::string(v ? v : "-");
    };
    // The model is kept oldest first while keysOf lists newest first, hence the reverse walk. The
    // lambda returns nothing because the ASSERT macros need a void function.
    auto same = [&](int i, const std::string &where) {
        std::vector<std::string> listed;
        for (auto it = model[i].rbegin(); it != model[i].rend(); ++it) listed.push_back(it->first);
        ASSERT_EQ(keysOf(lazy[i]), listed) << where;
        for (const char *k : keys) ASSERT_EQ(read(i, k), expected(i, k)) << where << " key " << k;
    };
    std::vector<std::vector<int>> round;
    int value = 0;
    // With begin false the batches are handed over without opening a new round, so they follow on
    // from those already given in the current one.
    auto replay = [&](bool begin) {
        if (begin) beginDeferredRound();
        for (const std::vector<int> &batch : round) {
            std::vector<DeferredNumbers> pairs;
            for (int i : batch) {
                // The counter is never set back, so every pair carries fresh numbers and a value
                // left over from an earlier round cannot pass for the current one.
                int a = value++, b = value++;
                char buf[2][16];
                // The model needs the stored form of a number, padded to five places: 7 becomes
                // four blanks and the digit.
                std::snprintf(buf[0], sizeof buf[0], "%5d", a);
                std::snprintf(buf[1], sizeof buf[1], "%5d", b);
                set(i, "KEY_LINESTART", buf[0]);
                set(i, "KEY_LINEEND", buf[1]);
                pairs.push_back({lazy[i], a, b});
            }
            deferNumberPropertyBatch("KEY_LINESTART", "KEY_LINEEND", pairs);
            // The call takes the pairs and leaves the caller's vector empty, even when an Instance
            // occurs in it twice.
            ASSERT_TRUE(pairs.empty());
        }
    };
    // A batch that names one Instance twice, then a round that gives it
    // again first and something else second: the newer value stands.
    round = {{0, 0}};
    // Instance 0 receives 0 and 1, then 2 and 3 within the same batch. The second pair is the one
    // that counts.
    replay(true);
    round = {{0}, {1}};
    replay(true);
    // In the second round Instance 0 was given 4 and 5, Instance 1 got 6 and 7. Neither the 2 and
    // 3 of the round before nor the other Instance's numbers may show.
    same(0, "named twice");
    same(1, "named twice");
    // A shorter round, then one that begins elsewhere.
    round = {{0, 0}};
    replay(true);
    round = {{0}};
    replay(true);
    round = {{3}};
    replay(true);
    // Three rounds ran without a read between them. Instance 0 got 8 to 11 in the first and 12 and
    // 13 in the second; the third names only Instance 3, so 12 and 13 must stand.
    same(0, "shorter round");
    round = {{0, 1, 2}, {3, 4}};
    for (int step = 0; step < 3000; step++) {
        std::string where = "step " + std::to_string(step);
        // Half of the steps replay the round; the other five values share the changes, reads and
        // frees, so several rounds often pile up before something reads them.
        int action = pick(10);
        if (action < 5) { // the round again, with new values
            // About one replay in five goes on without a new round.
            replay(pick(5) != 0);
        } else if (action == 5) { // a changed round: one batch more, less, or other Instances in one
            int how = pick(3);
            // An empty round must get a batch first: the other two cases would call pick(0) and
            // divide by zero. Both picks may give the same Instance, which is wanted.
            if (how == 0 || round.empty()) round.push_back({pick(kCount), pick(kCount)});
            else if (how == 1) round.erase(round.begin() + pick(static_cast<int>(round.size())));
            else round[static_cast<size_t>(pick(static_cast<int>(round.size())))].push_back(pick(kCount));
        } else if (action == 6) {
            // Checks one Instance and leaves the rest unread, so that their deferred pairs live on
            // into later steps.
            same(pick(kCount), where);
        } else if (action == 7) { // one key read on its own
            int i = pick(kCount);
            const char *k = keys[pick(4)];
            ASSERT_EQ(read(i, k), expected(i, k)) << where;
        } else if (action == 8) { // a change
            int i = pick(kCount);
            const char *k = keys[pick(4)];
            // Written without padding, because setProperty keeps the text as given, unlike the
            // number setters.
            std::string v = std::to_string(value++);
            setProperty(lazy[i], k, v.c_str());
            set(i, k, v);
        } else { // one freed and made again
            // The Instance may still have deferred pairs when it is freed. The round holds indexes
            // and not pointers, so its next replay reaches the new Instance.
            int i = pick(kCount);
            freeInstance(lazy[i]);
            make(i);
        }
    }
    for (int i = 0; i < kCount; i++) same(i, "end");
    for (Instance *x : lazy) freeInstance(x);
}

// Only the first level is taken apart; everything after its dot is returned as one text, ready to
// be split again.
TEST_F(LinkerTest, SplitFullName)
{
    struct Case {
        const char *text, *name, *cls, *scope, *rest;
        // Needed because an empty rest is ambiguous: "a@b" has no dot and gives false, "@md$mo."
        // ends in one and gives true.
        bool hasRest;
    } cases[] = {
        {"prog@md$mo.x@num$gl", "prog", "md", "mo", "x@num$gl", true},
        {"x@num$gl", "x", "num", "gl", "", false},
        {"a@b", "a", "b", "", "", false},
        {"plain", "plain", "", "", "", false},
        {"@md$mo.", "", "md", "mo", "", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        SplitName s = splitFullName(c.text);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.cls, c.cls);
        EXPECT_EQ(s.scope, c.scope);
        EXPECT_EQ(s.rest, c.rest);
        EXPECT_EQ(s.hasRest, c.hasRest);
    }
}

// A name is held in two indexes, the table of all names and the key in the owning list. A rename
// that updated just one would leave the Instance findable under its old name in the other.
TEST_F(LinkerTest, RenameMovesNameTableEntryAndListKey)
{
    Instance *md = newProgram("prog");
    Instance *x = createByClassName("x", "num");
    addGlobal(md, x);
    renameInstance(x, "y");
    EXPECT_EQ(FindFullName("prog@md$mo.x@num$gl"), nullptr);
    EXPECT_EQ(FindFullName("prog@md$mo.y@num$gl"), x);
    EXPECT_TRUE(findMembers(documentList(md, 0), "x").empty());
    EXPECT_EQ(findMember(documentList(md, 0), "y", lookupClass("num")), x);
}

TEST_F(LinkerTest, ListLookupComparesTextAfterByteSum)
{
    Instance *list = createList(nullptr, "tmp");
    ClassRecord *num = lookupClass("num"), *str = lookupClass("str");
    // "ab" and "ba" share a byte sum; "\xa4\xa2" is EUC-JP (negative chars).
    Instance *ab = createByClassName("ab", "num");
    Instance *ba = createByClassName("ba", "num");
    Instance *ab2 = createByClassName("ab", "str");
    Instance *kana = createByClassName("あ", "num");
    for (Instance *m : {ab, ba, ab2, kana}) addMember(list, m);
    // 'a' and 'b' add up to 195 in either order, so a match on the sum alone would return ba too.
    // Members of any class are returned, in the order they were added.
    EXPECT_EQ(findMembers(list, "ab"), (std::vector<Instance *>{ab, ab2}));
    EXPECT_EQ(findMember(list, "ab", str), ab2);
    EXPECT_EQ(findMember(list, "ba", num), ba);
    EXPECT_EQ(findMember(list, "ba", str), nullptr);
    EXPECT_EQ(findMember(list, "あ", num), kana);
    EXPECT_EQ(ab->owner, list);
    removeMember(ab);
    EXPECT_EQ(ab->owner, nullptr);
    // Removal closes the gap and keeps the order of the others. The Instance itself lives on
    // without an owner and can still be freed later.
    EXPECT_EQ(members(list), (std::vector<Instance *>{ba, ab2, kana}));
    // Freeing a member on its own takes it out of its list.
    freeInstance(ba);
    EXPECT_EQ(members(list), (std::vector<Instance *>{ab2, kana}));
    freeInstance(ab);
    freeInstance(list);
}

TEST_F(LinkerTest, StringPoolCountsReferences)
{
    StringPool *pool = stringPool();
    // Taken before any Instance exists, so that the comparison at the end shows that every text
    // interned in between was given back.
    size_t before = poolSize(pool);
    Instance *a = createByClassName("a", "num");
    Instance *b = createByClassName("b", "num");
    setProperty(a, "TYPE", "int");
    setProperty(b, "TYPE", "int");
    EXPECT_EQ(poolRefs(pool, "TYPE"), 2);
    EXPECT_EQ(poolRefs(pool, "int"), 2);
    setProperty(a, "TYPE", "long");
    // Replacing a value leaves one reference to the key for each property, so TYPE stays at 2
    // while "int" drops from 2 to 1.
    EXPECT_EQ(poolRefs(pool, "TYPE"), 2);
    EXPECT_EQ(poolRefs(pool, "int"), 1);
    EXPECT_EQ(poolRefs(pool, "long"), 1);
    // A key used as a value shares the same entry.
    setProperty(b, "X", "TYPE");
    // Two uses as a key and one as a value make three. The pool does not distinguish the roles.
    EXPECT_EQ(poolRefs(pool, "TYPE"), 3);
    removeProperty(b, "X");
    EXPECT_EQ(poolRefs(pool, "TYPE"), 2);
    freeInstance(a);
    // Freeing an Instance releases its keys and values. This was the last use of "long", so its
    // count falls to zero.
    EXPECT_EQ(poolRefs(pool, "long"), 0);
    freeInstance(b);
    EXPECT_EQ(poolSize(pool), before);

    StringPool local;
    PoolEntry *e1 = poolIntern(&local, "abc");
    PoolEntry *e2 = poolIntern(&local, "abc");
    EXPECT_EQ(e1, e2);
    EXPECT_STREQ(e1->text(), "abc");
    poolRelease(&local, e1);
    // Each intern needs its own release. The entry outlives the first one, and e2 stays valid
    // until the second removes it.
    EXPECT_EQ(poolRefs(&local, "abc"), 1);
    poolRelease(&local, e2);
    EXPECT_EQ(poolSize(&local), 0u);
}

TEST_F(LinkerTest, KeyedProperties)
{
    Instance *x = createByClassName("x", "str");
    setProperty(x, "A", "1");
    setProperty(x, "B", nullptr);
    setProperty(x, "C", "3");
    setProperty(x, "A", "4"); // replaced entries become the newest
    // Setting A again moved it in front of C and B, although it was the first key added.
    EXPECT_EQ(keysOf(x), (std::vector<std::string>{"A", "C", "B"}));
    // A null value is stored as an empty text. That differs from a key that was never set, which
    // gives a null pointer.
    EXPECT_STREQ(getProperty(x, "B"), "");
    EXPECT_STREQ(getProperty(x, "A"), "4");
    EXPECT_EQ(getProperty(x, "Z"), nullptr);

    setFlagProperty(x, "F", 1);
    EXPECT_STREQ(getProperty(x, "F"), "ON");
    EXPECT_TRUE(isFlagProperty(x, "F"));
    setFlagProperty(x, "F", 0);
    EXPECT_FALSE(isFlagProperty(x, "F"));
    setProperty(x, "G", "on");
    // The stored text must be exactly "ON"; the comparison does not ignore case, and a missing key
    // also counts as off.
    EXPECT_FALSE(isFlagProperty(x, "G"));
    EXPECT_FALSE(isFlagProperty(x, "missing"));

    setNumberProperty(x, "KEY_LINESTART", 42);
    EXPECT_STREQ(getProperty(x, "KEY_LINESTART"), "   42");
    // The blanks that pad the text to five places do not disturb reading it back as a number.
    EXPECT_EQ(getNumberProperty(x, "KEY_LINESTART"), 42);
    EXPECT_EQ(getNumberProperty(x, "KEY_LINEEND"), -1);
    freeInstance(x);
}

TEST_F(LinkerTest, DocumentListNotifyCodes)
{
    Instance *system = createByClassName("", "system");
    Instance *md = createByClassName("prog", "md");
    Instance *lang = createByClassName("c", "lang");
    addSystem(root->system, system);
    addModule(system, md);
    addLanguage(system, lang);

    struct Case {
        const char *name;
        // Function pointers let one loop check all nine pairs. What differs between them is the
        // document and the code that notifyOwner gets.
        void (*add)(Instance *, Instance *);
        void (*remove)(Instance *);
        Instance *doc;
        int ownerCode; // -1: no notifyOwner
    } cases[] = {
        {"sys", addSystem, removeSystem, root->system, -1},
        {"mod", addModule, removeModule, system, -1},
        {"lng", addLanguage, removeLanguage, system, -1},
        {"glob", addGlobal, removeGlobal, md, 1},
        {"ent", addEntry, removeEntry, md, 1},
        {"sub", addSubroutine, removeSubroutine, md, 2},
        {"def", addDefine, removeDefine, lang, 1},
        {"usr", addUserItem, removeUserItem, lang, 1},
        {"fn", addLangFunc, removeLangFunc, lang, 2},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        gSpyNotify.clear();
        gSpyOwner.clear();
        Instance *spy = createByClassName(c.name, "_tspy");
        c.add(c.doc, spy);
        // The whole record is compared, so a second notification or a different order would fail
        // too. Adding sends code 1, removing sends 2.
        EXPECT_EQ(gSpyNotify, (std::vector<std::pair<std::string, int>>{{c.name, 1}}));
        if (c.ownerCode < 0) EXPECT_TRUE(gSpyOwner.empty());
        else EXPECT_EQ(gSpyOwner, (std::vector<std::pair<std::string, int>>{{c.name, c.ownerCode}}));
        EXPECT_NE(spy->owner, nullptr);
        gSpyNotify.clear();
        gSpyOwner.clear();
        c.remove(spy);
        EXPECT_EQ(gSpyNotify, (std::vector<std::pair<std::string, int>>{{c.name, 2}}));
        if (c.ownerCode < 0) EXPECT_TRUE(gSpyOwner.empty());
        else EXPECT_EQ(gSpyOwner, (std::vector<std::pair<std::string, int>>{{c.name, 0}}));
        EXPECT_EQ(spy->owner, nullptr);
        freeInstance(spy);
    }

    // Value classes keep the owner code as their storage class.
    Instance *v = createByClassName("v", "num");
    // The same variable is put into two different lists in turn, which shows the code following
    // the list: 2, back to 0 on removal, then 1.
    addSubroutine(md, v);
    EXPECT_EQ(v->storageType, 2);
    removeSubroutine(v);
    EXPECT_EQ(v->storageType, 0);
    addGlobal(md, v);
    EXPECT_EQ(v->storageType, 1);

    // Module notifications reach every list member.
    Instance *spy = createByClassName("deep", "_tspy");
    addEntry(md, spy);
    // addEntry has just notified the spy, so the records are emptied to leave what comes through
    // the module.
    gSpyNotify.clear();
    gSpyOwner.clear();
    notifyInstance(md, kNotifyRenamed);
    notifyOwnerInstance(md, 7);
    EXPECT_EQ(gSpyNotify, (std::vector<std::pair<std::string, int>>{{"deep", 4}}));
    EXPECT_EQ(gSpyOwner, (std::vector<std::pair<std::string, int>>{{"deep", 7}}));
    // Besides passing the code on to its members, the module keeps it for itself.
    EXPECT_EQ(md->storageType, 7);
}

TEST_F(LinkerTest, RelinkReachesEveryDocumentMember)
{
    Instance *md = newProgram("prog");
    Instance *lang = createByClassName("c", "lang");
    addLanguage(md->owner->owner, lang);
    addGlobal(md, createByClassName("g", "_tspy"));
    addLangFunc(lang, createByClassName("lf", "_tspy"));
    Instance *h = createByClassName("h", "handle");
    addGlobal(md, h);
    // The handle adds no record, as it is not a spy. It is there so that the walk passes over a
    // member of another class.
    gSpyRelink.clear();
    relinkInstance(md->owner->owner, 0);
    // Starting at the system, the walk goes through the module before the language, and each spy
    // is reached once with the code passed in.
    EXPECT_EQ(gSpyRelink, (std::vector<std::pair<std::string, int>>{{"g", 0}, {"lf", 0}}));
    gSpyRelink.clear();
    relinkInstance(lang, 1);
    EXPECT_EQ(gSpyRelink, (std::vector<std::pair<std::string, int>>{{"lf", 1}}));
}

namespace {
std::vector<std::pair<Selection *, int>> gSelNotes;
void recordSelection(Selection *sel, Instance *target, int code)
{
    gSelNotes.emplace_back(sel, code);
    // A referrer has to take itself off the target while the target still exists; the freed notice
    // is the last chance to do so.
    if (code == kNotifyFreed) removeReferrer(target, sel);
}
} // namespace

TEST_F(LinkerTest, ReferrersHearOfChanges)
{
    setSelectionNotifier(recordSelection);
    Instance *md = newProgram("prog");
    Instance *x = createByClassName("x", "num");
    // The Selections here are bare addresses. The notifier compares and stores them without
    // looking inside, so two ints are enough to tell them apart.
    int dummy[2];
    auto *s1 = reinterpret_cast<Selection *>(&dummy[0]);
    auto *s2 = reinterpret_cast<Selection *>(&dummy[1]);
    addReferrer(x, s1);
    addReferrer(md, s2);
    gSelNotes.clear();
    addGlobal(md, x);
    // The notice goes to the referrer of the added variable. The one attached to the module hears
    // nothing when a member joins.
    EXPECT_EQ(gSelNotes, (std::vector<std::pair<Selection *, int>>{{s1, 1}}));
    gSelNotes.clear();
    renameInstance(md, "prog2"); // the module and its members hear of it
    // The count rules out doubled notices, and the searches that follow leave open whether the
    // module or its member is told first.
    EXPECT_EQ(gSelNotes.size(), 2u);
    EXPECT_NE(std::find(gSelNotes.begin(), gSelNotes.end(), std::make_pair(s1, 4)), gSelNotes.end());
    EXPECT_NE(std::find(gSelNotes.begin(), gSelNotes.end(), std::make_pair(s2, 4)), gSelNotes.end());
    gSelNotes.clear();
    removeGlobal(x);
    freeInstance(x);
    // Freeing sends its own code, 8, after the 2 of the removal, although the variable no longer
    // belongs to a list.
    EXPECT_EQ(gSelNotes, (std::vector<std::pair<Selection *, int>>{{s1, 2}, {s1, 8}}));
    // The module lives until TearDown closes the database, when dummy is out of scope. The
    // referrer and the notifier must be gone before that.
    removeReferrer(md, s2);
    setSelectionNotifier(nullptr);
}

TEST_F(LinkerTest, RenumberModuleAndRoutine)
{
    Instance *md = newProgram("prog");
    std::vector<Instance *> entries, subs;
    for (const char *n : {"e1", "e2"}) {
        entries.push_back(createByClassName(n, "_troutine"));
        addEntry(md, entries.back());
    }
    for (const char *n : {"s1", "s2", "s3"}) {
        subs.push_back(createByClassName(n, "_troutine"));
        addSubroutine(md, subs.back());
    }
    Instance *flow = routineList(subs[0], "flow");
    Instance *param = routineList(subs[0], "param");
    for (int i = 0; i < 3; i++) addMember(flow, createByClassName("calc", "nc"));
    for (int i = 0; i < 2; i++) addMember(param, createByClassName("p", "num"));
    renumberForSave(md);
    // One count runs through both lists: the two entries take 0 and 1, and the subroutines go on
    // with 2, 3 and 4.
    EXPECT_EQ(entries[0]->connectIndex, 0);
    EXPECT_EQ(entries[1]->connectIndex, 1);
    EXPECT_EQ(subs[0]->connectIndex, 2);
    EXPECT_EQ(subs[1]->connectIndex, 3);
    EXPECT_EQ(subs[2]->connectIndex, 4);
    EXPECT_EQ(members(flow)[2]->connectIndex, -1); // routines renumber themselves
    renumberForSave(subs[0]);
    // Within a routine each list starts again from 0, so a flow item and a parameter can share an
    // index.
    for (int i = 0; i < 3; i++) EXPECT_EQ(members(flow)[static_cast<size_t>(i)]->connectIndex, i);
    for (int i = 0; i < 2; i++) EXPECT_EQ(members(param)[static_cast<size_t>(i)]->connectIndex, i);
    // The second argument is the first index to give out and the result is the next free one:
    // three members take 10, 11 and 12, which leaves 13.
    EXPECT_EQ(renumber(flow, 10), 13);
}

TEST_F(LinkerTest, CloneCopiesFieldsPropertiesAndBody)
{
    Instance *x = createByClassName("x", "num");
    x->flowID = 77;
    x->storageType = 130;
    x->api_bits = 3;
    // An empty comment is not the same as none. The clone must keep the difference, which is why
    // the pointer is tested before the text.
    setInstanceComment(x, "");
    setProperty(x, "A", "1");
    setProperty(x, "B", "2");
    setNumValueText(x, 2.5, "2.5");
    Instance *c = cloneInstance(x, 0);
    EXPECT_EQ(c->name, "x");
    // The clone belongs to no list, whatever the source belonged to; the caller has to add or free
    // it.
    EXPECT_EQ(c->owner, nullptr);
    EXPECT_EQ(c->flowID, 77);
    EXPECT_EQ(c->storageType, 130);
    EXPECT_EQ(c->api_bits, 3);
    ASSERT_NE(instanceComment(c), nullptr);
    EXPECT_STREQ(instanceComment(c), "");
    EXPECT_EQ(keysOf(c), keysOf(x));
    EXPECT_EQ(numValue(c), 2.5);
    EXPECT_STREQ(numInitText(c), "2.5");
    setInstanceComment(x, nullptr);
    // The source comes first. Copying onto an existing Instance also carries over a missing
    // comment, so the old one in c is cleared.
    copyInstance(x, c, 0);
    EXPECT_EQ(instanceComment(c), nullptr);

    // A module copies its lists deeply, joint members left out.
    Instance *md = createByClassName("prog", "md");
    Instance *g = createByClassName("g", "str");
    setStrValue(g, "hi", 2);
    addGlobal(md, g);
    Instance *shared = createByClassName("shared", "num");
    setJointToIlist(shared, 1);
    addMember(documentList(md, 0), shared);
    Instance *md2 = cloneInstance(md, 0);
    std::vector<Instance *> copied = globalsOf(md2);
    // Two members were in the list, but the joint one is skipped, so the copy has one. It is a new
    // Instance with its own value.
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0], g);
    EXPECT_EQ(*strValue(copied[0]), "hi");
    EXPECT_EQ(copied[0]->storageType, 1);
    for (Instance *i : {x, c, md, md2}) freeInstance(i);
}

TEST_F(LinkerTest, ValueClassesAndMembers)
{
    Instance *h = createByClassName("h", "handle");
    Instance *open = handleIsOpen(h);
    ASSERT_NE(open, nullptr);
    // A built-in member is owned by the variable directly, with no list between them.
    EXPECT_EQ(open->owner, h);
    EXPECT_TRUE(isWriteProtected(open));
    EXPECT_TRUE(isBuiltIn(open));
    EXPECT_TRUE(isMemberInstance(open));
    EXPECT_STREQ(instanceComment(open), "OPEN状況");
    Instance *w = createByClassName("w", "warpcycle");
    EXPECT_STREQ(instanceComment(warpCycle(w)), "周期設定");
    EXPECT_FALSE(isWriteProtected(warpCycle(w)));
    Instance *j = createByClassName("j", "jamira");
    const char *names[] = {"numA", "numB", "strA", "strB"};
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(jamiraMember(j, i), nullptr);
        EXPECT_EQ(jamiraMember(j, i)->name, names[i]);
        // The odd positions, numB and strB, are write protected and the even ones are not.
        EXPECT_EQ(isWriteProtected(jamiraMember(j, i)), i % 2);
    }
    EXPECT_EQ(jamiraMember(j, 4), nullptr);

    Instance *d = createByClassName("d", "dim");
    // A new array has no elements, so even index 0 is refused until a count is set.
    EXPECT_EQ(setDimElement(d, 0, 1, nullptr), -1);
    setDimCount(d, 3);
    EXPECT_EQ(setDimElement(d, 2, 5, "5"), 0);
    // Preset to -1 so that the 0 read below must come from the call. An element that was not set
    // reads as 0 with no text.
    double v = -1;
    const char *t = nullptr;
    EXPECT_EQ(dimElement(d, 1, &v, &t), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(t, nullptr);
    // With a count of 3 the valid indexes are 0 to 2; index 3 is refused on reading as well.
    EXPECT_EQ(dimElement(d, 3, &v, &t), -1);

    Instance *s = createByClassName("s", "str");
    std::string big(70000, 'a');
    // A refused text leaves the value untouched, here still unset, instead of storing a shortened
    // one.
    EXPECT_EQ(setStrValue(s, big.data(), big.size()), -1);
    EXPECT_EQ(strValue(s), nullptr);

    ClassList *cl = refparaClassList(createByClassName("r", "refpara"));
    ASSERT_NE(cl, nullptr);
    appendClass(cl, lookupClass("num"));
    EXPECT_EQ(classListCount(cl), 1);
    EXPECT_EQ(GetClass_ClassList(cl, 0), lookupClass("num"));
    EXPECT_EQ(GetClass_ClassList(cl, 1), nullptr);
    // The copy is separate from the Instance's own list and belongs to the caller, who frees it.
    ClassList *copy = copyClassList(cl);
    EXPECT_EQ(GetClass_ClassList(copy, 0), lookupClass("num"));
    freeClassList(copy);
    for (Instance *i : {h, w, j, d, s}) freeInstance(i);
    // "r" is left for closeLinker to collect.
}

TEST_F(LinkerTest, Definitions)
{
    Instance *lang = createByClassName("c", "lang");
    EXPECT_EQ(getDefinition(lang, "KEY_IF_"), nullptr);
    setDefinition(lang, "KEY_IF_", "if (%s)", "条件");
    // Defining a key again replaces its text in place. A null comment means "leave as it is", so
    // the earlier one survives.
    setDefinition(lang, "KEY_IF_", "if(%s)", nullptr);
    EXPECT_STREQ(getDefinition(lang, "KEY_IF_"), "if(%s)");
    EXPECT_EQ(definesOf(lang).size(), 1u);
    EXPECT_STREQ(instanceComment(definesOf(lang)[0]), "条件");
    setFlagDefinition(lang, "KEY_FLAG", 1, nullptr);
    EXPECT_TRUE(isFlagDefinition(lang, "KEY_FLAG"));
    EXPECT_FALSE(isFlagDefinition(lang, "KEY_NONE"));
    freeInstance(lang);
}

// Uses no fixture, because the test opens and closes the database itself and looks at the state
// after closing.
TEST(LinkerLife, ReopenAfterClose)
{
    setLinkerTrace(0);
    // The second pass shows that closing leaves nothing behind that would hinder a new open.
    for (int i = 0; i < 2; i++) {
        LinkerRoot *r = openLinker();
        ASSERT_NE(r, nullptr);
        EXPECT_NE(lookupClass("num"), nullptr);
        createByClassName("left", "md"); // collected by closeLinker
        closeLinker(r);
        // After closing, a lookup must find nothing and not return a freed class. The name table
        // is empty and the string pool is gone.
        EXPECT_EQ(lookupClass("num"), nullptr);
        EXPECT_EQ(nameTableSize(), 0u);
        EXPECT_EQ(stringPool(), nullptr);
    }
}
