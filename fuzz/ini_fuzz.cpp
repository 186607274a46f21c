// Settings text from anywhere: whatever the bytes, reading must not crash, and a key that
// was written must read back as written while a second identical write changes nothing.
#include "app/IniText.h"
#include "base/Errors.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string section = input.ConsumeRandomLengthString(24);
    std::string key = input.ConsumeRandomLengthString(24);
    std::string value = input.ConsumeRandomLengthString(64);
    std::string text = input.ConsumeRemainingBytesAsString();

    (void)tov::ini::Lookup(text, section, key);
    (void)tov::ini::Lookup(text, "App", "Version");

    std::string written;
    try {
        written = tov::ini::Assign(text, section, key, value);
    } catch (const tov::FormatError&) {
        return 0;
    }
    auto back = tov::ini::Lookup(written, section, key);
    if (!back || *back != tov::ini::NormaliseValue(value)) {
        std::abort();
    }
    if (tov::ini::Assign(written, section, key, value) != written) {
        std::abort();
    }
    return 0;
}
