// The engine's function table against the workbench's definitions file: every definition is
// served, with the parameters in the same order, of the same types and names, and optional
// where the definition says a value may be left out.
#include "engine/FunctionTable.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace tov::engine {
namespace {

TEST(EngineFunctionTableTest, EveryDefinitionIsServedWithItsParameters) {
    pugi::xml_document doc;
    const std::string path = std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml";
    ASSERT_TRUE(doc.load_file(path.c_str())) << path;
    const FunctionTable& table = FunctionTable::Builtin();
    int definitions = 0;
    for (pugi::xml_node filter : doc.child("filters").children("filter")) {
        ++definitions;
        const std::string name = filter.attribute("objectname").value();
        const FunctionSpec* sig = table.Find(name);
        if (sig == nullptr) {
            ADD_FAILURE() << name << " is not served by the built-in engine";
            continue;
        }
        std::size_t i = 0;
        for (pugi::xml_node p : filter.child("parameters").children("parameter")) {
            ASSERT_LT(i, sig->Params.size()) << name << " has fewer parameters than defined";
            const ParamSpec& mine = sig->Params[i];
            EXPECT_EQ(mine.Name, p.attribute("paramname").value()) << name << " #" << i + 1;
            EXPECT_EQ(std::string(ParamTypeName(mine.Type)), p.attribute("paramtype").value())
                << name << " #" << i + 1;
            if (std::string(p.attribute("isoptional").value()) == "True") {
                EXPECT_TRUE(mine.Optional) << name << " #" << i + 1 << " must be optional";
            }
            ++i;
        }
        EXPECT_EQ(i, sig->Params.size()) << name << " has more parameters than defined";
    }
    EXPECT_GT(definitions, 100);
}

TEST(EngineFunctionTableTest, NamesAreFoundWithoutRegardToCase) {
    const FunctionTable& table = FunctionTable::Builtin();
    ASSERT_NE(table.Find("colorbars"), nullptr);
    EXPECT_EQ(table.Find("COLORBARS"), table.Find("ColorBars"));
    EXPECT_EQ(table.Find("NoSuchFunction"), nullptr);
}

} // namespace
} // namespace tov::engine
