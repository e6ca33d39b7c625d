// Slot allocation, growing, compaction, the column index and the debug dump.
#include "flow/flow.h"

#include "linker/linker.h"
#include "platform/textcode.h"
#include "symbols/symbols.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Hands out the slots of a symbol table, takes them back, grows and packs the table, and keeps its
// column index and the type catalogue. Freed slots form a chain from blank through next1 that ends
// at the first slot never used; newSymbol takes from the front and freeSymbol pushes there.
// Capacity follows the size of the record vector. Growing may move the records, so references into
// them must be taken afterwards, and compacting renumbers them. The undo code uses the same growth
// and range functions for its copies.
constexpr int kTableStep = 100;
constexpr int kIndexStep = 50;

// The undo code registers its release function here before it creates a history, so this code can
// free one without calling into that code directly.
UndoRelease gUndoRelease = nullptr;

[[noreturn]] void endProcess(const char *message)
{
    // abort need not flush the standard streams, so pending output is pushed out before the
    // message.
    std::fflush(stdout);
    ZorPrintErr("%s\n", message);
    std::abort();
}

// Resizes without the process-wide new-handler, so the table's own message
// names the structure that could not grow.
template <typename Vec>
bool tryResize(Vec &v, size_t n)
{
    // The old handler is put back on success and on failure alike. With none set, a failed
    // allocation throws at once and comes back as false.
    std::new_handler old = std::set_new_handler(nullptr);
    bool ok = true;
    try {
        v.resize(n);
    } catch (...) {
        ok = false;
    }
    std::set_new_handler(old);
    return ok;
}

bool isLive(const SymbolRecord &r) { return !(r.status & kStatusFree); }

} // namespace

void setUndoRelease(UndoRelease fn) { gUndoRelease = fn; }

void releaseUndo(Flow *flow)
{
    if (!flow || !flow->undo) return;
    if (gUndoRelease) gUndoRelease(flow->undo);
    // Cleared so that a later release does not free the same history twice.
    flow->undo = nullptr;
}

// ---------------------------------------------------------------- types

