/*
 * Finds automatic saves that may hold newer work than the program file they came from, and puts
 * one question about each to the user. A small note file beside a save names its program; the scan
 * reads that note and compares modification times. The resulting offers wait in one file-wide
 * queue, and the answer callback takes the front offer, acts on it and opens the next question.
 * Paths are held in the internal encoding and converted at the system calls.
 */
#include "editor/dialogs/recovery.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/editor.h"
#include "platform/places.h"
#include "platform/textcode.h"
#include "widgets/widgettypes.h"

namespace {

// Compared with names that have already passed through fromOs, so it must be in the internal
// encoding.
const char kPrefix[] = "【自動保存】";

// The converter's buffer is released here; a null result becomes an empty string.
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

// The automatic save's path without ".flx".
std::string stemOf(const std::string &autoSave) { return autoSave.substr(0, autoSave.size() - 4); }
// For "dir/X.flx" this gives "dir/X.origin". The path must have at least the four characters of
// the extension.
std::string originNote(const std::string &autoSave) { return stemOf(autoSave) + ".origin"; }

// Doubles as an existence test: false means stat failed, and *when is then left as it was.
bool modified(const std::string &euc, timespec *when)
{
    struct stat st;
    if (stat(toOs(euc).c_str(), &st) != 0) return false;
    *when = st.st_mtim;
    return true;
}

// Strictly later: equal times give false, so a save with the same stamp as its program is not
// offered.
bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Takes the first line without its line break. A missing or empty note gives an empty string,
// which callers treat as an unknown program.
std::string readOrigin(const std::string &autoSave)
{
    std::ifstream in(toOs(originNote(autoSave)), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return std::string();
    return fromOs(line);
}

// The offers still to ask about, and the application they belong to.
struct Pending {
    AppState *app = nullptr;
    std::deque<RecoveryOffer> offers;
};
Pending gPending;

void askNext();

// The offer is copied and popped before it is acted on, so the queue already holds just the
// remaining ones when askNext looks at it.
void answered(WidgetDialog *, int answer, void *)
{
    if (gPending.offers.empty()) return;
    RecoveryOffer offer = gPending.offers.front();
    gPending.offers.pop_front();
    if (answer == kRecoverOpen) openRecovered(gPending.app, offer);
    else if (answer == kRecoverDelete) deleteRecovery(offer);
    // Keep (or the close box): the files stay, and are offered next time.
    askNext();
}

// Opens at most one box per call; answered calls it again. With nothing left, or no way to show a
// box, the queue is reset and the application pointer dropped.
void askNext()
{
    AppState *app = gPending.app;
    if (gPending.offers.empty() || !app || !app->interfaceManager) {
        gPending = Pending();
        return;
    }
    std::string text = recoveryQuestion(gPending.offers.front());
    WidgetDialog *d = OpenQuestionBox(app->interfaceManager, "自動保存ファイルの回復", text.c_str(),
                                      {"回復して開く", "後で", "削除"}, answered, nullptr);
    if (!d) {
        gPending = Pending();
        return;
    }
    appPushDialog(app, d);
}

} // namespace

void noteAutoSaveOrigin(const std::string &autoSavePath, const std::string &programPath)
{
    if (autoSavePath.size() < 4 || programPath.empty()) return;
    std::string note = toOs(originNote(autoSavePath));
    // The temporary file lies in the same folder so that rename can replace an old note in one
    // step; a reader never sees half a note.
    std::string tmp = note + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return;
    std::string line = toOs(programPath) + "\n";
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close stands first so that the descriptor is released even when the write fell short.
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), note.c_str()) != 0) unlink(tmp.c_str());
}

