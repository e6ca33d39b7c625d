// Getting work back after a crash: at start, every automatic save that is
// newer than the program it belongs to is offered, one question per
// program: open the recovered version, keep it for later, or delete it.
#pragma once
#include <string>
#include <vector>

struct AppState;
struct ProgramDocument;

struct RecoveryOffer {
    std::string autoSave; // the automatic save's program file (internal text)
    std::string program;  // the program it belongs to; empty when not known
    std::string module;   // the module name in the automatic save's file name
};

// The answers, in the order of the question's buttons.
enum { kRecoverOpen, kRecoverKeep, kRecoverDelete };

// Notes beside an automatic save which program it was made from.
void noteAutoSaveOrigin(const std::string &autoSavePath, const std::string &programPath);
// The automatic saves in dir that are newer than their programs (or whose
// program is gone or not known), by file name.
std::vector<RecoveryOffer> findRecoveries(const std::string &dir);
// The question's text for an offer.
std::string recoveryQuestion(const RecoveryOffer &offer);
// Opens the recovered version in place of its program: the program's own
// copy, if open, is closed; the recovered one takes the program's path and
// counts as unsaved. The automatic save's files stay until a later one.
ProgramDocument *openRecovered(AppState *app, const RecoveryOffer &offer);
// Removes the automatic save's files (program, instance, generated text,
// origin note).
void deleteRecovery(const RecoveryOffer &offer);
// Asks about each offer of the automatic-save folder in turn, as modal
// questions stepped by the main loop.
void offerRecoveries(AppState *app);
