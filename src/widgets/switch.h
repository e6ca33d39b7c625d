// Two-state switch: a push face showing the caption of its state (two
// captions, line breaks allowed) and an optional picture; a click flips it.
// The record belongs to the application (FreeSwitch); its face is a Draw
// widget of the manager that points at it: free it once the manager is gone.
#pragma once
#include <string>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct SwitchParams {
    double x, y, w, h;
    const char *off_caption; // state 0, e.g. "用紙方向\n横  "
    const char *on_caption;  // state 1, e.g. "用紙方向\n縦  "
    WidgetPicture picture = nullptr; // drawn at the left, given the state in bit 4 (LOOK_CHECKED)
    void *picture_arg = nullptr;
};

struct Switch;
using SwitchChanged = void (*)(Switch *sw, int state, void *arg);

struct Switch {
    DrawWidget *face = nullptr;
    std::string captions[2];
    WidgetPicture picture = nullptr;
    void *picture_arg = nullptr;
    int32_t state = 0;
    int32_t pressed = 0;
    SwitchChanged changed = nullptr;
    void *changed_arg = nullptr;
};

Switch *CreateSwitch(WidgetManager *wm, const SwitchParams *p);
void FreeSwitch(Switch *sw);
void SwitchSet(Switch *sw, int state); // no callback
