/*
 * Implements the catalogue, script and convert commands on top of ProgramSetup, which rebuilds the
 * start-up state. It checks the program folder and reads the "App" section of Tovalis.ini. It then
 * loads the definitions file, whose failure ends the command, and every user-function and graph
 * file, warning about and skipping each one that fails. Each command checks its own arguments
 * before building a ProgramSetup, so a usage error costs no file access. Each writes its result
 * through WriteOut, which turns a failed write into a FileError.
 */
#include "cli/CatalogueCommands.h"

#include "app/INoticeSink.h"
#include "app/clsIniFile.h"
#include "app/clsRegistry.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/ProgramFolder.h"
#include "app/system/ProgramPath.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsFunction.h"
#include "catalogue/clsManDefs.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tov::cli {

namespace fs = std::filesystem;

const char* const UsageText =
    "usage: tovalis-cli [--dir FOLDER] [--backend auto|avisynth|builtin] COMMAND ...\n"
    "       (the options may also follow the command; COMMAND --help describes it)\n"
    "\n"
    "commands:\n"
    "  catalogue                      list the catalogue: type, name, category\n"
    "  script GRAPHFILE               print the script of a saved graph\n"
    "  convert TEXTFILE --name NAME --picture KEY\n"
    "                                 make a user function from a function text file\n"
    "  info SCRIPT                    describe the video a script serves\n"
    "  frame SCRIPT N -o OUT.png      write frame N of a script as a picture\n"
    "  export SCRIPT -o OUT --codec NAME [--quality Q] [--frames A-B]\n"
    "                                 write a script's video (.avi, .mkv, .mp4), or frames\n"
    "                                 A to B of it; export --help lists the encoders\n"
    "  join OUT SEGMENT...            join segments exported with the same encoder and\n"
    "                                 settings into one file, without re-encoding\n"
    "\n"
    "--dir FOLDER   the program folder, holding xml/ and Tovalis.ini (default: the\n"
    "               program's own folder, else ~/.local/share/tovalis)\n";

namespace {

// Messages end up on one line of standard error, whatever the files held.
std::string OneLine(std::string text) {
    // Each break becomes one space, so "a\r\nb" reads "a  b" with two spaces.
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

void Warn(const std::string& text) {
    std::fprintf(stderr, "tovalis-cli: warning: %s\n", OneLine(text).c_str());
}

// Returns 1 so that a command can hand it straight back as its exit status.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "tovalis-cli: %s\n%s", why.c_str(), UsageText);
    return 1;
}

class StderrNotices : public INoticeSink {
public:
    void Information(const std::string& text, const std::string&) override { Warn(text); }
    void Warning(const std::string& text, const std::string&) override { Warn(text); }
};

// The folder test comes first because exists alone would accept a folder. With the error_code
// overloads, a path that cannot be examined counts as missing instead of throwing.
void RequireFile(const std::string& path, const std::string& what) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        throw FileError(path + ": is a folder, not " + what);
    }
    if (!fs::exists(path, ec)) {
        throw FileError(path + ": no such file (" + what + ")");
    }
}

// The files of the xml folder whose names start with the prefix and end in ".xml", sorted
// by name: the start-up takes them in listing order, which Linux leaves arbitrary.
// What the program has after its start-up, without windows and without the AviSynth link.
struct ProgramSetup {
    std::string Folder;
    std::string PluginMode;
    std::string Pluginpath;
    clsManDefs Defs;

