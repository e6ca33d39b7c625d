// The name rule and the picker trees: what the statement editor offers from
// the program's database and from the language library.
#include "statement/names/names.h"

#include "statement/statement.h"
#include "symbols/symbols.h"

#include <cstring>

// Fills the picker trees that the statement editor offers and decides which of its three creation
// buttons may be used. buildLanguagePickers loads the trees that depend on the library, and
// buildRoutinePickers loads those of the current routine and module. Both clear the old items
// first and leave the captions in place. Each item made for an Instance owns a Selection, which
// goes when its tree is cleared. enableNewButtons searches these trees for the typed name, so it
// gives a current answer only after they have been filled, which is why buildRoutinePickers calls
// it last.
const char kPageLocal[] = "LOCAL変数";
const char kPageGlobal[] = "GLOBAL変数";
const char kPageUserFunc[] = "ユーザー関数";
const char kPageLibFunc[] = "ライブラリ関数";
const char kPageClassType[] = "クラス/型";
const char kPageLiteral[] = "リテラル文字列";
const char kFolderParams[] = "パラメータ変数";
const char kFolderTypes[] = "変数型";
const char kFolderClasses[] = "記憶クラス";
const char kPaletteOperators[] = "演/比";
const char kPaletteLogic[] = "論/括";
const char kTabNames[] = "変数・関数";
const char kTabNamesHint[] = "ローカル変数/グローバル変数/ユーザー関数/ライブラリ関数";
const char kTabOther[] = "その他";
const NewButton kNewButtons[3] = {
    {"新規Local変数", "ローカル変数として新規登録します。"},
    {"新規Global変数", "グローバル変数として新規登録します。"},
    {"新規関数", "新規サブルーチン登録します。"},
};

namespace {

// Library functions without a category share this folder.
const char kFolderNoCategory[] = "未分類";

// Longest name that a base file reads back after its "<" (a 99-byte token).
constexpr size_t kNameMax = 98;

} // namespace

// Checks in order length, first character, refused characters and the arrow rule. A name of 98
// bytes passes and one of 99 fails; "a1" passes and "1a" fails.
bool isIdentifier(std::string_view text)
{
    if (text.empty() || text.size() > kNameMax) return false;
    if (text[0] >= '0' && text[0] <= '9') return false;
    // Blanks of any kind would end the name when a base file is read back.
    static const char kRefused[] = "+/*,.&%'#;:~={}[]()<\"\\ \t\n\r\v\f";
    // strchr also matches the terminator of kRefused, so a NUL byte is kept out of this test and
    // refused by the find below.
    for (char c : text)
        if (c != '\0' && std::strchr(kRefused, c)) return false;
    if (text.find('\0') != std::string_view::npos) return false;
    bool minus = text.find('-') != std::string_view::npos;
    bool greater = text.find('>') != std::string_view::npos;
    // A minus or a greater sign is accepted only in a text that contains "->": "p->x" passes,
    // while "a-b" and "a>b" fail.
    if (minus || greater) return text.find("->") != std::string_view::npos;
    return true;
}

// ---------------------------------------------------------------- trees

PickerItem::~PickerItem() { freeSelection(sel); }

// Destroying the items also destroys their children and selections, so pointers from an earlier
// findItem dangle afterwards. The caption stays.
void clearTree(PickerTree *tree)
{
    if (tree) tree->items.clear();
}

