/*
 * Chooses and prepares the folder where the program keeps its data. DefaultProgramFolderPlaces
 * gathers the executable's folder, the user folder and the candidate default folders;
 * ResolveProgramFolder then takes the executable's folder when it and its xml folder accept new
 * files, and otherwise builds the user folder and copies in the default files it lacks. Folder
 * creation and copying throw FileError, while the probing helpers swallow errors and answer false.
 */
#include "app/system/ProgramFolder.h"

#include "app/system/ProgramPath.h"
#include "base/Errors.h"
#include "base/FileIo.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace tov {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The folder is checked after creation, so a file standing at that name is reported even when
// creation gives no error code; an existing folder is no error.
void MakeFolder(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec || !IsFolder(p)) {
        throw FileError("cannot create the folder '" + p.string() + "': " +
                        (ec ? ec.message() : std::string("a file of that name is in the way")));
    }
}

// Any error, such as a missing path, counts as different folders.
bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Copies every file of the defaults that the user folder lacks; the user's own files, and
// defaults the user changed, stay as they are.
std::vector<std::string> CopyMissing(const fs::path& from, const fs::path& to) {
    std::vector<std::string> copied;
    std::error_code ec;
    fs::recursive_directory_iterator it(from, ec);
    if (ec) {
        throw FileError("cannot read the default data folder '" + from.string() +
                        "': " + ec.message());
    }
    // An error while stepping through the defaults stops with FileError; files copied before it
    // stay in place.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            throw FileError("cannot read the default data folder '" + from.string() +
                            "': " + ec.message());
        }
        std::error_code typeEc;
        // Only regular files are copied; the folders they need are created by MakeFolder below.
        if (!it->is_regular_file(typeEc)) {
            continue;
        }
        fs::path relative = it->path().lexically_relative(from);
        fs::path target = to / relative;
        // An existing target is never replaced, which keeps the user's edits.
        if (fs::exists(target, typeEc)) {
            continue;
        }
        MakeFolder(target.parent_path());
        WriteFileAtomic(target.string(), ReadFileWhole(it->path().string()));
        // generic_string uses forward slashes, so a nested default is listed as sub/a.xml.
        copied.push_back(relative.generic_string());
    }
    return copied;
}

} // namespace

bool FolderIsWritable(const std::string& folder) {
    if (folder.empty() || !IsFolder(folder)) {
        return false;
    }
    std::random_device random;
    // A name collision with an existing file earns another try with a fresh random name, up to
    // four in all; any other open failure means not writable.
    for (int attempt = 0; attempt < 4; ++attempt) {
        fs::path probe = fs::path(folder) / (".tovalis-probe-" + std::to_string(random()));
        // "x": never touch a file that happens to carry the name.
        std::FILE* f = std::fopen(probe.c_str(), "wx");
        if (f != nullptr) {
            std::fclose(f);
            std::error_code ec;
            // The probe is removed on a best-effort basis; a failed removal still counts as
            // writable.
            fs::remove(probe, ec);
            return true;
        }
        std::error_code ec;
        if (!fs::exists(probe, ec)) {
            return false;
        }
    }
    return false;
}

// The executable's own xml comes first among the defaults; a relative installed folder is resolved
// from the executable's folder and dropped when that is unknown, so "../share/tovalis" from
// /usr/bin gives /usr/share/tovalis/xml.
ProgramFolderPlaces DefaultProgramFolderPlaces(const std::vector<std::string>& installedData) {
    ProgramFolderPlaces places;
    std::string exe = ProgramFilePath();
    if (!exe.empty()) {
        places.ExecutableFolder = fs::path(exe).parent_path().string();
    }
    places.UserFolder = UserDataFolder();
    if (!places.ExecutableFolder.empty()) {
        // A portable folder on read-only media still serves as the defaults.
        places.DefaultXmlFolders.push_back((fs::path(places.ExecutableFolder) / "xml").string());
    }
    for (const std::string& data : installedData) {
        fs::path p(data);
        if (p.is_relative()) {
            if (places.ExecutableFolder.empty()) {
                continue;
            }
            p = fs::path(places.ExecutableFolder) / p;
        }
        places.DefaultXmlFolders.push_back((p / "xml").lexically_normal().string());
    }
    return places;
}

ProgramFolderChoice ResolveProgramFolder(const ProgramFolderPlaces& places) {
    ProgramFolderChoice choice;
    if (!places.ExecutableFolder.empty()) {
        fs::path exe(places.ExecutableFolder);
        // An empty Writable falls back to the real probe.
        auto writable = places.Writable ? places.Writable : FolderIsWritable;
        // The portable choice needs both the folder and its xml folder to accept new files.
        if (IsFolder(exe / "xml") && writable(exe.string()) && writable((exe / "xml").string())) {
            choice.Folder = exe.string();
            choice.Portable = true;
            // In portable mode only avs is created, since xml already exists.
            MakeFolder(exe / "avs");
            return choice;
        }
    }
    if (places.UserFolder.empty()) {
        throw FileError("no folder for the program's data: the folder of the program has no "
                        "writable 'xml' folder, and the user's home folder is unknown");
    }
    fs::path user(places.UserFolder);
    // xml is created first, so the equivalence check below compares two existing folders and the
    // copies have a place to go.
    MakeFolder(user / "xml");
    // Only the first existing defaults folder that is not the user's own xml is copied from; later
    // ones are ignored even when that copy adds nothing.
    for (const std::string& defaults : places.DefaultXmlFolders) {
        if (!IsFolder(defaults) || SameFolder(defaults, user / "xml")) {
            continue;
        }
        choice.DefaultsFrom = defaults;
        choice.Copied = CopyMissing(defaults, user / "xml");
        break;
    }
    MakeFolder(user / "avs");
    choice.Folder = user.string();
    return choice;
}

} // namespace tov
