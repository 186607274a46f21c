#include "support/GraphFixture.h"

#include "base/modList.h"

#include <sstream>
#include <unistd.h>

namespace tov::test {

TempFolder::TempFolder(const std::string& name) {
    path_ = std::string(TOVALIS_TEST_TMP) + "/" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

Catalogue::Catalogue(const std::string& xml) : doc_(std::make_shared<pugi::xml_document>()) {
    auto parsed = doc_->load_string(xml.c_str());
    if (!parsed) {
        throw std::runtime_error(std::string("test catalogue does not parse: ") +
                                 parsed.description());
    }
    for (pugi::xml_node element : doc_->document_element().children()) {
        auto entry = std::make_unique<clsObject>();
        entry->ObjectName = element.attribute("objectname").value();
        entry->ObjectType = element.name();
        entry->Description = element.attribute("description").value();
        entry->Picture = element.attribute("picture").value();
        entry->xmlDoc = doc_;
        entry->xmlNode = element;
        entry->TakeChildrenOf(element);
        std::string key = entry->ObjectName;
        entries_[key] = std::move(entry);
    }
}

const clsObject& Catalogue::Entry(const std::string& name) const {
    return *entries_.at(name);
}

namespace {

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string FilterXml(const std::string& name, const std::string& params, const std::string& plugin,
                      const std::string& element, const std::string& body,
                      const std::string& description) {
    std::ostringstream x;
    x << "<" << element << " objectname=\"" << Escape(name) << "\" category=\"Test\" plugin=\""
      << plugin << "\" plugindescription=\"\" functype=\"clip\" description=\""
      << Escape(description)
      << "\" variable=\"zz\" picture=\"Effects\" colorspaces=\"\" helpfile=\"" << name
      << "\"><parameters>";
    std::stringstream ps(params);
    std::string item;
    while (std::getline(ps, item, ';')) {
        // type name value optional; an empty value shows as two spaces in a row
        std::vector<std::string> f;
        std::string cur;
        for (char c : item) {
            if (c == ' ') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        f.push_back(cur);
        while (f.size() < 4) {
            f.push_back("");
        }
        x << "<parameter paramname=\"" << f[1] << "\" paramtype=\"" << f[0] << "\" value=\""
          << Escape(f[2]) << "\" isoptional=\"" << (f[3].empty() ? "False" : f[3])
          << "\" max=\"\" min=\"\" paramlist=\"\" paramstep=\"\" description=\"\"/>";
    }
    x << "</parameters><codelines>";
    std::stringstream bs(body);
    std::string line;
    while (std::getline(bs, line, '\n')) {
        x << "<line text=\"" << Escape(line) << "\"/>";
    }
    x << "</codelines></" << element << ">";
    return x.str();
}

const Catalogue& StandardCatalogue() {
    static const Catalogue catalogue(
        "<defs>" + FilterXml("AVISource", "string filename C:\\a.avi False") +
        FilterXml("ColorBars", "int width 640 False;int height 480 False") +
        FilterXml("Version", "") + FilterXml("Blur", "clip clip  False;float amount 1.0 False") +
        FilterXml("Sharpen", "clip clip  True;float amount 0.5 False") +
        FilterXml("Layer",
                  "clip base  False;clip overlay  False;string op add False;int level 255 False") +
        FilterXml("Three", "clip a  False;clip b  True;clip c  False") +
        FilterXml("Four", "clip a  False;clip b  False;clip c  False;clip d  False") +
        FilterXml("MyFilter", "clip clip  False", "MyPlug") +
        FilterXml("MyFx", "clip c  False;int n 4 False", "", "userfunction", "c.Blur(1.0)",
                  "demo") +
        FilterXml("OtherFx", "clip c  False", "", "userfunction", "return c.Invert()", "other") +
        FilterXml("Titled", "clip clip  False;string text   False") + "</defs>");
    return catalogue;
}

} // namespace tov::test
