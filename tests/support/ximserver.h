// A real input method server (uim-xim with Anthy) for tests on the test
// display, started and stopped by the test. prepare() sets the locale and
// XMODIFIERS a client needs (restored by restoreEnv); a client connection
// opened after start() uses the server.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "platform/x11/window.h"

extern char **environ;

class XimServerProcess {
public:
    static constexpr const char *kServer = "/usr/bin/uim-xim";

    // "" when the server can run, else why not (the test skips).
    std::string prepare(const std::string &outDir)
    {
        if (access(kServer, X_OK) != 0) return "uim-xim is not installed";
        // Anthy keeps its learning under $HOME: give it a scratch one.
        home_ = outDir + "/xim_home";
        if (std::system(("mkdir -p '" + home_ + "'").c_str()) != 0) return "no scratch home";
        // uim-xim serves only locales the C library has, and the client's
        // must be one of them: build ja_JP.UTF-8 privately once.
        std::string locales = outDir + "/xim_locale";
        if (access((locales + "/ja_JP.UTF-8/LC_CTYPE").c_str(), R_OK) != 0) {
            if (access("/usr/share/i18n/locales/ja_JP", R_OK) != 0) return "no ja_JP locale source";
            std::string def = "mkdir -p '" + locales + "' && localedef -i ja_JP -f UTF-8 '" + locales +
                              "/ja_JP.UTF-8' >/dev/null 2>&1";
            if (std::system(def.c_str()) != 0 && access((locales + "/ja_JP.UTF-8/LC_CTYPE").c_str(), R_OK) != 0)
                return "cannot build the ja_JP.UTF-8 locale";
        }
        saveEnv("LOCPATH", locales.c_str());
        saveEnv("LC_ALL", nullptr);
        saveEnv("LC_CTYPE", "ja_JP.UTF-8");
        saveEnv("XMODIFIERS", "@im=uim");
        return "";
    }
    void restoreEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
        saved_.clear();
    }

    // Xvfb now and then refuses a connection made right after a client left;
    // a server that could not connect quits at once and is started again.
    bool start()
    {
        for (int attempt = 0; attempt < 3; attempt++)
            if (spawn()) return true;
        return false;
    }
    void stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        // The X server drops the selection of a gone client in its own time;
        // a new server, or a client's reconnection, must not meet the old one.
        if (Display *probe = XOpenDisplay(nullptr)) {
            for (uint64_t end = ZorGetTimeMs() + 2000; ready(probe) && ZorGetTimeMs() < end;) usleep(10000);
            XCloseDisplay(probe);
        }
    }

private:
    // The server is up once it owns its XIM selection.
    static bool ready(Display *dpy) { return XGetSelectionOwner(dpy, XInternAtom(dpy, "@server=uim", False)) != 0; }

    bool spawn()
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> envText;
        for (char **e = environ; *e; e++)
            if (std::string(*e).rfind("HOME=", 0) != 0) envText.push_back(*e);
        envText.push_back("HOME=" + home_);
        std::vector<char *> env;
        for (std::string &s : envText) env.push_back(s.data());
        env.push_back(nullptr);
        char arg0[] = "uim-xim", arg1[] = "--engine=anthy-utf8";
        char *argv[] = {arg0, arg1, nullptr};
        int rc = posix_spawn(&pid_, kServer, &fa, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        // A connection of our own: the client's must not open before the server is up.
        Display *probe = XOpenDisplay(nullptr);
        if (!probe) return false;
        bool up = false;
        for (uint64_t end = ZorGetTimeMs() + 5000; ZorGetTimeMs() < end; usleep(10000)) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0; // gave up: no display, or no locale to serve
                break;
            }
            if ((up = ready(probe))) break;
        }
        XCloseDisplay(probe);
        return up;
    }
    void saveEnv(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }

    struct SavedEnv {
        std::string name, value;
        bool had;
    };
    std::vector<SavedEnv> saved_;
    std::string home_;
    pid_t pid_ = 0;
};
