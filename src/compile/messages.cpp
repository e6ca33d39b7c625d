// Compiler messages: parsed from the compiler's output and put on the
// symbols that wrote their lines.
#include "compile/compile.h"

#include "flow/flow.h"
#include "platform/textcode.h"

#include <cctype>
#include <cstdio>

namespace {

// Digits at s[i..]; their value, i moved past them; -1 without any.
int number(std::string_view s, size_t *i)
{
    size_t b = *i;
    // Reading stops once v reaches 100000000, so the value is at most 999999999 and fits an int.
    // Further digits stay unread, and the caller's test for a colon then fails.
    long v = 0;
    while (*i < s.size() && std::isdigit(static_cast<unsigned char>(s[*i])) && v < 100000000) v = v * 10 + (s[(*i)++] - '0');
    return *i > b ? static_cast<int>(v) : -1;
}

// FILE:LINE[:COLUMN]: KIND: TEXT. The file name may hold colons: the first
// ":digits:" that is followed by a known kind decides.
bool parseLine(std::string_view line, CompilerMessage *m)
{
    static const char *const kinds[] = {"fatal error", "error", "warning", "note"};
    for (size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
        if (colon == 0) continue;
        size_t i = colon + 1;
        int ln = number(line, &i);
        if (ln < 0 || i >= line.size() || line[i] != ':') continue;
        i++;
        int col = 0;
        // The column is tried on a copy of the position; without one, as in "f.c:12: error: x", i
        // stays put and the column is 0.
        size_t j = i;
        if (int c = number(line, &j); c >= 0 && j < line.size() && line[j] == ':') {
            col = c;
            i = j + 1;
        }
        if (i < line.size() && line[i] == ' ') i++;
        std::string_view rest = line.substr(i);
        for (const char *k : kinds) {
            std::string_view kind(k);
            // The colon after the kind is required too, so text that merely begins with such a
            // word is not taken. m is written only on a full match.
            if (rest.substr(0, kind.size()) == kind && rest.size() > kind.size() && rest[kind.size()] == ':') {
                m->file = std::string(line.substr(0, colon));
                m->line = ln;
                m->column = col;
                m->kind = k;
                rest.remove_prefix(kind.size() + 1);
                if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
                m->text = std::string(rest);
                return true;
            }
        }
    }
    return false;
}

std::string baseName(std::string_view path)
{
    size_t cut = path.rfind('/');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace

std::vector<CompilerMessage> parseCompilerOutput(std::string_view output)
{
    std::vector<CompilerMessage> out;
    while (!output.empty()) {
        size_t nl = output.find('\n');
        // Without a newline nl is npos and substr takes the rest, so an unfinished last line is
        // parsed too. Lines of another form are dropped.
        std::string_view line = output.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        CompilerMessage m;
        if (parseLine(line, &m)) out.push_back(std::move(m));
        if (nl == std::string_view::npos) break;
        output.remove_prefix(nl + 1);
    }
    return out;
}

std::vector<BuildMessage> mapCompilerMessages(const std::vector<CompilerMessage> &messages,
                                              const SourceLineIndex &index, const std::string &source)
{
    std::string name = baseName(source);
    std::vector<BuildMessage> out;
    out.reserve(messages.size());
    for (const CompilerMessage &m : messages) {
        BuildMessage b{m, {}};
        // Only the last path component is compared, as a compiler may print the path in another
        // form. Messages on other files keep the default symbol, and the result has one entry per
        // message in the same order.
        if (baseName(m.file) == name) b.symbol = lineSymbol(index, m.line);
        out.push_back(std::move(b));
    }
    return out;
}

std::string symbolStatement(const LineSymbol &symbol)
{
    // The flow or the record may be missing; both cases end in an empty string.
    const SymbolRecord *r = symbol.flow ? symbolAt(symbol.flow->table, symbol.record) : nullptr;
    return r ? firstStatementLine(r->comment2) : std::string();
}

std::string messageLine(const std::string &program, const BuildMessage &message)
{
    const CompilerMessage &m = message.message;
    std::string out = program + ": ";
    // The routine name and the statement are internal text and are converted; program must already
    // be UTF-8.
    if (message.symbol.routine && message.symbol.record >= 0) {
        std::string statement = ZorEucToUtf8String(symbolStatement(message.symbol).c_str());
        out += ZorEucToUtf8String(message.symbol.routine->name.c_str()) + ": symbol " +
               std::to_string(message.symbol.record) + " \"" + statement + "\": ";
    } else {
        out += "line " + std::to_string(m.line) + ": ";
    }
    return out + m.kind + ": " + m.text;
}
