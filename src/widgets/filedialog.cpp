// File dialogs built from the toolkit's own widgets on Disk_ListDir and
// Disk_Stat. Callbacks only note what happened; the step acts on it, so the
// list is never refilled from inside its own handler.
#include "widgets/filedialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/disk.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget_internal.h"

namespace {

// Runs an open or save dialog as a small state machine over the toolkit's widgets. Callbacks write
// an ACT_ code into the record's pending field, and FileDialog_Step takes that code, then changes
// folder, fills the name box or settles the result. Both modes go through accept, which enters a
// folder, refuses the name, asks about overwriting or fixes the chosen path. The list box rows and
// the entries vector are filled together and share their index, so a row number leads straight to
// its path. The record must outlive the widgets, because their callbacks hold a pointer to it.
enum { ACT_NONE, ACT_SELECT, ACT_OPEN_ROW, ACT_UP, ACT_OK, ACT_CANCEL, ACT_YES, ACT_NO };

// Handed by address to the toolkit when a dialog opens and closes. OpenFileDialog copies it into
// the record, which marks the window as one that CloseFileDialog has to close.
DialogSet *g_fileSet = nullptr;

bool globMatch(const char *p, const char *s)
{
    for (; *p; p++, s++) {
        if (*p == '*') {
            // Tries the rest of the pattern at each remaining position, the end included, so a
            // star also matches nothing: "*.flx" against "a.flx" fails at "a" and succeeds at
            // ".flx".
            for (const char *t = s;; t++) {
                if (globMatch(p + 1, t)) return true;
                if (!*t) return false;
            }
        }
        if (!*s) return false;
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    // The pattern has run out, so the name must have too: "*.fl" does not match "a.flx".
    return !*s;
}

std::string parentOf(const std::string &folder)
{
    if (folder.size() <= 1) return "/";
    // The search starts before the closing slash: for "/home/a/" it begins at index 6, finds the
    // slash at 5 and gives "/home/".
    size_t cut = folder.rfind('/', folder.size() - 2);
    return cut == std::string::npos ? "/" : folder.substr(0, cut + 1);
}

int kindOf(const std::string &path)
{
    // Starts as none, so a path whose stat leaves the kind unset counts as absent.
    int kind = kDiskKindNone;
    Disk_Stat(path.c_str(), &kind);
    return kind;
}

// The extension of the first pattern ("*.flx" gives ".flx"), or "".
std::string defaultExtension(const std::string &pattern)
{
    std::string first = pattern.substr(0, pattern.find(';'));
    // A wildcard in the extension leaves nothing definite to append, so "*.*" gives an empty
    // string, while "*.flx;*.txt" gives ".flx".
    if (first.size() > 2 && first[0] == '*' && first[1] == '.' && first.find_first_of("*?", 1) == std::string::npos)
        return first.substr(1);
    return "";
}

void say(FileDialog *fd, const char *text)
{
    LabelSetText(fd->message, text);
}

// OK is disabled while the answer buttons show, and the step drops the other actions except
// cancel, so the path held in chosen stays the one the question names.
void setConfirming(FileDialog *fd, bool on)
{
    fd->confirming = on ? 1 : 0;
    SetWidgetEnable(fd->yes, on ? WIDGET_ENABLED : WIDGET_HIDDEN);
    SetWidgetEnable(fd->no, on ? WIDGET_ENABLED : WIDGET_HIDDEN);
    SetWidgetEnable(fd->ok, on ? WIDGET_DISABLED : WIDGET_ENABLED);
}

void choose(FileDialog *fd, const std::string &path)
{
    fd->chosen = path;
    fd->result = FILE_CHOSEN;
}

// OK: a folder is entered; a file is checked by the mode's rules.
void accept(FileDialog *fd)
{
    std::string typed = TextBoxText(fd->name);
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    if (typed.empty()) {
        say(fd, "ファイル名を入力してください。");
        return;
    }
    // A leading slash makes the typed text a full path. Otherwise it is joined to the folder,
    // which relies on folder ending in a slash.
    std::string path = typed[0] == '/' ? typed : fd->folder + typed;
    int kind = kindOf(path);
    if (kind == kDiskKindDir) {
        // The text named the folder being entered; left in the box, a relative name would be
        // looked up inside that folder at the next OK.
        TextBoxSetText(fd->name, "");
        FileDialogShowFolder(fd, path);
        return;
    }
    // A name typed without its extension gets the type's one.
    std::string ext = defaultExtension(fd->pattern);
    if (kind == kDiskKindNone && !ext.empty() && !FileNameMatches(path.c_str(), fd->pattern.c_str())) {
        std::string withExt = path + ext;
        int k2 = kindOf(withExt);
        // Save takes the extended name outright, since the file may be new; open takes it only if
        // something exists there. With "*.flx", typing "map" gives "map.flx" for save, while open
        // without such a file keeps "map".
        if (fd->mode == FILE_DIALOG_SAVE || k2 != kDiskKindNone) {
            path = withExt;
            kind = k2;
        }
    }
    if (fd->mode == FILE_DIALOG_OPEN) {
        // With existing_only off, a name with no file behind it is accepted, so the caller must be
        // ready for a path that does not exist.
        if (kind != kDiskKindFile && fd->existing_only) {
            say(fd, "ファイルが見つかりません。");
            return;
        }
        choose(fd, path);
        return;
    }
    if (kind == kDiskKindFile) {
        std::string name = path.substr(path.rfind('/') + 1);
        say(fd, ("「" + name + "」は既に存在します。上書きしますか？").c_str());
        fd->chosen = path; // the answer "はい" takes it
        // The result stays FILE_PENDING here; ACT_YES in the step turns it into FILE_CHOSEN.
        setConfirming(fd, true);
        return;
    }
    // Reached when the path is neither a folder nor a plain file, or when the added extension led
    // to a folder.
    if (kind != kDiskKindNone) {
        say(fd, "このファイル名は使用できません。");
        return;
    }
    choose(fd, path);
}

void noteList(void *, int reason, void *arg)
{
    auto *fd = static_cast<FileDialog *>(arg);
    // A double click reports the selection first and the double click after it in the same pass.
    // The selection yields to an action already noted, and the double click replaces it.
    if (reason == LISTBOX_SELECTED && fd->pending == ACT_NONE) fd->pending = ACT_SELECT;
    if (reason == LISTBOX_DOUBLE_CLICK) {
        fd->pending = ACT_OPEN_ROW;
        fd->pending_row = fd->list->double_clicked;
    }
}

// Enter in the name box is "OK"; leaving it otherwise is not.
void noteName(void *, int reason, void *arg)
{
    auto *fd = static_cast<FileDialog *>(arg);
    // The reason tells that editing ended but not how, so the key event of the pass is examined. A
    // manager without a window has no such event.
    if (reason == TEXTBOX_EDIT_END && fd->wm->window && WidgetEditCode(&fd->wm->window->key_event) == EDIT_ENTER)
        fd->pending = ACT_OK;
}

// The action is a template argument, so each button gets a plain function and arg stays free for
// the record.
template <int Action> void noteButton(void *, int, void *arg) { static_cast<FileDialog *>(arg)->pending = Action; }

ButtonWidget *button(WidgetManager *wm, FileDialog *fd, double x, double y, double w, const char *text, WidgetCallback cb)
{
    ButtonParams bp{x, y, w, 24, text};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(b, cb, fd, 0, 0, 0);
    return b;
}

// A folder too long for its line shows its end, marked where it was cut.
std::string fittedFolder(const std::string &folder, int room)
{
    const std::string mark = "…";
    size_t at = 0;
    // The mark is counted in the width as soon as something has been cut, so the text fits
    // together with its mark.
    while (at < folder.size() && LookTextWidth((at ? mark + folder.substr(at) : folder).c_str()) > room) {
        unsigned char b = static_cast<unsigned char>(folder[at]);
        // Steps over whole EUC-JP characters: one byte for ASCII, three after 0x8F, otherwise two.
        // A cut inside a character would garble the text after it. A truncated last character can
        // push at past the end, hence the min below.
        at += b < 0x80 ? 1 : b == 0x8F ? 3 : 2;
    }
    return at ? mark + folder.substr(std::min(at, folder.size())) : folder;
}

} // namespace

int FileNameMatches(const char *name, const char *patterns)
{
    std::string all = patterns && *patterns ? patterns : "*";
    size_t from = 0;
    for (;;) {
        size_t semi = all.find(';', from);
        std::string one = all.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        // Empty pieces, such as the one after a trailing ";", are skipped and match nothing.
        if (!one.empty() && globMatch(one.c_str(), name)) return 1;
        if (semi == std::string::npos) return 0;
        from = semi + 1;
    }
}

void FileDialogShowFolder(FileDialog *fd, const std::string &folderIn)
{
    // Shown and climbed as its real path: ".." of "./" is the parent of
    // the current folder, not the root.
    std::string folder = folderIn.empty() ? "./" : folderIn;
    if (char *full = Disk_FullPath(folder.c_str())) {
        folder = full;
        std::free(full);
    }
    if (folder.back() != '/') folder += '/';
    int count = 0, err = 0;
    DiskEntry *list = Disk_ListDir(folder.c_str(), &count, &err);
    // Nothing in the record has changed yet, so after a failure the old folder, its entries and
    // the rows on show still belong together.
    if (!list) {
        say(fd, "フォルダを開けません。");
        return;
    }
    fd->folder = folder;
    fd->entries.clear();
    std::vector<FileDialogEntry> folders, files;
    for (int i = 0; i < count; i++) {
        const char *n = list[i].name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
        if (list[i].kind == kDiskKindDir) folders.push_back({n, list[i].path, 1});
        else if (list[i].kind == kDiskKindFile && FileNameMatches(n, fd->pattern.c_str())) files.push_back({n, list[i].path, 0});
    }
    Disk_FreeDirList(list, count);
    auto byName = [](const FileDialogEntry &a, const FileDialogEntry &b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The listing's own ".." was dropped above; this one carries a computed path and is left out
    // at the root, which has no parent.
    if (folder != "/") fd->entries.push_back({"..", parentOf(folder), 1});
    fd->entries.insert(fd->entries.end(), folders.begin(), folders.end());
    fd->entries.insert(fd->entries.end(), files.begin(), files.end());
    ListBoxClear(fd->list);
    for (size_t i = 0; i < fd->entries.size(); i++) {
        const char *cells[] = {fd->entries[i].name.c_str()};
        // The row number equals the index into entries. The step depends on this, so both must be
        // rebuilt together and in the same order.
        ListBoxAddRow(fd->list, cells, 0, 0, fd->entries[i].folder ? LIST_ICON_FOLDER : LIST_ICON_FILE,
                      static_cast<intptr_t>(i));
    }
    LabelSetText(fd->folder_label, fittedFolder(folder, static_cast<int>(fd->folder_label->head.w)).c_str());
    say(fd, "");
    if (fd->wm && !fd->wm->inactive) WidgetManager_Draw(fd->wm);
}

FileDialog *BuildFileDialog(WidgetManager *wm, const FileDialogParams *p)
{
    auto *fd = new FileDialog;
    fd->wm = wm;
    fd->mode = p->mode;
    fd->existing_only = p->existing_only;
    fd->pattern = p->pattern && *p->pattern ? p->pattern : "*";
    fd->type_name = p->type_name ? p->type_name : "";
    LabelParams fl{8, 8, FILE_DIALOG_W - 16 - 64, 16, ""};
    fd->folder_label = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &fl));
    fd->up = button(wm, fd, FILE_DIALOG_W - 72, 4, 64, "上へ", noteButton<ACT_UP>);
    ListBoxParams lp{8, 32, FILE_DIALOG_W - 16, 200, 1};
    fd->list = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
    listBoxOps.set_callback(fd->list, noteList, fd, 0, 0, 0);
    LabelParams nl{8, 244, 112, 16, "ファイル名"};
    AddWidget(wm, WIDGET_LABEL, &nl);
    TextBoxParams tp{120, 240, FILE_DIALOG_W - 128, 22, p->name ? p->name : "", 255};
    fd->name = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    textBoxOps.set_callback(fd->name, noteName, fd, 0, 0, 0);
    LabelParams tl{8, 272, 112, 16, "ファイルの種類"};
    AddWidget(wm, WIDGET_LABEL, &tl);
    std::string type = fd->type_name + " (" + fd->pattern + ")";
    LabelParams tv{124, 272, FILE_DIALOG_W - 132, 16, type.c_str()};
    AddWidget(wm, WIDGET_LABEL, &tv);
    LabelParams ml{8, 296, FILE_DIALOG_W - 16, 16, "", LABEL_LEFT, PAL_DARK_RED};
    fd->message = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &ml));
    double by = FILE_DIALOG_H - 34;
    fd->ok = button(wm, fd, FILE_DIALOG_W - 152, by, 68, p->mode == FILE_DIALOG_SAVE ? "保存" : "開く", noteButton<ACT_OK>);
    fd->cancel = button(wm, fd, FILE_DIALOG_W - 76, by, 68, "ｷｬﾝｾﾙ", noteButton<ACT_CANCEL>);
    fd->yes = button(wm, fd, 8, by, 68, "はい", noteButton<ACT_YES>);
    fd->no = button(wm, fd, 84, by, 68, "いいえ", noteButton<ACT_NO>);
    setConfirming(fd, false);
    // Comes last, because listing reads the pattern and writes to the list, the folder label and
    // the message, which must exist by then.
    FileDialogShowFolder(fd, p->folder && *p->folder ? p->folder : "./");
    return fd;
}

