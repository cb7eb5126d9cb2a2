#pragma once
// The group context menu of the roster tree and the command ids the panel's
// buttons and the menu share. All six items are always there; each is
// enabled only when the core's rules allow it for the clicked node.

#include "lobby/group_rules.h"

#include <QMenu>
#include <memory>

namespace quorlux {

// Panel buttons.
inline constexpr int kCmdCreateDissolve = 1247;  // "建组/解散"
inline constexpr int kCmdInvite = 1150;          // "邀请"
inline constexpr int kCmdKick = 1229;            // "踢人"
inline constexpr int kCmdJoin = 1250;            // "加入"
inline constexpr int kCmdLeave = 1080;           // "退出"
inline constexpr int kCmdVoice = 1228;
inline constexpr int kCmdRefreshUsers = 1246;    // "更新用户"
inline constexpr int kCmdName = 1079;            // "头像"
inline constexpr int kCmdCollapse = 1206;
inline constexpr int kCmdExpand = 1207;

// Context-menu items.
inline constexpr int kMenuCreate = 1770;    // "新建组"
inline constexpr int kMenuDissolve = 1771;  // "解散组"
inline constexpr int kMenuInvite = 1772;    // "邀请"
inline constexpr int kMenuKick = 1773;      // "踢除"
inline constexpr int kMenuJoin = 1774;      // "加入"
inline constexpr int kMenuLeave = 1775;     // "退出"
// A user's pinned identity key is forgotten (a reinstalled machine); only on
// a user's node, enabled while a key is pinned for him.
inline constexpr int kMenuForgetKey = 1776;  // "忘记此用户的密钥"
inline constexpr const char* kForgetKeyText = "忘记此用户的密钥";
// The submenu of users refused for their key (not listed, so not clickable).
inline constexpr const char* kForgetRefusedKeyText = "忘记被拒绝用户的密钥";
inline constexpr const char* kRefusedUserItem = "用户 %d（%s）";

// The menu with every item's id in its action's data().
std::unique_ptr<QMenu> BuildGroupMenu(const MenuItems& enabled, QWidget* parent = nullptr);

}  // namespace quorlux
