// The environment settings file "kestra.cfg": display colours, flowchart
// display options, the last project, mouse, print, browser and font settings.
// Read once at start, written once at shutdown. Headless: no window code.
#pragma once
#include <cstddef>
#include <string>

#include "platform/drawset.h"
#include "platform/places.h" // programDirectory

// Colours in file order; the table in envfile.cpp keeps this order.
enum EnvColourId {
    ENV_CONNECTION_LINE,
    ENV_CONNECTION_DLINE,
    ENV_RANGE_FRAME,
    ENV_BUTTON_ON,
    ENV_BUTTON_OFF,
    ENV_DARK,
    ENV_BLUE,
    ENV_RED,
    ENV_MAGENTA,
    ENV_GREEN,
    ENV_CYANOGEN,
    ENV_YELLOW,
    ENV_WHITE,
    ENV_D_BLUE,
    ENV_D_RED,
    ENV_D_MAGENTA,
    ENV_D_GREEN,
    ENV_D_CYANOGEN,
    ENV_D_YELLOW,
    ENV_D_WHITE,
    ENV_CURSOR,
    ENV_CSRINS,
    ENV_CSROVR,
    ENV_BACK,
    ENV_GRID,
    ENV_MGRID,
    ENV_PAGEGRID,
    ENV_FONT_COMM,
    ENV_FONT_PREV,
    ENV_FONT_JLAB,
    ENV_COLOUR_COUNT
};

struct EnvColour {
    double r = 0, g = 0, b = 0; // 0.0 .. 1.0
    ZorPixel pixel = 0;         // computed from r, g, b after reading
};

enum { ENV_SYSTEM_FONTS = 5, ENV_FONT_SIZES = 3 };
constexpr int kEnvMaxWindowSize = 8192; // largest remembered window width or height

// A string setting that was never set, or was written as "[0]|", is empty;
// validation gives the browser and the fonts their defaults.
struct EnvSettings {
    EnvColour colours[ENV_COLOUR_COUNT];
    int winX = 0, winY = 0, winW = 0, winH = 0; // [defaultwinsize]
    int sortOption = 0;                         // [flow chart sort option]
    int autoSaveSpan = 0;                       // minutes; 0 or less = off
    int lineNumber = 0;                         // [connection line display number]
    int linePitch = 0;                          // [connection line display pitch]
    int jmpLabelDisplay = 0;
    int gridDisplay = 0;
    int mgridDisplay = 0;
    int pageGridDisplay = 0;
    std::string project, currentProject, currentProgram;
    int dclickTime = 0; // ms
    int direction = 0, size = 0, xcnt = 0, gridcnt = 0, dpi = 0, xblank = 0, yblank = 0;
    std::string browser;
    std::string systemFont[ENV_SYSTEM_FONTS];
    float fontSize[ENV_FONT_SIZES] = {};

    // Not stored in the file: width of one grid column in pixels, set by
    // validation and later by the main loop from the flow that gets input.
    int columnWidth = 0;
};

// Process-wide settings and values (all Parts read them directly).
extern EnvSettings envSettings;
extern int saveMode;                 // 2 while an automatic save writes files

// Every setting to the value a missing file gives (before validation).
void defaultEnvironment(EnvSettings *env);
// Clamps out-of-range values; see envfile.cpp for the order.
void validateEnvironment(EnvSettings *env);
// Pixel values of every colour, through a 1x1 scratch drawset.
void computeEnvironmentPixels(EnvSettings *env);

// Reads settings text from memory into env (pattern reading stops at the
// first line that does not match; the rest, and the lines of generations the
// first line does not announce, keep their defaults), then validates and
// computes the pixel values. The file reader reads through this one. Returns the number of lines
// matched, the first line included.
int readEnvironmentText(EnvSettings *env, const char *text, size_t len);
// Reads the file at an EUC-JP path. A missing file gives the defaults and a
// console line. 0 when the file was read, 1 when it was missing, -1 when
// reading failed part way (defaults; the file must not be written back).
int readEnvironment(EnvSettings *env, const char *path);

// The file's text with every generation.
std::string environmentText(const EnvSettings *env);
// Writes through a temporary file in the same directory, so a failed write
// leaves the old file whole. 0 on success, -1 on failure (no message).
int writeEnvironment(const EnvSettings *env, const char *path);
