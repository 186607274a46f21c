/*
 * Answers file, folder, library, memory and system-name queries, the last three by delegating to
 * the injected ISystemFacts. Each query stores the error code of its last step in the mutable
 * systemErrorCode_, so a const object still records it and the next query overwrites it. Wildcard
 * matching compares UTF-8 characters rather than bytes.
 */
#include "app/system/clsSystem.h"

#include "app/system/ISystemFacts.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace tov {

namespace fs = std::filesystem;

namespace {

// One UTF-8 character per element, so that "?" stands for a character, not a byte.
std::vector<std::string_view> Characters(const std::string& s) {
    // A character is a lead byte plus the continuation bytes (10xxxxxx) that follow it; sequences
    // are not validated, so a stray continuation byte attaches to the character before it.
    std::vector<std::string_view> chars;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) {
            ++j;
        }
        chars.emplace_back(s.data() + i, j - i);
        i = j;
    }
    return chars;
}

bool HasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

} // namespace

// Greedy matching with one backtrack point: after a mismatch following a star, the star absorbs
// one more name character and matching resumes. For "a*c" against "abbc" the star first takes
// nothing, fails on b, then retries from name positions 2 and 3 until c matches.
bool clsSystem::WildcardMatch(const std::string& pattern, const std::string& name) {
    std::vector<std::string_view> p = Characters(pattern);
    std::vector<std::string_view> n = Characters(name);
    std::size_t pi = 0, ni = 0;
    std::size_t star = std::string::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == "?" || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == "*") {
            star = pi++;
            resume = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match nothing, so "ab*" matches "ab".
    while (pi < p.size() && p[pi] == "*") {
        ++pi;
    }
    return pi == p.size();
}

bool clsSystem::FolderExists(const std::string& folder) const {
    std::error_code ec;
    bool exists = !folder.empty() && fs::is_directory(folder, ec);
    systemErrorCode_ = ec.value();
    return exists;
}

int clsSystem::CountFiles(const std::string& pattern) const {
    systemErrorCode_ = 0;
    // A trailing slash names a folder, so no files are counted.
    if (pattern.empty() || pattern.back() == '/') {
        return 0;
    }
    fs::path path(pattern);
    std::string last = path.filename().string();
    std::error_code ec;
    // Without wildcards in the last part the path itself is checked; wildcards in earlier parts
    // are taken literally.
    if (!HasWildcard(last)) {
        bool file = fs::is_regular_file(path, ec);
        systemErrorCode_ = ec.value();
        return file ? 1 : 0;
    }
    // A bare pattern such as "*.avs" searches the current folder.
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    int count = 0;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        systemErrorCode_ = ec.value();
        return 0;
    }
    // Entries whose type cannot be read are skipped; the code left in ec after the final step is
    // what gets stored.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && WildcardMatch(last, it->path().filename().string())) {
            ++count;
        }
    }
    systemErrorCode_ = ec.value();
    return count;
}

bool clsSystem::FileExists(const std::string& file) const {
    return CountFiles(file) > 0;
}

std::string clsSystem::ParentFolder(const std::string& folder) const {
    systemErrorCode_ = 0;
    std::string trimmed = folder;
    // Trailing slashes are removed but a lone "/" is kept, so "/usr/lib/avisynth/" gives /usr/lib,
    // "/" and "//" give empty, and a bare name has an empty parent.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    fs::path path(trimmed);
    if (path == path.root_path()) {
        return {};
    }
    return path.parent_path().string();
}

std::string clsSystem::LibVersion(const std::string& file) const {
    std::error_code ec;
    std::string version = facts_.LibraryVersion(file, ec);
    systemErrorCode_ = ec.value();
    return version;
}

int clsSystem::PercentMemoryFree() const {
    std::error_code ec;
    std::optional<MemoryFigures> m = facts_.Memory(ec);
    systemErrorCode_ = ec.value();
    if (!m) {
        return 0;
    }
    // Memory and swap are pooled: 8 GiB with 2 GiB available, plus 2 GiB of swap all free, gives 4
    // of 10, so 40.
    double total = static_cast<double>(m->PhysicalTotal) + static_cast<double>(m->SwapTotal);
    // No memory and no swap gives 0 instead of dividing by zero.
    if (total <= 0) {
        return 0;
    }
    double free = static_cast<double>(m->PhysicalAvailable) + static_cast<double>(m->SwapFree);
    long percent = std::lround(free / total * 100.0);
    // Clamped to 0..100 in case the free figures exceed the totals.
    return static_cast<int>(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

std::string clsSystem::OSVersionStr() const {
    std::error_code ec;
    std::string name = facts_.SystemName(ec);
    systemErrorCode_ = ec.value();
    // The fallback text is returned while the code still holds SystemName's reason.
    return name.empty() ? std::string("unknown system") : name;
}

} // namespace tov
