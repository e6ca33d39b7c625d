// The picture of every symbol type, for charts and for icons.
#pragma once
#include "platform/drawset.h"

struct EnvSettings;

// Draws the picture of the type into the cell at (x, y) of size w x h.
// chartForm 1 inside a chart, 0 for icons. Colours from env.
void drawSymbol(ZorDrawset *ds, const EnvSettings *env, int type, double x, double y, double w, double h,
                int chartForm);
// The same with the process-wide settings.
void drawSymbol(ZorDrawset *ds, int type, double x, double y, double w, double h, int chartForm);
