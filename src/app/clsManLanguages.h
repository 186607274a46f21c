#pragma once
// The texts of the user interface in the chosen language, keyed by name, and the way to a
// filter's help page in the AviSynth documentation.
#include "base/KeyedCollection.h"

#include <string>
#include <string_view>

namespace tov {

class clsObject;
class clsSystem;

class clsManLanguages {
public:
    explicit clsManLanguages(const clsSystem& system) : system_(system) {}

    KeyedCollection<std::string>& Strings() { return strings_; }
    const KeyedCollection<std::string>& Strings() const { return strings_; }

    // The text under the key; empty when the language file lacks it, so a missing text
    // never stops a window.
    std::string Text(std::string_view key) const;

    // Adds one text per "item" element of the file, in document order, and returns how many.
    // A file that is missing or does not parse adds nothing and gives 0. An item without
    // "name" or "description", or a name already loaded (letter case ignored), stops the
    // load there with a FormatError; the items before it stay.
    int LoadXml(const std::string& path);

    const std::string& CurLanguage() const { return curLanguage_; }
    void SetCurLanguage(std::string language) { curLanguage_ = std::move(language); }

    // The documentation folder, ending with a separator; empty when none was found.
    const std::string& AviSynthDocuRoot() const { return aviSynthDocuRoot_; }
    void SetAviSynthDocuRoot(std::string root) { aviSynthDocuRoot_ = std::move(root); }

    // The help page of a filter: root, language and help path joined as they are, when that
    // file exists; empty otherwise and for every object that is not a "filter". The help
    // path's "\" separators are taken as the platform's.
    std::string GetHelpFile(std::string_view objectType, std::string_view helpFile) const;
    std::string GetHelpFile(const clsObject& object) const;

private:
    const clsSystem& system_;
    KeyedCollection<std::string> strings_;
    std::string curLanguage_;
    std::string aviSynthDocuRoot_;
};

} // namespace tov
