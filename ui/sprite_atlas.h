#pragma once
// The shared sprite bitmap (resources/bitmaps/201_sprite.png, 1000 x 1000):
// the frame pieces and the cells of every self-drawn button. Loaded once on
// first use, GUI thread only. A missing file gives a null image; every user
// then draws a plain fallback instead.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace quorlux {

// RGB(255,0,255): pixels of this colour are not drawn by transparent cells.
inline constexpr QRgb kSpriteKey = 0xFFFF00FF;

// The palette the frame and panels share with the artwork.
inline const QColor kBarColour{238, 242, 251};
inline const QColor kBarLineColour{201, 211, 236};
inline const QColor kTitleColour{52, 87, 166};
inline const QColor kInkColour{44, 62, 102};

const QImage& SpriteAtlas();

// A part of the atlas; with `transparent`, key-coloured pixels become fully
// transparent. Null when the atlas is missing.
QPixmap SpritePiece(const QRect& source, bool transparent = false);

// Loads a picture file and keys out `key` (no keying when `key` is 0).
QPixmap KeyedPixmap(const QString& path, QRgb key);

// Read-only resource path (resources/ or the installed share folder).
QString ResourceFile(const QString& relative);

}  // namespace quorlux
