#pragma once
// The program's version, as the build names it (the project's VERSION in CMakeLists.txt): the
// splash report shows it and a first start writes it into the settings.
#include <string_view>

namespace tov {

inline constexpr std::string_view kProgramVersion = TOVALIS_VERSION;

} // namespace tov