namespace {

// Depth first: an item is compared before its children, and its children before the next sibling.
// Folder texts match too, so a typed name equal to a folder's text counts as found.
const PickerItem *findIn(const std::vector<std::unique_ptr<PickerItem>> &items, std::string_view text)
{
    for (const auto &item : items) {
        if (item->text == text) return item.get();
        if (const PickerItem *hit = findIn(item->children, text)) return hit;
    }
    return nullptr;
}

// A null comment becomes an empty text, because a std::string must not be built from a null
// pointer.
std::string commentOf(const Instance *inst)
{
    const char *c = instanceComment(inst);
    return c ? c : "";
}

// The new item takes over the Selection from selectionFor and frees it in its destructor.
std::unique_ptr<PickerItem> item(std::string text, std::string comment, Instance *inst)
{
    auto it = std::make_unique<PickerItem>();
    it->text = std::move(text);
    it->comment = std::move(comment);
    const char *array = getProperty(inst, "KEY_VALARRY");
    it->icon = array && array[0] ? kIconArray : kIconItem;
    it->sel = inst ? selectionFor(inst) : nullptr;
    return it;
}

// A database item: the Instance's name and comment.
std::unique_ptr<PickerItem> instanceItem(Instance *inst) { return item(instanceName(inst), commentOf(inst), inst); }

std::unique_ptr<PickerItem> folder(const char *text)
{
    auto it = std::make_unique<PickerItem>();
    it->text = text;
    it->icon = kIconFolder;
    return it;
}

void addInstances(std::vector<std::unique_ptr<PickerItem>> *items, const std::vector<Instance *> &list)
{
    for (Instance *inst : list) items->push_back(instanceItem(inst));
}

// The entries of one word list of the library: value text, comment.
void addWords(std::vector<std::unique_ptr<PickerItem>> *items, Instance *lang, const char *key)
{
    Instance *define = documentList(lang, 0);
    if (!define) return;
    ClassRecord *str = lookupClass("str");
    // The entries of a word list are told apart by their value, not by the key they are looked up
    // with, so the value becomes the item text. Members of another class than "str" are passed
    // over.
    for (Instance *e : findMembers(define, key)) {
        if (e->cls != str) continue;
        const std::string *v = strValue(e);
        items->push_back(item(v ? *v : std::string(), commentOf(e), e));
    }
}

void fillLibFuncs(PickerTree *tree, Instance *lang)
{
    // These plain pointers stay valid while tree->items grows, since the vector moves its
    // unique_ptrs and not the items they point to.
    std::vector<PickerItem *> folders; // in order of first appearance
    for (Instance *f : langFuncsOf(lang)) {
        const char *cat = getProperty(f, "KEY_FUNCCATEGORY");
        // A missing and an empty category both lead to the shared folder, as does a category
        // spelled the same as that folder.
        const char *name = cat && cat[0] ? cat : kFolderNoCategory;
        PickerItem *dir = nullptr;
        for (PickerItem *d : folders)
            if (d->text == name) dir = d;
        // A folder is created only when no earlier one has the name, so categories A, B, A give
        // two folders, with the first and third function both under A.
        if (!dir) {
            tree->items.push_back(folder(name));
            dir = tree->items.back().get();
            folders.push_back(dir);
        }
        dir->children.push_back(instanceItem(f));
    }
}

} // namespace

// Keeps the order of editor->literals. The tree holds copies of the texts, so it must be refreshed
// after the history changes.
void refreshLiteralTree(NamesEditor *editor)
{
    clearTree(&editor->literal);
    for (const std::string &text : editor->literals) {
        auto it = std::make_unique<PickerItem>();
        it->text = text;
        it->icon = kIconLiteral;
        editor->literal.items.push_back(std::move(it));
    }
}

// The result points into the tree and lasts only until the tree is cleared or refilled.
const PickerItem *findItem(const PickerTree &tree, std::string_view text) { return findIn(tree.items, text); }

// Captions are set once here, since refilling replaces only the items. The trees start empty, and
// the caller releases the set with freeLanguagePickers.
LanguagePickers *createLanguagePickers()
{
    auto *p = new LanguagePickers;
    p->libFuncs.caption = kPageLibFunc;
    p->classTypes.caption = kPageClassType;
    p->user.caption = "ユーザー定義";
    p->operate.caption = "演算子";
    p->compare.caption = "比較演算子";
    p->logic.caption = "論理・ビット演算";
    p->kakko.caption = "括弧系";
    return p;
}

// Frees all trees with their selections. An editor only borrows this set, so none may still use
// its language pointer afterwards.
void freeLanguagePickers(LanguagePickers *pickers) { delete pickers; }

