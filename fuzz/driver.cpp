// Stand-alone driver for fuzz targets when libFuzzer is not used: replays
// the files (or folders of files) named on the command line, or feeds
// pseudo-random inputs. Options other than -runs= are libFuzzer's and are
// passed over.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    long runs = 10000;
    int files = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::atol(argv[i] + 6);
            continue;
        }
        if (argv[i][0] == '-') continue;
        // A folder (a corpus) is replayed file by file, in name order.
        std::vector<std::string> paths;
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto &e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file()) paths.push_back(e.path().string());
            std::sort(paths.begin(), paths.end());
        } else {
            paths.push_back(argv[i]);
        }
        for (const std::string &path : paths) {
            FILE *f = std::fopen(path.c_str(), "rb");
            if (!f) {
                std::perror(path.c_str());
                return 1;
            }
            std::vector<uint8_t> buf;
            int c;
            while ((c = std::fgetc(f)) != EOF) buf.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
            LLVMFuzzerTestOneInput(buf.data(), buf.size());
            files++;
        }
        if (paths.empty()) files++; // an empty corpus replays nothing
    }
    if (files) return 0;
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf;
    for (long r = 0; r < runs; r++) {
        size_t n = rng() % 512;
        buf.resize(n);
        // Mix of printable text and arbitrary bytes so parsers get past their first checks.
        bool text = (r & 1) != 0;
        for (auto &b : buf) b = text ? static_cast<uint8_t>(0x20 + rng() % 0x60) : static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("fuzz: %ld runs done\n", runs);
    return 0;
}
