/*
 * Insertion recurses down to a leaf and passes a split back up through a Promoted record; deletion
 * recurses the same way and repairs thin children as the calls return. A helper leaves its own
 * node possibly too thin or splits it, and the level above deals with that. QdbInsert and
 * QdbDelete do this for the root, so the tree gains or loses a level there. A QdbResult points
 * into the live nodes, so an insertion or deletion can make it stale.
 */
#include "platform/qdb.h"

#include <cstdlib>
#include <cstring>

#include "platform/textcode.h"

namespace {

// Half of kQdbMaxKeys, so that a merge fits: a thin child with 1 key, the separator and a sibling
// with 2 make 4.
constexpr int kMinKeys = 2;

// Zeroed memory matters: the null children make a new node a leaf for IsLeaf, and the count starts
// at 0. Callers need no null check because failure ends the process.
QdbNode *NewNode() {
    auto *node = static_cast<QdbNode *>(calloc(1, sizeof(QdbNode)));
    if (!node) {
        ZorPrint("QDB BTREE メモリ不足.\n");
        exit(1);
    }
    return node;
}

// Testing child 0 is enough, since a node has either count + 1 children or none.
bool IsLeaf(const QdbNode *node) { return node->child[0] == nullptr; }

// Position of the first key not smaller than key; *equal tells whether it matches.
int Locate(const QdbNode *node, const char *key, bool *equal) {
    int i = 0;
    int c = 1;
    while (i < node->count && (c = strcmp(node->keys[i], key)) < 0) i++;
    *equal = i < node->count && c == 0;
    // The position is also the child to descend into, as child i holds the keys between keys[i -
    // 1] and keys[i]. With keys B and D, looking for C gives 1 and looking for E gives 2, the last
    // child.
    return i;
}

// What a split hands to the parent; filled in only with kSplit. The left half stays in the old
// node, which the parent already points to.
struct Promoted {
    char *key;
    uintptr_t value;
    QdbNode *right;
};

enum InsertResult { kInserted, kPresent, kSplit };

// Puts (key, value) at position i of node with right as the child after it;
// a full node splits around its middle key, which goes up in *up with the
// new right half.
InsertResult PlaceAt(QdbNode *node, int i, char *key, uintptr_t value, QdbNode *right,
                     Promoted *up) {
    int n = node->count;
    if (n < kQdbMaxKeys) {
        memmove(node->keys + i + 1, node->keys + i, (n - i) * sizeof(char *));
        memmove(node->values + i + 1, node->values + i, (n - i) * sizeof(uintptr_t));
        // Children shift from i + 1, one place further than keys, because child i stays to the
        // left of the new key.
        memmove(node->child + i + 2, node->child + i + 1, (n - i) * sizeof(QdbNode *));
        node->keys[i] = key;
        node->values[i] = value;
        node->child[i + 1] = right;
        node->count = n + 1;
        return kInserted;
    }
    // The five keys and six children are first laid out in order here, so the cut below is the
    // same wherever the new entry lands.
    char *k[kQdbMaxKeys + 1];
    uintptr_t v[kQdbMaxKeys + 1];
    QdbNode *ch[kQdbMaxKeys + 2];
    for (int j = 0, s = 0; j <= kQdbMaxKeys; j++) {
        if (j == i) {
            k[j] = key;
            v[j] = value;
        } else {
            k[j] = node->keys[s];
            v[j] = node->values[s];
            s++;
        }
    }
    ch[0] = node->child[0];
    // Child 0 is left of every key and so is never the new one. For i = 1 the order becomes child
    // 0, child 1, right, child 2, child 3, child 4.
    for (int j = 0, s = 1; j <= kQdbMaxKeys; j++) ch[j + 1] = j == i ? right : node->child[s++];

    constexpr int mid = (kQdbMaxKeys + 1) / 2; // two keys stay, two move right
    QdbNode *r = NewNode();
    node->count = mid;
    r->count = kQdbMaxKeys - mid;
    for (int j = 0; j < mid; j++) {
        node->keys[j] = k[j];
        node->values[j] = v[j];
    }
    for (int j = 0; j <= mid; j++) node->child[j] = ch[j];
    // These children now belong to r; the old pointers are cleared so that no node has two
    // parents.
    for (int j = mid + 1; j <= kQdbMaxKeys; j++) node->child[j] = nullptr;
    for (int j = 0; j < r->count; j++) {
        r->keys[j] = k[mid + 1 + j];
        r->values[j] = v[mid + 1 + j];
    }
    for (int j = 0; j <= r->count; j++) r->child[j] = ch[mid + 1 + j];
    up->key = k[mid];
    up->value = v[mid];
    up->right = r;
    return kSplit;
}

InsertResult InsertAt(QdbNode *node, char *key, uintptr_t value, Promoted *up) {
    bool equal;
    int i = Locate(node, key, &equal);
    // A match can turn up at any level, and it is found before anything changes, so a duplicate
    // leaves the tree as it was.
    if (equal) return kPresent;
    if (IsLeaf(node)) return PlaceAt(node, i, key, value, nullptr, up);
    Promoted sub;
    InsertResult r = InsertAt(node->child[i], key, value, &sub);
    if (r != kSplit) return r;
    // Child i was split, so its middle key becomes separator i with the new half right after it.
    // This can split node in turn.
    return PlaceAt(node, i, sub.key, sub.value, sub.right, up);
}

// Child i of node absorbs separator i and child i + 1.
void Merge(QdbNode *node, int i) {
    QdbNode *a = node->child[i];
    QdbNode *b = node->child[i + 1];
    int n = a->count;
    // The separator comes down between the halves because it is larger than everything in a and
    // smaller than everything in b.
    a->keys[n] = node->keys[i];
    a->values[n] = node->values[i];
    memcpy(a->keys + n + 1, b->keys, b->count * sizeof(char *));
    memcpy(a->values + n + 1, b->values, b->count * sizeof(uintptr_t));
    memcpy(a->child + n + 1, b->child, (b->count + 1) * sizeof(QdbNode *));
    a->count = n + 1 + b->count;
    free(b);
    // Node loses a key and a child, and may itself drop below the minimum; the Refill one level
    // up, or QdbDelete at the root, handles that.
    int m = node->count;
    memmove(node->keys + i, node->keys + i + 1, (m - i - 1) * sizeof(char *));
    memmove(node->values + i, node->values + i + 1, (m - i - 1) * sizeof(uintptr_t));
    memmove(node->child + i + 1, node->child + i + 2, (m - i - 1) * sizeof(QdbNode *));
    node->child[m] = nullptr;
    node->count = m - 1;
}

// Brings child i of node back to the minimum after a removal below it:
// borrow through the parent from a sibling with a key to spare (left
// first), otherwise merge with a sibling.
void Refill(QdbNode *node, int i) {
    QdbNode *c = node->child[i];
    if (c->count >= kMinKeys) return;
    QdbNode *l = i > 0 ? node->child[i - 1] : nullptr;
    QdbNode *r = i < node->count ? node->child[i + 1] : nullptr;
    if (l && l->count > kMinKeys) {
        // The entry rotates through the parent: the separator moves down and the sibling's largest
        // key replaces it. Moving the sibling's key straight across would break the order. The
        // sibling's last child comes along as c's first.
        int n = c->count;
        memmove(c->keys + 1, c->keys, n * sizeof(char *));
        memmove(c->values + 1, c->values, n * sizeof(uintptr_t));
        memmove(c->child + 1, c->child, (n + 1) * sizeof(QdbNode *));
        c->keys[0] = node->keys[i - 1];
        c->values[0] = node->values[i - 1];
        c->child[0] = l->child[l->count];
        c->count = n + 1;
        node->keys[i - 1] = l->keys[l->count - 1];
        node->values[i - 1] = l->values[l->count - 1];
        l->child[l->count] = nullptr;
        l->count--;
    } else if (r && r->count > kMinKeys) {
        // The mirror case: the separator goes to the end of c, and r's first child becomes c's
        // last.
        int n = c->count;
        c->keys[n] = node->keys[i];
        c->values[n] = node->values[i];
        c->child[n + 1] = r->child[0];
        c->count = n + 1;
        node->keys[i] = r->keys[0];
        node->values[i] = r->values[0];
        int m = r->count;
        memmove(r->keys, r->keys + 1, (m - 1) * sizeof(char *));
        memmove(r->values, r->values + 1, (m - 1) * sizeof(uintptr_t));
        memmove(r->child, r->child + 1, m * sizeof(QdbNode *));
        r->child[m] = nullptr;
        r->count = m - 1;
    } else if (l) {
        // The left sibling absorbs c, which is freed, so c must not be used afterwards.
        Merge(node, i - 1);
    } else {
        Merge(node, i);
    }
}

// Removes the largest entry of the subtree and hands it out.
void TakeMax(QdbNode *node, char **key, uintptr_t *value) {
    if (IsLeaf(node)) {
        // The key is not freed, since its ownership passes to the slot that the caller supplied.
        node->count--;
        *key = node->keys[node->count];
        *value = node->values[node->count];
        return;
    }
    TakeMax(node->child[node->count], key, value);
    Refill(node, node->count);
}

int RemoveAt(QdbNode *node, const char *key) {
    bool equal;
    int i = Locate(node, key, &equal);
    if (equal) {
        // From here on no key is compared, neither in TakeMax nor in Refill, so the freed string
        // is not read again.
        free(node->keys[i]);
        if (IsLeaf(node)) {
            int n = node->count;
            memmove(node->keys + i, node->keys + i + 1, (n - i - 1) * sizeof(char *));
            memmove(node->values + i, node->values + i + 1, (n - i - 1) * sizeof(uintptr_t));
            node->count = n - 1;
            return 0;
        }
        // An inner key is replaced by its predecessor.
        TakeMax(node->child[i], &node->keys[i], &node->values[i]);
        // This must follow TakeMax: a borrow or merge can move separator i down into a child, so
        // the slot has to hold the predecessor by then.
        Refill(node, i);
        return 0;
    }
    if (IsLeaf(node)) return 1;
    if (RemoveAt(node->child[i], key)) return 1;
    Refill(node, i);
    return 0;
}

int CountEntries(const QdbNode *node) {
    if (!node) return 0;
    int n = node->count;
    if (!IsLeaf(node))
        for (int i = 0; i <= node->count; i++) n += CountEntries(node->child[i]);
    return n;
}

// Walks child i before value i and the last child at the end, which gives ascending keys. *n is
// the write position shared by the whole recursion; node must not be null.
void CollectValues(const QdbNode *node, uintptr_t *out, int *n) {
    bool leaf = IsLeaf(node);
    for (int i = 0; i < node->count; i++) {
        if (!leaf) CollectValues(node->child[i], out, n);
        out[(*n)++] = node->values[i];
    }
    if (!leaf) CollectValues(node->child[node->count], out, n);
}

} // namespace

