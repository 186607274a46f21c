#pragma once
// The export command of tovalis-cli.
#include "cli/Commands.h"

#include <string>
#include <vector>

namespace tov::cli {

// "export SCRIPT -o TARGET --codec NAME [--quality Q] [--backend B]": 0 written, 1 usage
// error, 2 the script or the target failed (named on standard error), 130 cancelled by an
// interrupt (the partial file removed).
int RunExport(const CliOptions& options, const std::vector<std::string>& args);

} // namespace tov::cli
