#pragma once
// The program's folder: where "xml", "avs" and "Tovalis.ini" live. It is the executable's
// own folder when a writable "xml" lies beside it (a build tree, an unpacked archive);
// otherwise a folder of the user's own, filled from the installed defaults, so that an
// installed copy never writes beside its read-only executable.
#include <functional>
#include <string>
#include <vector>

namespace tov {

// Whether a file can be created in the folder (tried, not guessed from permission bits, so
// read-only mounts and access lists count).
bool FolderIsWritable(const std::string& folder);

struct ProgramFolderPlaces {
    // Folder of the running executable; empty when the system does not tell.
    std::string ExecutableFolder;
    // The user's own folder for the program's data; empty when there is none.
    std::string UserFolder;
    // Folders holding the default "xml" files, tried in order; the first that exists is
    // copied from.
    std::vector<std::string> DefaultXmlFolders;
    // How a folder is found writable; tests replace it, since permission bits do not stop
    // every user.
    std::function<bool(const std::string&)> Writable = FolderIsWritable;
};

struct ProgramFolderChoice {
    std::string Folder;
    // True when Folder is the executable's own folder.
    bool Portable = false;
    // The defaults folder the user folder was filled from; empty when portable or when no
    // defaults were found.
    std::string DefaultsFrom;
    // Files copied from the defaults at this start, relative to "xml".
    std::vector<std::string> Copied;
};

// The per-user data folder of the program: $XDG_DATA_HOME/tovalis when that variable holds
// an absolute path, else ~/.local/share/tovalis; empty when not even the home folder is
// known.
std::string UserDataFolder();

// Where the running program looks. installedData: folders holding the installed "xml"
// defaults, relative ones taken from the executable's folder ("../share/tovalis").
ProgramFolderPlaces DefaultProgramFolderPlaces(const std::vector<std::string>& installedData);

// Applies the rule and makes the folder ready: "xml" and "avs" created when missing, and in
// the user folder every default file that is missing copied in (never one the user has).
// Throws FileError naming the folder or file that cannot be created or copied.
ProgramFolderChoice ResolveProgramFolder(const ProgramFolderPlaces& places);

} // namespace tov
