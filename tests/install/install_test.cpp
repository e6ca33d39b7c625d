// kestravox installed into a temporary root (DESTDIR): the layout of a
// Linux program, a valid desktop entry, readable man pages, and the
// installed program run on the X server with an empty home: it finds its
// library and sample in the installed data folder, keeps its settings in
// the home's config folder and writes nothing into the prefix or the
// current folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "install/install_support.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace kvinstall;

// Console output and file names are UTF-8; narrow literals here are not.
std::string utf8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// One install for every test of this program.
const fs::path &installedRoot()
{
    static fs::path root;
    if (root.empty()) {
        fs::path r = scratch("root");
        std::string out;
        int rc = run("DESTDIR=" + quoted(r) + " " + quoted(KV_CMAKE) + " --install " + quoted(KV_BUILD_DIR) +
                         " --prefix /usr",
                     &out);
        EXPECT_EQ(rc, 0) << out;
        root = r;
    }
    return root;
}

std::string readText(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Install, LinuxLayoutWithEveryDataFileTheBuildShips)
{
    const fs::path usr = installedRoot() / "usr";
    for (const char *f : {"bin/kestravox", "bin/kestragen", "share/kestravox/c.lng",
                          "share/kestravox/samples/lettersort/lettersort.flx",
                          "share/kestravox/samples/lettersort/lettersort.txm", "share/applications/kestravox.desktop",
                          "share/mime/packages/kestravox.xml", "share/icons/hicolor/scalable/apps/kestravox.svg",
                          "share/icons/hicolor/scalable/mimetypes/application-x-kestravox-flx.svg",
                          "share/man/man1/kestravox.1.gz", "share/man/man1/kestragen.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(usr / f)) << f;
    // Whatever the build put beside kestravox to read (libraries, pictures)
    // is installed with it; nothing the program writes is.
    int data = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(KV_BUILD_DIR) / "src" / "app")) {
        std::string ext = e.path().extension().string();
        if (ext != ".lng" && ext != ".jpg" && ext != ".JPG" && ext != ".png") continue;
        data++;
        EXPECT_TRUE(fs::exists(usr / "share" / "kestravox" / e.path().filename())) << e.path();
    }
    EXPECT_GE(data, 1);
    for (const fs::directory_entry &e : fs::directory_iterator(usr / "share" / "kestravox")) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name != "kestra.cfg" && name != "literal.dat" && name.find(utf8(u8"自動保存")) == std::string::npos)
            << name;
    }
    EXPECT_FALSE(fs::exists(usr / "bin" / "widgetgallery"));
}

TEST(Install, DesktopEntryAndFileTypeAreValid)
{
    const fs::path usr = installedRoot() / "usr";
    std::string out;
    EXPECT_EQ(run("desktop-file-validate " + quoted(usr / "share/applications/kestravox.desktop"), &out), 0) << out;
    EXPECT_EQ(out, "") << "warnings or hints";
    std::string entry = readText(usr / "share/applications/kestravox.desktop");
    EXPECT_NE(entry.find("MimeType=application/x-kestravox-flx;"), std::string::npos);
    EXPECT_NE(entry.find("Exec=kestravox %F"), std::string::npos);
    std::string mime = readText(usr / "share/mime/packages/kestravox.xml");
    EXPECT_NE(mime.find("type=\"application/x-kestravox-flx\""), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.flx\"/>"), std::string::npos);
    EXPECT_NE(mime.find("value=\"KESTRA_VOX\""), std::string::npos);
}

TEST(Install, ManPagesRender)
{
    const fs::path man = installedRoot() / "usr/share/man/man1";
    struct Case {
        const char *page, *name;
    } cases[] = {{"kestravox.1.gz", "draw programs as flowcharts"}, {"kestragen.1.gz", "write the source text of a kestravox program"}};
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(run("LANG=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + quoted(man / c.page) +
                          " 2>&1 >/dev/null",
                      &out),
                  0)
            << c.page;
        EXPECT_EQ(out, "") << c.page << ": groff warnings";
        EXPECT_EQ(run("LANG=C.UTF-8 MANWIDTH=80 man -l " + quoted(man / c.page), &out), 0) << c.page;
        EXPECT_NE(out.find(c.name), std::string::npos) << c.page << ":\n" << out;
        EXPECT_NE(out.find("SYNOPSIS"), std::string::npos) << c.page;
    }
}

// kestragen finds the C library in the installed data folder by itself.
TEST(Install, InstalledKestragenGeneratesTheInstalledSample)
{
    const fs::path usr = installedRoot() / "usr";
    fs::path home = scratch("gen-home");
    std::string out;
    int rc = run("HOME=" + quoted(home) + " XDG_CONFIG_HOME= " + quoted(usr / "bin/kestragen") + " -o - " +
                     quoted(usr / "share/kestravox/samples/lettersort/lettersort.flx"),
                 &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("main"), std::string::npos) << out;
}

// ------------------------------------------------------------------ X

std::string windowName(Display *dpy, Window w)
{
    Atom name = XInternAtom(dpy, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(dpy, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        text.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return text;
}

Window findWindow(Display *dpy, const std::string &title)
{
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                windowName(dpy, children[i]) == title)
                found = children[i];
        }
        if (children) XFree(children);
    }
    return found;
}

// What a window manager sends when the close box is clicked.
void closeBox(Display *dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

// Exit status of the child, or -1 when it had to be killed after ms.
int waitExit(pid_t pid, int ms)
{
    for (int t = 0; t < ms; t += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(50 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(Install, InstalledKestravoxOpensTheSampleAndKeepsItsSettingsInTheHome)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const fs::path usr = installedRoot() / "usr";
    fs::path home = scratch("home"), cwd = scratch("cwd");
    fs::path log = fs::path(KV_TEST_OUT_DIR) / "kestravox.log";
    std::map<std::string, std::string> before = snapshot(installedRoot());

    std::string exe = (usr / "bin/kestravox").string();
    std::string sample = (usr / "share/kestravox/samples/lettersort/lettersort.flx").string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        if (chdir(cwd.c_str()) != 0) _exit(120);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Started the way a desktop starts it: by name, through PATH.
        std::string path = (usr / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
        execlp("kestravox", "kestravox", sample.c_str(), static_cast<char *>(nullptr));
        _exit(121);
    }
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Window explorer = 0;
    for (int t = 0; t < 60000 && !explorer; t += 100) {
        explorer = findWindow(dpy, "Kestra Vox Explorer");
        if (!explorer) usleep(100 * 1000);
    }
    EXPECT_NE(explorer, 0u) << "no explorer window; log:\n" << readText(log);
    // Loading is done before the explorer opens; a message box (a missing
    // library) would refuse the close box below.
    usleep(1500 * 1000);
    if (explorer) closeBox(dpy, explorer);
    int rc = waitExit(pid, 60000);
    XCloseDisplay(dpy);
    std::string output = readText(log);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_EQ(output.find(utf8(u8"見つかりません")), std::string::npos) << output;
    EXPECT_NE(output.find("lettersort.flx"), std::string::npos) << "the sample was opened:\n" << output;

    EXPECT_TRUE(fs::is_regular_file(home / ".config/kestravox/kestra.cfg")) << output;
    EXPECT_EQ(snapshot(installedRoot()), before) << "the prefix was written to";
    EXPECT_TRUE(fs::is_empty(cwd)) << "the current folder was written to";
}

} // namespace