int QdbInsert(Qdb *tree, char *key, uintptr_t value) {
    if (!*tree) {
        QdbNode *root = NewNode();
        root->keys[0] = key;
        root->values[0] = value;
        root->count = 1;
        *tree = root;
        return 0;
    }
    Promoted up;
    InsertResult r = InsertAt(*tree, key, value, &up);
    if (r == kPresent) {
        free(key);
        return 1;
    }
    // A root split puts a new root above both halves, so all leaves get one level deeper together.
    if (r == kSplit) {
        QdbNode *root = NewNode();
        root->keys[0] = up.key;
        root->values[0] = up.value;
        root->child[0] = *tree;
        root->child[1] = up.right;
        root->count = 1;
        *tree = root;
    }
    return 0;
}

QdbResult QdbFind(Qdb tree, const char *key) {
    for (QdbNode *node = tree; node;) {
        bool equal;
        int i = Locate(node, key, &equal);
        if (equal) return {1, node, i};
        node = node->child[i];
    }
    return {0, nullptr, -1};
}

uintptr_t *QdbValues(Qdb tree, int *n) {
    *n = 0;
    int total = CountEntries(tree);
    if (total == 0) return nullptr;
    auto *out = static_cast<uintptr_t *>(malloc(total * sizeof(uintptr_t)));
    if (!out) {
        ZorPrint("QDB BTREE メモリ不足.\n");
        exit(1);
    }
    CollectValues(tree, out, n);
    return out;
}

int QdbDelete(Qdb *tree, const char *key) {
    QdbNode *root = *tree;
    if (!root) return 1;
    if (RemoveAt(root, key)) return 1;
    // Merging the root's last two children leaves it without keys, and the merged node in child 0
    // takes its place.
    if (root->count == 0) {
        *tree = root->child[0]; // null when the root was the last leaf
        free(root);
    }
    return 0;
}

void QdbFree(Qdb tree) {
    if (!tree) return;
    for (int i = 0; i < tree->count; i++) free(tree->keys[i]);
    if (!IsLeaf(tree))
        for (int i = 0; i <= tree->count; i++) QdbFree(tree->child[i]);
    free(tree);
}
