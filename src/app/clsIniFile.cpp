/*
 * Each key is read or written through ini::Lookup and ini::Assign on the whole file text, read
 * afresh per call, with a missing file read as empty text. The object holds a path and a section,
 * and sectionSet_ is recomputed by both setters. Every member read or write checks that flag
 * first; when it is unset, it reports a notice and gives a neutral result (empty, 0, false) or
 * skips the write. GetInt and GetTF build on the raw lookup, PutInt and PutTF go through
 * PutString, and IniWrite ignores the object's state.
 */
#include "app/clsIniFile.h"

#include "app/INoticeSink.h"
#include "app/IniText.h"
#include "app/system/ProgramPath.h"
#include "base/FileIo.h"
#include "base/Text.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tov {

namespace {

// The platform's profile reader filled a 255-character buffer, one of them the terminator.
constexpr std::size_t kMaxValueChars = 254;

bool IsBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string ReadIfPresent(const std::string& path) {
    std::error_code ec;
    // With an error code, a file whose existence cannot be checked also counts as absent, so
    // lookups fall back to defaults and ReadFileWhole runs only on a file that is there.
    if (!std::filesystem::exists(path, ec)) {
        return {};
    }
    return ReadFileWhole(path);
}

// Cuts after n UTF-8 characters, never inside one.
std::string CutChars(std::string s, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and every other byte starts one, so the
        // cut falls where character n+1 begins: with n = 2, "a", C3 A9, "b" keeps "a" and the
        // two-byte "é".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) {
                s.resize(i);
                return s;
            }
            ++chars;
        }
    }
    return s;
}

std::string DefaultPath() {
    std::filesystem::path exe(ProgramFilePath());
    // Without a known executable the name is relative to the working directory; otherwise
    // "/usr/bin/tovalis" becomes "/usr/bin/tovalis.ini".
    if (exe.empty()) {
        return "Tovalis.ini";
    }
    return (exe.parent_path() / exe.stem()).string() + ".ini";
}

void WriteKey(std::string_view section, std::string_view key, std::string_view value,
              const std::string& path) {
    // Checked before anything is read, so a key or value that cannot be stored throws with the
    // file untouched.
    ini::CheckEntry(section, key, value);
    std::string text = ReadIfPresent(path);
    WriteFileAtomic(path, ini::Assign(text, section, key, value));
}

} // namespace

clsIniFile::clsIniFile(INoticeSink& notices) : notices_(notices) {
    SetFullPath(DefaultPath());
    SetSectionName("General");
}

void clsIniFile::SetFullPath(std::string path) {
    fullPath_ = std::move(path);
    // The flag depends only on the section, so the constructor's first call leaves it false until
    // SetSectionName runs.
    sectionSet_ = !IsBlank(sectionName_);
}

void clsIniFile::SetSectionName(std::string section) {
    sectionName_ = std::move(section);
    sectionSet_ = !IsBlank(sectionName_);
}

bool clsIniFile::SectionIsSet() const {
    if (!sectionSet_) {
        notices_.Information("[Section] and FileName Not Registered in Private.Ini!",
                             "IniFile Logic Error");
    }
    return sectionSet_;
}

std::string clsIniFile::GetString(std::string_view key, std::string_view defaultValue) const {
    if (!SectionIsSet()) {
        return {};
    }
    std::optional<std::string> value = ini::Lookup(ReadIfPresent(fullPath_), sectionName_, key);
    // An empty stored value counts as missing, so "key=" gives the default.
    if (!value || value->empty()) {
        return std::string(defaultValue);
    }
    // Only stored values are cut; the default is returned as given.
    return CutChars(std::move(*value), kMaxValueChars);
}

int clsIniFile::GetInt(std::string_view key, int defaultValue) const {
    if (!SectionIsSet()) {
        return 0;
    }
    std::optional<std::string> value = ini::Lookup(ReadIfPresent(fullPath_), sectionName_, key);
    if (!value || value->empty()) {
        return defaultValue;
    }
    // As the platform read it: an optional sign and the digits that follow, nothing else.
    std::string_view v = *value;
    bool negative = false;
    std::size_t i = 0;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
        negative = v[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) != 0; ++i) {
        n = n * 10 + (v[i] - '0');
        // Stopping past 100000 keeps long long from overflowing on long digit runs; any such value
        // is clamped below: "70000" gives 32767, "-40000" gives -32768, "12abc" gives 12, and
        // "abc" gives 0, not the default.
        if (n > 100000) {
            break;
        }
    }
    if (negative) {
        n = -n;
    }
    // The value is a 16-bit integer for every caller; a larger number is held at the limit.
    if (n > INT16_MAX) {
        n = INT16_MAX;
    } else if (n < INT16_MIN) {
        n = INT16_MIN;
    }
    return static_cast<int>(n);
}

bool clsIniFile::GetTF(std::string_view key, bool defaultValue) const {
    if (!SectionIsSet()) {
        return false;
    }
    // The default goes in as text, so a missing key passes through the same test as a stored one.
    std::string text = GetString(key, defaultValue ? "True" : "False");
    text = std::string(TrimSpaces(text));
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Everything else, "0", "No" and unknown words included, is false.
    return text == "YES" || text == "Y" || text == "TRUE" || text == "T" || text == "ON" ||
           text == "1" || text == "-1";
}

void clsIniFile::PutString(std::string_view key, std::string_view value) {
    if (!SectionIsSet()) {
        return;
    }
    WriteKey(sectionName_, key, value, fullPath_);
}

void clsIniFile::PutInt(std::string_view key, int value) {
    PutString(key, std::to_string(value));
}

void clsIniFile::PutTF(std::string_view key, bool value) {
    PutString(key, value ? "True" : "False");
}

void clsIniFile::IniWrite(std::string_view section, std::string_view key, std::string_view value,
                          const std::string& filePath) {
    // Static, so no section check applies; CheckEntry alone judges the section.
    WriteKey(section, key, value, filePath);
}

} // namespace tov
