#pragma once
// The font of the program's own texts (title, status, chat, roster): a
// proportional CJK sans-serif face. "宋体" of the classic desktop has no
// counterpart on Linux desktops; asking fontconfig for it (or for a face
// that is missing) falls back to whatever it picks first, often a
// monospaced face. The packages put WenQuanYi Micro Hei in place; the others
// are taken in turn when it is missing. GUI thread only.

#include <QFont>

namespace quorlux {

// The interface face at `pointSize` points.
QFont InterfaceFont(int pointSize = 9);

}  // namespace quorlux
