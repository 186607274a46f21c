#pragma once
// The start-up's tally, reported at its end; the checks add to it.
namespace tov {

struct StartupCounts {
    int Errors = 0;
    int Warnings = 0;
};

} // namespace tov
