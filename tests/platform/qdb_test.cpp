/*
 * Tests the Qdb tree by comparing its shape, contents and return codes with expected results, and
 * under a long random load with a std::map holding the same entries. CheckTree ties the two
 * together: it validates the nodes through CheckNode, then compares the list from QdbValues with
 * the map in key order. Insert and delete take the address of the handle because either can
 * replace the root, and a null handle is the empty tree.
 */
#include "platform/qdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The tree takes ownership of the key passed to QdbInsert, even when it rejects a duplicate, so
// each insert needs its own heap copy.
char *Key(const std::string &s) { return strdup(s.c_str()); }

// Walks the tree checking the B-tree shape; returns the number of entries.
// lo/hi bound the keys of the subtree (null = open).
int CheckNode(const QdbNode *node, bool root, const char *lo, const char *hi, int depth,
              int *leaf_depth) {
    EXPECT_LE(node->count, kQdbMaxKeys);
    // The root may drop to one key, as right after a split; other nodes need two. An empty tree
    // has no node, so zero is wrong even for the root.
    EXPECT_GE(node->count, root ? 1 : 2);
    for (int i = 0; i < node->count; i++) {
        if (i > 0) {
            EXPECT_LT(strcmp(node->keys[i - 1], node->keys[i]), 0);
        }
        if (lo) {
            EXPECT_GT(strcmp(node->keys[i], lo), 0);
        }
        if (hi) {
            EXPECT_LT(strcmp(node->keys[i], hi), 0);
        }
    }
    int n = node->count;
    // The first child slot decides whether this is a leaf; a leaf must then have all count + 1
    // slots null.
    if (!node->child[0]) {
        for (int i = 0; i <= node->count; i++) EXPECT_EQ(node->child[i], nullptr);
        // The first leaf reached sets the depth that later leaves must match; -1 means none has
        // been seen yet.
        if (*leaf_depth < 0) *leaf_depth = depth;
        EXPECT_EQ(depth, *leaf_depth) << "leaves at different depths";
        return n;
    }
    for (int i = 0; i <= node->count; i++) {
        EXPECT_NE(node->child[i], nullptr);
        // EXPECT_NE does not stop the function, so a missing child is skipped here before the
        // recursion dereferences it.
        if (!node->child[i]) continue;
        // Child i lies strictly between keys i - 1 and i, and the outermost children inherit lo
        // and hi. With keys c and f, child 0 gets (lo, c), child 1 (c, f) and child 2 (f, hi).
        n += CheckNode(node->child[i], false, i > 0 ? node->keys[i - 1] : lo,
                       i < node->count ? node->keys[i] : hi, depth + 1, leaf_depth);
    }
    return n;
}

void CheckTree(Qdb tree, const std::map<std::string, uintptr_t> &ref) {
    if (!tree) {
        EXPECT_TRUE(ref.empty());
        return;
    }
    int leaf_depth = -1;
    EXPECT_EQ(CheckNode(tree, true, nullptr, nullptr, 0, &leaf_depth), (int)ref.size());
    int n = 0;
    uintptr_t *values = QdbValues(tree, &n);
    // Stops on a size mismatch, since the loop below indexes values by the size of ref.
    ASSERT_EQ(n, (int)ref.size());
    int i = 0;
    for (const auto &[k, v] : ref) EXPECT_EQ(values[i++], v) << "at key " << k;
    free(values);
}

