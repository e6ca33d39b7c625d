// Creating and editing user variables and functions from the statement
// editor: where each kind lives, the duplicate check and the dialogs.
#include "statement/names/names.h"

#include "platform/textcode.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <algorithm>

// Creates and edits user variables and subroutines for the statement editor, and holds the fixed
// layouts of its two dialogs. newVariable and newFunction follow one path: check the name, refuse
// a duplicate, create the Instance, put it in its list, run the matching edit function, then
// return a factor token that refers to it. If the edit is refused, the Instance leaves its list
// and is freed, so a cancelled creation leaves nothing behind. The edit functions also work alone
// on an existing Instance; they copy its properties into a form, pass it to the dialog callback
// and write the result back.
const VariableDialogLayout kVariableDialogLayout = {
    "変数設定", 640, 128, {{"変数型", 96}, {"変数名", 120}, {"配列", 80}, {"コメント", 360}},
    "この変数の宣言文を出力する。", "登録", "ｷｬﾝｾﾙ"};
const FunctionDialogLayout kFunctionDialogLayout = {
    "関数設定", 640, 170, {{"カテゴリ", 140}, {"関数名", 140}, {"コメント", 350}}, "パラメータ設定",
    {{"変数型", 96}, {"変数名", 120}, {"配列", 80}, {"コメント", 360}},
    {"新規", "挿入", "削除", "複写", "貼付"}, "登録", "ｷｬﾝｾﾙ"};

namespace {

// Turns an unset property into empty text, since a std::string must not be built from a null
// pointer.
std::string textOf(const char *s) { return s ? std::string(s) : std::string(); }

// The list a new variable of that kind goes into; null when the editor's
// routine does not fit the kind.
Instance *targetList(NamesEditor *editor, int kind)
{
    switch (kind) {
    case kVarGlobal: return editor->module ? documentList(editor->module, 0) : nullptr;
    case kVarEntry: return isEntryRoutine(editor->routine) ? findOwnedList(editor->routine, "independ") : nullptr;
    case kVarLocal: return isSubroutine(editor->routine) ? findOwnedList(editor->routine, "local") : nullptr;
    default: return nullptr;
    }
}

// Adds through the routine and module operations, which give the storage
// class (notifyOwner 1 for global and entry variables, 2 for locals).
void place(NamesEditor *editor, int kind, Instance *var)
{
    if (kind == kVarGlobal) addGlobal(editor->module, var);
    else if (kind == kVarEntry) addIndependent(editor->routine, var);
    else addLocal(editor->routine, var);
}

// Mirrors place() for a creation that is given up. It only takes the variable out of its list; the
// caller still owns it and has to free it.
void unplace(int kind, Instance *var)
{
    if (kind == kVarGlobal) removeGlobal(var);
    else if (kind == kVarEntry) removeIndependent(var);
    else removeLocal(var);
}

// The token keeps its own copy of the selection, so the temporary one made here has to be freed or
// it would stay registered with inst.
Token *factorOf(Instance *inst)
{
    Selection *sel = selectionFor(inst);
    Token *t = factorFor(sel);
    freeSelection(sel);
    return t;
}

void duplicate() { ZorPrint("error 変数名重複\n"); }

// The parameter rows become the subroutine's parameters in row order. A
// parameter that keeps its name keeps its Instance (statements refer to
// it); parameters no row names any more are freed.
void storeParameters(Instance *sub, const std::vector<ParamRow> &rows)
{
    // Taken before any row is handled, so the last loop sees just the parameters that existed at
    // the start. With a, b, c stored and rows c, a, d, the result is c at 0, a at 1, a new d at 2,
    // and b is freed.
    std::vector<Instance *> old = parametersOf(sub);
    std::vector<Instance *> kept;
    for (size_t i = 0; i < rows.size(); i++) {
        const ParamRow &row = rows[i];
        Instance *p = nullptr;
        // The name is the only key, so a renamed row counts as a new parameter and the Instance
        // under the old name is freed below.
        for (Instance *o : old)
            if (o->name == row.name) p = o;
        if (!p) {
            p = createByClassName(row.name.c_str(), "str");
            if (!p) continue;
            addParameter(sub, p);
        }
        setProperty(p, "KEY_VALTYPE", row.type.c_str());
        setProperty(p, "KEY_VALARRY", row.array.c_str());
        setInstanceComment(p, row.comment.c_str());
        setParameterPosition(p, static_cast<int>(i));
        kept.push_back(p);
    }
    for (Instance *o : old) {
        if (std::find(kept.begin(), kept.end(), o) != kept.end()) continue;
        // Out of the list first, then freed, so that the subroutine does not keep a pointer to a
        // dead Instance.
        removeParameter(o);
        freeInstance(o);
    }
}

} // namespace

