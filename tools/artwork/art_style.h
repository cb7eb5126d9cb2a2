// Palette, fonts and small painting helpers shared by every picture the
// artwork generator draws. One palette keeps the frame, buttons, panels,
// icons and cursors looking like parts of one product.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace quorlux::art {

// Frame and panel colours.
inline const QColor kTitleTop{76, 116, 201};       // title bar gradient, top
inline const QColor kTitleBottom{52, 87, 166};     // title bar gradient, bottom
inline const QColor kTitleHighlight{120, 152, 222};
inline const QColor kOutline{44, 72, 138};         // outer window outline
inline const QColor kBar{238, 242, 251};           // command bar, chat bar, tool column, panels
inline const QColor kBarLine{201, 211, 236};       // separators on the bars
inline const QColor kWell{255, 255, 255};          // input fields, tree well
inline const QColor kWellBorder{169, 188, 230};
// Text and pictogram ink.
inline const QColor kInk{44, 62, 102};
inline const QColor kInkSoft{91, 107, 147};
inline const QColor kInkInactive{169, 177, 198};
// Accents used inside pictograms.
inline const QColor kTeal{27, 163, 156};
inline const QColor kOrange{243, 156, 51};
inline const QColor kRed{224, 83, 74};
inline const QColor kYellow{245, 194, 66};
inline const QColor kGreen{76, 184, 107};
inline const QColor kPink{242, 141, 166};
inline const QColor kBlue{61, 107, 196};
// Button faces.
inline const QColor kHoverFace{255, 255, 255};
inline const QColor kHoverBorder{160, 182, 230};
inline const QColor kPressedFace{211, 222, 246};
inline const QColor kPressedBorder{92, 124, 200};
// Colours fixed by the program that draws over our pictures.
inline const QColor kPopupBody{224, 228, 255};     // pop-up text background
inline const QColor kMagentaKey{255, 0, 255};      // sprite transparency key
inline const QColor kStampKey{0, 0, 255};          // stamp transparency key
inline const QColor kRosterIconKey{199, 228, 255}; // roster icon mask colour
inline const QColor kStateImageKey{255, 0, 0};     // state image mask colour
inline const QColor kThumbKey{252, 254, 252};      // slider thumb transparent colour

// The four cells of a self-drawn button, left to right.
enum class CellState { Normal = 0, Hover = 1, Pressed = 2, Inactive = 3 };
inline constexpr int kCellCount = 4;

// How a button sits on its background.
enum class FaceKind {
  Flat,       // nothing drawn in the normal state (tool and command buttons)
  Outlined,   // a white face with a border in every state (panel buttons)
  Primary,    // a filled blue face (send, pop-up answers)
  OnTitle,    // on the dark title bar (window buttons)
};

// A CJK-capable UI font at a pixel size.
QFont UiFont(int pixelSize, bool bold = false);

// A painter with antialiasing on.
void Smooth(QPainter& p);

// Paints the face of a button in a cell (background already painted).
void DrawFace(QPainter& p, const QRectF& cell, CellState state, FaceKind kind,
              qreal radius = 3.0);

// Text colour to use on a face.
QColor FaceText(CellState state, FaceKind kind);

// Centred single-line text.
void DrawCentredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& colour);

// Replaces pixels whose alpha is below `threshold` by `key` and blends the
// others over `matte` (opaque): pictures keyed by colour cannot keep soft
// edges against the key, so edges are softened toward the expected
// background instead.
QImage KeyOut(const QImage& argb, const QColor& key, const QColor& matte, int threshold = 110);

// The image as 24-bit RGB (what BMP files and the sprite hold).
QImage Opaque24(const QImage& image);

}  // namespace quorlux::art
