// Completeness of a head: what may (or must) be inserted at each gap.
#include "statement/statement.h"

#include <string>

namespace {

constexpr uint16_t kOperand = 0x05EC;          // "(", sign, variable, array, calls, number
constexpr uint16_t kOperandAfterSign = 0x05E4; // the same without a sign
constexpr uint16_t kAfterValue = kInsBinary;

// Recursive descent over a number expression:
//   expression := primary { binary-operator primary }
//   primary    := factor | sign primary | "(" expression ")"
struct NumberParser {
    Head *h;
    size_t pos = 0;
    bool complete = true;
    int depth = 0;

    size_t count() const { return h->tokens.size(); }
    int kind() const { return pos < count() ? h->tokens[pos]->grammarToken : -1; }

    void require(uint16_t extra = 0)
    {
        h->masks[pos] |= static_cast<uint16_t>(kInsRequired | extra);
        complete = false;
    }

    // Consumes the current token and marks the gap after it.
    void consume(uint16_t after)
    {
        if (pos >= count()) return;
        pos++;
        h->masks[pos] = after;
    }

    static uint16_t afterMask(int grammar)
    {
        switch (grammar) {
        case kTokenFactor:
        case kTokenRightParen: return kAfterValue;
        case kTokenSign: return kOperandAfterSign;
        default: return kOperand;
        }
    }

    // True when it consumed something.
    bool primary()
    {
        // Deeply nested parentheses and signs come only from damaged files;
        // stop descending rather than exhaust the stack.
        if (depth >= 200) {
            require();
            pos = count();
            return false;
        }
        depth++;
        bool consumed = primaryAt();
        depth--;
        return consumed;
    }

    bool primaryAt()
    {
        switch (kind()) {
        case kTokenFactor: consume(kAfterValue); return true;
        case kTokenSign:
            consume(kOperandAfterSign);
            primary();
            return true;
        case kTokenLeftParen:
            consume(kOperand);
            expression();
            if (kind() == kTokenRightParen)
                consume(kAfterValue);
            else
                require(kInsRightParen); // an unclosed "(" leaves the head incomplete
            return true;
        default: require(); return false;
        }
    }

    void expression()
    {
        primary();
        tail();
    }

    void tail()
    {
        while (pos < count()) {
            int k = kind();
            if (k == kTokenRightParen) return;
            if (k == kTokenBinary) {
                consume(kOperand);
                primary();
                continue;
            }
            require(); // an operator is missing before this token
            if (primary()) continue;
            // Not an operand either (an assignment or comparison operator):
            // step over it like an operator, so an operand follows.
            uint16_t after = afterMask(k);
            consume(after);
            if (after != kAfterValue) primary();
        }
    }

    void run()
    {
        h->masks[0] = kOperand;
        if (count() == 0) {
            require();
            return;
        }
        expression();
        // A ")" without its "(" ends the expression early; carry on after it.
        while (pos < count()) {
            require();
            consume(afterMask(kind()));
            tail();
        }
    }
};

void numberExpression(Head *h)
{
    NumberParser p{h};
    p.run();
    h->insertOK = p.complete;
}

// One required gap when empty, complete otherwise.
void singleRequirement(Head *h, uint16_t mask)
{
    if (h->tokens.empty()) {
        h->masks[0] = mask;
        h->insertOK = false;
    } else {
        h->insertOK = true;
    }
}

} // namespace

void computeInsertMasks(Head *h)
{
    if (!h) return;
    h->masks.assign(h->tokens.size() + 1, 0);
    switch (h->headType) {
    case kHeadCommand: singleRequirement(h, 0x0181); break;
    case kHeadResult: {
        ClassRecord *cls = classListCount(h->required) > 0 ? requiredClass(h, 0) : nullptr;
        std::string name = cls ? cls->name : "";
        if (name == "str") {
            for (uint16_t &m : h->masks) m = 0x03E0;
            if (h->tokens.empty()) h->masks[0] |= kInsRequired;
            h->insertOK = !h->tokens.empty();
        } else if (name == "num") {
            numberExpression(h);
        }
        break;
    }
    case kHeadDestination: singleRequirement(h, 0x1061); break;
    case kHeadReference: singleRequirement(h, h->readOnlyAllowed ? 0x0801 : 0x1801); break;
    default: break;
    }
}

uint16_t insertMask(const Head *h, int gap)
{
    if (!h || gap < 0 || static_cast<size_t>(gap) >= h->masks.size()) return 0;
    return h->masks[static_cast<size_t>(gap)];
}

int headInsertOK(const Head *h) { return h && h->insertOK ? 1 : 0; }
