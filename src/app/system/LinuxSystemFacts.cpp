/*
 * Answers the system-fact queries on Linux by reading the text files named in sources_ and by
 * asking the dynamic loader. Memory and SystemName read whole files and hand the text to the
 * static parsers FiguresFromMemInfo and NameFromOsRelease, which touch no files and so can be fed
 * prepared text. LocateLibrary resolves a name to a canonical regular file, either from the
 * configured folders or through the loader, and LibraryVersion passes that file's name to
 * VersionFromFileName. Each query reports failure through the caller's error_code together with an
 * empty or absent result.
 */
#include "app/system/LinuxSystemFacts.h"

#include "base/FileIo.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <sstream>
#include <sys/utsname.h>

namespace tov {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines with CRLF endings or
// indentation still parse; a string of only those characters gives empty.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// os-release values are shell-like: quoted in double or single quotes, or bare.
std::string Unquote(const std::string& raw) {
    std::string v = Trim(raw);
    if (v.empty()) {
        return v;
    }
    // A single-quoted value is taken literally up to the next single quote, or to the end when
    // unclosed, so 'a b' gives a b.
    if (v.front() == '\'') {
        std::size_t close = v.find('\'', 1);
        return v.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // Inside double quotes a backslash is dropped only before a double quote, backslash, dollar or
    // backquote, so "a\"b" gives a"b while "a\nb" keeps its backslash; the first unescaped double
    // quote ends the value.
    if (v.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i < v.size(); ++i) {
            char c = v[i];
            if (c == '"') {
                break;
            }
            if (c == '\\' && i + 1 < v.size()) {
                char next = v[i + 1];
                if (next == '"' || next == '\\' || next == '$' || next == '`') {
                    out += next;
                    ++i;
                    continue;
                }
            }
            out += c;
        }
        return out;
    }
    // A bare value comes back trimmed, with any inner quotes and backslashes as written.
    return v;
}

// Canonicalizes the path only when it is a regular file, following symlinks; a non-file for which
// the check reports no error gets no_such_file_or_directory, so ec is set on every failure and
// left untouched on success.
std::string RealFile(const fs::path& path, std::error_code& ec) {
    std::error_code local;
    if (!fs::is_regular_file(path, local)) {
        ec = local ? local : std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    fs::path real = fs::canonical(path, local);
    if (local) {
        ec = local;
        return {};
    }
    return real.string();
}

// Where the dynamic loader finds a bare name: load it (or find it loaded) and ask for the
// file it came from.
std::string LoaderFile(const std::string& name, std::error_code& ec) {
    // RTLD_NOLOAD first looks for the library already in the process; only when that fails is it
    // loaded, lazily and with its symbols kept local.
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    std::string file;
    struct link_map* map = nullptr;
    // The link map's l_name is the path the loader used, which RealFile then canonicalizes; a
    // failed dlinfo or a missing name reports no_such_file_or_directory.
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        file = RealFile(map->l_name, ec);
    } else {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    ::dlclose(handle);
    return file;
}

} // namespace

// Reads lines of the form key: amount [unit]; a line without a colon or without a leading number
// is skipped, and a repeated key keeps its last value.
std::optional<MemoryFigures> LinuxSystemFacts::FiguresFromMemInfo(const std::string& text) {
    std::optional<std::uint64_t> total, available, free, buffers, cached, swapTotal, swapFree;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        std::istringstream rest(line.substr(colon + 1));
        std::uint64_t amount = 0;
        std::string unit;
        if (!(rest >> amount)) {
            continue;
        }
        // For "MemTotal:  8000 kB" the amount is 8000 and the unit kB, which gives 8192000 bytes.
        rest >> unit;
        // The kernel counts in kB (KiB); a bare number is bytes.
        std::uint64_t bytes = unit == "kB" ? amount * 1024 : amount;
        if (key == "MemTotal") {
            total = bytes;
        } else if (key == "MemAvailable") {
            available = bytes;
        } else if (key == "MemFree") {
            free = bytes;
        } else if (key == "Buffers") {
            buffers = bytes;
        } else if (key == "Cached") {
            cached = bytes;
        } else if (key == "SwapTotal") {
            swapTotal = bytes;
        } else if (key == "SwapFree") {
            swapFree = bytes;
        }
    }
    // Without MemTotal the text is treated as unusable and nothing is returned, whatever other
    // keys it held.
    if (!total) {
        return std::nullopt;
    }
    MemoryFigures figures;
    figures.PhysicalTotal = *total;
    // Kernels before 3.14 do not estimate MemAvailable; free plus caches comes close.
    figures.PhysicalAvailable =
        available ? *available : free.value_or(0) + buffers.value_or(0) + cached.value_or(0);
    figures.SwapTotal = swapTotal.value_or(0);
    figures.SwapFree = swapFree.value_or(0);
    return figures;
}

