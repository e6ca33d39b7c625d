// Statement reader on arbitrary bytes: a bad text is refused with an error
// and leaves nothing behind; a good one survives every later operation and
// is written back the same way it was read.
#include "linker/basefile.h"
#include "statement/statement.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

Instance *gX;

// A statement using every payload, so that mutated inputs reach them all.
std::string sampleText()
{
    Statement *s = newStatement();
    setSentenceType(s, SENTENCE_ASSIGN);
    Selection *sel = selectionFor(gX);
    Head *left = newHead();
    setHeadType(left, kHeadDestination);
    insertToken(left, factorFor(sel), 0);
    setLeftPart(s, left);
    setOperatorToken(s, assignToken(kOpLet));
    Head *right = newHead();
    setHeadType(right, kHeadResult);
    addRequiredClass(right, lookupClass("num"));
    Token *tokens[] = {signToken(kOpSignMinus), leftParen(),       numberLiteral(2, "2"), binaryToken(kOpAdd),
                       stringLiteral("ab"),     referenceToken(sel), pendingFactor(),       rightParen()};
    int i = 0;
    for (Token *t : tokens) insertToken(right, t, i++);
    Token *element = factorFor(sel);
    Head *arg = newHead();
    setHeadType(arg, kHeadResult);
    insertToken(arg, numberLiteral(1, "1"), 0);
    setArgument(element, arg, 0);
    insertToken(right, element, i);
    setRightPart(s, right);
    freeSelection(sel);

    WriteContext ctx;
    ctx.depth = 0;
    saveStatement(&ctx, s);
    freeStatement(s);
    return ctx.out;
}

// Number values go through "%.16g", which need not give back the same
// double; their lines are left out of the comparison.
std::string withoutNumbers(const std::string &text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(pos, 6, "num = ") != 0) out.append(text, pos, end - pos);
        pos = end;
    }
    return out;
}

void check(const char *data, size_t size)
{
    size_t pool = poolSize(selectionPool());
    ReadContext ctx;
    ctx.data = data;
    ctx.size = size;
    ctx.idlinkTexts = {fullName(gX), "gone@md$mo.y@num$gl"};
    ctx.idlinkResolved = {gX, nullptr};
    Statement *s = nullptr;
    int rc = loadStatement(&ctx, &s);
    if (rc != 0) {
        if (s || ctx.error.empty()) std::abort();
    } else {
        afterLoadStatement(s, &ctx);
        relinkStatement(s);
        Statement *copy = copyStatement(s);
        for (Statement *each : {s, copy}) {
            computeInsertMasks(leftPart(each));
            computeInsertMasks(rightPart(each));
            headText(leftPart(each));
            headText(rightPart(each));
            tokenText(operatorToken(each));
        }
        // What was read is written, and reads back to the same lines.
        WriteContext out;
        out.depth = 0;
        saveStatement(&out, s);
        ReadContext again;
        again.data = out.out.data();
        again.size = out.out.size();
        again.idlinkTexts.resize(out.idlinks.size());
        for (auto &[text, index] : out.idlinks) again.idlinkTexts[static_cast<size_t>(index)] = text;
        for (const std::string &text : again.idlinkTexts) again.idlinkResolved.push_back(FindFullName(text.c_str()));
        Statement *back = nullptr;
        if (out.error.empty()) {
            if (loadStatement(&again, &back) != 0) std::abort();
            afterLoadStatement(back, &again);
            WriteContext twice;
            twice.depth = 0;
            saveStatement(&twice, back);
            if (withoutNumbers(twice.out) != withoutNumbers(out.out)) std::abort();
        }
        freeStatement(back);
        freeStatement(copy);
        freeStatement(s);
    }
    if (poolSize(selectionPool()) != pool || !gX->referrers.empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string sample = [] {
        setLinkerTrace(0);
        openLinker();
        Instance *system = createByClassName("", "system");
        addSystem(linkerRoot()->system, system);
        Instance *md = createByClassName("prog", "md");
        addModule(system, md);
        gX = createByClassName("x", "dim");
        addGlobal(md, gX);
        return sampleText();
    }();
    if (size == 0) return 0;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    size_t n = size - 1;
    if (data[0] % 2 == 0) {
        check(bytes, n);
        return 0;
    }
    // (position, byte) pairs patched into the sample, then an optional cut.
    std::string text = sample;
    for (size_t i = 0; i + 2 < n; i += 3) {
        size_t pos = (static_cast<size_t>(static_cast<uint8_t>(bytes[i])) << 8 | static_cast<uint8_t>(bytes[i + 1])) %
                     text.size();
        text[pos] = bytes[i + 2];
    }
    if (n % 3 == 1) text.resize(static_cast<uint8_t>(bytes[n - 1]) * text.size() / 256);
    check(text.data(), text.size());
    return 0;
}
