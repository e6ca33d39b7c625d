// The console window: a program the user runs, on a pseudo-terminal of its
// own, with its output as it is written, the user's keys and committed
// input-method text as its input (Shift+Insert or Ctrl+Shift+V types the
// clipboard), a stop button, a copy button and its exit status. Not modal:
// the user goes on editing while the program runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AppState;

// What the program wrote, as lines of internal text (EUC-JP): UTF-8 turned
// into EUC-JP (a character cut between two reads waits for its end), the
// cursor moved by CR, BS and TAB, lines wrapped at the terminal's width,
// escape sequences read and dropped (erase in line and cursor moves along
// the line kept), old lines dropped beyond a bound.
struct ConsoleText {
    std::deque<std::string> lines{std::string()}; // the last one holds the cursor
    size_t cursor = 0;         // byte in the last line
    int col = 0;               // cells before the cursor
    std::string pending;       // start of a UTF-8 character still incomplete
    int escape = 0;            // state of the escape sequence being read
    std::string params;        // its parameter bytes
    uint64_t dropped = 0;      // lines dropped from the top so far
    size_t maxLines = 5000;
    int columns = 80;          // cells of a line
};

void consoleTextFeed(ConsoleText *t, const char *utf8, size_t n);
// Internal text appended as it stands (the console's own messages).
void consoleTextNote(ConsoleText *t, const char *euc);
// Every line joined with "\n".
std::string consoleTextAll(const ConsoleText &t);

// Starts argv (no shell) in folder on a pseudo-terminal shown in a console window of the toolkit.
struct ConsoleWindow;
ConsoleWindow *openConsoleWindow(AppState *app, const std::vector<std::string> &argv,
                                 const std::string &folder, const std::string &title);

// argv, folder and title are internal text (EUC-JP); the program gets them
// as UTF-8. Null only when there is no display; a program that cannot be
// started shows why in the window. The record lives until its window is
// closed and its program has ended: after closing it, let it go.

// Reads output, passes keys and the buttons on, ends programs that were
// asked to stop. Every pass, also while a dialog waits.
void consoleAfterPoll(AppState *app);
// The stop button: SIGTERM to the program's group, SIGKILL if it is still
// there two seconds later.
void stopConsoleProgram(ConsoleWindow *c);
// Closes the window as its close box does (the program is stopped first).
void closeConsoleWindow(AppState *app, ConsoleWindow *c);
// Shutdown: every program killed and waited for, every window closed.
void closeConsoleWindows(AppState *app);

// For callers and tests.
struct WidgetManager;
struct ConsoleState {
    int pid;          // process and group id; -1 when it could not start
    int running;      // not yet ended
    int exited;       // ended with exit(code)
    int exitCode;
    int signal;       // ended by this signal, else 0
    int startError;   // errno of a failed start, else 0
    uint64_t bytesRead;  // output read so far
    size_t mostInAPass;  // the largest read of one pass
    int top;             // first line in view
    int following;       // the view keeps to the last line
};
ConsoleState consoleState(const ConsoleWindow *c);
const ConsoleText &consoleText(const ConsoleWindow *c);
WidgetManager *consoleManager(const ConsoleWindow *c); // null once closed
void *consoleStopButton(const ConsoleWindow *c); // null once closed
void *consoleCopyButton(const ConsoleWindow *c); // the whole text to the clipboard
void *consoleTextArea(const ConsoleWindow *c);   // the drawing area of the text
// The status line under the text.
const char *consoleStatusText(const ConsoleWindow *c);
// Whether the record is still held (window open or program not yet ended).
bool consoleAlive(const AppState *app, const ConsoleWindow *c);
