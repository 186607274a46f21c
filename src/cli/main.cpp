// tovalis-cli: the model without windows, for batch use. Options come before the command;
// everything after the command belongs to it.
#include "base/Errors.h"
#include "cli/CatalogueCommands.h"
#include "cli/Commands.h"
#include "cli/ExportCommand.h"

#include <cstdio>
#include <cstring>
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

int Run(int argc, char** argv) {
    CliOptions options;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "-", 1) == 0; ++i) {
        std::string a = argv[i];
        std::string value;
        bool hasValue = false;
        if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        if (a == "-h" || a == "--help") {
            std::fputs(UsageText, stdout);
            return 0;
        }
        if (a != "--dir" && a != "--backend") {
            return Usage("unknown option '" + a + "'");
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                return Usage(a + " needs a value");
            }
            value = argv[++i];
        }
        if (a == "--dir") {
            if (value.empty()) {
                return Usage("--dir needs a folder");
            }
            options.Dir = value;
        } else {
            if (value != "auto" && value != "avisynth" && value != "builtin") {
                return Usage("--backend is auto, avisynth or builtin, not '" + value + "'");
            }
            options.Backend = value;
        }
    }
    if (i >= argc) {
        return Usage("no command given");
    }
    const std::string command = argv[i];
    const std::vector<std::string> args(argv + i + 1, argv + argc);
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
    if (command == "frame") {
        return RunFrame(options, args);
    }
    if (command == "export") {
        return RunExport(options, args);
    }
    return Usage("unknown command '" + command + "'");
}

} // namespace

int main(int argc, char** argv) {
    // Bad input of any kind ends here as one line and status 2, never as a crash.
    try {
        return Run(argc, argv);
    } catch (const tov::Error& e) {
        std::fprintf(stderr, "tovalis-cli: %s\n", OneLine(e.what()).c_str());
    } catch (const std::bad_alloc&) {
        std::fputs("tovalis-cli: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovalis-cli: %s\n", OneLine(e.what()).c_str());
    }
    return 2;
}
