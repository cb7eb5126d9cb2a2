#pragma once
// Where the main window's children go for a client size W x H, which
// command buttons fit, what the overflow menu lists, and the resize grip's
// minimum-size rule. Pure functions: the window applies them.

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace quorlux {

// Command ids of the main window.
enum CommandId : int {
  kCmdSendChat = 144,
  kCmdCapture = 1000,
  kCmdOpen = 1001,
  kCmdSave = 1002,
  kCmdUndo = 1003,
  kCmdRedo = 1004,
  kCmdReset = 1005,
  kCmdSendFile = 1245,
  kCmdAbout = 32775,
  kCmdHelp = 1240,
  kCmdOverflow = 1243,
  kCmdChatRecord = 1150,
  kCmdMute = 1152,
  kCmdMinimize = 1079,
  kCmdMaximize = 1203,
  kCmdClose = 1204,
  // Overflow menu entries.
  kMenuUndo = 1870,
  kMenuRedo = 1871,
  kMenuReset = 1872,
  kMenuAbout = 1873,
  kMenuHelp = 1874,
};

inline constexpr QSize kMinimumWindow{600, 480};

struct CommandSlot {
  int id;
  QRect rect;
  bool visible;
};

struct MainLayout {
  std::vector<CommandSlot> commands;  // left to right
  bool overflowVisible = false;
  QRect overflow, send, chatRecord, chatInput, volume, mute, canvas, vbar, hbar;
  QRect minimize, maximize, close, panel, advert;
};

MainLayout ComputeMainLayout(int W, int H);

struct OverflowEntry {
  int menuId;
  QString text;
};
// The overflow menu's entries for the commands hidden at client width W.
std::vector<OverflowEntry> OverflowEntries(int W);

// The size a grip drag to `proposed` gives: unchanged (nullopt) when both
// dimensions fall below the minimum, otherwise each one below it raised.
std::optional<QSize> GripSize(QSize proposed);

// Default size for the screen's work area: 800 x 600 on screens wider than
// 1024 pixels, the whole work area (at least the minimum size) on smaller
// ones, which are mostly projectors.
QSize DefaultWindowSize(QSize available);

}  // namespace quorlux
