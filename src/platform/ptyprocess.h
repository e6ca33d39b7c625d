// A program started on a pseudo-terminal of its own: no shell, its own
// session and process group, the master side read and written without ever
// waiting, so the main loop's pass stays short whatever the program does.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct PtyProcess {
    int pid = -1;      // also the process group (the child leads its session)
    int master = -1;   // non-blocking; -1 once closed
    int errPipe = -1;  // the child's exec failure comes through here
    int startError = 0; // errno of a failed chdir or exec, once known
    int status = 0;    // wait status, valid once reaped
    int reaped = 0;
};

// Starts argv[0] (looked up in PATH) with argv in folder on a new terminal of
// cols x rows. OS text (UTF-8). 0, or an errno when no process could be made;
// a failing exec shows later through ptyPollStartError.
int ptyStart(PtyProcess *p, const std::vector<std::string> &argv, const std::string &folder, int cols, int rows);
// Up to max bytes of output without waiting: the count, 0 when nothing is
// there now, -1 once every holder of the terminal has closed it.
long ptyRead(PtyProcess *p, char *buf, size_t max);
// Writes what the terminal takes now; the count (0 when full or closed).
size_t ptyWrite(PtyProcess *p, const char *data, size_t n);
// The terminal's size changed (the program gets SIGWINCH).
void ptyResize(PtyProcess *p, int cols, int rows);
// A signal to the program's whole process group, while the program is ours
// (not yet reaped: its group id cannot have been reused).
void ptySignal(PtyProcess *p, int sig);
// Collects the program's end without waiting; 1 once it has ended.
int ptyReap(PtyProcess *p);
// errno of a failed chdir or exec once the child reported it, else 0.
int ptyPollStartError(PtyProcess *p);
// Kills the group, waits for the program and closes everything (shutdown).
void ptyKillAndWait(PtyProcess *p);
// Closes the terminal (what still holds it gets a hangup); the start report
// stays readable.
void ptyCloseMaster(PtyProcess *p);
void ptyRelease(PtyProcess *p); // the terminal and the start report
