#include "platform/places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/textcode.h"

std::string programDirectory;

namespace {

// The program directory as the application set it.
std::string programDir() { return programDirectory.empty() || programDirectory.back() == '/' ? programDirectory : programDirectory + "/"; }

std::string toOs(const std::string &euc)
{
    char *os = ZorEucToUtf8(euc.c_str());
    std::string s = os ? os : "";
    std::free(os);
    return s;
}

std::string fromOs(const std::string &os)
{
    char *euc = ZorUtf8ToEuc(os.c_str());
    std::string s = euc ? euc : "";
    std::free(euc);
    return s;
}

std::string withSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isDirectory(const std::string &euc)
{
    struct stat st;
    return stat(toOs(euc).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with private folders; true when the folder exists afterwards.
bool makeFolders(const std::string &euc)
{
    std::string os = toOs(euc);
    for (size_t at = 1; at <= os.size(); at++) {
        if (at < os.size() && os[at] != '/') continue;
        std::string part = os.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string homeDirectory()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return std::string();
}

// $VAR when it is an absolute path (a relative one is to be ignored),
// else HOME/fallback; then the kestravox folder in it.
std::string xdgFolder(const char *var, const char *fallback)
{
    std::string base;
    const char *v = std::getenv(var);
    if (v && v[0] == '/') base = v;
    else if (std::string home = homeDirectory(); !home.empty()) base = home + "/" + fallback;
    if (base.empty()) return std::string();
    std::string dir = withSlash(fromOs(base)) + "kestravox/";
    return makeFolders(dir) ? dir : std::string();
}

bool programDirectoryWritable()
{
    if (programDir().empty() || placesInstalled()) return false;
    return access(toOs(programDir()).c_str(), W_OK) == 0;
}

std::string installedDataDirectory()
{
    // ".../bin/": the data lies in ".../share/kestravox/".
    std::string dir = programDir();
    if (dir.size() < 5 || dir.compare(dir.size() - 5, 5, "/bin/") != 0) return std::string();
    return dir.substr(0, dir.size() - 4) + "share/kestravox/";
}

void addOnce(std::vector<std::string> *list, const std::string &dir)
{
    if (dir.empty()) return;
    for (const std::string &d : *list)
        if (d == dir) return;
    list->push_back(dir);
}

} // namespace

std::string executableDirectory(const char *argv0)
{
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe;
    if (n > 0) {
        exe.assign(buf, static_cast<size_t>(n));
    } else if (argv0 && std::strchr(argv0, '/')) {
        if (char *real = realpath(argv0, nullptr)) {
            exe = real;
            std::free(real);
        }
    }
    size_t cut = exe.find_last_of('/');
    if (cut == std::string::npos) return std::string();
    return fromOs(exe.substr(0, cut + 1));
}


bool placesInstalled()
{
    std::string data = installedDataDirectory();
    return !data.empty() && isDirectory(data);
}

std::vector<std::string> dataDirectories()
{
    std::vector<std::string> dirs;
    addOnce(&dirs, programDir());
    if (placesInstalled()) addOnce(&dirs, installedDataDirectory());
    return dirs;
}

std::string dataFilePath(const char *name)
{
    std::string file = name ? name : "";
    for (const std::string &dir : dataDirectories()) {
        if (access(toOs(dir + file).c_str(), F_OK) == 0) return dir + file;
    }
    return programDir() + file;
}

std::string userDirectory()
{
    if (programDirectoryWritable()) return programDir();
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string autoSaveDirectory()
{
    if (programDirectoryWritable()) return programDir();
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

std::vector<std::string> libraryDirectories()
{
    std::vector<std::string> dirs;
    addOnce(&dirs, userDirectory());
    for (const std::string &d : dataDirectories()) addOnce(&dirs, d);
    return dirs;
}
