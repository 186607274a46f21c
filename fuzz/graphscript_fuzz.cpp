// Arbitrary bytes as a graph file, placed on a workplace that already holds a small graph,
// then written as scripts and saved again in memory. A file that cannot be placed must leave
// the workplace exactly as it was.
#include "base/Errors.h"
#include "catalogue/clsManDefs.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char* const Existing =
    "<d><filter objectname=\"Blur\" description=\"\" picture=\"\" helpfile=\"\" plugin=\"Core\">"
    "<parameters><parameter paramname=\"clip\" paramtype=\"clip\" value=\"\" isoptional=\"False\"/>"
    "<parameter paramname=\"amount\" paramtype=\"float\" value=\"1.0\" isoptional=\"False\"/>"
    "</parameters><codelines/></filter></d>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tov::clsManDefs defs;
    std::string name;
    try {
        name = defs.LoadUserGraphFromText(
            std::string_view(reinterpret_cast<const char*>(data), size), "tovGRF - fuzz.xml");
    } catch (const tov::Error&) {
        return 0;
    }
    if (name == "0") {
        return 0;
    }
    static tov::clsManDefs existing = [] {
        tov::clsManDefs d;
        d.LoadObjectsFromText(Existing, "defs.xml");
        return d;
    }();

    tov::HeadlessIconArray icons;
    tov::clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    wp.Options().PluginMode = "registry";
    wp.Options().Pluginpath = "/p";
    tov::clsFilter& before = *wp.NewObject(*existing.Objects().Item("Blur"), 0, 0);
    wp.NewConnection(*before.ParentConnector(), *wp.OutputFilter().InputList().front());
    const std::string list = wp.FilterIndexList();
    const std::string script = wp.AssembleScript(before, wp.OutputFilter());

    try {
        wp.NewObject(*defs.Objects().Item(name), 100, 100);
    } catch (const tov::Error&) {
        if (wp.FilterIndexList() != list ||
            wp.AssembleScript(before, wp.OutputFilter()) != script || icons.Count() != 2) {
            std::abort(); // a refused graph left something behind
        }
        return 0;
    }

    // Every filter's scripts, and the graph written again from every filter.
    for (auto& f : wp.Filters()) {
        try {
            if (f->IsOutput()) {
                if (tov::clsFilter* r = wp.GetTargetFilter(*f->InputList().front())) {
                    (void)wp.AssembleScript(*r, *f);
                }
                continue;
            }
            (void)wp.AssembleScript(*f, *f);
            pugi::xml_document doc;
            wp.AddXmlNode(*f, doc.append_child("graph"));
        } catch (const tov::Error&) {
        }
    }
    wp.MarkOneFilter(wp.OutputFilter());
    wp.Organize();
    return 0;
}
