#pragma once
// The text tool's edit box on the canvas: a rich-text edit with a
// transparent background. Lines() reports wrapped lines as the user sees
// them. The box refuses any change after which the committed text (lines
// joined with "\n") would exceed the text record's 1023 GBK bytes.

#include "canvas/text_box.h"

#include <QTextEdit>
#include <functional>

namespace quorlux {

class CanvasTextBox : public QTextEdit, public TextBoxPort {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxTextBytes = 1023;

  explicit CanvasTextBox(QWidget* parent);

  // Called after every accepted change with the box's line count.
  void SetLinesChanged(std::function<void(int)> callback) { linesChanged_ = std::move(callback); }

  void ApplyStyle(const TextStyle& style) override;
  void Place(const Rect& viewRect) override;
  void Show() override;
  void Hide() override;
  std::vector<std::string> Lines() const override;
  void SetText(const std::string& utf8) override;
  void CaretBack() override;

  // Logical pixels per board pixel (the canvas widget's zoom): the box's
  // place and font follow it.
  void SetScale(qreal scale);

  int LineCount() const;
  // The committed form: Lines() joined with "\n".
  std::string JoinedText() const;

 private:
  void OnChanged();

  std::function<void(int)> linesChanged_;
  QString accepted_;  // last text within the limit
  qreal scale_ = 1.0;
  TextStyle style_;
  Rect viewRect_{};
  bool placed_ = false;
  bool reverting_ = false;
};

// The installed font family for a face name of the text panel.
QString FamilyForFace(const std::string& face);

}  // namespace quorlux
