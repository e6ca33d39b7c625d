#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected texts are written as UTF-8 (u8) and converted to what the sample
// prints, code page 932.
std::string ToCp932(const char8_t *utf8)
{
    std::string in = reinterpret_cast<const char *>(utf8);
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 2 + 16, '\0');
    char *i = in.data();
    char *o = out.data();
    size_t il = in.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &i, &il, &o, &ol), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// "acb" -> "a c b ": one line of the array as the sample prints it.
std::string Spaced(const std::string &letters)
{
    std::string s;
    for (char c : letters) {
        s += c;
        s += ' ';
    }
    return s;
}

struct Case {
    const char *name;
    std::string input;
    std::vector<int> prompts;           // index shown by each prompt, in order
    std::string entered;                // accepted letters in input order
    std::vector<std::string> passes;    // array after each pass
    int status;                         // 1: input ended early
};

std::string Expected(const Case &c)
{
    std::string out;
    for (int p : c.prompts) out += ToCp932(u8"アルファベットを入力してください [") + std::to_string(p) + "] \n";
    if (c.status != 0) return out + ToCp932(u8"入力が終了しました。\n");
    out += ToCp932(u8"---<入力結果表示>---\n") + Spaced(c.entered) + "\n";
    out += ToCp932(u8"---<lettersort結果表示>---\n");
    for (const std::string &p : c.passes) out += Spaced(p) + "\n";
    return out;
}

// Runs the sample on the input; a hang ends after 20 s as status 124.
int RunSample(const Case &c, std::string &output)
{
    std::filesystem::create_directories(KV_TEST_OUT_DIR);
    std::string in = std::string(KV_TEST_OUT_DIR) + "/" + c.name + ".in";
    std::string out = std::string(KV_TEST_OUT_DIR) + "/" + c.name + ".out";
    std::ofstream(in, std::ios::binary) << c.input;
    std::string cmd = "timeout 20 '" LETTERSORT_BIN "' < '" + in + "' > '" + out + "'";
    int rc = std::system(cmd.c_str());
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    output = ss.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

const std::vector<int> kTenPrompts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Ascending input: each pass carries the next smallest letter to the end.
const std::vector<std::string> kAtoJ = {
    "bcdefghija", "cdefghijba", "defghijcba", "efghijdcba", "fghijedcba",
    "ghijfedcba", "hijgfedcba", "ijhgfedcba", "jihgfedcba",
};

const Case kCases[] = {
    {"a_B_then_eight", "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\n", kTenPrompts, "aBcdefghij",
     {"acdefghijB", "cdefghijaB", "defghijcaB", "efghijdcaB", "fghijedcaB", "ghijfedcaB",
      "hijgfedcaB", "ijhgfedcaB", "jihgfedcaB"},
     0},
    // Ten letters on one line, and no line end before end of input.
    {"one_line", "abcdefghij", kTenPrompts, "abcdefghij", kAtoJ, 0},
    // Already sorted: still nine passes.
    {"sorted", "zyxwvutsrq\n", kTenPrompts, "zyxwvutsrq", std::vector<std::string>(9, "zyxwvutsrq"), 0},
    // Refused: digit, blank, '@' (0x40), '{' (0x7B), both bytes of Shift_JIS あ,
    // 0x7F; accepted: the range ends A and z and the six signs between Z and a.
    {"refusals", "1\n \n@A\n{\nZ\n\x82\xA0\n[\n_\n`\nabcd\n\x7Fz\n",
     {0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 9}, "AZ[_`abcdz",
     {"Z[_`abcdzA", "[_`abcdzZA", "_`abcdz[ZA", "`abcdz_[ZA", "abcdz`_[ZA", "bcdza`_[ZA",
      "cdzba`_[ZA", "dzcba`_[ZA", "zdcba`_[ZA"},
     0},
    {"empty", "", {0}, "", {}, 1},
    {"ends_after_two", "ab", {0, 1, 2}, "", {}, 1},
    {"ends_after_refusal", "1\n\n\n", {0, 0}, "", {}, 1},
};

TEST(LetterSort, PipedInput)
{
    for (const Case &c : kCases) {
        std::string output;
        int status = RunSample(c, output);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(output, Expected(c)) << c.name;
    }
}

} // namespace