namespace {

struct TypeInfo {
    int code;
    int category;
    const char *text;
};

const char kStartText[] = "プログラムの開始位置を定義します。";
const char kEndText[] = "プログラムの終了位置を定義します。\n・複数定義可能";

const TypeInfo kTypes[] = {
    {0, 0, kStartText},
    {1, 1, kEndText},
    {2, 1, "数値演算コマンドを定義します。"},
    {3, 1, "ループ開始位置"},
    {4, 1, "ループ終了位置"},
    {5, 2, "条件分岐します。"},
    {6, 1, "表示\n・情報表示するあらゆる媒体上のデータ"},
    {7, 1, "指定時間待ち。"},
    {8, 1, "デバイス出力＋条件待ち"},
    {9, 1, "デバイス出力"},
    {10, 1, "条件待ち"},
    {11, 1, "ラベルを定義します。\n"},
    {12, 1, "指定entryを起動。\n・指定entryが起動中の場合、無効"},
    {13, 1, "指定entryを指定時間間隔で起動。\n・指定entryが起動中の場合、無効\n・タイマーイベントを解除するまで繰り返します。"},
    {15, -1, "任意位置に文字列を書きます"},
    {20, 1, "指定entryをハードウェアー割り込みにより起動。\n・指定entryが起動中の場合、無効\n・ハードウェアー割り込みを解除するまで繰り返します。"},
    {21, 1, "指定entryの実行位置をハードウェアー割り込みにより変更。\n・指定entryが停止中の場合、無効\n・ハードウェアー割り込みを解除するまで繰り返します。"},
    {22, 1, "指定entryの実行位置をハードウェアー割り込みにより変更。\n・指定entryが停止中の場合、指定位置から起動\n・ハードウェアー割り込みを解除するまで繰り返します。"},
    {23, 1, "ハードウェアー割り込みを解除します。"},
    {24, 1, "サブルーチン呼び出し"},
    {30, 1, "BINDします。"},
    {35, 0, kStartText},
    {36, 6, kEndText},
    {37, 0, kStartText},
    {38, 6, kEndText},
    {39, 0, "サブルーチンの開始位置を定義します。"},
    {40, 6, "サブルーチンの終了位置を定義します。\n・複数定義可能"},
    {50, 3, "合流"},
    {51, 3, "合流"},
    {52, 8, "合流"},
    {53, 7, "合流"},
    {55, 8, "合流"},
    {56, 7, "合流"},
    {59, 2, "仮分岐"},
    {62, 1, "文字列演算コマンドを定義します。"},
    {65, 1, "指定entryの実行位置を変更。\n・指定entryが停止中の場合、無効"},
    {66, 1, "指定entryの実行位置を変更。\n・指定entryが停止中の場合、指定位置から起動"},
    {67, 1, "指定entryの実行を停止\n・指定entryが停止中の場合無効"},
    {68, 1, "指定entryの実行位置を指定時間間隔で変更。\n・指定entryが停止中の場合、無効\n・タイマーイベントを解除するまで繰り返します。"},
    {69, 1, "指定entryの実行位置を指定時間間隔で変更。\n・指定entryが停止中の場合、指定位置から起動\n・タイマーイベントを解除するまで繰り返します。"},
    {70, 1, "タイマーイベントを解除します。"},
    {71, 1, "全entryの実行を停止\n・プログラム終了"},
    {200, 1, "準備\n・ルーチンの初期化、変数初期化など"},
    {201, 1, "データ\n・媒体を指定しないデータ"},
    {202, 1, "印字出力"},
    {203, 1, "手操作入力\n・手操作で入力するあらゆる媒体上のデータ"},
    {204, 1, "手作業\n・人手による任意の処理"},
    {210, 1, "Switch文"},
    {211, 1, "Case文"},
    {212, 1, "Break文"},
    {213, 1, "EndSwitch文"},
    {214, 1, "Default文"},
    {220, 6, "jmp端子"},
    {221, 0, "jmp端子"},
    {500, 1, nullptr},
    {501, 1, nullptr},
};

const TypeInfo *typeInfo(int type)
{
    for (const TypeInfo &t : kTypes)
        if (t.code == type) return &t;
    return nullptr;
}

} // namespace

int symbolCategory(int type)
{
    const TypeInfo *t = typeInfo(type);
    // A type that is not in the catalogue is treated as an ordinary symbol.
    return t ? t->category : kCatOrdinary;
}

bool knownSymbolType(int type) { return typeInfo(type) != nullptr; }

const char *catalogText(int type)
{
    const TypeInfo *t = typeInfo(type);
    // The text can be null: types 500 and 501 are known but have none, while an unknown type gets
    // the fallback string.
    return t ? t->text : "未定義";
}

// ---------------------------------------------------------------- table

SymbolTable *createTable()
{
    auto *t = new SymbolTable;
    t->indexSize = 100;
    t->index.assign(100, ColumnIndex{});
    // capacity must equal the vector size, because the loops here index records by capacity
    // without a further check.
    t->capacity = kTableStep;
    t->records.resize(kTableStep);
    return t;
}

void freeTable(SymbolTable *table) { delete table; }

Flow *createFlow(const char *name, int type)
{
    auto *f = new Flow;
    if (name) f->name = name;
    f->type = type;
    f->table = createTable();
    f->table->flow = f;
    return f;
}

void clearSlot(SymbolRecord *rec) { *rec = SymbolRecord{}; }

void RegistSymbol(SymbolTable *table, int n)
{
    if (!table || n <= 0) return;
    // The sum is formed in 64 bits, since near INT_MAX it would overflow an int before it could be
    // compared.
    if (static_cast<int64_t>(table->capacity) + n > INT_MAX ||
        !tryResize(table->records, static_cast<size_t>(table->capacity) + static_cast<size_t>(n)))
        endProcess("RegistSymbol reallocate memory Miss!!");
    table->capacity += n;
}

