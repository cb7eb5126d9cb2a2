#pragma once
// The program's names as the window system sees them. Qt appends the
// application's display name, when one is set, to every window title that
// does not end with it ("Quorlux(局域网版) — Quorlux"); no display name is
// set, so every window shows exactly its own title.

namespace quorlux {

inline constexpr const char* kApplicationName = "quorlux";

void SetApplicationNames();

}  // namespace quorlux
