// tovalis-cli: the model without windows, for batch use. The global options may stand before
// or after the command; everything else after the command belongs to it.
#include "base/Errors.h"
#include "cli/CatalogueCommands.h"
#include "cli/Commands.h"
#include "cli/ExportCommand.h"
#include "cli/Failures.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace tov::cli;

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "tovalis-cli: %s\n%s", OneLine(why).c_str(), UsageText);
    return 1;
}

struct CommandHelp {
    const char* Name;
    const char* Usage;
    const char* Does;
};

const CommandHelp kCommands[] = {
    {"catalogue", "catalogue", "list the catalogue: type, name, category"},
    {"script", "script GRAPHFILE", "print the script of a saved graph"},
    {"convert", "convert TEXTFILE --name NAME --picture KEY",
     "make a user function from a function text file"},
    {"info", "info SCRIPT", "describe the video a script serves"},
    {"frame", "frame SCRIPT N -o OUT.png", "write frame N (from 0) of a script as a picture"},
};

const char* const kGlobalHelp =
    "\noptions, before or after the command:\n"
    "  --dir FOLDER                  the program folder, holding xml/ and Tovalis.ini\n"
    "  --backend auto|avisynth|builtin\n"
    "                                what serves scripts (auto: AviSynth+ when it loads)\n"
    "  -h, --help                    this text\n";

// Takes --dir or --backend (with its value, or "--x=value") at args[i] into the options.
// Returns 0 and moves i past what it took, or a usage error's status.
int TakeGlobalOption(const std::vector<std::string>& args, std::size_t& i, CliOptions& options) {
    std::string a = args[i];
    std::string value;
    bool hasValue = false;
    if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
        hasValue = true;
    }
    if (!hasValue) {
        if (i + 1 >= args.size()) {
            return Usage(a + " needs a value");
        }
        value = args[++i];
    }
    ++i;
    if (a == "--dir") {
        if (value.empty()) {
            return Usage("--dir needs a folder");
        }
        options.Dir = value;
        return 0;
    }
    if (value != "auto" && value != "avisynth" && value != "builtin") {
        return Usage("--backend is auto, avisynth or builtin, not '" + value + "'");
    }
    options.Backend = value;
    return 0;
}

bool IsGlobalOption(const std::string& a) {
    return a == "--dir" || a == "--backend" || a.rfind("--dir=", 0) == 0 ||
           a.rfind("--backend=", 0) == 0;
}

int Run(int argc, char** argv) {
    CliOptions options;
    const std::vector<std::string> all(argv + 1, argv + argc);
    std::size_t i = 0;
    while (i < all.size() && all[i].rfind("-", 0) == 0) {
        if (all[i] == "-h" || all[i] == "--help") {
            std::fputs(UsageText, stdout);
            return 0;
        }
        if (!IsGlobalOption(all[i])) {
            return Usage("unknown option '" + all[i] + "'");
        }
        if (int status = TakeGlobalOption(all, i, options); status != 0) {
            return status;
        }
    }
    if (i >= all.size()) {
        return Usage("no command given");
    }
    const std::string command = all[i++];
    if (command == "export") {
        // Parses its own options, the global ones among them.
        return RunExport(options, std::vector<std::string>(all.begin() + i, all.end()));
    }
    if (command == "join") {
        return RunJoin(std::vector<std::string>(all.begin() + i, all.end()));
    }
    const CommandHelp* help = nullptr;
    for (const CommandHelp& c : kCommands) {
        if (command == c.Name) {
            help = &c;
        }
    }
    if (help == nullptr) {
        return Usage("unknown command '" + command + "'");
    }
    // The global options may follow the command too, as users type them; "--" ends them.
    std::vector<std::string> args;
    bool optionsEnded = false;
    while (i < all.size()) {
        const std::string& a = all[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            ++i;
        } else if (!optionsEnded && (a == "-h" || a == "--help")) {
            std::printf("usage: tovalis-cli [options] %s\n  %s\n%s", help->Usage, help->Does,
                        kGlobalHelp);
            return 0;
        } else if (!optionsEnded && IsGlobalOption(a)) {
            if (int status = TakeGlobalOption(all, i, options); status != 0) {
                return status;
            }
        } else {
            args.push_back(all[i++]);
        }
    }
    if (command == "catalogue") {
        return RunCatalogue(options, args);
    }
    if (command == "script") {
        return RunScript(options, args);
    }
    if (command == "convert") {
        return RunConvert(options, args);
    }
    if (command == "info") {
        return RunInfo(options, args);
    }
    return RunFrame(options, args);
}

} // namespace

int main(int argc, char** argv) {
    // Bad input of any kind ends here as one line and status 2, never as a crash; a fault of
    // the program as an internal error.
    return Guarded([&] { return Run(argc, argv); });
}
