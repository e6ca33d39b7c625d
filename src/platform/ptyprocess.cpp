// Programs on pseudo-terminals.
#include "platform/ptyprocess.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

// Starts a program on a pseudo-terminal of its own and lets the caller poll it without blocking.
// ptyStart fills the PtyProcess that the other calls share; a failed chdir or exec in the child
// comes back through a pipe, read by ptyPollStartError. Closing the descriptors and reaping the
// child are separate duties: ptyRelease does the first, ptyReap the second, ptyKillAndWait both.
extern char **environ;

namespace {

// Resetting to -1 makes a second close harmless, so the closing calls may come in any order or
// repeat.
void closeFd(int *fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// The environment of the editor, but a terminal that knows no escapes.
std::vector<std::string> childEnvironment()
{
    // COLUMNS and LINES are left out because fixed values would hide the terminal's real size,
    // which ptyResize can change.
    std::vector<std::string> env;
    for (char **e = environ; e && *e; e++)
        if (std::strncmp(*e, "TERM=", 5) != 0 && std::strncmp(*e, "COLUMNS=", 8) != 0 &&
            std::strncmp(*e, "LINES=", 6) != 0)
            env.emplace_back(*e);
    env.emplace_back("TERM=dumb");
    return env;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void runChild(int slave, int master, int errPipe, const char *folder, char *const *argv,
                           char *const *envp)
{
    close(master);
    // Starts a new session with the slave as controlling terminal and standard input, output and
    // error. The child thereby leads its own process group, which ptySignal relies on.
    if (login_tty(slave) != 0) _exit(127);
    // Dispositions and the mask are inherited through exec: the program
    // starts as a shell would start it.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; s++) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = 0;
    if (folder[0] && chdir(folder) != 0) err = errno;
    if (!err) {
        // Nothing of the editor's (X connection, files) reaches the program.
        if (errPipe > 3) close_range(3, static_cast<unsigned>(errPipe - 1), 0);
        // errPipe is spared because it must still report a failed exec; being close-on-exec, it
        // vanishes when the exec succeeds. With errPipe 7, descriptors 3..6 and 8 upwards are
        // closed.
        close_range(static_cast<unsigned>(errPipe + 1), ~0u, 0);
        execvpe(argv[0], argv, envp);
        err = errno;
    }
    ssize_t w = write(errPipe, &err, sizeof err);
    (void)w;
    // Not exit(), which would run the editor's exit handlers and flush its copied buffers in the
    // child.
    _exit(127);
}

} // namespace

int ptyStart(PtyProcess *p, const std::vector<std::string> &argv, const std::string &folder, int cols, int rows)
{
    *p = PtyProcess{};
    if (argv.empty() || argv[0].empty()) return ENOENT;
    // The argument and environment arrays are built before the fork, since allocating is not
    // allowed in the child. They only point into argv and env, which must stay unchanged until
    // then.
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = childEnvironment();
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return errno;
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        t.c_iflag |= IUTF8;               // erase takes whole characters
        t.c_cc[VSUSP] = _POSIX_VDISABLE;  // no job control here: ^Z would only freeze it
        tcsetattr(slave, TCSANOW, &t);
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        int err = errno;
        close(master);
        close(slave);
        return err;
    }
    pid_t pid = fork();
    if (pid == 0) runChild(slave, master, pipeFds[1], folder.c_str(), args.data(), envp.data());
    // Saved at once, as the closes below may overwrite the fork's errno.
    int err = errno;
    close(slave);
    // While the parent held this end open, the read in ptyPollStartError would never see end of
    // file.
    close(pipeFds[1]);
    if (pid < 0) {
        close(master);
        close(pipeFds[0]);
        return err;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    p->pid = pid;
    p->master = master;
    p->errPipe = pipeFds[0];
    return 0;
}

// A positive result is a byte count, 0 means nothing to read yet, and -1 means no more output will
// come.
long ptyRead(PtyProcess *p, char *buf, size_t max)
{
    if (p->master < 0) return -1;
    ssize_t n = read(p->master, buf, max);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return -1; // EIO: the last holder of the terminal closed it
}

// May take only part of the data, or 0 when the terminal is full or on an error; the caller has to
// keep the rest.
size_t ptyWrite(PtyProcess *p, const char *data, size_t n)
{
    if (p->master < 0 || n == 0) return 0;
    ssize_t w = write(p->master, data, n);
    return w > 0 ? static_cast<size_t>(w) : 0;
}

void ptyResize(PtyProcess *p, int cols, int rows)
{
    if (p->master < 0) return;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    // The kernel also sends SIGWINCH to the foreground group when the size changes.
    ioctl(p->master, TIOCSWINSZ, &ws);
}

void ptySignal(PtyProcess *p, int sig)
{
    // Once reaped, the number may belong to an unrelated process, so it must not be signalled.
    if (p->pid <= 0 || p->reaped) return;
    // Right after the fork the child may not lead its group yet.
    if (kill(-p->pid, sig) != 0 && errno == ESRCH) kill(p->pid, sig);
}

// Never blocks: 0 means still running, 1 finished.
int ptyReap(PtyProcess *p)
{
    if (p->reaped || p->pid <= 0) return 1;
    int st = 0;
    pid_t r = waitpid(p->pid, &st, WNOHANG);
    if (r == p->pid) {
        p->status = st;
        p->reaped = 1;
    } else if (r < 0 && errno == ECHILD) {
        p->reaped = 1; // not ours any more; nothing to wait for
    }
    return p->reaped;
}

// Four outcomes share this read: a whole int is the child's errno, end of file means the exec
// worked, no data yet leaves the pipe open for the next call, and other errors close it. 0
// therefore means no failure known so far.
int ptyPollStartError(PtyProcess *p)
{
    if (p->errPipe >= 0) {
        int e = 0;
        ssize_t n = read(p->errPipe, &e, sizeof e);
        if (n == static_cast<ssize_t>(sizeof e)) {
            p->startError = e;
            closeFd(&p->errPipe);
        } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            closeFd(&p->errPipe); // closed by a successful exec
        }
    }
    return p->startError;
}

void ptyKillAndWait(PtyProcess *p)
{
    if (p->pid > 0 && !p->reaped) {
        ptySignal(p, SIGKILL);
        int st = 0;
        // Blocks until the child is gone, and starts over when a signal interrupts the wait.
        while (waitpid(p->pid, &st, 0) < 0 && errno == EINTR) {
        }
        p->status = st;
        p->reaped = 1;
    }
    ptyRelease(p);
}

// Hangs up the terminal but leaves the child to be reaped.
void ptyCloseMaster(PtyProcess *p) { closeFd(&p->master); }

void ptyRelease(PtyProcess *p)
{
    closeFd(&p->master);
    closeFd(&p->errPipe);
}