    explicit ProgramSetup(const CliOptions& options) {
        // --dir wins over DefaultProgramFolder, and the folder must exist before anything is read.
        Folder = options.Dir.empty() ? DefaultProgramFolder() : options.Dir;
        std::error_code ec;
        if (!fs::is_directory(Folder, ec)) {
            throw FileError(Folder + ": no such folder (the program folder, holding xml/)");
        }
        Defs.SetProgramFolder(Folder);

        StderrNotices notices;
        clsIniFile ini(notices);
        ini.SetFullPath(JoinPath(Folder, "Tovalis.ini"));
        ini.SetSectionName("App");
        std::string definitions = ini.GetString("Definitions", "tov - Functions.xml");
        ReadPluginMode(ini.GetString("PluginMode", ""));

        std::string xml = JoinPath(Folder, "xml");
        std::string path = JoinPath(xml, definitions);
        RequireFile(path, "the filter definitions that the setting \"Definitions\" names");
        // Unlike a user file, a definitions file that does not parse is fatal. The exception
        // carries the parser's reason, and a FormatError from LoadObjects passes on unchanged.
        if (Defs.LoadObjects(path) == "0") {
            throw FormatError(Defs.LastParseError());
        }
        // A file that fails is reported and passed over, as the start-up's Ignore would.
        for (const std::string& path : ListUserObjectFiles(Folder, UserFunctionFilePrefix)) {
            Load(&clsManDefs::LoadUserFunction, path);
        }
        // Graphs are read only after every user function is in the catalogue.
        for (const std::string& path : ListUserObjectFiles(Folder, GraphFilePrefix)) {
            Load(&clsManDefs::LoadUserGraph, path);
        }
    }

private:
    // Both kinds of file share this skip policy. A "0" reports LastParseError, and a thrown
    // tov::Error (such as KeyError for a duplicate name) reports its message. Loading then goes on
    // with the next file; other exceptions pass on.
    void Load(std::string (clsManDefs::*loader)(const std::string&), const std::string& path) {
        try {
            if ((Defs.*loader)(path) == "0") {
                Warn(Defs.LastParseError() + "; skipped");
            }
        } catch (const Error& e) {
            Warn(std::string(e.what()) + "; skipped");
        }
    }

    // As the program's plug-in check decides, but writing nothing back.
    void ReadPluginMode(const std::string& mode) {
        // The lookup runs in every mode because Pluginpath is passed to the workplace by "script".
        // A Pluginpath of "1", the last argument of the lookup, makes "registry" fall back to
        // "avsi". Any other mode leaves PluginMode empty.
        LinuxSystemFacts facts;
        clsRegistry registry(facts);
        Pluginpath = registry.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\AviSynth",
                                             kRegText, "plugindir2_5", "1");
        if (mode.empty() || mode == "avsi") {
            PluginMode = "avsi";
        } else if (mode == "registry") {
            PluginMode = Pluginpath == "1" ? "avsi" : "registry";
        }
    }
};

void WriteOut(const std::string& text) {
    // A short write and a failed flush both count, so output cut off by a full disk is not
    // reported as success.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        throw FileError("standard output: cannot write");
    }
}

} // namespace

// When ProgramFilePath is empty, or the xml folder beside the executable is missing or not
// writable, the user data folder is returned unchecked.
std::string DefaultProgramFolder() {
    std::string exe = ProgramFilePath();
    if (!exe.empty()) {
        fs::path folder = fs::path(exe).parent_path();
        std::error_code ec;
        if (fs::is_directory(folder / "xml", ec) && FolderIsWritable((folder / "xml").string())) {
            return folder.string();
        }
    }
    return UserDataFolder();
}

int RunCatalogue(const CliOptions& options, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return UsageError("catalogue takes no arguments");
    }
    ProgramSetup setup(options);
    std::string out;
    // Each line has exactly two tabs, and the last column is empty for anything but a filter, e.g.
    // "userfunction\tTwice\t".
    for (const auto& entry : setup.Defs.Objects()) {
        out += entry->ObjectType;
        out += '\t';
        out += entry->ObjectName;
        out += '\t';
        if (entry->ObjectType == "filter") {
            out += entry->xmlNode.attribute("category").value();
        }
        out += '\n';
    }
    WriteOut(out);
    return 0;
}

