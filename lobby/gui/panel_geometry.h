#pragma once
// Sizes and places of the roster panel and the pop-ups, in pixels. Window
// rectangles are outer (frame) rectangles in screen coordinates; "right" is
// left + width, one past the last column, as the docking rules count it.

#include <QPoint>
#include <QRect>

namespace quorlux {

inline constexpr int kPanelWidth = 200;
inline constexpr int kPanelExpandedHeight = 334;
inline constexpr int kPanelCollapsedHeight = 34;
// A left press above this y (panel coordinates) may drag the panel.
inline constexpr int kPanelTitleStrip = 34;
inline constexpr QPoint kPanelStartPosition{500, 200};

// Where a dropped panel's top-left corner must lie to dock: from
// (right - 300, top + 93) to (right, top + 133) of the main window.
inline QRect DockRect(const QRect& mainWindow) {
  int right = mainWindow.x() + mainWindow.width();
  return QRect(QPoint(right - 300, mainWindow.y() + 93), QPoint(right, mainWindow.y() + 133));
}

// The docked panel's top-left corner, below the main window's advert.
inline QPoint DockedPosition(const QRect& mainWindow) {
  return QPoint(mainWindow.x() + mainWindow.width() - 208, mainWindow.y() + 98);
}

inline constexpr int kPopupWidth = 200;
inline constexpr int kPopupHeight = 150;
inline constexpr int kPopupSlideSteps = 10;
inline constexpr int kPopupSlideStepPx = 15;
inline constexpr int kPopupSlideIntervalMs = 100;
// Gap between the resting pop-up and the work area's right and bottom edges,
// and between stacked pop-ups.
inline constexpr int kPopupMargin = 5;

// The resting place of the pop-up in stacking slot `slot` (0 is the lowest)
// inside the work area `work`: slots climb in columns from the lower right
// corner, a new column to the left when one is full.
inline QPoint PopupRestPosition(const QRect& work, int slot) {
  int pitch = kPopupHeight + kPopupMargin;
  int perColumn = (work.height() - kPopupMargin) / pitch;
  if (perColumn < 1) perColumn = 1;
  int column = slot / perColumn;
  int row = slot % perColumn;
  int x = work.x() + work.width() - kPopupMargin - kPopupWidth - column * (kPopupWidth + kPopupMargin);
  int y = work.y() + work.height() - pitch - row * pitch;
  return QPoint(x, y);
}

}  // namespace quorlux