// A read failure leaves ReadFileWhole's reason in ec; readable text that lacks MemTotal reports
// invalid_argument.
std::optional<MemoryFigures> LinuxSystemFacts::Memory(std::error_code& ec) const {
    std::optional<std::string> text = ReadFileWhole(sources_.MemInfo, ec);
    if (!text) {
        return std::nullopt;
    }
    std::optional<MemoryFigures> figures = FiguresFromMemInfo(*text);
    if (!figures) {
        ec = std::make_error_code(std::errc::invalid_argument);
    }
    return figures;
}

// Blank and # lines are skipped; the key is everything before the first '=', so a space before '='
// leaves it unmatched, and a repeated key keeps its last value.
std::string LinuxSystemFacts::NameFromOsRelease(const std::string& text) {
    std::string pretty, name, version;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t.front() == '#') {
            continue;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = t.substr(0, eq);
        if (key == "PRETTY_NAME") {
            pretty = Unquote(t.substr(eq + 1));
        } else if (key == "NAME") {
            name = Unquote(t.substr(eq + 1));
        } else if (key == "VERSION") {
            version = Unquote(t.substr(eq + 1));
        }
    }
    if (!pretty.empty()) {
        return pretty;
    }
    // With NAME=Debian and VERSION="12 (bookworm)" but no PRETTY_NAME this gives Debian 12
    // (bookworm); NAME alone gives just the name, and neither gives empty.
    if (!name.empty() && !version.empty()) {
        return name + " " + version;
    }
    return name;
}

// Tries each os-release path in order; an unreadable file, or one that yields no name, moves on to
// the next, and a found name clears ec.
std::string LinuxSystemFacts::SystemName(std::error_code& ec) const {
    for (const std::string& path : sources_.OsRelease) {
        std::error_code readError;
        std::optional<std::string> text = ReadFileWhole(path, readError);
        if (!text) {
            ec = readError;
            continue;
        }
        std::string name = NameFromOsRelease(*text);
        if (!name.empty()) {
            ec.clear();
            return name;
        }
    }
    // No os-release: the kernel at least knows what it is.
    struct utsname uts {};
    if (::uname(&uts) == 0) {
        ec.clear();
        // Kernel name and release, such as "Linux 6.1.0-18-amd64".
        return std::string(uts.sysname) + " " + uts.release;
    }
    // uname reports its failure through errno.
    ec = std::error_code(errno, std::generic_category());
    return {};
}

// A name containing a slash is a path and is checked directly; a bare name goes to the loader
// unless folders are configured.
std::string LinuxSystemFacts::LocateLibrary(const std::string& name, std::error_code& ec) const {
    if (name.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return RealFile(name, ec);
    }
    if (sources_.LibraryFolders.empty()) {
        return LoaderFile(name, ec);
    }
    // Folders are tried in order and the first regular file wins, with no fallback to the loader;
    // when none has it, ec holds the last folder's reason.
    for (const std::string& folder : sources_.LibraryFolders) {
        std::error_code local;
        std::string file = RealFile(fs::path(folder) / name, local);
        if (!file.empty()) {
            ec.clear();
            return file;
        }
        ec = local;
    }
    return {};
}

// rfind takes the last ".so.", so libfoo.so.3.7.3 gives the tail 3.7.3.
std::string LinuxSystemFacts::VersionFromFileName(const std::string& fileName) {
    std::string base = fs::path(fileName).filename().string();
    std::size_t so = base.rfind(".so.");
    if (so == std::string::npos) {
        return {};
    }
    std::string version = base.substr(so + 4);
    int numbers = 0;
    bool inNumber = false;
    // The tail must be numbers joined by single dots: a letter, a leading dot or two dots in a row
    // return at once, and the final check rejects a trailing dot, so 3.7 passes while 12, 3..7,
    // 3.7. and 3.7a do not.
    for (char c : version) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            if (!inNumber) {
                ++numbers;
            }
            inNumber = true;
        } else if (c == '.' && inNumber) {
            inNumber = false;
        } else {
            return {};
        }
    }
    return inNumber && numbers >= 2 ? version : std::string();
}

// The version is read from the canonical file, so a link such as libavisynth.so pointing at
// libavisynth.so.3.7.3 still yields 3.7.3; a found file whose name carries no version gives empty
// without this step setting ec.
std::string LinuxSystemFacts::LibraryVersion(const std::string& name, std::error_code& ec) const {
    std::string file = LocateLibrary(name, ec);
    return file.empty() ? std::string() : VersionFromFileName(file);
}

} // namespace tov
