/*
 * Keeps a dialog's window on the modal stack while the dialog is open. ModalWait ties the push and
 * the pop to its own scope, and its caller repeats pass until an answer comes or the run ends. A
 * stepped dialog instead gets a heap record on app->dialogStack, which the main loop steps.
 */
#include "editor/dialogs/modal.h"

#include <vector>

#include "app/appstate.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

ModalWait::ModalWait(AppState *app, WidgetManager *dialog) : app_(app), dialog_(dialog)
{
    if (app_ && app_->interfaceManager) InterFaceManager_PushModal(app_->interfaceManager, dialog_);
}

ModalWait::~ModalWait()
{
    if (app_ && app_->interfaceManager) InterFaceManager_PopModal(app_->interfaceManager, dialog_);
}

bool ModalWait::pass()
{
    if (!app_ || app_->quitRequest == 100) return false;
    appLoopPass(app_);
    return app_->interfaceManager != nullptr && app_->quitRequest != 100;
}

bool modalWaiting(const AppState *app)
{
    return app && app->interfaceManager && InterFaceManager_ModalTop(app->interfaceManager) != nullptr;
}

WidgetDialog *pushSteppedDialog(AppState *app, DialogSet *set, int slot, WidgetManager *wm,
                                int (*step)(WidgetDialog *))
{
    auto *d = new WidgetDialog;
    d->modal = 1;
    d->step = step;
    d->ifm = app->interfaceManager;
    d->set = set;
    d->slot = slot;
    d->wm = wm;
    app->dialogStack->entries.push_back(reinterpret_cast<ModalDialog *>(d));
    InterFaceManager_PushModal(app->interfaceManager, wm);
    return d;
}

void dropSteppedDialog(AppState *app, WidgetDialog *record)
{
    // The record is deleted only if it was still on the stack, so one already taken off is not
    // freed twice.
    if (app && app->dialogStack && record &&
        std::erase(app->dialogStack->entries, reinterpret_cast<ModalDialog *>(record)) > 0)
        delete record;
}
