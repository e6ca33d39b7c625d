// A button callback that only raises a flag; the dialog's own loop reads it.
#pragma once
#include <cstdint>

#include "widgets/widgettypes.h"

// arg: the intptr_t flag, set to 1 on a click.
inline void flagOnClick(void *, int reason, void *arg)
{
    if (reason == BUTTON_CLICKED) *static_cast<intptr_t *>(arg) = 1;
}
