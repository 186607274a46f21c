// Arbitrary bytes as a graph file read into the catalogue: the entry is made, "0" comes
// back, or one of our errors says why not.
#include "base/Errors.h"
#include "catalogue/clsManDefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tov::clsManDefs defs;
    try {
        std::string name = defs.LoadUserGraphFromText(
            std::string_view(reinterpret_cast<const char*>(data), size), "tovGRF - fuzz.xml");
        if (name != "0") {
            const tov::clsObject& e = *defs.Objects().Item(name);
            if (e.ObjectType != "graph" || !e.xmlNode || name.empty()) {
                std::abort();
            }
        } else if (defs.Objects().Count() != 0 || defs.LastParseError().empty()) {
            std::abort();
        }
    } catch (const tov::Error&) {
        if (defs.Objects().Count() != 0) {
            std::abort(); // a refused file adds nothing
        }
    }
    return 0;
}