void buildLanguagePickers(Instance *lang, LanguagePickers *p)
{
    if (!p) return;
    // Clearing comes before the language check, so a null or unsuitable Instance leaves empty
    // trees rather than the items of the previous library.
    for (PickerTree *t : {&p->libFuncs, &p->classTypes, &p->user, &p->operate, &p->compare, &p->logic, &p->kakko})
        clearTree(t);
    if (!lang || !classIsLanguage(lang->cls)) return;
    fillLibFuncs(&p->libFuncs, lang);
    // Both folders are added even when their word list is empty. Each is filled through back()
    // right after its push, before the next folder takes that place.
    p->classTypes.items.push_back(folder(kFolderTypes));
    addWords(&p->classTypes.items.back()->children, lang, "KEY_VALTYPE");
    p->classTypes.items.push_back(folder(kFolderClasses));
    addWords(&p->classTypes.items.back()->children, lang, "KEY_CLASS");
    addWords(&p->user.items, lang, "KEY_USER");
    addWords(&p->operate.items, lang, "KEY_OPERATE");
    addWords(&p->compare.items, lang, "KEY_COMP_OPERATE");
    addWords(&p->logic.items, lang, "KEY_LOGIC_OPERATE");
    addWords(&p->kakko.items, lang, "KEY_KAKKO");
}

void refillLanguagePickers(LanguagePickers *pickers, Instance *lang) { buildLanguagePickers(lang, pickers); }

// ---------------------------------------------------------------- editor

NamesEditor::~NamesEditor() = default;

void buildRoutinePickers(NamesEditor *editor, Instance *routine, Instance *module, const char *typedText)
{
    if (!editor) return;
    editor->routine = routine;
    editor->module = module;
    editor->local.caption = kPageLocal;
    editor->global.caption = kPageGlobal;
    editor->userFuncs.caption = kPageUserFunc;
    editor->literal.caption = kPageLiteral;
    clearTree(&editor->local);
    clearTree(&editor->global);
    clearTree(&editor->userFuncs);
    // A subroutine shows its locals first and then a parameter folder, which is present even
    // without parameters. An entry routine shows its own variables without a folder, and any other
    // routine leaves the local tree empty.
    if (isSubroutine(routine)) {
        addInstances(&editor->local.items, localsOf(routine));
        editor->local.items.push_back(folder(kFolderParams));
        addInstances(&editor->local.items.back()->children, parametersOf(routine));
    } else if (isEntryRoutine(routine)) {
        addInstances(&editor->local.items, independentsOf(routine));
    }
    // Without a module the global and function trees stay empty, so they hold nothing left over
    // from the module shown before.
    if (module) {
        addInstances(&editor->global.items, globalsOf(module));
        addInstances(&editor->userFuncs.items, subroutinesOf(module));
    }
    refreshLiteralTree(editor);
    enableNewButtons(editor, typedText);
}

void enableNewButtons(NamesEditor *editor, const char *typedText)
{
    if (!editor) return;
    // All three start off, so each early return below leaves them disabled.
    editor->newLocalEnabled = editor->newGlobalEnabled = editor->newFunctionEnabled = false;
    std::string_view text = typedText ? typedText : "";
    // One trailing blank is forgiven: "abc " is tested as "abc", while "abc" with two blanks still
    // ends in one and is refused.
    if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!isIdentifier(text)) return;
    // A name taken by a user function, a library function or a class/type word blocks all three
    // buttons. The library test is skipped when no language set is installed.
    if (findItem(editor->userFuncs, text)) return;
    if (editor->language &&
        (findItem(editor->language->libFuncs, text) || findItem(editor->language->classTypes, text)))
        return;
    // A local and a global may share a name, but a function may share with neither. If "x" is only
    // in the local tree, just the global button is enabled. Parameters count as local, because the
    // search enters their folder.
    bool local = findItem(editor->local, text) != nullptr;
    bool global = findItem(editor->global, text) != nullptr;
    editor->newLocalEnabled = !local;
    editor->newGlobalEnabled = !global;
    editor->newFunctionEnabled = !local && !global;
}
