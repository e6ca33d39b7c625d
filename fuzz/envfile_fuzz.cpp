// Reads arbitrary bytes as a settings file; what was read must write out and
// read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/envfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EnvSettings first;
    readEnvironmentText(&first, reinterpret_cast<const char *>(data), size);
    std::string text = environmentText(&first);
    EnvSettings second;
    readEnvironmentText(&second, text.data(), text.size());
    if (environmentText(&second) != text) std::abort();
    return 0;
}