int newSymbol(Flow *flow, int type)
{
    if (!flow || !flow->table) return -1;
    SymbolTable *t = flow->table;
    // Counting first lets the growth test cover the new record: at 99 of 100 the count becomes 100
    // and the table grows to 200, so a never-used slot remains for the next call.
    t->count++;
    if (t->count >= t->capacity) RegistSymbol(t, kTableStep);
    int rec = t->blank;
    if (rec < 0 || rec >= t->capacity) {
        // A broken free chain: fall back to the never-used slot.
        ZorPrint("newSymbol: free slot list broken (%d)\n", rec);
        rec = writtenRange(t);
    }
    // This reference is taken only after RegistSymbol, which may move the records.
    SymbolRecord &r = t->records[rec];
    // A next1 of -1 marks a slot never used before, so the one after it is next. With no freed
    // slots, a count of 5 and blank 5, the new record gets slot 5 and blank becomes 6. A reused
    // slot passes on its chain link instead, which clearSlot would wipe, hence the order.
    t->blank = r.next1 == -1 ? t->count : r.next1;
    clearSlot(&r);
    r.status = 0;
    r.type = type;
    if (type == kSymDecision) r.attrHigh = 1;
    // A start symbol gets no detail of its own here; newFlowContents gives it the flow's node.
    if (type != kSymStart) {
        NewDetail d = newSymbolDetail(flow->node);
        r.detail = d.detail;
        r.detailNumber = d.detail ? d.number : -1;
    }
    return rec;
}

void freeSymbol(SymbolTable *table, int record)
{
    SymbolRecord *r = symbolAt(table, record);
    // The second test keeps a double free from pushing the slot twice, which would close the chain
    // into a ring. Links of neighbouring records that name this slot are left as they are, so the
    // caller has to relink them.
    if (!r || (r->status & kStatusFree)) return;
    r->comment1.clear();
    r->comment2.clear();
    // Record 0 holds the routine itself, which the database owns.
    if (r->detail && !isRoutine(r->detail)) {
        // Taken out of the flow before it is freed, so the flow does not keep a pointer to a dead
        // object.
        removeFromFlow(r->detail);
        freeInstance(r->detail);
    }
    r->detail = nullptr;
    r->detailNumber = -1;
    if (r->pack) {
        // Kept by the flow until the next save, so undo can bring it back.
        Flow *owner = table->flow;
        if (owner && std::find(owner->packFlows.begin(), owner->packFlows.end(), r->pack) ==
                         owner->packFlows.end())
            owner->packFlows.push_back(r->pack);
        r->pack = nullptr;
    }
    r->status |= kStatusFree;
    // With records 0 to 4 in use and blank 5, freeing record 2 sets its next1 to 5, blank to 2 and
    // count to 4.
    r->next1 = table->blank;
    table->blank = record;
    table->count--;
}

int freeChainLength(const SymbolTable *table)
{
    if (!table) return 0;
    int n = 0;
    int cur = table->blank;
    // Bounded by the slot count: a damaged chain cannot loop forever.
    while (cur >= 0 && cur < table->capacity && n < table->capacity) {
        int next = table->records[cur].next1;
        // The slot never used ends the chain and is not counted as freed.
        if (next == -1) break;
        n++;
        cur = next;
    }
    return n;
}

int writtenRange(const SymbolTable *table)
{
    // Live plus freed slots give the number of the first slot never used. In the example of
    // freeing record 2 that is 4 + 1 = 5, although only four records are live. Loops up to it must
    // still skip the freed ones.
    return table ? table->count + freeChainLength(table) : -1;
}

// ---------------------------------------------------------------- compaction

