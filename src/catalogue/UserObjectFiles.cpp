#include "catalogue/UserObjectFiles.h"

#include "base/Errors.h"
#include "base/FileIo.h"
#include "base/Text.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace tov {

namespace {

std::string Shown(std::string_view name) {
    // The message must stay one readable line whatever the name holds.
    std::string out;
    for (char c : name.substr(0, 60)) {
        unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (name.size() > 60) {
        out += "...";
    }
    return out;
}

} // namespace

void CheckUserObjectName(std::string_view name, std::string_view what) {
    auto refuse = [&](const std::string& rule) {
        throw FormatError("the " + std::string(what) + " name '" + Shown(name) +
                          "' cannot be used as a file name: " + rule);
    };
    if (name.empty()) {
        refuse("it is empty");
    }
    if (name == "." || name == "..") {
        refuse("it names a folder");
    }
    if (name == "0") {
        // The loaders answer "0" for a file that does not parse.
        refuse("\"0\" stands for a file that cannot be read");
    }
    if (name.size() > MaxUserObjectNameBytes) {
        refuse("it is longer than " + std::to_string(MaxUserObjectNameBytes) + " bytes");
    }
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') {
            refuse("it contains a path separator (/ or \\)");
        }
        if (u == 0) {
            refuse("it contains a NUL character");
        }
        if (u < 0x20 || u == 0x7f) {
            refuse("it contains a control character");
        }
    }
}

std::string UserObjectPath(std::string_view programFolder, std::string_view prefix,
                           std::string_view name, std::string_view what) {
    CheckUserObjectName(name, what);
    std::string file(prefix);
    file += name;
    file += UserObjectFileSuffix;
    return JoinPath(JoinPath(programFolder, "xml"), file);
}

std::string ClaimUserObjectPath(std::string_view programFolder, std::string_view prefix,
                                std::string_view name, std::string_view what) {
    namespace fs = std::filesystem;
    std::string path = UserObjectPath(programFolder, prefix, name, what);
    const std::string file = fs::path(path).filename().string();
    bool claimed = false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        claimed = true;
    }
    for (const std::string& other : ListUserObjectFiles(programFolder, prefix)) {
        const std::string otherFile = fs::path(other).filename().string();
        if (otherFile == file || !EqualsNoCase(otherFile, file)) {
            continue;
        }
        if (!claimed) {
            // Renamed, not copied: the old file goes in the same step as the new name comes.
            fs::rename(other, path, ec);
            claimed = !ec;
        } else {
            fs::remove(other, ec);
        }
        if (ec) {
            throw FileError("cannot replace '" + other + "': " + ec.message());
        }
    }
    return path;
}

std::vector<std::string> ListUserObjectFiles(std::string_view programFolder,
                                             std::string_view prefix) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(JoinPath(programFolder, "xml"), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + UserObjectFileSuffix.size() &&
            name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - UserObjectFileSuffix.size(), std::string_view::npos,
                         UserObjectFileSuffix) == 0 &&
            it->is_regular_file(ec)) {
            files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string LocalDateTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return {};
    }
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

} // namespace tov
