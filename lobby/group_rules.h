#pragma once
// Pure rules of groups that the roster panel, the canvas and the chat use:
// which panel buttons a role shows, which context-menu items are enabled,
// and who may send drawing and chat records.

#include <string>

namespace quorlux {

enum class Role : int { Lobby = 1, Leader = 2, Member = 3 };
enum class GroupKind : int { Collaboration = 1, Broadcast = 2 };

struct PanelButtons {
  bool createDissolve = false;  // "建组/解散"
  bool dissolveFace = false;    // that button shows its dissolve face (else create)
  bool invite = false;          // "邀请"
  bool kick = false;            // "踢人"
  bool join = false;            // "加入"
  bool leave = false;           // "退出"
  bool voice = false;           // the voice button
  bool operator==(const PanelButtons&) const = default;
};
PanelButtons PanelButtonsFor(Role role);

// The right-clicked node, as the context menu sees it.
struct MenuNode {
  bool topLevel = false;
  bool lobby = false;        // the lobby node itself
  std::string group;         // a top-level node's own text, a user node's parent's text
  std::string localGroup;    // the local user's group (the lobby's name when in none)
  bool localIsLeader = false;
};

struct MenuItems {
  bool create = false;    // "新建组"
  bool dissolve = false;  // "解散组"
  bool invite = false;    // "邀请"
  bool kick = false;      // "踢除"
  bool join = false;      // "加入"
  bool leave = false;     // "退出"
  bool operator==(const MenuItems&) const = default;
};
MenuItems ContextMenuFor(const MenuNode& node);

enum class Traffic { Drawing, Chat };

// In a collaboration group every member sends; in a broadcast group only
// the leader; in the lobby nobody sends drawing records (chat to ticked
// users still goes).
bool MaySend(Role role, GroupKind kind, Traffic traffic);

}  // namespace quorlux