SymbolTable *compactTable(const SymbolTable *old, std::vector<int> *mapOut)
{
    auto *t = createTable();
    t->startX = old->startX;
    t->startY = old->startY;
    t->pageX = old->pageX;
    t->pageY = old->pageY;
    int walked = std::min(writtenRange(old), old->capacity - 1) + 1;
    // The growth step follows the size of the old table: 1500 walked slots give steps of 150, a
    // small table gets 10.
    int step = std::max(10, walked / 10);
    std::vector<int> map;
    if (!tryResize(map, static_cast<size_t>(std::max(walked, 0))))
        endProcess("Create Copy Refarence list allocate memory Miss!!");
    std::fill(map.begin(), map.end(), -1);
    for (int i = 0; i < walked; i++) {
        const SymbolRecord &r = old->records[i];
        if (!isLive(r)) continue;
        int k = t->count;
        t->records[k] = r;
        map[i] = k;
        t->count++;
        if (t->count >= t->capacity) RegistSymbol(t, step);
    }
    t->blank = t->count;
    // With slots 0, 1 and 3 live and 2 free, map is 0, 1, -1, 2: a link to 3 becomes 2, and a link
    // to the dropped slot or out of range becomes -1.
    auto renum = [&](int n) { return n >= 0 && n < walked ? map[n] : -1; };
    t->startLine = renum(old->startLine);
    t->freeText = renum(old->freeText);
    for (int i = 0; i < t->count; i++) {
        SymbolRecord &r = t->records[i];
        r.next1 = renum(r.next1);
        // The free-text chain runs through from-1 as well.
        r.from1 = renum(r.from1);
        // from2 of a free text is a font index, so renumbering it would change the font. An
        // attached text keeps the number of its record in y, which therefore has to follow.
        if (r.type != kSymFreeText) {
            r.next2 = renum(r.next2);
            r.from2 = renum(r.from2);
        } else if (r.x == kAttachedX) {
            r.y = static_cast<float>(renum(static_cast<int>(r.y)));
        }
    }
    // The column heads are record numbers too.
    t->index = old->index;
    t->indexSize = old->indexSize;
    for (ColumnIndex &c : t->index) c.head = renum(c.head);
    if (mapOut) *mapOut = std::move(map);
    return t;
}

void compactFlow(Flow *flow)
{
    if (!flow || !flow->table) return;
    // The old table is the source of the copy and can go only afterwards. Record numbers held by
    // callers are stale from here on, and no map is handed back.
    SymbolTable *t = compactTable(flow->table);
    t->flow = flow;
    freeTable(flow->table);
    flow->table = t;
}

void newFlowContents(Flow *flow)
{
    // Runs only on a table without records, so the start symbol and its line head are made once.
    if (!flow || !flow->table || flow->table->count >= 1) return;
    SymbolTable *t = flow->table;
    int start = newSymbol(flow, kSymStart);
    int head = newSymbol(flow, kSymHead);
    t->startX = t->startY = 0.0f;
    t->startLine = head;
    // Fetched after both newSymbol calls, as either may move the records.
    SymbolRecord &s = t->records[start];
    s.detail = flow->node;
    s.comment1 = flow->name;
    setLink1(t, head, start, 0, kUnjoined);
    if (t->indexSize > 0) t->index[0].head = head;
}

// ---------------------------------------------------------------- column index

namespace {

void growIndex(SymbolTable *t, int column)
{
    if (column < t->indexSize) return;
    int old = t->indexSize;
    // Grows past the need: column 120 in an index of 100 gives 170 entries, so the next columns
    // need no resize.
    int size = column + kIndexStep;
    t->index.resize(static_cast<size_t>(size));
    t->indexSize = size;
    ZorPrint("index更新[(%d) %d->%d]\n", column, old, size);
}

} // namespace

