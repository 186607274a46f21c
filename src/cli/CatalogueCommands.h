#pragma once
// The commands of tovalis-cli that work on the catalogue and on graph files: "catalogue",
// "script" and "convert". Each loads the program folder the way the program's start-up does
// (settings, definitions, user functions, graphs) and returns the exit status. Bad input is
// thrown as tov::Error, whose message names the file; main turns it into status 2.
#include "cli/Commands.h"

#include <string>
#include <vector>

namespace tov::cli {

// "catalogue": one line per entry, type TAB name TAB category (filters only).
int RunCatalogue(const CliOptions& options, const std::vector<std::string>& args);
// "script GRAPHFILE": the script the program would write for the graph, on standard output.
int RunScript(const CliOptions& options, const std::vector<std::string>& args);
// "convert TEXTFILE --name NAME --picture KEY": writes the user-function file.
int RunConvert(const CliOptions& options, const std::vector<std::string>& args);

// Printed for every usage error.
extern const char* const UsageText;

// The program folder when --dir is not given: the executable's folder when it holds a
// writable "xml" folder, else the user's data folder. Creates nothing.
std::string DefaultProgramFolder();

} // namespace tov::cli
