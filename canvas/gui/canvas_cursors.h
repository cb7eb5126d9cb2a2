#pragma once
// The cursor image of each canvas cursor role, from resources/res (with Qt
// shapes when a file is missing). Built once, GUI thread only.

#include "canvas/canvas_tool.h"

#include <QCursor>

namespace quorlux {

QCursor CursorForRole(CanvasCursor role);

}  // namespace quorlux