std::vector<RecoveryOffer> findRecoveries(const std::string &dir)
{
    std::vector<RecoveryOffer> offers;
    if (dir.empty()) return offers;
    DIR *d = opendir(toOs(dir).c_str());
    if (!d) return offers;
    const size_t prefix = std::strlen(kPrefix);
    while (const dirent *e = readdir(d)) {
        std::string name = fromOs(e->d_name);
        // Strictly longer than prefix and extension together, so the module name has at least one
        // character.
        if (name.size() <= prefix + 4 || name.compare(0, prefix, kPrefix) != 0 ||
            name.compare(name.size() - 4, 4, ".flx") != 0)
            continue;
        RecoveryOffer offer;
        // Joined without a separator: dir must end in a slash.
        offer.autoSave = dir + name;
        offer.module = name.substr(prefix, name.size() - prefix - 4);
        offer.program = readOrigin(offer.autoSave);
        // A save from 10:05 is offered against a program from 10:00, but skipped if the program is
        // from 10:10. A program that is unknown or cannot be examined does not hold the offer
        // back.
        timespec saved{}, own{};
        if (!modified(offer.autoSave, &saved)) continue;
        // Saved since: the program holds the work already.
        if (!offer.program.empty() && modified(offer.program, &own) && !later(saved, own)) continue;
        offers.push_back(offer);
    }
    closedir(d);
    // readdir returns names in no fixed order; sorting keeps the sequence of questions stable.
    std::sort(offers.begin(), offers.end(),
              [](const RecoveryOffer &a, const RecoveryOffer &b) { return a.autoSave < b.autoSave; });
    return offers;
}

std::string recoveryQuestion(const RecoveryOffer &offer)
{
    std::string text = "自動保存されたファイルがあります。\n";
    text += "プログラム: " + (offer.program.empty() ? offer.module + " (保存先不明)" : offer.program) + "\n";
    timespec saved{};
    if (modified(offer.autoSave, &saved)) {
        char when[64];
        std::tm tm{};
        localtime_r(&saved.tv_sec, &tm);
        std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &tm);
        text += std::string("自動保存: ") + when + "\n";
    }
    text += "回復したファイルを開きますか。";
    return text;
}

ProgramDocument *openRecovered(AppState *app, const RecoveryOffer &offer)
{
    // Without a known program the work gets a path in the new-program folder, built from the
    // module name.
    std::string path = offer.program.empty() ? newProgramFolder() + offer.module + ".flx" : offer.program;
    if (app->programList) {
        for (ProgramDocument *doc : app->programList->documents) {
            // Opened from the command line before the question: the program's
            // own copy makes way (nothing was changed in it yet).
            if (doc->path == path && !hasUnsavedChanges(doc)) {
                // Closing alters the list being walked, so the loop must end right after it.
                closeProgram(app, doc);
                break;
            }
        }
    }
    ProgramDocument *doc = openProgramFile(app, offer.autoSave.c_str());
    if (!doc) return nullptr;
    // The document was loaded from the automatic save; from here on it carries the program's path
    // instead.
    doc->path = path;
    doc->saved = -1; // the recovered work is not in the program's file yet
    refreshExplorer(app);
    return doc;
}

void deleteRecovery(const RecoveryOffer &offer)
{
    if (offer.autoSave.size() < 4) return;
    std::string stem = stemOf(offer.autoSave);
    size_t slash = stem.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    std::string base = stem.substr(dir.size());
    unlink(toOs(offer.autoSave).c_str());
    unlink(toOs(stem + ".txm").c_str());
    unlink(toOs(originNote(offer.autoSave)).c_str());
    // The generated text: the stem and one extension (the library's).
    if (DIR *d = opendir(toOs(dir.empty() ? "." : dir).c_str())) {
        // Names are gathered first and unlinked after closedir, so the folder does not change
        // while it is being read.
        std::vector<std::string> gone;
        while (const dirent *e = readdir(d)) {
            std::string name = fromOs(e->d_name);
            // With base "X", "X.c" matches, while "X2.c" and "X.c.bak" do not.
            if (name.size() > base.size() + 1 && name.compare(0, base.size(), base) == 0 && name[base.size()] == '.' &&
                name.find('.', base.size() + 1) == std::string::npos)
                gone.push_back(dir + name);
        }
        closedir(d);
        for (const std::string &g : gone) unlink(toOs(g).c_str());
    }
}

void offerRecoveries(AppState *app)
{
    std::vector<RecoveryOffer> offers = findRecoveries(autoSaveDirectory());
    if (offers.empty()) return;
    gPending.app = app;
    gPending.offers.assign(offers.begin(), offers.end());
    askNext();
}