int RunScript(const CliOptions& options, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("script takes one graph file");
    }
    const std::string& path = args[0];
    // Built although the graph is loaded apart: it validates the folder and supplies the folder
    // and plug-in settings given to the workplace.
    ProgramSetup setup(options);

    RequireFile(path, "a graph file");
    // A catalogue of its own: the file is placed, not added, and may share a name with a
    // graph of the folder.
    clsManDefs file;
    std::string name = file.LoadUserGraph(path);
    // LastParseError already names the file.
    if (name == "0") {
        throw FormatError(file.LastParseError());
    }

    HeadlessIconArray icons;
    clsWorkplace wp(icons, nullptr);
    // Icon0 acts as the source control, and its position anchors where the graph is placed.
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    wp.Options().ProgramFolder = setup.Folder;
    wp.Options().PluginMode = setup.PluginMode;
    wp.Options().Pluginpath = setup.Pluginpath;
    // Linux forms for plug-in paths in the script.
    wp.Options().PathSeparator = "/";
    wp.Options().PluginSuffix = ".so";
    try {
        // Where the start-up puts "Autoload": 10 pixels left of and 80 above the output icon.
        wp.NewObject(*file.Objects().Item(name), icons.Icon0().Left() - 10,
                     icons.Icon0().Top() - 80);
    } catch (const Error& e) {
        // Prefixed with the graph file, so main reports it as bad input naming that file.
        throw FormatError(path + ": " + e.what());
    }

    clsFilter& output = wp.OutputFilter();
    // When a filter feeds the output's first input, the script is assembled from it with the
    // output as the second argument. Otherwise the first non-output filter is used for both
    // arguments.
    if (clsFilter* result = wp.GetTargetFilter(*output.InputList().front())) {
        WriteOut(wp.AssembleScript(*result, output));
        return 0;
    }
    for (auto& f : wp.Filters()) {
        if (!f->IsOutput()) { // the first placed: the graph's top filter
            WriteOut(wp.AssembleScript(*f, *f));
            return 0;
        }
    }
    throw FormatError(path + ": the graph holds no filter");
}

int RunConvert(const CliOptions& options, const std::vector<std::string>& args) {
    std::string textFile, name, picture;
    bool haveName = false, havePicture = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The space form consumes the next argument. A trailing "--name" with nothing after it
        // falls through to the "--" branch and is a usage error.
        if ((a == "--name" || a == "--picture") && i + 1 < args.size()) {
            (a == "--name" ? name : picture) = args[++i];
            (a == "--name" ? haveName : havePicture) = true;
        } else if (a.rfind("--name=", 0) == 0) {
            // 7 is the length of "--name=", so "--name=Twice" gives "Twice". An empty value still
            // counts as given and is left to CheckUserObjectName.
            name = a.substr(7);
            haveName = true;
        } else if (a.rfind("--picture=", 0) == 0) {
            // 10 is the length of "--picture=".
            picture = a.substr(10);
            havePicture = true;
        } else if (a.rfind("--", 0) == 0 || !textFile.empty()) {
            return UsageError("convert: unexpected argument '" + OneLine(a) + "'");
        } else {
            textFile = a;
        }
    }
    if (textFile.empty() || !haveName || !havePicture) {
        return UsageError("convert needs TEXTFILE, --name NAME and --picture KEY");
    }
    // Checked before anything is read or written.
    CheckUserObjectName(name, "user function");
    ProgramSetup setup(options);

    RequireFile(textFile, "a function text file");
    clsFunction function;
    function.LoadFile(textFile);
    // An empty header means LoadFile found no "function Name(...)".
    if (function.FuncHeader().empty()) {
        throw FormatError(textFile + ": holds no function definition (function Name(...))");
    }
    if (function.Unbalanced()) {
        // Cutting the body at some "}" would store a different function and call it success.
        throw FormatError(textFile + ": the body of function " + function.FuncName() +
                          " opens more '{' than it closes");
    }
    // Only an existing user function may be replaced; any other entry of that name blocks the
    // conversion.
    const auto* taken = setup.Defs.Objects().TryItem(name);
    if (taken != nullptr && (*taken)->ObjectType != "userfunction") {
        // The program's message "errDrop05"; unlike the drop, nothing has been written yet.
        throw FormatError("the name '" + name + "' belongs to the " + (*taken)->ObjectType + " '" +
                          (*taken)->ObjectName +
                          "' in the catalogue; a user function needs a name of its own");
    }
    function.SetFuncName(name);
    setup.Defs.ConvertUserFunction(function, picture);
    std::string path = UserObjectPath(setup.Folder, UserFunctionFilePrefix, name, "user function");
    if (taken != nullptr) {
        std::string oldFile = (*taken)->SourceFile;
        // Needed before the read-back, since LoadUserFunction throws KeyError for a taken name.
        // With the error_code overload, equivalent also returns false when the old file is
        // missing, so that case warns too.
        setup.Defs.Objects().Remove(name);
        std::error_code ec;
        if (!fs::equivalent(oldFile, path, ec)) {
            Warn(oldFile + " also holds the user function '" + name +
                 "'; remove it, or the next start may take it instead");
        }
    }
    // Read back as the drop does, so that a file the program could not load is reported now.
    setup.Defs.LoadUserFunction(path);
    WriteOut(path + "\n");
    return 0;
}

} // namespace tov::cli
