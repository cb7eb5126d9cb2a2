#pragma once
// The raster surface's reference images, kept in the repository.

#include <filesystem>

namespace quorlux::testing {

inline std::filesystem::path GoldenDir() { return std::filesystem::path(QUORLUX_TEST_DATA) / "gdi-golden"; }

}  // namespace quorlux::testing
