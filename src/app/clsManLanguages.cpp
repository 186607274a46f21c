/*
 * Interface texts live in a keyed collection filled from language XML files, and the help lookup
 * joins documentation root, current language and a filter's help path, checking each candidate
 * with clsSystem::FileExists.
 */
#include "app/clsManLanguages.h"

#include "app/system/clsSystem.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/clsObject.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>

namespace tov {

std::string clsManLanguages::Text(std::string_view key) const {
    const std::string* text = strings_.TryItem(key);
    // A copy is returned, so later loads cannot change text a caller already holds.
    return text != nullptr ? *text : std::string();
}

int clsManLanguages::LoadXml(const std::string& path) {
    pugi::xml_document doc;
    // The default parse resolves no external entity and reads no document type.
    if (!LoadXmlFile(doc, path, pugi::parse_default)) {
        return 0;
    }
    int added = 0;
    int position = 0;
    // "//item" matches item elements at any depth; position counts each match from 1, so error
    // messages point at the offending item.
    for (const pugi::xpath_node& found : doc.select_nodes("//item")) {
        ++position;
        pugi::xml_node item = found.node();
        pugi::xml_attribute name = item.attribute("name");
        pugi::xml_attribute description = item.attribute("description");
        const std::string where = "language file '" + path + "', item " + std::to_string(position);
        if (!name) {
            throw FormatError(where + ": the attribute 'name' is missing");
        }
        if (!description) {
            throw FormatError(where + " ('" + name.value() +
                              "'): the attribute 'description' is missing");
        }
        // The check comes before Add, so a duplicate throws without replacing the text loaded
        // first.
        if (strings_.Exists(name.value())) {
            throw FormatError(where + ": the name '" + name.value() +
                              "' is there twice (names ignore letter case)");
        }
        strings_.Add(name.value(), description.value());
        ++added;
    }
    return added;
}

std::string clsManLanguages::GetHelpFile(std::string_view objectType,
                                         std::string_view helpFile) const {
    if (objectType != "filter") {
        return {};
    }
    std::string relative(helpFile);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // A help name is a file name, never a pattern.
    if (relative.find_first_of("*?") != std::string::npos) {
        return {};
    }
    // Plain concatenation with no separator added: root "/docs/", language "English" and help
    // "/filters/blur.htm" give "/docs/English/filters/blur.htm".
    std::string path = aviSynthDocuRoot_ + curLanguage_ + relative;
    if (system_.FileExists(path)) {
        return path;
    }
    // The documentation names its language folders in lower case ("english"), which a
    // file system that minds letter case does not find under "English".
    std::string lower = curLanguage_;
    for (char& c : lower) {
        // Only ASCII capitals are lowered; other bytes, UTF-8 ones included, stay as they are.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The second lookup runs only when lowering changed the name, so a lower-case name is not
    // tested twice.
    if (lower != curLanguage_) {
        path = aviSynthDocuRoot_ + lower + relative;
        if (system_.FileExists(path)) {
            return path;
        }
    }
    return {};
}

std::string clsManLanguages::GetHelpFile(const clsObject& object) const {
    return GetHelpFile(object.ObjectType, object.HelpFile);
}

} // namespace tov
