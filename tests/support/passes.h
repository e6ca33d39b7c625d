// The application's own loop passes, run by a test until something holds.
#pragma once
#include <functional>

#include "app/appstate.h"
#include "platform/x11/window.h"

// Passes until done() holds (true), ms have passed or the loop ends (false).
inline bool passUntil(AppState *app, const std::function<bool()> &done, int ms)
{
    for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) {
        if (appLoopPass(app)) return false;
        if (done()) return true;
    }
    return false;
}
