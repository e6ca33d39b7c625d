// The compiler's messages of a failed build, each on its routine and
// symbol; a double click or Enter on one opens the routine's edit window
// with that symbol marked, and the source view at the line.
#pragma once
#include <string>
#include <vector>

#include "compile/compile.h"

struct AppState;
struct ListBox;
struct ProgramDocument;

// Opens the window (or fills the open one) with the messages; output is the
// compiler's whole output, listed when it held no message of the known form.
void showBuildMessages(AppState *app, ProgramDocument *doc, const std::vector<BuildMessage> &messages,
                       const std::string &output, int status);
void buildMessagesAfterPoll(AppState *app);
void closeBuildMessages(AppState *app);
// The list, for the tests; null while the window is closed.
ListBox *buildMessageList();
