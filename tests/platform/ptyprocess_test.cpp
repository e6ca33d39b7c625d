// Programs on a pseudo-terminal: output, the exit status, a failed start,
// the folder, nothing of ours leaking into the program, and the whole
// process group going with a signal.
#include "platform/ptyprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// <chrono> does not build with EUC-JP literals.
long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}
void sleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Reads until the terminal closes and the program has ended (10 s at most).
std::string runToEnd(PtyProcess *p)
{
    std::string out;
    char buf[4096];
    long long end = nowMs() + 10000;
    bool closed = false;
    while (nowMs() < end) {
        long n = ptyRead(p, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        if (n < 0) closed = true;
        if (closed && ptyReap(p)) break;
        if (n == 0) sleepMs(2);
    }
    return out;
}

bool gone(pid_t group)
{
    return kill(-group, 0) != 0 && errno == ESRCH;
}

TEST(PtyProcess, OutputStatusFolderAndStartFailures)
{
    std::string dir = std::filesystem::path(KV_TEST_OUT_DIR) / "pty";
    std::filesystem::create_directories(dir);
    struct Case {
        std::vector<std::string> argv;
        std::string folder;
        std::string output;
        int exitCode;
        int startError;
    } cases[] = {
        // A terminal turns the line feed into CR LF.
        {{"/bin/sh", "-c", "printf 'a b\\n'; exit 3"}, "", "a b\r\n", 3, 0},
        {{"pwd"}, dir, dir + "\r\n", 0, 0},
        {{"/bin/sh", "-c", "test -t 0 && test -t 1 && echo tty"}, "", "tty\r\n", 0, 0},
        // Only the terminal's three descriptors reach the program.
        {{"ls", "-1", "/proc/self/fd"}, "", "0\r\n1\r\n2\r\n3\r\n", 0, 0}, // 3: ls reading the folder
        {{"/bin/sh", "-c", "echo $TERM"}, "", "dumb\r\n", 0, 0},
        {{"no-such-program-here"}, "", "", 127, ENOENT},
        {{"/bin/true"}, dir + "/missing", "", 127, ENOENT},
    };
    // The editor's own descriptors are not marked to close on exec.
    int ours = open("/dev/null", O_RDONLY);
    for (const Case &c : cases) {
        PtyProcess p;
        ASSERT_EQ(0, ptyStart(&p, c.argv, c.folder, 80, 24)) << c.argv[0];
        EXPECT_EQ(c.output, runToEnd(&p)) << c.argv.back();
        ASSERT_TRUE(p.reaped);
        ASSERT_TRUE(WIFEXITED(p.status));
        EXPECT_EQ(c.exitCode, WEXITSTATUS(p.status)) << c.argv.back();
        EXPECT_EQ(c.startError, ptyPollStartError(&p)) << c.argv.back();
        ptyRelease(&p);
    }
    close(ours);
    PtyProcess none;
    EXPECT_EQ(ENOENT, ptyStart(&none, {}, "", 80, 24));
}

TEST(PtyProcess, InputThroughTheLineDiscipline)
{
    PtyProcess p;
    ASSERT_EQ(0, ptyStart(&p, {"/bin/sh", "-c", "stty -echo; read a; echo got:$a; cat; echo end"}, "", 80, 24));
    sleepMs(200);
    // A line, a line for cat, then end of input (^D).
    std::string in = "x y\rrest\r\x04";
    EXPECT_EQ(in.size(), ptyWrite(&p, in.data(), in.size()));
    EXPECT_EQ("got:x y\r\nrest\r\nend\r\n", runToEnd(&p));
    EXPECT_EQ(0, WEXITSTATUS(p.status));
    ptyRelease(&p);
}

TEST(PtyProcess, SignalReachesTheWholeGroup)
{
    PtyProcess p;
    // sh leads the group; sleep is its child in the same group.
    ASSERT_EQ(0, ptyStart(&p, {"/bin/sh", "-c", "sleep 100 & sleep 100; wait"}, "", 80, 24));
    sleepMs(300);
    EXPECT_EQ(0, ptyReap(&p));
    EXPECT_EQ(p.pid, getpgid(p.pid));
    EXPECT_EQ(p.pid, getsid(p.pid));
    ptySignal(&p, SIGTERM);
    for (int i = 0; i < 500 && !ptyReap(&p); i++) sleepMs(10);
    ASSERT_TRUE(p.reaped);
    EXPECT_TRUE(WIFSIGNALED(p.status));
    EXPECT_EQ(SIGTERM, WTERMSIG(p.status));
    for (int i = 0; i < 500 && !gone(p.pid); i++) sleepMs(10);
    EXPECT_TRUE(gone(p.pid));
    ptyRelease(&p);

    // Killed and waited for at once, also when it ignores SIGTERM.
    PtyProcess q;
    ASSERT_EQ(0, ptyStart(&q, {"/bin/sh", "-c", "trap '' TERM; while :; do sleep 1; done"}, "", 80, 24));
    sleepMs(200);
    ptyKillAndWait(&q);
    EXPECT_TRUE(q.reaped);
    EXPECT_EQ(SIGKILL, WTERMSIG(q.status));
    EXPECT_EQ(-1, q.master);
    errno = 0;
    EXPECT_EQ(-1, waitpid(q.pid, nullptr, WNOHANG)); // no zombie left to collect
    EXPECT_EQ(ECHILD, errno);
}

} // namespace
