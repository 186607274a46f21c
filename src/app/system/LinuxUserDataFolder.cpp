#include "app/system/ProgramFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace tov {

std::string UserDataFolder() {
    // As the XDG base directory rules say: a relative XDG_DATA_HOME is to be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/tovalis";
    }
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr ? home : "";
    if (base.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            base = pw->pw_dir;
        }
    }
    if (base.empty()) {
        return {};
    }
    return base + "/.local/share/tovalis";
}

} // namespace tov
