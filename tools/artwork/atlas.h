// The shared sprite atlas (bitmap 201): 1000 x 1000 pixels, 24 bits per
// pixel, holding the main window's frame pieces and the faces of every
// self-drawn button. Pieces sit at the positions the program copies them
// from; buttons hold four cells side by side (normal, hover,
// pressed/selected, inactive). Unused space is magenta.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

namespace quorlux::art {

inline constexpr int kAtlasSize = 1000;

struct AtlasPiece {
  QString name;
  QRect cell;      // first cell, atlas coordinates
  int cells;       // 1 for plain pieces, 4 for buttons
  bool keyed;      // drawn with magenta as the transparent colour
  bool assigned;   // position set by the program (false: placed here, free to move)
  QString use;     // what it is and where the program draws it
  QRect Area() const { return QRect(cell.x(), cell.y(), cell.width() * cells, cell.height()); }
};

// Every piece of the atlas, in drawing order.
const std::vector<AtlasPiece>& AtlasPieces();

// Renders the atlas.
QImage BuildAtlas();

// The main window's frame assembled from the atlas at a client size, with
// the buttons placed as the main window places them; used to check that
// the pieces fit together.
QImage BuildMockup(const QImage& atlas, const QImage& splash, const QImage& channel, const QImage& thumb,
                   int width, int height);

}  // namespace quorlux::art
