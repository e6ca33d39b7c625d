// File dialogs of the toolkit (open and save): a title, one file type with
// its pattern, the folder's list (folders first, then files that match),
// going into folders and up, a name box, "existing files only" for open and
// a confirmation before overwriting for save. Names and paths are EUC-JP.
#pragma once
#include <string>
#include <vector>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

enum { FILE_DIALOG_OPEN = 0, FILE_DIALOG_SAVE = 1 };
enum { FILE_PENDING = -2, FILE_CANCELLED = -1, FILE_CHOSEN = 1 };
constexpr int FILE_DIALOG_W = 480, FILE_DIALOG_H = 360;

struct FileDialogParams {
    int mode = FILE_DIALOG_OPEN;
    const char *title = nullptr;        // window title
    const char *type_name = nullptr;    // e.g. "kestra format"
    const char *pattern = "*";          // e.g. "*.flx"; several separated by ";"
    const char *folder = nullptr;       // initial folder; null: the current one
    const char *name = nullptr;         // initial file name
    int existing_only = 1;              // open: refuse names of no existing file
};

struct FileDialogEntry {
    std::string name, path;
    int folder;
};

struct FileDialog {
    InterFaceManager *ifm = nullptr;
    DialogSet *set = nullptr;
    int32_t slot = -1;
    WidgetManager *wm = nullptr;
    int32_t mode = FILE_DIALOG_OPEN;
    int32_t existing_only = 1;
    std::string folder; // ends with "/"
    std::string pattern, type_name;
    std::vector<FileDialogEntry> entries; // in list order
    LabelWidget *folder_label = nullptr, *message = nullptr;
    ListBox *list = nullptr;
    TextBox *name = nullptr;
    ButtonWidget *up = nullptr, *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
    int32_t confirming = 0; // waiting for the overwrite answer
    int32_t pending = 0;    // an action noted by a callback, run by the step
    int32_t pending_row = -1;
    std::string chosen; // the full path once FILE_CHOSEN
    int32_t result = FILE_PENDING;
};

// Fills a manager of FILE_DIALOG_W x FILE_DIALOG_H (the dialog's, or any
// other for tests) and lists the initial folder. The widgets point at the
// record: FreeFileDialog once the manager is gone.
FileDialog *BuildFileDialog(WidgetManager *wm, const FileDialogParams *p);
void FreeFileDialog(FileDialog *fd);
// Opens the dialog window centred on the screen; null without a display.
FileDialog *OpenFileDialog(InterFaceManager *ifm, const FileDialogParams *p);
// Runs what the user did in this pass: FILE_PENDING while open, then
// FILE_CHOSEN (path in chosen) or FILE_CANCELLED.
int FileDialog_Step(FileDialog *fd);
void CloseFileDialog(FileDialog *fd); // closes the window, frees the record
// Lists a folder (relative folders are taken from the current one).
void FileDialogShowFolder(FileDialog *fd, const std::string &folder);
// Whether a name matches one of the patterns ("*.flx;*.txt"); ASCII case ignored.
int FileNameMatches(const char *name, const char *patterns);
