// helpgen --pages SOURCE OUTDIR   writes OUTDIR/help<N>.JPG for every page
// helpgen --pictures SOURCE OUTDIR writes every picture button as a JPEG
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "pages.h"
#include "platform/drawset.h"
#include "platform/media/jpeg.h"
#include "platform/textcode.h"

namespace {

// Binary mode keeps carriage returns in the text; splitLines strips them later. If the file cannot
// be opened, *text is left untouched.
bool readFile(const char *path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// The whole source is parsed before anything is drawn, so a fault found by readHelpPages writes no
// file. A fault found while rendering stops the run with the earlier pages' files already written.
int pages(const std::string &source, const char *src, const std::string &out)
{
    std::vector<HelpPage> list;
    std::string error;
    if (int line = readHelpPages(source, &list, &error)) {
        ZorPrintErr("%s:%d: %s\n", src, line, error.c_str());
        return 1;
    }
    for (const HelpPage &page : list) {
        error.clear();
        ZorDrawset *ds = renderHelpPage(page, &error);
        // A drawset can come back together with an error, when the text runs into the footer, so
        // both are tested. The message carries the line of the =page directive.
        if (!ds || !error.empty()) {
            ZorPrintErr("%s:%d: %s\n", src, page.firstLine, error.empty() ? "cannot render" : error.c_str());
            ZorFreeDrawset(ds);
            return 1;
        }
        std::string path = out + "/help" + std::to_string(page.number) + ".JPG";
        int rc = ZorSaveJpeg(ds, 92, 0, path.c_str());
        ZorFreeDrawset(ds);
        if (rc != 0) {
            ZorPrintErr("helpgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

int pictures(const std::string &source, const char *src, const std::string &out)
{
    std::vector<PixelPicture> list;
    std::string error;
    if (int line = readPictures(source, &list, &error)) {
        ZorPrintErr("%s:%d: %s\n", src, line, error.c_str());
        return 1;
    }
    for (const PixelPicture &pic : list) {
        ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, pic.w, pic.h);
        // Picture rows are packed at pic.w while drawset rows lie stride apart: with pic.w 10,
        // pixel (3, 2) is read from index 23 and stored at 2 * stride + 3.
        for (int y = 0; y < pic.h; y++)
            for (int x = 0; x < pic.w; x++) ds->pixels[y * ds->stride + x] = pic.pixels[y * pic.w + x];
        std::string path = out + "/" + pic.name;
        int rc = ZorSaveJpeg(ds, 95, 0, path.c_str());
        ZorFreeDrawset(ds);
        if (rc != 0) {
            ZorPrintErr("helpgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

// Exit status 2 covers a wrong argument count, an unreadable source and an unknown mode; 1 means a
// fault in the source or a failed write.
int main(int argc, char **argv)
{
    std::string source;
    if (argc != 4 || !readFile(argv[2], &source)) {
        std::fprintf(stderr, "usage: helpgen --pages|--pictures SOURCE OUTDIR\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--pages") == 0) return pages(source, argv[2], argv[3]);
    if (std::strcmp(argv[1], "--pictures") == 0) return pictures(source, argv[2], argv[3]);
    std::fprintf(stderr, "usage: helpgen --pages|--pictures SOURCE OUTDIR\n");
    return 2;
}
