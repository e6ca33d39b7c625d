// Child processes started without a shell: the argument vector goes to
// posix_spawnp as it is.
#include "compile/compile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child with its standard output and error merged into one pipe and collects both without
// blocking the caller. startProcess fills in the pid and the read end, and pollProcess is then
// called repeatedly: it drains the pipe and, once that has closed, fetches the exit status.
// finishProcess repeats pollProcess until the end, while stopProcess kills the child instead. A
// negative out means the pipe is closed and a negative pid that nothing is left to reap; the later
// steps rely on both.
extern char **environ;

namespace {

// More output than this is read and dropped: a compiler that floods keeps
// the editor's memory bounded.
constexpr size_t kOutputLimit = 16u << 20;

void readAvailable(ChildProcess *c)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(c->out, buf, sizeof buf);
        if (n > 0) {
            // Past the limit the pipe is still drained, since a child blocked on a full pipe could
            // not exit. With 10 bytes of room and n = 100, 10 are kept and 90 dropped.
            size_t room = c->output.size() < kOutputLimit ? kOutputLimit - c->output.size() : 0;
            c->output.append(buf, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            close(c->out);
            c->out = -1;
        }
        return; // EAGAIN: nothing more for now
    }
}

int exitStatus(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    // Follows the shell convention: death by SIGKILL (9) gives 137.
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

bool reap(ChildProcess *c, bool wait)
{
    if (c->pid < 0) return true;
    int raw = 0;
    pid_t r;
    do r = waitpid(c->pid, &raw, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // A failed wait gives status -1. The pid is cleared either way, so a number the system may
    // reuse is not waited for or signalled later.
    c->status = r == c->pid ? exitStatus(raw) : -1;
    c->pid = -1;
    return true;
}

} // namespace

int startProcess(ChildProcess *child, const std::vector<std::string> &argv, const std::string &folder,
                 std::string *error)
{
    *child = ChildProcess{};
    if (argv.empty()) {
        *error = "コマンドがありません。";
        return -1;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so stopping it reaches whatever it starts;
    // default signal handling and an empty mask, whatever the editor has.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While the parent holds a write end, the read cannot reach end of file and pollProcess would
    // not finish.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *error = argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child->pid = pid;
    child->out = fds[0];
    return 0;
}

bool pollProcess(ChildProcess *child)
{
    if (child->finished) return true;
    if (child->out >= 0) readAvailable(child);
    // Output first: the child may still be writing after a read found none.
    if (child->out >= 0) return false;
    if (!reap(child, false)) return false;
    child->finished = true;
    return true;
}

int finishProcess(ChildProcess *child)
{
    while (!pollProcess(child)) {
        if (child->out >= 0) {
            pollfd p{child->out, POLLIN, 0};
            poll(&p, 1, 100);
        } else {
            // The pipe is closed but the child still runs, so block here; the next pollProcess
            // finds the pid cleared and sets finished.
            reap(child, true);
        }
    }
    return child->status;
}

void stopProcess(ChildProcess *child)
{
    if (child->pid > 0) {
        // The negative number addresses the whole group, whose id is the child's pid.
        kill(-child->pid, SIGKILL);
        reap(child, true);
    }
    if (child->out >= 0) close(child->out);
    child->out = -1;
    child->finished = true;
}