void FreeFileDialog(FileDialog *fd) { delete fd; }

FileDialog *OpenFileDialog(InterFaceManager *ifm, const FileDialogParams *p)
{
    int slot = -1;
    const char *title = p->title ? p->title : (p->mode == FILE_DIALOG_SAVE ? "保存" : "開く");
    WidgetManager *wm = OpenToolkitDialog(ifm, &g_fileSet, FILE_DIALOG_W, FILE_DIALOG_H, title, &slot);
    if (!wm) return nullptr;
    FileDialog *fd = BuildFileDialog(wm, p);
    fd->ifm = ifm;
    fd->set = g_fileSet;
    fd->slot = slot;
    ShowToolkitDialog(wm);
    return fd;
}

int FileDialog_Step(FileDialog *fd)
{
    // A settled result is final: later calls return it without looking at pending.
    if (fd->result != FILE_PENDING) return fd->result;
    if (fd->wm->close_requested) {
        fd->wm->close_requested = 0;
        fd->result = FILE_CANCELLED;
        return fd->result;
    }
    int act = fd->pending;
    // Cleared before the action runs, so it runs once and is not repeated by the next step.
    fd->pending = ACT_NONE;
    // While the overwrite question stands, only its answer and cancel count.
    if (fd->confirming && act != ACT_YES && act != ACT_NO && act != ACT_CANCEL) act = ACT_NONE;
    switch (act) {
    case ACT_SELECT: {
        int row = ListBoxSelected(fd->list);
        // Folders leave the name box alone, so a name typed for saving survives a walk through the
        // folders.
        if (row >= 0 && !fd->entries[static_cast<size_t>(row)].folder)
            TextBoxSetText(fd->name, fd->entries[static_cast<size_t>(row)].name.c_str());
        break;
    }
    case ACT_OPEN_ROW: {
        int row = fd->pending_row;
        if (row < 0 || row >= static_cast<int>(fd->entries.size())) break;
        // A copy, so the entry stays valid while FileDialogShowFolder rebuilds the vector it came
        // from.
        FileDialogEntry e = fd->entries[static_cast<size_t>(row)];
        if (e.folder) {
            FileDialogShowFolder(fd, e.path);
        } else {
            TextBoxSetText(fd->name, e.name.c_str());
            accept(fd);
        }
        break;
    }
    case ACT_UP: FileDialogShowFolder(fd, parentOf(fd->folder)); break;
    case ACT_OK: accept(fd); break;
    case ACT_CANCEL: fd->result = FILE_CANCELLED; break;
    // The path is already in chosen, put there by accept when it asked the question.
    case ACT_YES: fd->result = FILE_CHOSEN; break;
    case ACT_NO:
        fd->chosen.clear();
        setConfirming(fd, false);
        say(fd, "");
        break;
    default: break;
    }
    return fd->result;
}

void CloseFileDialog(FileDialog *fd)
{
    if (!fd) return;
    // The set is null for a dialog built straight into a caller's manager, whose window is left
    // alone. The record is freed after the window because the widgets point at it.
    if (fd->set) CloseToolkitDialog(fd->ifm, &g_fileSet, fd->slot);
    FreeFileDialog(fd);
}
