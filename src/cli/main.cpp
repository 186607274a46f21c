// tovalis-cli: the model without windows, for batch use.
#include "graph/Errors.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

const char* const Usage = "usage: tovalis-cli [--dir FOLDER] COMMAND ...\n"
                          "commands:\n"
                          "  catalogue\n";

} // namespace

int main(int argc, char** /*argv*/) {
    try {
        if (argc < 2) {
            std::fputs(Usage, stderr);
            return 1;
        }
        std::fputs(Usage, stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovalis-cli: %s\n", e.what());
        return 2;
    }
}
