/*
 * Maps each canvas cursor role to a QCursor, built from a picture in the res folder with its hot
 * spot, or from a stock Qt shape when the picture cannot be read. Each role is built at most once,
 * on its first request, and is then served from a static cache, so a fallback shape is cached too
 * and a missing file is not tried again.
 */
#include "canvas/gui/canvas_cursors.h"

#include "ui/sprite_atlas.h"

#include <QPixmap>
#include <map>

namespace quorlux {

// The hot spot (hx, hy) is in the picture's own pixels. A null pixmap means the file was missing
// or unreadable.
static QCursor Load(const char* file, int hx, int hy, Qt::CursorShape fallback) {
  QPixmap pm(ResourceFile(QString("res/") + file));
  if (pm.isNull()) return QCursor(fallback);
  return QCursor(pm, hx, hy);
}

QCursor CursorForRole(CanvasCursor role) {
  // This function-local static is shared by every call and has no lock.
  static std::map<CanvasCursor, QCursor> cache;
  auto it = cache.find(role);
  if (it != cache.end()) return it->second;
  QCursor c;
  switch (role) {
    // The text beam always uses the stock I-beam. Roles not listed fall to the arrow.
    case CanvasCursor::Line: c = Load("cursor_line.png", 15, 15, Qt::CrossCursor); break;
    case CanvasCursor::Pen: c = Load("cursor_pen.png", 2, 30, Qt::CrossCursor); break;
    case CanvasCursor::Spray: c = Load("cursor_spray.png", 10, 10, Qt::CrossCursor); break;
    case CanvasCursor::Stamp: c = Load("cursor_stamp.png", 1, 1, Qt::PointingHandCursor); break;
    case CanvasCursor::TextBeam: c = QCursor(Qt::IBeamCursor); break;
    case CanvasCursor::Hand: c = Load("cursor_hand.png", 15, 15, Qt::ClosedHandCursor); break;
    case CanvasCursor::Eraser8: c = Load("cursor_e1.png", 0, 0, Qt::CrossCursor); break;
    case CanvasCursor::Eraser32: c = Load("cursor_e2.png", 0, 0, Qt::CrossCursor); break;
    case CanvasCursor::Eraser64: c = Load("cursor_e3.cur", 0, 0, Qt::CrossCursor); break;
    case CanvasCursor::Eraser128: c = Load("cursor_e4.cur", 0, 0, Qt::CrossCursor); break;
    default: c = QCursor(Qt::ArrowCursor); break;
  }
  cache[role] = c;
  return c;
}

}  // namespace quorlux
