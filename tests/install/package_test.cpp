// The Debian package built by cpack from the built tree: its fields, its
// library dependencies (from the linked shared libraries) and fonts, its
// contents, apt's resolution of its dependencies on this system (a
// simulation), and a clean install and removal in a temporary dpkg root;
// the system's own dpkg database is never touched.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "install/install_support.h"

namespace {

using namespace kvinstall;

fs::path buildPackage()
{
    static fs::path deb;
    if (!deb.empty()) return deb;
    fs::path dir = scratch("package");
    std::string out;
    // gzip instead of xz: the test tree's binaries are large and the test
    // checks the package, not its compression.
    int rc = run("cd " + quoted(dir) + " && " + quoted(KV_CPACK) + " -G DEB --config " +
                     quoted(fs::path(KV_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(dir) +
                     " -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip",
                 &out);
    EXPECT_EQ(rc, 0) << out;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".deb") deb = e.path();
    EXPECT_FALSE(deb.empty()) << out;
    return deb;
}

std::string field(const fs::path &deb, const char *name)
{
    std::string out;
    run("dpkg-deb -f " + quoted(deb) + " " + name, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(Package, FieldsAndDependencies)
{
    fs::path deb = buildPackage();
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(deb.filename().string().rfind("kestravox_", 0), 0u) << deb;
    EXPECT_EQ(field(deb, "Package"), "kestravox");
    EXPECT_FALSE(field(deb, "Version").empty());
    EXPECT_FALSE(field(deb, "Architecture").empty());
    std::string depends = field(deb, "Depends") + ",";
    // Every package that holds a shared library the programs link, and the
    // TrueType font.
    std::string owners;
    for (const char *exe : {"src/app/kestravox", "tools/kestragen/kestragen"}) {
        std::string out;
        // The libraries it names itself (NEEDED), where the loader finds them.
        std::string bin = quoted(fs::path(KV_BUILD_DIR) / exe);
        EXPECT_EQ(run("for so in $(readelf -d " + bin + " | sed -n 's/.*NEEDED.*\\[\\(.*\\)\\]/\\1/p'); do"
                          " lib=$(ldd " + bin + " | awk -v n=\"$so\" '$1 == n {print $3}');"
                          " dpkg -S \"$lib\" 2>/dev/null || dpkg -S \"$(readlink -f \"$lib\")\"; done | cut -d: -f1",
                      &out),
                  0)
            << out;
        owners += out;
    }
    std::istringstream lines(owners + "fonts-ipafont-gothic\n");
    int checked = 0;
    for (std::string pkg; std::getline(lines, pkg);) {
        if (pkg.empty()) continue;
        checked++;
        bool found = depends.find(pkg + ",") != std::string::npos || depends.find(pkg + " (") != std::string::npos;
        EXPECT_TRUE(found) << pkg << " in: " << depends;
    }
    EXPECT_GE(checked, 4) << owners; // libc6, libstdc++6, libx11-6, the font at least
}

TEST(Package, Contents)
{
    fs::path deb = buildPackage();
    ASSERT_FALSE(deb.empty());
    std::string out;
    ASSERT_EQ(run("dpkg-deb -c " + quoted(deb), &out), 0) << out;
    for (const char *want : {"./usr/bin/kestravox", "./usr/bin/kestragen", "./usr/share/kestravox/c.lng",
                             "./usr/share/kestravox/samples/lettersort/lettersort.flx",
                             "./usr/share/applications/kestravox.desktop", "./usr/share/mime/packages/kestravox.xml",
                             "./usr/share/icons/hicolor/scalable/apps/kestravox.svg",
                             "./usr/share/man/man1/kestravox.1.gz", "./usr/share/man/man1/kestragen.1.gz"})
        EXPECT_NE(out.find(std::string(want) + "\n"), std::string::npos) << want << " in:\n" << out;
    EXPECT_EQ(out.find("widgetgallery"), std::string::npos);
    EXPECT_EQ(out.find("kestra.cfg"), std::string::npos);
}

// apt resolves the package's dependencies on this system (nothing changes).
TEST(Package, AptCanInstallIt)
{
    fs::path deb = buildPackage();
    ASSERT_FALSE(deb.empty());
    std::string out;
    if (run("command -v apt-get", &out) != 0) GTEST_SKIP() << "no apt-get";
    EXPECT_EQ(run("apt-get install -s -q " + quoted(deb), &out), 0) << out;
    EXPECT_NE(out.find("Inst kestravox"), std::string::npos) << out;
}

// dpkg installs and removes it cleanly in a root of its own.
TEST(Package, InstallsAndRemovesInATemporaryRoot)
{
    fs::path deb = buildPackage();
    ASSERT_FALSE(deb.empty());
    fs::path root = scratch("dpkgroot");
    for (const char *d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        fs::create_directories(root / d);
    std::ofstream(root / "var/lib/dpkg/status").close();
    // The temporary root has none of the dependencies installed.
    std::string dpkg = "dpkg --root=" + quoted(root) + " --force-not-root --force-depends --force-script-chrootless ";
    std::string out;
    ASSERT_EQ(run(dpkg + "-i " + quoted(deb), &out), 0) << out;
    EXPECT_TRUE(fs::is_regular_file(root / "usr/bin/kestravox"));
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/kestravox/c.lng"));
    EXPECT_EQ(run(dpkg + "-s kestravox", &out), 0) << out;
    EXPECT_NE(out.find("Status: install ok installed"), std::string::npos) << out;

    ASSERT_EQ(run(dpkg + "-r kestravox", &out), 0) << out;
    std::vector<std::string> left;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() && e.path().string().find("/var/lib/dpkg/") == std::string::npos)
            left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.size() << " files left, first " << (left.empty() ? "" : left.front());
    EXPECT_FALSE(fs::exists(root / "usr/share/kestravox"));
}

} // namespace
