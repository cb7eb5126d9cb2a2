// The application's mark: a blue-to-teal tile holding a white board with an
// orange stroke and three dots for the classmates on the network. One
// geometry feeds the QPainter version (title icon, pop-up, splash, PNG
// icons) and the scalable SVG file.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

namespace quorlux::art {

// Draws the mark into `box` (square).
void DrawLogo(QPainter& p, const QRectF& box);

// The same mark as an SVG document, 256 x 256 user units.
QString LogoSvg();

}  // namespace quorlux::art
