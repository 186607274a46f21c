// Arbitrary bytes as a filter-definitions file: the load either admits filters, returns "0"
// or throws one of our errors; every admitted filter can then be placed or refused cleanly.
#include "base/Errors.h"
#include "catalogue/clsManDefs.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tov::clsManDefs defs;
    try {
        defs.LoadObjectsFromText(std::string_view(reinterpret_cast<const char*>(data), size),
                                 "fuzz.xml");
    } catch (const tov::Error&) {
        // the entries before the broken element stay, and are placed below
    }
    tov::HeadlessIconArray icons;
    tov::clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    tov::clsFilter* previous = nullptr;
    for (const auto& entry : defs.Objects()) {
        try {
            tov::clsFilter* f = wp.NewObject(*entry, 0, 0);
            if (previous != nullptr && !f->InputList().empty()) {
                wp.NewConnection(*previous->ParentConnector(), *f->InputList().front());
            }
            previous = f;
            (void)wp.AssembleScript(*f, *f);
        } catch (const tov::Error&) {
        }
    }
    return 0;
}