int coverColumn(SymbolTable *t, int column)
{
    if (!t) return column;
    if (column < 0) {
        // The whole grid moves right, so what stood in column c stands in c + shift.
        int shift = -column;
        int range = std::min(writtenRange(t), t->capacity - 1);
        int maxX = 0;
        for (int i = 0; i <= range; i++) {
            SymbolRecord &r = t->records[i];
            // Free texts stay put; for an attached one x is a marker value and adding to it would
            // break the attachment.
            if (!isLive(r) || r.type == kSymFreeText) continue;
            r.x += static_cast<float>(shift);
            maxX = std::max(maxX, static_cast<int>(r.x));
        }
        t->startX += static_cast<float>(shift);
        int old = t->indexSize;
        // Empty entries at the end make up for those put in front, so 100 entries shifted by 2
        // return to 100 if the last two are unused. An entry with a head is never dropped.
        t->index.insert(t->index.begin(), static_cast<size_t>(shift), ColumnIndex{});
        while (static_cast<int>(t->index.size()) > old && t->index.back().head == -1) t->index.pop_back();
        t->indexSize = static_cast<int>(t->index.size());
        growIndex(t, maxX);
        column = 0;
    }
    growIndex(t, column);
    return column;
}

void rebuildColumnIndex(SymbolTable *t)
{
    if (!t) return;
    std::vector<int> heads;
    int range = std::min(writtenRange(t), t->capacity);
    for (int i = 0; i < range; i++) {
        const SymbolRecord &r = t->records[i];
        if (isLive(r) && r.type == kSymHead) heads.push_back(i);
    }
    rebuildColumnIndex(t, heads);
}

void rebuildColumnIndex(SymbolTable *t, const std::vector<int> &heads)
{
    if (!t) return;
    for (ColumnIndex &c : t->index) c.head = -1;
    int range = std::min(writtenRange(t), t->capacity);
    for (int i : heads) {
        if (i < 0 || i >= range) continue;
        // The fraction is cut off, so a head at x 3.5 belongs to column 3.
        int col = static_cast<int>(t->records[i].x);
        if (col < 0) continue;
        growIndex(t, col);
        // The first head in the list keeps the column. The overload without a list gathers heads
        // in ascending order, so there the lowest record number wins.
        if (t->index[col].head == -1) t->index[col].head = i;
    }
}

// ---------------------------------------------------------------- dump

std::string symbolDump(const SymbolTable *table, int record)
{
    const SymbolRecord *r = symbolAt(table, record);
    if (!r) return {};
    std::string s;
    char line[256];
    auto add = [&](const char *fmt, auto... args) {
        // snprintf cuts at the buffer size; the comments, which can be longer, are therefore
        // appended directly and not through add.
        std::snprintf(line, sizeof line, fmt, args...);
        s += line;
    };
    const char *rule = "------------------------------------------------\n";
    s += "\n";
    s += rule;
    s += "\tsymbol infomation\n";
    s += rule;
    add("record no.     : %d    \n", record);
    add("symbol type    : %d    \n", r->type);
    add("symbol status  : %x    \n", r->status);
    add("symbol position: %d,%d \n", static_cast<int>(r->x), static_cast<int>(r->y));
    s += "symbol comment1: [" + r->comment1 + "]  \n";
    s += "symbol comment2: [" + r->comment2 + "]  \n";
    s += "---<Next1 Link>---\n";
    add("\trecord no. : %d    \n", r->next1);
    add("\tyoffset    : %d    \n", r->link1Rows);
    add("\tcon type   : %d    \n", r->link1Con);
    s += "---<from1 Link>---\n";
    add("\trecord no. : %d    \n", r->from1);
    s += "---<Next2 Link>---\n";
    add("\trecord no. : %d    \n", r->next2);
    add("\txoffset    : %d    \n", r->link2Cols);
    add("\tyoffset    : %d    \n", r->link2Rows);
    add("\tcon type   : %d    \n", r->link2Con);
    s += "---<from2 Link>---\n";
    add("\trecord no. : %d    \n", r->from2);
    return s;
}

void dumpSymbol(const SymbolTable *table, int record)
{
    std::string s = symbolDump(table, record);
    // Printed through %s, so a percent sign in a comment is not taken as a format.
    ZorPrint("%s", s.c_str());
}
