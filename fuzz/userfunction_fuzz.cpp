// Arbitrary bytes as a user-function file: loaded, placed and written into a script, or
// refused with one of our errors.
#include "base/Errors.h"
#include "catalogue/clsManDefs.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tov::clsManDefs defs;
    std::string name;
    try {
        name = defs.LoadUserFunctionFromText(
            std::string_view(reinterpret_cast<const char*>(data), size), "tovUF - fuzz.xml");
    } catch (const tov::Error&) {
        return 0;
    }
    if (name == "0") {
        return 0;
    }
    tov::HeadlessIconArray icons;
    tov::clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    try {
        tov::clsFilter* f = wp.NewObject(*defs.Objects().Item(name), 0, 0);
        // The function text goes through the parser again when a graph is written.
        pugi::xml_document doc;
        wp.AddXmlNode(*f, doc.append_child("graph"));
        (void)wp.AssembleScript(*f, *f);
    } catch (const tov::Error&) {
    }
    return 0;
}
