// Preparing a build: the program's text generated into its build folder
// (never over the program's own files) and both commands made.
#include "compile/compile.h"

#include "document/document.h"
#include "language/language.h"
#include "linker/basefile.h"
#include "platform/textcode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

struct ProgramName {
    std::string folder, bare; // UTF-8; folder ends in "/"
};

// "/a/calc.flx" gives folder "/a/" and bare "calc"; a path without a slash gives "./". The name is
// cut at its first .flx, so whatever follows is dropped too.
ProgramName programName(const ProgramDocument *program)
{
    std::string path = ZorEucToUtf8String(program->path.c_str());
    ProgramName n;
    size_t cut = path.rfind('/');
    n.folder = cut == std::string::npos ? "./" : path.substr(0, cut + 1);
    n.bare = cut == std::string::npos ? path : path.substr(cut + 1);
    size_t flx = n.bare.find(".flx");
    if (flx != std::string::npos) n.bare.erase(flx);
    return n;
}

} // namespace

std::string buildFolderOf(const ProgramDocument *program)
{
    if (!program || program->path.empty()) return "";
    ProgramName n = programName(program);
    return n.folder + n.bare + "_build/";
}

// error must not be null. On failure plan may be partly filled and is not to be used.
int prepareBuild(ProgramDocument *program, const BuildSettings &settings, const std::string &folder, BuildPlan *plan,
                 std::string *error)
{
    if (!program || program->path.find(".flx") == std::string::npos || folder.empty()) {
        *error = "プログラムファイルがありません。";
        return -1;
    }
    std::string ext = sourceExtension(program->language);
    BuildCommands commands = commandsFor(settings, ext);
    // Checked before mkdir, so a missing command leaves no new folder behind.
    if (commands.compile.empty()) {
        *error = "拡張子[" + ext + "]のコンパイルコマンドが設定されていません。\n(ﾌｧｲﾙ→実行設定)";
        return -1;
    }
    ProgramName n = programName(program);
    std::string dir = folder.back() == '/' ? folder : folder + "/";
    // An existing folder is reused. mkdir makes one level only, so the parent must exist.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "ビルドフォルダを作成できません。\n" + ZorUtf8ToEucString(dir.c_str());
        return -1;
    }
    plan->programFolder = n.folder;
    // {folder} stands for the program's folder, not the build folder that holds source and
    // executable.
    plan->places.folder = n.folder;
    plan->places.source = dir + n.bare + ZorEucToUtf8String(ext.c_str());
    plan->places.executable = dir + n.bare;

    std::string why;
    if (commandArguments(commands.compile, plan->places, &plan->compile, &why) != 0) {
        *error = "コンパイルコマンド: " + why;
        return -1;
    }
    // An empty run command is allowed and leaves run empty; clearing drops arguments from an
    // earlier use of the plan.
    plan->run.clear();
    if (!commands.run.empty() && commandArguments(commands.run, plan->places, &plan->run, &why) != 0) {
        *error = "実行コマンド: " + why;
        return -1;
    }

    // The text is made in memory and put in place through a temporary file.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buffer, &size);
    if (!mem) {
        *error = "ソーステキストを作成できません。";
        return -1;
    }
    int status = generateSourceTo(program, mem, &plan->generated);
    // buffer and size are final only after the stream is closed, and a failed close counts as a
    // failed generation. The buffer must then be freed here.
    if (std::fclose(mem) != 0) status = -1;
    std::string text = buffer ? std::string(buffer, size) : std::string();
    std::free(buffer);
    std::string writeError;
    if (status != 0 || replaceFile(plan->places.source.c_str(), text, &writeError) != 0) {
        *error = "ソーステキストを書き込めません。\n" + ZorUtf8ToEucString(plan->places.source.c_str());
        return -1;
    }
    // Built from the same run that wrote the source, so line numbers in compiler messages lead to
    // the right symbols.
    buildLineIndex(program, plan->generated, &plan->lines);
    return 0;
}
