// The language library editor: a window of its own (640 x 480) over one
// library instance, with its file menu and six tabs. It is stepped after
// the poll like the help window; its menu, file dialogs, the quit question
// and the function detail dialog wait modally.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/libraryform.h"

struct AppState;
struct ButtonWidget;
struct CellWidget;
struct DialogSet;
struct LabelWidget;
struct NotePad;
struct TabPanel;
struct TextBox;
struct WidgetManager;

// A grid with its row buttons "新規", "挿入", "削除", "複写", "貼付".
struct LibraryGrid {
    CellWidget *grid = nullptr;
    ButtonWidget *buttons[5] = {};
    intptr_t pressed[5] = {};
};

// What a function row keeps beside its three cells.
struct LibraryFunctionExtra {
    bool fence = false;
    std::vector<LanguageParam> params;
};

struct LibraryEditor {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    Instance *library = nullptr; // null after a file that did not load
    std::string path;            // empty for a new library
    LibraryForm loaded;          // the form as last filled (comments the widgets do not show)

    ButtonWidget *fileButton = nullptr;
    intptr_t filePressed = 0;
    TextBox *name = nullptr, *comment = nullptr;
    TabPanel *tabs = nullptr, *vocabularyTabs = nullptr;
    CellWidget *symbols = nullptr, *lines = nullptr;
    CellWidget *declarations[3] = {};
    ButtonWidget *flags[kLibraryFlagCount] = {};
    LabelWidget *checks[4] = {}; // DeclarationKind order
    std::string shown[4];        // the text each check label shows
    LibraryGrid vocabulary[kLibraryVocabularyCount];
    LibraryGrid bodies[2];
    LibraryGrid functions;
    ButtonWidget *detail = nullptr;
    intptr_t detailPressed = 0;
    // Row data of the function grid: index + 1 into extras (0: none yet).
    std::vector<std::unique_ptr<LibraryFunctionExtra>> extras;
    std::unique_ptr<LibraryFunctionExtra> copiedExtra; // the last function row copied
    NotePad *header = nullptr;
    TextBox *properties[kLibraryPropertyCount] = {}; // kPropHeader stays null (the note pad)
    int running = 0;
};

// The open editor (tests look into it), or null.
LibraryEditor *currentLibraryEditor();
// Runs what the editor's widgets noted during the poll and updates the
// live checks; once per pass after the poll.
void libraryEditorAfterPoll(AppState *app);
// Closes the window and releases its library (edits are dropped).
void closeLibraryEditor(AppState *app);

// The widgets' contents as a form.
LibraryForm libraryEditorForm(LibraryEditor *ed);
// The file commands, as the menu runs them (tests call them too).
// Saves the widgets into the library at path; 0, or -1 when it could not
// be written. Programs using that file are bound to it again.
int saveLibraryEditor(AppState *app, LibraryEditor *ed, const std::string &path);
// Loads the file into the editor: 0, or -1 (the editor then has no library).
int openLibraryEditorFile(LibraryEditor *ed, const std::string &path);

// The dialog "言語関数詳細設定" (languagefunctiondialog.cpp) for the row's
// function: 0 when closed with "閉じる" (extra then holds the new values),
// 1 otherwise.
int runLanguageFunctionDialog(AppState *app, const LanguageFunction &row, LibraryFunctionExtra *extra);
