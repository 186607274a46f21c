#pragma once
// The settings file: one INI file, read and written key by key. Every read opens the file
// afresh and every write replaces it atomically, so there is nothing to save at exit and a
// failed write never leaves half a file.
#include <string>
#include <string_view>

namespace tov {

class INoticeSink;

class clsIniFile {
public:
    // Points at "<executable name>.ini" beside the executable, section "General"; the
    // start-up replaces both before the first use. Misuse (no section) is reported to
    // notices as the platform's message box would.
    explicit clsIniFile(INoticeSink& notices);

    const std::string& FullPath() const { return fullPath_; }
    void SetFullPath(std::string path);

    const std::string& SectionName() const { return sectionName_; }
    // A blank name leaves the object unusable until a real one is set.
    void SetSectionName(std::string section);

    // Values are cut to 254 characters; a missing key, a missing file and an empty value all
    // give the default. Throws FileError when the file exists but cannot be read.
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    // Leading decimal number of the value (0 when there is none), kept within 16 bits.
    int GetInt(std::string_view key, int defaultValue) const;
    // YES, Y, TRUE, T, ON, 1 and -1 in any letter case, blanks around allowed, are true.
    bool GetTF(std::string_view key, bool defaultValue) const;

    // Throw FileError when the file cannot be read or replaced, FormatError when the key or
    // value cannot be stored on one line; the file is then unchanged.
    void PutString(std::string_view key, std::string_view value);
    void PutInt(std::string_view key, int value);
    void PutTF(std::string_view key, bool value);

    // Writes one key into any section of any file, whatever this object points at.
    static void IniWrite(std::string_view section, std::string_view key, std::string_view value,
                         const std::string& filePath);

private:
    bool SectionIsSet() const;

    INoticeSink& notices_;
    std::string fullPath_;
    std::string sectionName_;
    bool sectionSet_ = false;
};

} // namespace tov
