// A private CUPS server for printing tests: its own configuration, spool
// and socket under a temporary folder, and raw queues whose device writes
// every job to a file of its own ("<out>/job-<id>"). The test starts and
// stops it; nothing of the machine's own CUPS is used.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs a cupsd child process on configuration written into a fresh temporary directory, then
// points this process's CUPS calls at its socket. start() must come first, since it sets the
// directory, output path and pid that the rest rely on. A job sent to a queue goes through the
// scheduler to the tofile script, which writes it into the output folder that jobFiles() polls.
// The destructor also stops the child, then deletes the whole tree.
struct PrivateCupsd {
    std::string dir, socket, out;
    pid_t pid = -1;

    // Queues: "kvraw" (the default, A4), "kvsmall" (A5), "kvclosed" (refuses jobs).
    void start()
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/kvcupsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        socket = dir + "/cups.sock";
        out = dir + "/out";
        namespace fs = std::filesystem;
        for (const char *d : {"/spool/tmp", "/cache", "/state", "/log", "/ppd", "/bin/backend", "/out"})
            fs::create_directories(dir + d);
        // The scheduler starts backends through its own helper programs.
        fs::create_directory_symlink("/usr/lib/cups/daemon", dir + "/bin/daemon");
        // World-writable with the sticky bit, as /tmp is: a device running under another user
        // could still create its file here.
        fs::permissions(out, fs::perms::all | fs::perms::sticky_bit);
        write("cups-files.conf", "ServerRoot " + dir + "\nServerBin " + dir + "/bin\nRequestRoot " + dir +
                                     "/spool\nTempDir " + dir + "/spool/tmp\nCacheDir " + dir + "/cache\nStateDir " +
                                     dir + "/state\nErrorLog " + dir + "/log/error_log\nAccessLog " + dir +
                                     "/log/access_log\nPageLog " + dir + "/log/page_log\nFileDevice Yes\n");
        // Listening on a socket path alone opens no TCP port, so a CUPS server already running on
        // the machine does not collide with this one.
        write("cupsd.conf", "Listen " + socket +
                                "\nBrowsing Off\nLogLevel info\nDefaultAuthType None\nWebInterface No\n"
                                "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
        // The scheme of a DeviceURI names the backend program, so "tofile:" runs
        // bin/backend/tofile. The script strips that prefix to get the folder: "tofile:/tmp/x/out"
        // gives "/tmp/x/out".
        write("printers.conf", "<DefaultPrinter kvraw>\nDeviceURI tofile:" + out +
                                   "\nState Idle\nAccepting Yes\nOption media iso_a4_210x297mm\n</DefaultPrinter>\n"
                                   "<Printer kvsmall>\nDeviceURI tofile:" +
                                   out +
                                   "\nState Idle\nAccepting Yes\nOption media iso_a5_148x210mm\n</Printer>\n"
                                   "<Printer kvclosed>\nDeviceURI tofile:" +
                                   out + "\nState Idle\nAccepting No\n</Printer>\n");
        // The device: each job's document into a file named by the job id.
        write("bin/backend/tofile", "#!/bin/sh\n"
                                    "[ $# -eq 0 ] && { echo 'file tofile \"Unknown\" \"job files\"'; exit 0; }\n"
                                    "dir=${DEVICE_URI#tofile:}\n"
                                    "if [ -n \"$6\" ]; then cat \"$6\" > \"$dir/job-$1\"; else cat > \"$dir/job-$1\"; fi\n");
        // A file made through ofstream has no execute bit, and the scheduler has to run this one.
        fs::permissions(dir + "/bin/backend/tofile", fs::perms::owner_all);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // -f keeps cupsd in the foreground, so pid stays the server's own process and stop()
            // can signal and reap it.
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir + "/cupsd.conf").c_str(), "-s",
                  (dir + "/cups-files.conf").c_str(), static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process.
            _exit(127);
        }
        ASSERT_TRUE(waitForSocket()) << "the private cupsd did not start; see " << dir << "/log/error_log";
        // The variable reaches programs started later by the test; cupsSetServer covers the
        // library in the calling thread.
        setenv("CUPS_SERVER", socket.c_str(), 1);
        cupsSetServer(socket.c_str());
    }

    void stop()
    {
        // The guard matters: kill() with -1 would signal every process this user may signal.
        // Resetting pid afterwards lets the destructor call stop() again without effect.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }

    ~PrivateCupsd()
    {
        stop();
        if (!dir.empty()) {
            // With an error_code, remove_all reports failures there instead of throwing a
            // filesystem error out of the destructor.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

    // Job files the device wrote so far, by job id; waits until n are there.
    std::vector<std::string> jobFiles(size_t n, int timeoutMs = 10000) const
    {
        // Sorting by the numeric id puts job-9 before job-10; sorting by name would reverse them.
        std::vector<std::pair<int, std::string>> jobs;
        for (int waited = 0;; waited += 50) {
            jobs.clear();
            for (auto &e : std::filesystem::directory_iterator(out)) {
                std::string name = e.path().filename();
                if (name.rfind("job-", 0) == 0) jobs.push_back({std::atoi(name.c_str() + 4), e.path()});
            }
            // A file appears before its contents are complete, so the count alone is not enough:
            // the server must also have no active job. On timeout the files found so far are
            // returned, possibly fewer than n.
            if ((jobs.size() >= n && allCompleted()) || waited >= timeoutMs) break;
            usleep(50 * 1000);
        }
        std::sort(jobs.begin(), jobs.end());
        std::vector<std::string> paths;
        for (auto &j : jobs) paths.push_back(j.second);
        return paths;
    }

    // Titles of every job the server took, by job id.
    static std::vector<std::string> jobTitles()
    {
        cups_job_t *jobs = nullptr;
        // The 0 asks for the jobs of every user, and WHICHJOBS_ALL includes finished ones.
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        std::vector<std::pair<int, std::string>> list;
        for (int i = 0; i < n; i++) list.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : ""});
        cupsFreeJobs(n, jobs);
        std::sort(list.begin(), list.end());
        std::vector<std::string> titles;
        for (auto &j : list) titles.push_back(j.second);
        return titles;
    }

private:
    void write(const std::string &name, const std::string &text) const
    {
        // The stream closes on return, so each configuration file is complete before start()
        // forks.
        std::ofstream f(dir + "/" + name);
        f << text;
    }

    static bool allCompleted()
    {
        cups_job_t *jobs = nullptr;
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        return n == 0;
    }

    bool waitForSocket() const
    {
        // 200 tries with 50 ms pauses give the server about ten seconds.
        for (int i = 0; i < 200; i++) {
            // The :: is needed because the member named socket hides the function.
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
            bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
            close(fd);
            if (ok) return true;
            int status = 0;
            // WNOHANG returns 0 while the child runs; its pid means it has exited, so waiting
            // longer is pointless.
            if (waitpid(pid, &status, WNOHANG) == pid) return false;
            usleep(50 * 1000);
        }
        return false;
    }
};

// Seconds on the monotonic clock (<chrono> does not compile with EUC-JP literals).
inline double monotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Dividing by a double keeps the fraction: 5 s and 250000000 ns give 5.25.
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
