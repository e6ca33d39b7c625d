// History of literal strings, "literal.dat" in the program directory: one
// text per line, most recent first, at most 30. The file is in the
// platform's text encoding (UTF-8); the history holds internal text.
#include "statement/names/names.h"

#include "platform/places.h"
#include "platform/textcode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using CText = std::unique_ptr<char, decltype(&std::free)>;

// Takes ownership of a malloc'd buffer, so a converter's result is freed on every way out of the
// caller.
CText converted(char *text) { return CText(text, &std::free); }

// Matches ASCII only; the bytes of a multibyte UTF-8 character are all 0x80 or above, so no
// character is split.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Writes text to a private temporary file beside path and renames it over
// path, so that a failed write keeps the old history.
int writeReplacing(const char *path, const std::string &text)
{
    // mkstemp overwrites the six X in place, hence the writable copy. Staying in path's directory
    // keeps the later rename within one file system.
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return -1;
    // The umask can only be read by setting it, so it is put back at once. mkstemp creates the
    // file as 0600; with a mask of 022 the fchmod widens it to 0644.
    mode_t mask = umask(0);
    umask(mask);
    int rc = fchmod(fd, 0666 & ~mask);
    FILE *f = rc == 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return -1;
    }
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) rc = -1;
    // The data must reach the disk before the rename, or a crash could leave path naming an
    // incomplete file.
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) rc = -1;
    if (std::fclose(f) != 0) rc = -1;
    if (rc == 0 && std::rename(tmp.c_str(), path) != 0) rc = -1;
    if (rc != 0) ::unlink(tmp.c_str());
    return rc;
}

} // namespace

std::string literalHistoryPath(const NamesEditor *editor)
{
    std::string path = editor ? editor->programDir : std::string();
    if (path.empty()) path = userDirectory();
    if (path.empty()) return std::string(); // no folder to keep it in
    if (path.back() != '/') path += '/';
    return path + "literal.dat";
}

void loadLiteralHistory(NamesEditor *editor)
{
    if (!editor) return;
    editor->literals.clear();
    editor->literalsUnread = false;
    std::string path = literalHistoryPath(editor);
    CText osPath = converted(ZorEucToUtf8(path.c_str()));
    FILE *f = path.empty() ? nullptr : std::fopen(osPath.get(), "r");
    if (f) {
        std::string data;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
        if (std::ferror(f)) {
            ZorPrint("literal history [%s]: %s\n", path.c_str(), std::strerror(errno));
            editor->literalsUnread = true;
        }
        std::fclose(f);
        // Blank-delimited words, in file order; the file's text and at most
        // kLiteralHistoryMax of its words are held.
        for (size_t i = 0; i < data.size() && editor->literals.size() < static_cast<size_t>(kLiteralHistoryMax);) {
            while (i < data.size() && isBlank(data[i])) i++;
            size_t start = i;
            while (i < data.size() && !isBlank(data[i]) && data[i] != '\0') i++;
            if (i > start) {
                CText euc = converted(ZorUtf8ToEuc(data.substr(start, i - start).c_str()));
                editor->literals.push_back(euc.get());
            }
            if (i < data.size() && data[i] == '\0') i++;
        }
    }
    refreshLiteralTree(editor);
}

int saveLiteralHistory(NamesEditor *editor)
{
    if (!editor || editor->literalsUnread) return -1;
    std::string text;
    for (const std::string &item : editor->literals) {
        CText utf8 = converted(ZorEucToUtf8(item.c_str()));
        text += utf8.get();
        text += '\n';
    }
    std::string path = literalHistoryPath(editor);
    CText osPath = converted(ZorEucToUtf8(path.c_str()));
    if (path.empty() || writeReplacing(osPath.get(), text) != 0) {
        ZorPrint("literal history [%s]: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

// Moves a known text to the front instead of adding it twice: remembering c in a, b, c gives c, a,
// b. Only memory changes until saveLiteralHistory runs.
void rememberLiteral(NamesEditor *editor, const char *text)
{
    if (!editor || !text || !text[0]) return;
    auto &list = editor->literals;
    auto at = std::find(list.begin(), list.end(), text);
    // Copied before the erase, since text may point into the very entry being removed.
    std::string item = text;
    if (at != list.end()) list.erase(at);
    list.insert(list.begin(), std::move(item));
    while (list.size() > static_cast<size_t>(kLiteralHistoryMax)) list.pop_back();
    refreshLiteralTree(editor);
}
