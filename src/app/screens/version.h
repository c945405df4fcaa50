// Zarn's version, written here alone: the usage screen, --version and the settings form show
// it, and CMakeLists.txt reads it from here for the project and its package.
#pragma once

#include <string_view>

namespace app {

inline constexpr std::string_view kVersionText = "1.12";

}  // namespace app
