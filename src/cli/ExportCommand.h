#pragma once
// The export command of tovalis-cli.
#include "cli/Commands.h"

#include <optional>
#include <string>
#include <vector>

namespace tov::cli {

// "export SCRIPT -o TARGET --codec NAME [--quality Q] [--backend B]": 0 written, 1 usage
// error, 2 the script or the target failed (named on standard error), 130 cancelled by an
// interrupt (the partial file removed).
int RunExport(const CliOptions& options, const std::vector<std::string>& args);

// "join OUT SEGMENT...": the segments' packets copied into OUT one after the other; 0 joined
// (the frame count on standard output), 1 usage error, 2 a segment or the target failed,
// 130 cancelled.
int RunJoin(const std::vector<std::string>& args);

// "A-B", "A-" or "-B" (from 0, both included) into the first and last frame; throws
// std::invalid_argument with the reason.
void ParseFrameRange(const std::string& text, std::optional<int>& first, std::optional<int>& last);

} // namespace tov::cli
