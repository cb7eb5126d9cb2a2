#include "app/gui/main_layout.h"

namespace quorlux {

namespace {
// The commands that hide when the window gets narrow, and the width each needs.
struct Hideable {
  int id;
  int minWidth;
  int menuId;
  const char* menuText;
};
constexpr Hideable kHideable[] = {
    {kCmdUndo, 685, kMenuUndo, "撤消操作[Ctrl+Z]"},   {kCmdRedo, 775, kMenuRedo, "恢复操作[Ctrl+Y]"},
    {kCmdReset, 865, kMenuReset, "重置画布[Ctrl+X]"}, {kCmdAbout, 945, kMenuAbout, "关于QUORL"},
    {kCmdHelp, 1020, kMenuHelp, "帮助文档"},
};
// Command bar order, left to right; 76 x 30 buttons 79 pixels apart.
constexpr int kCommandOrder[] = {kCmdSendFile, kCmdOpen, kCmdSave, kCmdCapture, kCmdUndo,
                                 kCmdRedo,     kCmdReset, kCmdAbout, kCmdHelp};

bool Fits(int id, int W) {
  for (const Hideable& h : kHideable)
    if (h.id == id) return W >= h.minWidth;
  return true;
}
}  // namespace

MainLayout ComputeMainLayout(int W, int H) {
  MainLayout l;
  int x = 54;
  bool allShown = true;
  for (int id : kCommandOrder) {
    bool visible = Fits(id, W);
    allShown = allShown && visible;
    l.commands.push_back({id, QRect(x, 32, 76, 30), visible});
    x += 79;
  }
  l.overflowVisible = !allShown;
  l.overflow = QRect(W - 230, 29, 20, 34);
  l.send = QRect(W - 245, H - 35, 55, 30);
  l.chatRecord = QRect(W - 305, H - 35, 55, 20);
  l.chatInput = QRect(W - 550, H - 60, 360, 16);
  l.volume = QRect(W - 117, H - 35, 100, 20);
  l.mute = QRect(W - 150, H - 35, 30, 20);
  l.canvas = QRect(49, 99, W - 72, H - 187);
  l.vbar = QRect(W - 23, 99, 15, H - 187);
  l.hbar = QRect(49, H - 88, W - 72, 15);
  l.minimize = QRect(W - 62, 7, 16, 16);
  l.maximize = QRect(W - 44, 7, 16, 16);
  l.close = QRect(W - 26, 7, 16, 16);
  l.panel = QRect(49, 66, W - 57, 33);
  l.advert = QRect(W - 208, 29, 200, 35);
  return l;
}

std::vector<OverflowEntry> OverflowEntries(int W) {
  std::vector<OverflowEntry> entries;
  for (const Hideable& h : kHideable)
    if (W < h.minWidth) entries.push_back({h.menuId, QString::fromUtf8(h.menuText)});
  return entries;
}

std::optional<QSize> GripSize(QSize proposed) {
  bool narrow = proposed.width() < kMinimumWindow.width();
  bool low = proposed.height() < kMinimumWindow.height();
  if (narrow && low) return std::nullopt;
  return QSize(std::max(proposed.width(), kMinimumWindow.width()),
               std::max(proposed.height(), kMinimumWindow.height()));
}

QSize DefaultWindowSize(QSize available) {
  if (available.width() > 1024) return QSize(800, 600);
  // A projector's 1024 x 768 (or less): the whole work area, so that every
  // command shows and the board keeps a usable size.
  return available.expandedTo(kMinimumWindow);
}

}  // namespace quorlux