// Four keys fill the root leaf, so the fifth splits it. The sorted middle key, charlie, moves up
// and leaves two keys on each side.
TEST(Qdb, FiveKeysSplitTheRootOnce) {
    Qdb tree = nullptr;
    const char *keys[] = {"delta", "alpha", "echo", "charlie", "bravo"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(QdbInsert(&tree, Key(keys[i]), i), 0);
    QdbNode *first_root = tree;
    EXPECT_EQ(tree->count, 4);
    EXPECT_EQ(tree->child[0], nullptr);

    EXPECT_EQ(QdbInsert(&tree, Key(keys[4]), 4), 0);
    ASSERT_NE(tree, first_root);
    EXPECT_EQ(tree->count, 1);
    EXPECT_STREQ(tree->keys[0], "charlie");
    EXPECT_EQ(tree->child[0], first_root); // old root became the left half
    EXPECT_EQ(tree->child[0]->count, 2);
    EXPECT_EQ(tree->child[1]->count, 2);

    int n = 0;
    uintptr_t *values = QdbValues(tree, &n);
    ASSERT_EQ(n, 5);
    const uintptr_t ascending[] = {1, 4, 3, 0, 2}; // alpha bravo charlie delta echo
    for (int i = 0; i < 5; i++) EXPECT_EQ(values[i], ascending[i]);
    free(values);
    QdbFree(tree);
}

TEST(Qdb, DuplicateInsertKeepsOldValue) {
    Qdb tree = nullptr;
    // Each key's number is also its value, so k7 must still give 7 and not 999 after the rejected
    // insert.
    for (int i = 0; i < 20; i++) QdbInsert(&tree, Key("k" + std::to_string(i)), i);
    char *again = Key("k7");
    EXPECT_EQ(QdbInsert(&tree, again, 999), 1); // again is freed by the tree (LSan checks)
    QdbResult r = QdbFind(tree, "k7");
    ASSERT_EQ(r.found, 1);
    EXPECT_EQ(r.node->values[r.index], 7u);
    EXPECT_STREQ(r.node->keys[r.index], "k7");
    QdbFree(tree);
}

TEST(Qdb, EmptyTree) {
    Qdb tree = nullptr;
    EXPECT_EQ(QdbFind(tree, "x").found, 0);
    EXPECT_EQ(QdbDelete(&tree, "x"), 1);
    // Starts nonzero so that the check below proves QdbValues stores a count even for an empty
    // tree.
    int n = 7;
    EXPECT_EQ(QdbValues(tree, &n), nullptr);
    EXPECT_EQ(n, 0);
    QdbInsert(&tree, Key("x"), 1);
    EXPECT_EQ(QdbDelete(&tree, "x"), 0);
    EXPECT_EQ(tree, nullptr);
    QdbFree(tree);
}

// Random inserts, finds and deletes against std::map, growing the tree to a
// few thousand keys and draining it again, so that every split, borrow and
// merge path is taken many times.
TEST(Qdb, AgreesWithStdMap) {
    std::mt19937 rng(12345);
    std::map<std::string, uintptr_t> ref;
    Qdb tree = nullptr;
    constexpr int kOps = 200000;
    constexpr int kKeySpace = 4000;
    // Every insert attempt uses a new value, so a duplicate that overwrote the stored one would
    // show up in a later comparison.
    uintptr_t next_value = 1;
    for (int op = 0; op < kOps; op++) {
        // First half mostly inserts, second half mostly deletes.
        int insert_pct = op < kOps / 2 ? 55 : 25;
        std::string key = "key" + std::to_string(rng() % kKeySpace);
        int dice = rng() % 100;
        // Finds take the 25 points after the inserts and deletes the rest: 55/25/20 percent in the
        // first half, 25/25/50 in the second.
        if (dice < insert_pct) {
            uintptr_t v = next_value++;
            int present = ref.count(key) ? 1 : 0;
            ASSERT_EQ(QdbInsert(&tree, Key(key), v), present) << key;
            // emplace leaves an existing entry alone, the same rule QdbInsert follows for
            // duplicates.
            ref.emplace(key, v);
        } else if (dice < insert_pct + 25) {
            QdbResult r = QdbFind(tree, key.c_str());
            auto it = ref.find(key);
            ASSERT_EQ(r.found, it != ref.end() ? 1 : 0) << key;
            if (r.found) {
                EXPECT_STREQ(r.node->keys[r.index], key.c_str());
                EXPECT_EQ(r.node->values[r.index], it->second);
            } else {
                EXPECT_EQ(r.node, nullptr);
                EXPECT_EQ(r.index, -1);
            }
        } else {
            int absent = ref.erase(key) ? 0 : 1;
            ASSERT_EQ(QdbDelete(&tree, key.c_str()), absent) << key;
        }
        if (op % 4000 == 0) {
            CheckTree(tree, ref);
            // Assertions inside CheckTree return only from CheckTree, so the loop has to look for
            // failures itself.
            if (HasFailure()) break;
        }
    }
    CheckTree(tree, ref);
    // Drain in random order down to the empty tree.
    std::vector<std::string> rest;
    // The keys are copied out because ref shrinks during the drain.
    for (const auto &[k, v] : ref) rest.push_back(k);
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t i = 0; i < rest.size(); i++) {
        ASSERT_EQ(QdbDelete(&tree, rest[i].c_str()), 0);
        ref.erase(rest[i]);
        if (i % 97 == 0) CheckTree(tree, ref);
    }
    EXPECT_EQ(tree, nullptr);
    QdbFree(tree);
}

} // namespace