// Stops at the first bad row and returns its message, with the row's index in *row, or null and -1
// when all rows pass. The row pointer may be null. The messages are string literals, so the caller
// never frees them.
const char *checkParameterRows(const std::vector<ParamRow> &rows, int *row)
{
    for (size_t i = 0; i < rows.size(); i++) {
        const char *message = nullptr;
        if (rows[i].name.empty()) {
            message = "変数名が未入力です。p0";
        } else {
            // Only later rows are compared, so the first row of an equal pair is reported: for a,
            // b, a that is row 0, found at j = 2.
            for (size_t j = i + 1; j < rows.size() && !message; j++)
                if (rows[j].name == rows[i].name) message = "パラメータ名が重複しています。p1";
            if (!message && !isIdentifier(rows[i].name)) message = "変数名にふさわしくない文字が含まれています。p2";
        }
        if (message) {
            if (row) *row = static_cast<int>(i);
            return message;
        }
    }
    if (row) *row = -1;
    return nullptr;
}

// Returns 0 when the form was stored and 1 when an argument is null or the dialog refuses; a
// refusal leaves the variable untouched. Without a dialog the form is written back as it was read,
// which gives a new variable its empty type and array texts and a set declare flag. The name is
// shown in the form but not written back.
int editVariable(NamesEditor *editor, Instance *variable)
{
    if (!editor || !variable) return 1;
    VariableForm form;
    form.type = textOf(getProperty(variable, "KEY_VALTYPE"));
    form.name = instanceName(variable);
    form.array = textOf(getProperty(variable, "KEY_VALARRY"));
    form.comment = textOf(instanceComment(variable));
    // A variable that never had the switch is declared unless the user says not.
    form.declare = getProperty(variable, "KEY_VALDECL") ? isFlagProperty(variable, "KEY_VALDECL") != 0 : true;
    if (editor->variableDialog && editor->variableDialog(editor->dialogUser, &form) != 0) return 1;
    setProperty(variable, "KEY_VALTYPE", form.type.c_str());
    setProperty(variable, "KEY_VALARRY", form.array.c_str());
    setInstanceComment(variable, form.comment.c_str());
    setFlagProperty(variable, "KEY_VALDECL", form.declare ? 1 : 0);
    return 0;
}

int editFunction(NamesEditor *editor, Instance *subroutine)
{
    if (!editor || !isSubroutine(subroutine)) return 1;
    FunctionForm form;
    form.category = textOf(getProperty(subroutine, "KEY_FUNCCATEGORY"));
    form.name = instanceName(subroutine);
    form.comment = textOf(instanceComment(subroutine));
    // Rows are filled by parameter position, the same order storeParameters later assigns from the
    // row index.
    for (int i = 0, n = parameterCount(subroutine); i < n; i++) {
        Instance *p = parameterAt(subroutine, i);
        form.rows.push_back({textOf(getProperty(p, "KEY_VALTYPE")), instanceName(p),
                             textOf(getProperty(p, "KEY_VALARRY")), textOf(instanceComment(p))});
    }
    // Each round shows the same form again, so the user's input survives a rejected check and
    // comes back with the message and the offending row selected.
    for (;;) {
        if (editor->functionDialog && editor->functionDialog(editor->dialogUser, &form) != 0) return 1;
        setProperty(subroutine, "KEY_FUNCCATEGORY", form.category.c_str());
        setInstanceComment(subroutine, form.comment.c_str());
        int row = -1;
        const char *message = checkParameterRows(form.rows, &row);
        if (!message) break;
        form.message = message;
        form.selectedRow = row;
        // Without a dialog nobody can correct the rows.
        if (!editor->functionDialog) return 1;
    }
    form.message.clear();
    // Reached only with checked rows. Matching by name relies on that: two rows with one name
    // would both claim the same Instance.
    storeParameters(subroutine, form.rows);
    return 0;
}

Token *newVariable(NamesEditor *editor, int kind, const char *name)
{
    if (!editor || !name || !isIdentifier(name)) return nullptr;
    // Also settles that the kind fits the current routine, so place() and unplace() can treat
    // whatever is neither global nor entry as a local.
    Instance *list = targetList(editor, kind);
    if (!list) return nullptr;
    // Looks just for members of class "str", the class new variables are created with.
    if (findMember(list, name, lookupClass("str"))) {
        duplicate();
        return nullptr;
    }
    Instance *var = createByClassName(name, "str");
    if (!var) return nullptr;
    setInstanceComment(var, "");
    place(editor, kind, var);
    if (editVariable(editor, var) != 0) {
        unplace(kind, var);
        freeInstance(var);
        return nullptr;
    }
    return factorOf(var);
}

Token *newFunction(NamesEditor *editor, const char *name)
{
    if (!editor || !editor->module || !name || !isIdentifier(name)) return nullptr;
    Instance *list = documentList(editor->module, 2);
    // Unlike the variable check, a member of any class with this name blocks the new function.
    if (!findMembers(list, name).empty()) {
        duplicate();
        return nullptr;
    }
    Instance *sub = createByClassName(name, "_subroutine");
    if (!sub) return nullptr;
    setInstanceComment(sub, "");
    addSubroutine(editor->module, sub);
    if (editFunction(editor, sub) != 0) {
        removeSubroutine(sub);
        freeInstance(sub);
        return nullptr;
    }
    Token *t = factorOf(sub);
    // Called last, once the edit was accepted and the token exists, so the owner never hears of a
    // subroutine that is cancelled and freed.
    if (editor->subroutineCreated) editor->subroutineCreated(editor->ownerUser, sub);
    return t;
}
