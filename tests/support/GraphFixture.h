#pragma once
// A workplace on headless icons with a small catalogue made from XML text, for graph tests.
#include "catalogue/clsObject.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tov::test {

// A fresh, empty folder under the build tree, removed when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Definitions keyed by name, parsed from one document.
class Catalogue {
public:
    // xml: elements "filter" / "userfunction" under any root.
    explicit Catalogue(const std::string& xml);
    const clsObject& Entry(const std::string& name) const;

private:
    std::shared_ptr<pugi::xml_document> doc_;
    std::map<std::string, std::unique_ptr<clsObject>> entries_;
};

// A filter element in the definitions format. params: "type name value optional" quadruples
// separated by ';', e.g. "clip clip  False;float amount 1.0 False" (empty value: two spaces).
std::string FilterXml(const std::string& name, const std::string& params,
                      const std::string& plugin = "Core", const std::string& element = "filter",
                      const std::string& body = "", const std::string& description = "");

// The catalogue used across the graph tests: sources, one-, two- and three-input filters, a
// plug-in filter and a user function.
const Catalogue& StandardCatalogue();

class GraphTest : public ::testing::Test {
protected:
    GraphTest() : wp(icons, &surface) {
        wp.SetSourceControl(icons.Icon0());
        wp.Init();
    }
    clsFilter& Place(const std::string& name, int x = 0, int y = 0) {
        return *wp.NewObject(StandardCatalogue().Entry(name), x, y);
    }
    clsConnection* Link(clsFilter& from, clsFilter& to, const std::string& input = "") {
        clsConnector& in =
            input.empty() ? *to.InputList().front() : *to.ChildConnectors().Item(input);
        return wp.NewConnection(*from.ParentConnector(), in);
    }
    HeadlessIconArray icons;
    RecordingSurface surface;
    clsWorkplace wp;
};

} // namespace tov::test
