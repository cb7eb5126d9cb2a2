#pragma once
// Where the reference images live: <repo>/../shared/gdi-golden in CI's
// clone, /work/shared/gdi-golden in a developer's worktree.

#include <filesystem>
#include <string>

namespace quorlux::testing {

inline std::filesystem::path GoldenDir() {
  const std::filesystem::path beside = std::filesystem::path(QUORLUX_SHARED_DIR) / "gdi-golden";
  if (std::filesystem::is_directory(beside)) return beside;
  return "/work/shared/gdi-golden";
}

}  // namespace quorlux::testing
