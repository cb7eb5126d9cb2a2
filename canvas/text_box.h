#pragma once
// The edit box in which the text tool takes text. The Qt widget implements
// it with a rich-text edit on the canvas; the headless peer with a plain
// string. App thread only.

#include "drawing/colour.h"
#include "drawing/geometry.h"

#include <string>
#include <vector>

namespace quorlux {

// The text panel's settings: colour, font cell height in pixels (negative
// heights are used as their absolute value), face name (UTF-8).
struct TextStyle {
  Colour colour = 0x000000FF;
  int32_t height = 14;
  std::string face = "宋体";
};

class TextBoxPort {
 public:
  virtual ~TextBoxPort() = default;
  // Font and colour of the text being typed.
  virtual void ApplyStyle(const TextStyle& style) = 0;
  // Moves and sizes the box (view coordinates).
  virtual void Place(const Rect& viewRect) = 0;
  virtual void Show() = 0;  // visible and focused
  virtual void Hide() = 0;
  // The box's text as lines, in order (line breaks and wrapping both end a
  // line). UTF-8.
  virtual std::vector<std::string> Lines() const = 0;
  virtual void SetText(const std::string& utf8) = 0;
  // Moves the caret one character back unless text is selected.
  virtual void CaretBack() = 0;
};

// A box without a window: text set by SetText or by the headless peer's
// text command; lines split at "\n" only.
class MemoryTextBox final : public TextBoxPort {
 public:
  void ApplyStyle(const TextStyle& style) override { style_ = style; }
  void Place(const Rect& r) override { rect_ = r; }
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  std::vector<std::string> Lines() const override;
  void SetText(const std::string& utf8) override { text_ = utf8; }
  void CaretBack() override {}

  bool visible() const { return visible_; }
  const Rect& rect() const { return rect_; }
  const std::string& text() const { return text_; }

 private:
  TextStyle style_;
  Rect rect_;
  bool visible_ = false;
  std::string text_;
};

}  // namespace quorlux
