// Small flows for layout and drawing tests, built through the flow API.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/envfile.h"
#include "flow/draw/flowdraw.h"
#include "flow/flow.h"
#include "flow/layout.h"

struct Chart {
    Flow *flow = nullptr;
    SymbolTable *t = nullptr;
    std::vector<int> heads;

    Chart()
    {
        flow = createFlow("main", kFlowEntry);
        flow->printSize = 6; // column width 230
        newFlowContents(flow);
        t = flow->table;
        heads.push_back(t->startLine);
    }
    ~Chart()
    {
        freeTable(flow->table);
        delete flow;
    }
    Chart(const Chart &) = delete;
    Chart &operator=(const Chart &) = delete;

    int add(int type, const char *comment = nullptr)
    {
        int r = newSymbol(flow, type);
        if (comment) t->records[r].comment1 = comment;
        return r;
    }
    // A new symbol below `above`, rows further down.
    int below(int above, int type, int rows = 1, int con = kJoined, const char *comment = nullptr)
    {
        int r = add(type, comment);
        setLink1(t, above, r, rows, con);
        return r;
    }
    // A new column head, cols to the right of the last one.
    int column(int cols)
    {
        int h = add(kSymHead);
        setLink2(t, heads.back(), h, cols, 0);
        heads.push_back(h);
        return h;
    }
    // A free text "Big 文字" at grid (1, 2), size 14 in red with system font 3.
    int bigRedFreeText()
    {
        int ft = add(kSymFreeText);
        t->records[ft].comment2 = "Big 文字";
        t->records[ft].x = 1;
        t->records[ft].y = 2;
        setFreeTextLook(&t->records[ft], FreeTextLook{14, kFreeTextColourSet | 0x7C00, 3});
        linkFreeText(t, ft);
        return ft;
    }
    const SymbolRecord &operator[](int r) const { return t->records[r]; }
};

// Default settings with distinct colours where tests look at pixels.
inline EnvSettings testSettings()
{
    EnvSettings env;
    defaultEnvironment(&env);
    validateEnvironment(&env);
    env.colours[ENV_CONNECTION_DLINE] = {0.0, 0.6, 0.0, 0};
    computeEnvironmentPixels(&env);
    return env;
}

// Compares a drawset with tests/flowdraw/data/<name>.png. With
// KV_UPDATE_GOLDEN set the picture is written instead; on a mismatch the
// actual picture is written beside the expected one as <name>.actual.png.
inline void expectImage(const ZorDrawset *ds, const std::string &name)
{
    std::string expected = std::string(KV_TEST_DATA_DIR) + "/" + name + ".png";
    std::string actual = std::string(KV_TEST_DATA_DIR) + "/" + name + ".actual.png";
    if (std::getenv("KV_UPDATE_GOLDEN")) {
        ASSERT_EQ(writePng(ds, expected.c_str()), 0);
        return;
    }
    std::vector<uint8_t> want, got;
    drawsetRgb(ds, &got);
    int w = 0, h = 0;
    if (readPngRgb(expected.c_str(), &w, &h, &want) != 0) {
        writePng(ds, actual.c_str());
        FAIL() << "no golden image " << expected << "; actual written to " << actual;
    }
    int differ = 0;
    if (w == ds->width && h == ds->height) {
        for (size_t i = 0; i < got.size(); i += 3)
            if (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2]) differ++;
    }
    if (w != ds->width || h != ds->height || differ) {
        writePng(ds, actual.c_str());
        ADD_FAILURE() << name << ": " << differ << " pixels differ (size " << ds->width << "x" << ds->height
                      << " vs " << w << "x" << h << "); actual picture written to " << actual;
    }
}

inline ZorPixel pixelAt(const ZorDrawset *ds, int x, int y) { return ds->pixels[y * ds->stride + x]; }
