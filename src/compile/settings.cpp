// Build settings: the file beside kestra.cfg, command lines split into
// arguments, placeholders.
#include "compile/compile.h"

#include "document/document.h"
#include "language/language.h"
#include "linker/basefile.h"
#include "platform/places.h"
#include "platform/textcode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Keeps a compile and a run command per file extension and turns a command line into an argument
// vector. readBuildSettings lays the file's entries over the built-in defaults, writeBuildSettings
// writes the whole map back, and commandsFor picks the commands for one extension.
// commandArguments splits a line first and fills in placeholders afterwards, so a path with spaces
// stays one argument.
const char kFileName[] = "kestrabuild.cfg";
const char kHeader[] = "# kestravox build settings: EXTENSION.compile / EXTENSION.run = command\n"
                       "# placeholders (whole arguments): {source} {exe} {folder}\n";

std::string withoutDot(std::string_view ext)
{
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    return std::string(ext);
}

std::string trimmed(std::string_view s)
{
    // The carriage return counts as blank because the file is read in binary mode, where a CRLF
    // line keeps it.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

} // namespace

BuildSettings defaultBuildSettings()
{
    BuildSettings s;
    // Shift_JIS source, UTF-8 strings at run time: Japanese text prints
    // correctly in a UTF-8 terminal.
    s.commands["c"] = {"gcc -finput-charset=CP932 -fexec-charset=UTF-8 -Wall -o {exe} {source}", "{exe}"};
    return s;
}

std::string buildSettingsPath()
{
    std::string dir = userDirectory();
    // No separator is added here, so the result relies on the directory ending in one.
    return dir.empty() ? std::string() : dir + kFileName;
}

int readBuildSettings(const std::string &path, BuildSettings *settings, std::string *error)
{
    *settings = defaultBuildSettings();
    std::string os = ZorEucToUtf8String(path.c_str());
    std::ifstream in(os, std::ios::binary);
    if (!in) {
        // A missing file is no error: the result is 1 and the defaults stand.
        if (errno == ENOENT) return 1;
        if (error) *error = std::strerror(errno);
        return -1;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first equals sign splits, so a command may hold more: "c.compile = gcc -DX=1
        // {source}" keeps "gcc -DX=1 {source}" as its value.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trimmed(std::string_view(line).substr(0, eq));
        std::string value = trimmed(std::string_view(line).substr(eq + 1));
        // The last dot splits the key: "tar.gz.run" gives extension "tar.gz" and command "run". A
        // key without an extension is skipped.
        size_t dot = key.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        std::string ext = key.substr(0, dot), what = key.substr(dot + 1);
        // Just the named field changes, so a file that sets c.compile keeps the default c.run. An
        // empty value replaces the default too.
        if (what == "compile") settings->commands[ext].compile = value;
        else if (what == "run") settings->commands[ext].run = value;
    }
    if (in.bad()) {
        if (error) *error = "read error";
        return -1;
    }
    return 0;
}

int writeBuildSettings(const std::string &path, const BuildSettings &settings, std::string *error)
{
    // The text comes from the map alone; comments and unknown keys of the old file are not carried
    // over.
    std::string text = kHeader;
    for (const auto &[ext, c] : settings.commands) {
        // A line break would end the command early on reading.
        auto oneLine = [](std::string s) {
            for (char &ch : s)
                if (ch == '\n' || ch == '\r') ch = ' ';
            return s;
        };
        text += ext + ".compile = " + oneLine(c.compile) + "\n";
        text += ext + ".run = " + oneLine(c.run) + "\n";
    }
    std::string local;
    return replaceFile(ZorEucToUtf8String(path.c_str()).c_str(), text, error ? error : &local);
}

BuildCommands commandsFor(const BuildSettings &settings, std::string_view extension)
{
    std::string ext = withoutDot(extension);
    auto it = settings.commands.find(ext);
    // An entry with empty commands still counts as found and does not fall back to the defaults.
    if (it != settings.commands.end()) return it->second;
    BuildSettings defaults = defaultBuildSettings();
    it = defaults.commands.find(ext);
    return it != defaults.commands.end() ? it->second : BuildCommands{};
}

int splitCommand(const std::string &line, std::vector<std::string> *args, std::string *error)
{
    args->clear();
    std::string cur;
    // Kept apart from cur so that a quoted empty string still yields an argument: a 'b c' ""
    // splits into a, b c and an empty one.
    bool inArg = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else cur += c;
            continue;
        }
        // A backslash takes the next character literally, also inside double quotes, but not
        // inside single ones, handled above. As the last character of the line it is ordinary
        // text.
        if (c == '\\' && i + 1 < line.size() && (quote == '"' || !quote)) {
            cur += line[++i];
            inArg = true;
            continue;
        }
        if (quote == '"') {
            // Closing a quote does not end the argument: a"b c"d becomes the single argument ab
            // cd.
            if (c == '"') quote = 0;
            else cur += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            inArg = true;
        } else if (c == ' ' || c == '\t') {
            if (inArg) args->push_back(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (quote) {
        if (error) *error = "コマンドの引用符が閉じていません。";
        args->clear();
        return -1;
    }
    if (inArg) args->push_back(cur);
    if (args->empty()) {
        if (error) *error = "コマンドがありません。";
        return -1;
    }
    return 0;
}

std::vector<std::string> expandCommand(const std::vector<std::string> &args, const BuildPlaces &places)
{
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string &a : args) {
        // The whole argument must equal the placeholder; "-I{folder}" passes through unchanged.
        if (a == kSourcePlaceholder) out.push_back(places.source);
        else if (a == kExecutablePlaceholder) out.push_back(places.executable);
        else if (a == kFolderPlaceholder) out.push_back(places.folder);
        else out.push_back(a);
    }
    return out;
}

int commandArguments(const std::string &line, const BuildPlaces &places, std::vector<std::string> *args,
                     std::string *error)
{
    // Split into a local vector, so a failure leaves the caller's args as they were.
    std::vector<std::string> split;
    if (splitCommand(line, &split, error) != 0) return -1;
    *args = expandCommand(split, places);
    return 0;
}
