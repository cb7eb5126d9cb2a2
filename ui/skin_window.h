#pragma once
// SkinWindow: replaces the system frame of one top-level window with the
// frame a skin file describes (skin/skin_definition.h): title bar, borders
// and caption buttons painted from the skin's bitmaps, its own hit testing,
// maximize to the work area, restore and minimize, the window shape cut
// from the title bar's transparent colour, and the background bitmap tiled
// over the client area.
//
// Use: LoadSkin(path) at every opening, InstallSkin(window) once after a
// successful load. A skin that does not load changes nothing, so the window
// keeps the system frame. The SkinWindow must outlive nothing it is given:
// it is normally a child object of the window it skins. GUI thread only.

#include "skin/skin_definition.h"
#include "skin/skin_frame.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

class QPainter;

namespace quorlux {

class SkinWindow : public QObject {
  Q_OBJECT
 public:
  enum class State { kNormal, kMaximized, kMinimized };

  explicit SkinWindow(QObject* parent = nullptr);

  // Loads `path` (a skin INI file); releases any skin loaded before. True
  // when "Top", "Left", "Right", "Bottom" and every button image loaded.
  bool LoadSkin(const QString& path);
  bool Loaded() const { return loaded_; }

  // Takes over the frame of `window` (a top-level widget) with the loaded
  // skin. False, and nothing changed, without a loaded skin. The window's
  // resizability (minimum size differs from maximum size) and its minimize
  // and maximize boxes (window flags) are recorded here.
  bool InstallSkin(QWidget* window);
  bool Installed() const { return window_ != nullptr; }

  // ---- the frame's commands ----
  void Maximize();
  void Restore();
  void Minimize();
  void ToggleMaximize() { state_ == State::kMaximized ? Restore() : Maximize(); }

  // ---- state and geometry, for the owner and for tests ----
  const SkinDefinition& Definition() const { return definition_; }
  const SkinFrameGeometry& Geometry() const { return geometry_; }
  State WindowState() const { return state_; }
  bool Active() const;
  SkinHit Hot() const { return hot_; }
  SkinHit Pressed() const { return pressed_; }
  SkinHit HitTest(QPoint windowPoint) const;
  // The title area (0, 0)-(W, T) as composed for painting, before the
  // transparent colour is left out.
  QImage ComposeTitle() const;
  // The window region: empty (the whole rectangle) without "UsesTran".
  QRegion FrameRegion() const;
  // The caption button images as loaded (3 cells side by side by default).
  const QImage& ButtonImage(SkinAction action, bool restore = false) const;
  QRgb TransparentColour() const;

 signals:
  void StateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Release();
  void PaintFrame(QPainter& p) const;
  void DrawVerticalBorder(QPainter& p, const QImage& bitmap, const BorderPieces& pieces, int x,
                          int columnWidth, int extent, int fromY) const;
  void DrawHorizontalBorder(QPainter& p, const QImage& bitmap, const BorderPieces& pieces, int x,
                            int y, int rowHeight, int extent) const;
  void DrawButton(QPainter& p, const QImage& image, const SkinButtonGeometry& b, SkinHit hit) const;
  void UpdateRegion();
  void Repaint();
  void OpenSystemMenu(QPoint global);
  bool OnMousePress(QMouseEvent* e);
  bool OnMouseMove(QMouseEvent* e);
  bool OnMouseRelease(QMouseEvent* e);
  bool OnDoubleClick(QMouseEvent* e);
  void SetHot(SkinHit hit);

  SkinDefinition definition_;
  SkinFrameGeometry geometry_;
  QImage background_, top_, left_, right_, bottom_;
  QImage close_, maximize_, restore_, minimize_;
  bool loaded_ = false;

  QPointer<QWidget> window_;
  State state_ = State::kNormal;
  State beforeMinimize_ = State::kNormal;
  QRect restoreRect_;
  SkinHit hot_ = SkinHit::kClient;
  SkinHit pressed_ = SkinHit::kClient;
  // A drag of the caption or an edge done by hand where the window system
  // cannot move the window itself.
  SkinHit dragging_ = SkinHit::kClient;
  QPoint dragStart_;
  QRect dragGeometry_;
};

}  // namespace quorlux
