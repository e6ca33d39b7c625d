// In-memory ordered map from strings to one machine word: a B-tree of order 5
// (0-4 keys and 5 children per node, every node but the root at 2 keys or
// more, all leaves at the same depth). Keys compare with strcmp.
#pragma once
#include <cstdint>

constexpr int kQdbMaxKeys = 4;

struct QdbNode {
    int count;                          // keys in use
    char *keys[kQdbMaxKeys];            // owned by the tree (malloc'd)
    uintptr_t values[kQdbMaxKeys];
    QdbNode *child[kQdbMaxKeys + 1];    // all null in a leaf
};
using Qdb = QdbNode *;                  // the root; null when empty

struct QdbResult {
    int found;      // 1 when the key is present
    QdbNode *node;  // node holding it, or null
    int index;      // its position in node, or -1
};

// Takes ownership of key, which must come from malloc: the tree keeps it
// and frees it later, or frees it at once when the key is already present
// (the old entry and value stay). Returns 1 when present, 0 when inserted.
int QdbInsert(Qdb *tree, char *key, uintptr_t value);
QdbResult QdbFind(Qdb tree, const char *key);
// New array (free() it) of the values in ascending key order; *n gets their
// number. An empty tree gives null and *n = 0.
uintptr_t *QdbValues(Qdb tree, int *n);
// Removes the key with its value and frees the stored key. Returns 1 when
// the key was not present, 0 when removed.
int QdbDelete(Qdb *tree, const char *key);
// Frees every node and key; values are left to the caller.
void QdbFree(Qdb tree);
