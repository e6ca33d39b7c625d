// Symbol pictures, made only of the platform's primitives. Coordinates are
// worked out in doubles and truncated toward zero when handed over.
#include "flow/draw/shapes.h"

#include "app/envfile.h"

#include <numbers>

#include "flow/flow.h"

namespace {

constexpr double kPi = std::numbers::pi;

int tr(double v) { return static_cast<int>(v); }

// One symbol's drawing area together with its drawset and colours. Methods ending in A take
// absolute pixels; the others take fractions of the cell, so with x = 100 and w = 80, fx(0.25) is
// 120. The colour set last on ds stays in force for the primitives that follow, so set it before
// each part.
struct Cell {
    ZorDrawset *ds;
    const EnvSettings *env;
    double x, y, w, h;

    double fx(double p) const { return x + p * w; }
    double fy(double q) const { return y + q * h; }
    void colour(int id) const { ZorSetColor(ds, env->colours[id].pixel); }

    // Absolute pixel coordinates.
    void lineA(double x1, double y1, double x2, double y2) const
    {
        ZorDrawLine(ds, tr(x1), tr(y1), tr(x2), tr(y2), 0xFFFF);
    }
    void rectA(double rx, double ry, double rw, double rh, int fill) const
    {
        ZorDrawRect(ds, tr(rx), tr(ry), tr(rw), tr(rh), fill);
    }
    void triA(double x1, double y1, double x2, double y2, double x3, double y3, int fill) const
    {
        ZorDrawTriangle(ds, tr(x1), tr(y1), tr(x2), tr(y2), tr(x3), tr(y3), fill);
    }
    // Picture angles turn the other way from the platform's (whose y grows
    // downward), so an arc from a to b is the platform's arc from b to a.
    void ellA(double cx, double cy, double rx, double ry, double a, double b, int mode) const
    {
        // For example, a call with 0 and pi reaches the platform as pi to 0. With y downward that
        // sweep passes through 3 pi / 2, which points up, so it gives the upper half, the dome of
        // a loop start.
        ZorDrawEllipse(ds, tr(cx), tr(cy), tr(rx), tr(ry), b, a, mode);
    }
    // Cell fractions.
    void line(double p1, double q1, double p2, double q2) const { lineA(fx(p1), fy(q1), fx(p2), fy(q2)); }
    void tri(double p1, double q1, double p2, double q2, double p3, double q3, int fill) const
    {
        triA(fx(p1), fy(q1), fx(p2), fy(q2), fx(p3), fy(q3), fill);
    }
    // Mixed units: the corner is in cell fractions but the size is in pixels. Half a cell wide is
    // therefore c.w / 2, not 0.5, which would truncate to a width of 0.
    void rect(double p, double q, double rw, double rh, int fill) const { rectA(fx(p), fy(q), rw, rh, fill); }
};

// Modes for ellA only. The fill argument of rectA, triA and their fraction forms is separate: 0
// for an outline, 1 for filled.
enum { kOutline = 0, kArc = 1, kFilled = 3, kPie = 4 };

void stadium(const Cell &c, int circles, int middle)
{
    // Both full discs go down first; the middle rectangle then hides their inner halves, so a
    // differing circle colour shows only in the end caps. At w = 80, h = 40 the centres are 20 and
    // 60 from the left with radius 10, and the rectangle spans 20 to 60.
    c.colour(circles);
    c.ellA(c.fx(0.25), c.fy(0.5), c.h / 4, c.h / 4, 0, 0, kFilled);
    c.ellA(c.fx(0.75), c.fy(0.5), c.h / 4, c.h / 4, 0, 0, kFilled);
    c.colour(middle);
    c.rect(0.25, 0.25, c.w / 2, c.h / 2, 1);
    c.colour(ENV_DARK);
    c.ellA(c.fx(0.25), c.fy(0.5), c.h / 4, c.h / 4, 3 * kPi / 2, kPi / 2, kArc);
    c.ellA(c.fx(0.75), c.fy(0.5), c.h / 4, c.h / 4, kPi / 2, 3 * kPi / 2, kArc);
    c.line(0.25, 0.25, 0.75, 0.25);
    c.line(0.25, 0.75, 0.75, 0.75);
}

void processBox(const Cell &c, int fill)
{
    c.colour(fill);
    c.rect(0.125, 0.25, 3 * c.w / 4, c.h / 2, 1);
    c.colour(ENV_DARK);
    c.rect(0.125, 0.25, 3 * c.w / 4, c.h / 2, 0);
}

void circle(const Cell &c, int fill)
{
    c.colour(fill);
    c.ellA(c.fx(0.5), c.fy(0.5), c.h / 4, c.h / 4, 0, 0, kFilled);
    c.colour(ENV_DARK);
    c.ellA(c.fx(0.5), c.fy(0.5), c.h / 4, c.h / 4, 0, 0, kArc);
}

// Small circle, arrowheads, stop square and clock hands, moved right by dx.
void smallCircle(const Cell &c, double dx, int fill)
{
    // The centre at 0.3125 w and radius 0.1875 w put the right edge at w / 2, where arrowhead and
    // stopSquare begin. At w = 64: centre 20, radius 12, edge 32.
    double cx = c.x + 0.3125 * c.w + dx, cy = c.y + c.h / 2, r = 0.1875 * c.w;
    c.colour(fill);
    c.ellA(cx, cy, r, r, 0, 0, kFilled);
    c.colour(ENV_DARK);
    c.ellA(cx, cy, r, r, 0, 0, kOutline);
}

void clockHands(const Cell &c, double dx)
{
    double cx = c.x + 0.3125 * c.w + dx, cy = c.y + c.h / 2;
    c.colour(ENV_DARK);
    // The upright hand reaches the rim of smallCircle. The other tip lies 0.140625 w right and
    // 0.046875 w up, 9 and 3 pixels at w = 64, inside the radius of 12.
    c.lineA(cx, cy, c.x + 0.3125 * c.w + dx, cy - 0.1875 * c.w);
    c.lineA(cx, cy, c.x + 0.453125 * c.w + dx, cy - 0.046875 * c.w);
}

// fill < 0: outline only, drawn twice.
void arrowhead(const Cell &c, double dx, int fill)
{
    // Base at w / 2, tip at 0.6875 w: the head is 0.1875 w long, so a second one drawn 0.1875 w
    // further right starts at the first one's tip. Heights also come from w, which keeps the shape
    // whatever the cell's height.
    double x1 = c.x + c.w / 2 + dx, y1 = c.y + c.h / 2 - 0.1875 * c.w, y2 = c.y + c.h / 2 + 0.1875 * c.w;
    double x3 = c.x + 0.6875 * c.w + dx, y3 = c.y + c.h / 2;
    if (fill >= 0) {
        c.colour(fill);
        c.triA(x1, y1, x1, y2, x3, y3, 1);
        c.colour(ENV_DARK);
        c.triA(x1, y1, x1, y2, x3, y3, 0);
    } else {
        c.colour(ENV_DARK);
        c.triA(x1, y1, x1, y2, x3, y3, 0);
        c.triA(x1, y1, x1, y2, x3, y3, 0);
    }
}

void stopSquare(const Cell &c, double dx, int diagonals)
{
    double sx = c.x + c.w / 2 + dx, sy = c.y + c.h / 2 - 0.1875 * c.w, side = 0.375 * c.w;
    c.colour(ENV_RED);
    c.rectA(sx, sy, side, side, 1);
    c.colour(ENV_DARK);
    c.rectA(sx, sy, side, side, 0);
    if (diagonals) {
        c.lineA(sx, sy, sx + side, sy + side);
        c.lineA(sx + side, sy, sx, sy + side);
    }
}

// Column line and stub that entry symbols stand on inside a chart.
void entryLine(const Cell &c)
{
    c.colour(ENV_CONNECTION_LINE);
    c.line(0.5, 0, 0.5, 1);
    // The stub ends at 0.625 w. Callers choose dx so that their left edge meets it: 0.125 w for an
    // arrowhead, whose base is at 0.5 w, and 0.5 w for the small circle, whose left edge is at
    // 0.125 w.
    c.line(0.5, 0.5, 0.625, 0.5);
}

void timerLike(const Cell &c, int type, int chart)
{
    double dx = 0;
    if (chart) {
        entryLine(c);
        dx = 0.5 * c.w;
    }
    // The kSymIrq types get a blue disc and no hands, the kSymTimer types a yellow one with hands.
    // In a chart the disc ends at the cell's right edge, so the arrowheads or square after it lie
    // beyond the cell: two heads reach 1.375 w.
    int blue = type == kSymIrqEntry || type == kSymIrqWarp || type == kSymIrqWarpRun || type == kSymIrqRelease;
    smallCircle(c, dx, blue ? ENV_BLUE : ENV_YELLOW);
    double step = 0.1875 * c.w;
    switch (type) {
    case kSymTimerEntry:
    case kSymIrqEntry:
        arrowhead(c, dx, ENV_GREEN);
        break;
    case kSymTimerWarp:
    case kSymIrqWarp:
        arrowhead(c, dx, -1);
        break;
    case kSymTimerWarpRun:
    case kSymIrqWarpRun:
        arrowhead(c, dx, ENV_GREEN);
        arrowhead(c, dx + step, ENV_GREEN);
        break;
    default: // releases
        stopSquare(c, dx, 0);
        break;
    }
    if (!blue) clockHands(c, dx);
}

void junction(const Cell &c, int type)
{
    c.colour(ENV_CONNECTION_LINE);
    switch (type) {
    case kSymMerge:
    case kSymMerge2: {
        c.line(0.5, 0, 0.5, 1);
        c.line(type == kSymMerge ? 0 : 1, 0.5, 0.5, 0.5);
        // The two short lines form an open arrowhead at the centre, opening toward the side the
        // line comes from. At h = 48 they end 8 pixels to that side and 4 above and below the
        // middle.
        double sx = type == kSymMerge ? -c.h / 6 : c.h / 6;
        c.lineA(c.fx(0.5), c.fy(0.5), c.x + c.w / 2 + sx, c.y + 5 * c.h / 12);
        c.lineA(c.fx(0.5), c.fy(0.5), c.x + c.w / 2 + sx, c.y + 7 * c.h / 12);
        break;
    }
    // The side merges leave out the upper half of the column line and the branch-outs the lower
    // half, so the picture shows where the flow enters or leaves. The types ending in 2 mirror
    // them to the right.
    case kSymSideMerge:
        c.line(0.5, 0.5, 0.5, 1);
        c.line(0, 0.5, 0.5, 0.5);
        break;
    case kSymBranchOut:
        c.line(0.5, 0, 0.5, 0.5);
        c.line(0, 0.5, 0.5, 0.5);
        break;
    case kSymSideMerge2:
        c.line(0.5, 0.5, 0.5, 1);
        c.line(0.5, 0.5, 1, 0.5);
        break;
    case kSymBranchOut2:
        c.line(0.5, 0, 0.5, 0.5);
        c.line(0.5, 0.5, 1, 0.5);
        break;
    }
}

void caseFlag(const Cell &c, int fill)
{
    // The flag's height is w / 3, so the triangle's right side matches the rectangle. At w = 60 it
    // runs from 10 above to 10 below the middle. The outline is five separate lines, which leaves
    // the seam at 0.75 w without a line.
    double top = c.y + c.h / 2 - c.w / 6, bottom = c.y + c.h / 2 + c.w / 6;
    c.colour(ENV_CONNECTION_LINE);
    c.line(0.5, 0, 0.5, 1);
    c.line(0.5, 0.5, 0.625, 0.5);
    c.colour(fill);
    c.triA(c.fx(0.5), c.fy(0.5), c.fx(0.75), top, c.fx(0.75), bottom, 1);
    c.rectA(c.fx(0.75), top, c.w / 4, c.w / 3, 1);
    c.colour(ENV_DARK);
    c.lineA(c.fx(0.5), c.fy(0.5), c.fx(0.75), top);
    c.lineA(c.fx(0.5), c.fy(0.5), c.fx(0.75), bottom);
    c.lineA(c.fx(0.75), bottom, c.fx(1), bottom);
    c.lineA(c.fx(0.75), top, c.fx(1), top);
    c.lineA(c.fx(1), top, c.fx(1), bottom);
}

void fullPicture(const Cell &c, int type, int chart)
{
    const double w = c.w, h = c.h;
    switch (type) {
    case kSymStart:
    case kSymEnd:
        stadium(c, ENV_WHITE, ENV_WHITE);
        break;
    case kSymPackStart:
    case kSymPackEnd:
    case kSymSubStart:
    case kSymSubEnd:
        stadium(c, ENV_BLUE, ENV_WHITE);
        break;
    case kSymStartOther:
    case kSymEndOther:
        circle(c, ENV_BLUE);
        break;
    case kSymCalc:
        processBox(c, ENV_WHITE);
        break;
    case kSymString:
        processBox(c, ENV_D_WHITE);
        break;
    case kSymCall:
        c.colour(ENV_WHITE);
        c.rect(0.125, 0.25, 3 * w / 4, h / 2, 1);
        c.colour(ENV_DARK);
        c.rect(0.25, 0.25, w / 2, h / 2, 0);
        c.rect(0.125, 0.25, 3 * w / 4, h / 2, 0);
        break;
    case kSymBoundPack:
        c.colour(ENV_BLUE);
        c.rect(0.125, 0.25, 3 * w / 4, h / 2, 1);
        c.colour(ENV_WHITE);
        c.rect(0.25, 0.25, w / 2, h / 2, 1);
        c.colour(ENV_DARK);
        c.rect(0.125, 0.25, 3 * w / 4, h / 2, 0);
        break;
    case kSymLoopStart:
        c.colour(ENV_YELLOW);
        // The dome is centred at 7/12 of the height and rises w / 3, a measure of width; where h
        // equals w its top is at 0.25 h. The sides go on down for h / 6 to 0.75 h.
        c.ellA(c.fx(0.5), c.fy(7.0 / 12), 3 * w / 8, w / 3, 0, kPi, kPie);
        c.rect(0.125, 7.0 / 12, 3 * w / 4, h / 6, 1);
        c.colour(ENV_DARK);
        c.ellA(c.fx(0.5), c.fy(7.0 / 12), 3 * w / 8, w / 3, 0, kPi, kArc);
        c.line(0.125, 7.0 / 12, 0.125, 0.75);
        c.line(0.875, 7.0 / 12, 0.875, 0.75);
        c.line(0.125, 0.75, 0.875, 0.75);
        if (chart) {
            // A quarter arc from the box's lower right corner to the cell's bottom edge, with an
            // arrow pointing down at its end. At w = 80, h = 48 it runs from (70, 36) to (82, 48),
            // so it leaves the cell on the right.
            c.ellA(c.x + 7 * w / 8, c.y + h, h / 4, h / 4, 0, 3 * kPi / 2, kArc);
            c.triA(c.x + 7 * w / 8 + h / 4, c.y + h, c.x + 7 * w / 8 + 3 * h / 16, c.y + 7 * h / 8,
                   c.x + 7 * w / 8 + 5 * h / 16, c.y + 7 * h / 8, 1);
        }
        break;
    case kSymLoopEnd:
        c.colour(ENV_YELLOW);
        c.ellA(c.fx(0.5), c.fy(5.0 / 12), 3 * w / 8, w / 3, kPi, 0, kPie);
        c.rect(0.125, 0.25, 3 * w / 4, h / 6, 1);
        c.colour(ENV_DARK);
        c.ellA(c.fx(0.5), c.fy(5.0 / 12), 3 * w / 8, w / 3, kPi, 0, kArc);
        c.line(0.125, 5.0 / 12, 0.125, 0.25);
        c.line(0.875, 5.0 / 12, 0.875, 0.25);
        c.line(0.125, 0.25, 0.875, 0.25);
        if (chart) {
            // The counterpart of the loop start's arc: from the upper left corner out to the
            // cell's top edge, with the arrow pointing up. At w = 80, h = 48 it runs from (10, 12)
            // to (-2, 0), left of the cell.
            c.ellA(c.x + w / 8, c.y, h / 4, h / 4, kPi, kPi / 2, kArc);
            c.triA(c.x + w / 8 - h / 4, c.y, c.x + w / 8 - 5 * h / 16, c.y + h / 8, c.x + w / 8 - 3 * h / 16,
                   c.y + h / 8, 1);
        }
        break;
    case kSymDecision:
        c.colour(ENV_YELLOW);
        c.tri(0, 0.5, 0.5, 0.25, 0.5, 0.75, 1);
        c.tri(0.5, 0.25, 1, 0.5, 0.5, 0.75, 1);
        c.colour(ENV_DARK);
        c.line(0, 0.5, 0.5, 0.25);
        c.line(0.5, 0.25, 1, 0.5);
        c.line(1, 0.5, 0.5, 0.75);
        c.line(0.5, 0.75, 0, 0.5);
        break;
    case kSymDisplay:
    case kSymEndSwitch: {
        int fill = type == kSymDisplay ? ENV_GREEN : ENV_D_YELLOW;
        c.colour(fill);
        c.rect(0.5, 0.25, 3 * w / 8 + 1, h / 2 + 1, 1);
        c.tri(0.125, 0.5, 0.5, 0.25, 0.5, 0.75, 1);
        if (chart && type == kSymEndSwitch) {
            c.colour(ENV_CONNECTION_LINE);
            // The line leaves the cell by w / 4 and turns up; a switch uses the same x and turns
            // down, so the two line up in one column. It comes before the dark outline, which is
            // drawn over its end.
            c.lineA(c.x - w / 4, c.fy(0.5), c.fx(0.125), c.fy(0.5));
            c.lineA(c.x - w / 4, c.fy(0.5), c.x - w / 4, c.fy(0.25));
        }
        c.colour(ENV_DARK);
        c.line(0.125, 0.5, 0.5, 0.25);
        c.line(0.125, 0.5, 0.5, 0.75);
        c.line(0.5, 0.25, 0.875, 0.25);
        c.line(0.5, 0.75, 0.875, 0.75);
        c.line(0.875, 0.25, 0.875, 0.75);
        break;
    }
    case kSymWaitTime:
        c.colour(ENV_YELLOW);
        c.ellA(c.fx(0.5), c.fy(0.5), h / 4, h / 4, 0, 0, kFilled);
        c.colour(ENV_DARK);
        c.ellA(c.fx(0.5), c.fy(0.5), h / 4, h / 4, 0, 0, kOutline);
        c.colour(ENV_RED);
        c.line(1.0 / 3, 0.4, 2.0 / 3, 0.4);
        c.line(0.5, 0.4, 0.5, 2.0 / 3);
        break;
    case kSymOutputWait:
        c.colour(ENV_YELLOW);
        // The yellow triangles overlap past the middle: their left edges cross at 0.375, 0.5,
        // which is where the outlines stop. The blue diamond goes over their right parts, so it
        // has to come after them.
        c.tri(0.125, 0.25, 0.75, 0.25, 7.0 / 16, 9.0 / 16, 1);
        c.tri(0.125, 0.75, 0.75, 0.75, 7.0 / 16, 7.0 / 16, 1);
        c.colour(ENV_BLUE);
        c.tri(0.75, 0.25, 0.75, 0.75, 0.5, 0.5, 1);
        c.tri(0.75, 0.25, 0.75, 0.75, 1, 0.5, 1);
        c.colour(ENV_DARK);
        c.line(0.125, 0.25, 0.75, 0.25);
        c.line(0.125, 0.75, 0.75, 0.75);
        c.line(0.125, 0.25, 0.375, 0.5);
        c.line(0.75, 0.25, 0.5, 0.5);
        c.line(0.125, 0.75, 0.375, 0.5);
        c.line(0.75, 0.75, 0.5, 0.5);
        c.line(0.75, 0.25, 1, 0.5);
        c.line(0.75, 0.75, 1, 0.5);
        break;
    case kSymOutput:
        c.colour(ENV_BLUE);
        c.rect(0.125, 0.25, w / 2, h / 2, 1);
        c.tri(0.625, 0.25, 0.625, 0.75, 0.875, 0.5, 1);
        c.colour(ENV_DARK);
        c.line(0.125, 0.25, 0.625, 0.25);
        c.line(0.125, 0.75, 0.625, 0.75);
        c.line(0.125, 0.25, 0.125, 0.75);
        c.line(0.625, 0.25, 0.875, 0.5);
        c.line(0.625, 0.75, 0.875, 0.5);
        break;
    case kSymWaitCondition:
        c.colour(ENV_YELLOW);
        c.tri(0.125, 0.25, 0.875, 0.25, 0.5, 0.625, 1);
        c.tri(0.125, 0.75, 0.875, 0.75, 0.5, 0.375, 1);
        c.colour(ENV_DARK);
        c.line(0.125, 0.25, 0.875, 0.25);
        c.line(0.125, 0.75, 0.875, 0.75);
        c.line(0.125, 0.25, 0.375, 0.5);
        c.line(0.875, 0.25, 0.625, 0.5);
        c.line(0.125, 0.75, 0.375, 0.5);
        c.line(0.875, 0.75, 0.625, 0.5);
        break;
    case kSymLabel:
        for (double q : {3.0 / 16, 0.75}) {
            c.colour(ENV_BLUE);
            c.rect(0, q, w, h / 8, 1);
            c.colour(ENV_DARK);
            c.rect(0, q, w, h / 8, 0);
        }
        break;
    case kSymRunEntry:
    case kSymWarp:
    case kSymWarpRun: {
        double dx = 0;
        if (chart) {
            entryLine(c);
            dx = 0.125 * w;
        }
        if (type == kSymRunEntry) {
            arrowhead(c, dx, ENV_GREEN);
        } else if (type == kSymWarp) {
            arrowhead(c, dx, -1);
        } else {
            arrowhead(c, dx, ENV_GREEN);
            arrowhead(c, dx + 0.1875 * w, ENV_GREEN);
        }
        break;
    }
    case kSymTimerEntry:
    case kSymTimerWarp:
    case kSymTimerWarpRun:
    case kSymTimerRelease:
    case kSymIrqEntry:
    case kSymIrqWarp:
    case kSymIrqWarpRun:
    case kSymIrqRelease:
        timerLike(c, type, chart);
        break;
    case kSymStopEntry:
        stopSquare(c, 0, 0);
        break;
    case kSymStopAll:
        stopSquare(c, 0, 1);
        break;
    case kSymFreeText: {
        double my = c.y + h / 2;
        c.colour(ENV_DARK);
        // A letter A: two triangles for each slanted leg and a bar across. Vertical extents use w,
        // so at w = 60 it stands from 20 above to 30 below the middle row, whatever h is.
        c.triA(c.x + 5 * w / 12, my - w / 3, c.x, my + w / 2, c.x + w / 6, my + w / 2, 1);
        c.triA(c.x + 5 * w / 12, my - w / 3, c.x + 7 * w / 12, my - w / 3, c.x + w / 6, my + w / 2, 1);
        c.triA(c.x + 5 * w / 12, my - w / 3, c.x + 3 * w / 4, my + w / 2, c.x + w, my + w / 2, 1);
        c.triA(c.x + 5 * w / 12, my - w / 3, c.x + 2 * w / 3, my - w / 3, c.x + w, my + w / 2, 1);
        c.rectA(c.x + w / 4, my + w / 6, 5 * w / 12, w / 12, 1);
        break;
    }
    case kSymMerge:
    case kSymMerge2:
    case kSymSideMerge:
    case kSymBranchOut:
    case kSymSideMerge2:
    case kSymBranchOut2:
        junction(c, type);
        break;
    case kSymPrepare:
        c.colour(ENV_WHITE);
        c.rect(0.25, 0.25, w / 2, h / 2, 1);
        c.tri(0.125, 0.5, 0.25, 0.25, 0.25, 0.75, 1);
        c.tri(0.875, 0.5, 0.75, 0.25, 0.75, 0.75, 1);
        c.colour(ENV_DARK);
        c.line(0.125, 0.5, 0.25, 0.25);
        c.line(0.25, 0.25, 0.75, 0.25);
        c.line(0.75, 0.25, 0.875, 0.5);
        c.line(0.875, 0.5, 0.75, 0.75);
        c.line(0.75, 0.75, 0.25, 0.75);
        c.line(0.25, 0.75, 0.125, 0.5);
        break;
    case kSymData:
        c.colour(ENV_WHITE);
        c.rect(0.25, 0.25, w / 2, h / 2, 1);
        c.tri(0.125, 0.75, 0.25, 0.75, 0.25, 0.25, 1);
        c.tri(0.875, 0.25, 0.75, 0.25, 0.75, 0.75, 1);
        c.colour(ENV_DARK);
        c.line(0.25, 0.25, 0.875, 0.25);
        c.line(0.125, 0.75, 0.75, 0.75);
        c.line(0.25, 0.25, 0.125, 0.75);
        c.line(0.875, 0.25, 0.75, 0.75);
        break;
    case kSymPrinted:
        c.colour(ENV_WHITE);
        c.rect(0.125, 0.25, 3 * w / 4 + 1, h / 2 + 1, 1);
        c.tri(0.125, 0.75, 5.0 / 16, 0.875, 0.5, 0.75, 1);
        // The wavy lower edge: a white tip hangs below 0.75 h on the left, and on the right a
        // wedge in the background colour is painted over the white. The wedge is not see-through,
        // so whatever was drawn there earlier is hidden.
        c.colour(ENV_BACK);
        c.tri(0.5, 0.75, 11.0 / 16, 0.625, 0.875, 0.75, 1);
        c.colour(ENV_DARK);
        c.line(0.125, 0.25, 0.875, 0.25);
        c.line(0.125, 0.25, 0.125, 0.75);
        c.line(0.875, 0.25, 0.875, 0.75);
        c.line(0.125, 0.75, 5.0 / 16, 0.875);
        c.line(5.0 / 16, 0.875, 11.0 / 16, 0.625);
        c.line(11.0 / 16, 0.625, 0.875, 0.75);
        break;
    case kSymManualInput: {
        // The sloped top rises by w / 8. At w = 80, h = 48 its left end is at 22 and its right end
        // at 12; the rectangle below is 14 high and ends at 36, the 0.75 h line.
        double top = c.y + h / 4 + w / 8;
        c.colour(ENV_WHITE);
        c.rectA(c.x + w / 8, top, 3 * w / 4, h / 2 - w / 8, 1);
        c.triA(c.x + w / 8, top, c.x + 7 * w / 8, c.y + h / 4, c.x + 7 * w / 8, top, 1);
        c.colour(ENV_DARK);
        c.lineA(c.x + w / 8, top, c.x + 7 * w / 8, c.y + h / 4);
        c.lineA(c.x + w / 8, top, c.x + w / 8, c.y + 3 * h / 4);
        c.line(0.125, 0.75, 0.875, 0.75);
        c.line(0.875, 0.25, 0.875, 0.75);
        break;
    }
    case kSymManualOperation:
        c.colour(ENV_WHITE);
        c.rect(0.25, 0.25, w / 2, h / 2, 1);
        c.tri(0.125, 0.25, 0.25, 0.25, 0.25, 0.75, 1);
        c.tri(0.875, 0.25, 0.75, 0.25, 0.75, 0.75, 1);
        c.colour(ENV_DARK);
        c.line(0.125, 0.25, 0.875, 0.25);
        c.line(0.125, 0.25, 0.25, 0.75);
        c.line(0.25, 0.75, 0.75, 0.75);
        c.line(0.875, 0.25, 0.75, 0.75);
        break;
    case kSymSwitch:
        c.colour(ENV_D_YELLOW);
        c.rect(0.125, 0.25, 3 * w / 8 + 1, h / 2 + 1, 1);
        c.tri(0.5, 0.25, 0.5, 0.75, 0.875, 0.5, 1);
        if (chart) {
            c.colour(ENV_CONNECTION_LINE);
            c.lineA(c.x - w / 4, c.fy(0.5), c.fx(0.125), c.fy(0.5));
            c.lineA(c.x - w / 4, c.fy(0.5), c.x - w / 4, c.fy(0.75));
        }
        c.colour(ENV_DARK);
        c.line(0.125, 0.25, 0.5, 0.25);
        c.line(0.5, 0.25, 0.875, 0.5);
        c.line(0.5, 0.75, 0.875, 0.5);
        c.line(0.125, 0.75, 0.5, 0.75);
        c.line(0.125, 0.25, 0.125, 0.75);
        break;
    case kSymCase:
        caseFlag(c, ENV_BLUE);
        break;
    case kSymDefault:
        caseFlag(c, ENV_D_MAGENTA);
        break;
    case kSymBreak: {
        // Each bar is w / 10 high with w / 12 left outside it: at w = h = 60 the bars cover 20 to
        // 26 and 34 to 40 within 15 to 45. The column line stops at them and the gap between stays
        // open.
        double top1 = c.y + h / 4 + w / 12, top2 = c.y + 3 * h / 4 - 0.183333 * w;
        c.colour(ENV_CONNECTION_LINE);
        c.lineA(c.fx(0.5), c.fy(0.25), c.x + w / 2, top1);
        c.lineA(c.x + w / 2, top2, c.fx(0.5), c.fy(0.75));
        for (double top : {top1, top2}) {
            c.colour(ENV_D_MAGENTA);
            c.rectA(c.x + w / 4, top, w / 2, w / 10, 1);
            c.colour(ENV_DARK);
            c.rectA(c.x + w / 4, top, w / 2, w / 10, 0);
        }
        break;
    }
    case kSymJumpOut:
        circle(c, ENV_RED);
        break;
    case kSymJumpIn:
        circle(c, ENV_D_RED);
        break;
    case kSymPackTop:
    case kSymPackBottom:
        c.colour(chart ? ENV_GREEN : ENV_MAGENTA);
        c.rect(0.375, 0.375, w / 4, h / 4, 1);
        c.colour(ENV_DARK);
        c.rect(0.375, 0.375, w / 4, h / 4, 0);
        c.rect(0.375, 0.5, w / 4, 1, 0);
        if (chart) c.rect(0.5, 0.375, 1, h / 4, 0);
        break;
    default:
        break;
    }
}

} // namespace

void drawSymbol(ZorDrawset *ds, const EnvSettings *env, int type, double x, double y, double w, double h,
                int chartForm)
{
    // Only the width picks the level of detail: up to 1 nothing, up to 3 one dot, up to 6 a small
    // square, beyond that the full picture. A null ds or env is accepted and draws nothing.
    if (!ds || !env || type == kSymHead || w <= 1.0) return;
    Cell c{ds, env, x, y, w, h};
    if (w <= 3.0) {
        c.colour(ENV_DARK);
        ZorDrawPixel(ds, tr(x + 1), tr(y + 1));
        return;
    }
    if (w <= 6.0) {
        c.colour(ENV_DARK);
        ZorDrawRect(ds, tr(x + w / 2 - 1), tr(y + h / 2 - 1), 3, 3, 0);
        return;
    }
    fullPicture(c, type, chartForm);
}

void drawSymbol(ZorDrawset *ds, int type, double x, double y, double w, double h, int chartForm)
{
    drawSymbol(ds, &envSettings, type, x, y, w, h, chartForm);
}
