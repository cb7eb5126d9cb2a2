#include "canvas/gui/canvas_text_box.h"

#include "base/text_codec.h"
#include "ui/colour_button.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <cstdlib>

namespace quorlux {

QString FamilyForFace(const std::string& face) {
  if (face == "黑体") return "WenQuanYi Zen Hei";
  if (face == "楷体_GB2312" || face == "楷体") return "AR PL UKai CN";
  return "AR PL UMing CN";  // 宋体 and anything unknown
}

CanvasTextBox::CanvasTextBox(QWidget* parent) : QTextEdit(parent) {
  setFrameStyle(QFrame::NoFrame);
  setAcceptRichText(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  setStyleSheet("QTextEdit { background: transparent; }");
  document()->setDocumentMargin(0);
  hide();
  connect(this, &QTextEdit::textChanged, this, &CanvasTextBox::OnChanged);
}

void CanvasTextBox::SetScale(qreal scale) {
  if (scale == scale_) return;
  scale_ = scale;
  ApplyStyle(style_);
  if (placed_) Place(viewRect_);
}

void CanvasTextBox::ApplyStyle(const TextStyle& style) {
  style_ = style;
  // The board draws a text's height as the cell height (ascent + descent)
  // with lines that far apart, a height of 14 as 13, from (left + 1,
  // top + 2) of the box; the box types in the same size and places, so the
  // committed text stays where it was typed.
  int cell = std::max(1, std::abs(style.height));
  if (cell == 14) cell = 13;
  const qreal cellPx = cell * scale_;
  // The face's own cell at an em of `cell` pixels, measured in this
  // widget's logical pixels, gives the em that fills the board's cell.
  QFont f(FamilyForFace(style.face));
  f.setPixelSize(cell);
  const QFontMetricsF natural(f, this);
  const qreal em = natural.ascent() + natural.descent() > 0 ? cell * cell / (natural.ascent() + natural.descent()) : cell;
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(em * scale_))));
  setFont(f);
  document()->setDefaultFont(f);
  document()->setDocumentMargin(0);
  setViewportMargins(static_cast<int>(std::lround(scale_)), static_cast<int>(std::lround(2 * scale_)), 0, 0);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat block;
  block.setLineHeight(cellPx, QTextBlockFormat::FixedHeight);
  all.mergeBlockFormat(block);
  QTextCharFormat fmt;
  fmt.setFont(f);
  fmt.setForeground(ToQColor(style.colour));
  all.mergeCharFormat(fmt);
  setCurrentCharFormat(fmt);
  setTextColor(ToQColor(style.colour));
}

void CanvasTextBox::Place(const Rect& r) {
  viewRect_ = r;
  placed_ = true;
  const qreal s = scale_;
  setGeometry(static_cast<int>(std::lround(r.left * s)), static_cast<int>(std::lround(r.top * s)),
              std::max(1, static_cast<int>(std::lround((r.right - r.left) * s))),
              std::max(1, static_cast<int>(std::lround((r.bottom - r.top) * s))));
}

void CanvasTextBox::Show() {
  show();
  raise();
  setFocus();
}

void CanvasTextBox::Hide() { hide(); }

std::vector<std::string> CanvasTextBox::Lines() const {
  std::vector<std::string> lines;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    QString text = b.text();
    QTextLayout* layout = b.layout();
    if (!layout || layout->lineCount() <= 1) {
      lines.push_back(text.toStdString());
      continue;
    }
    for (int i = 0; i < layout->lineCount(); ++i) {
      QTextLine line = layout->lineAt(i);
      lines.push_back(text.mid(line.textStart(), line.textLength()).toStdString());
    }
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string CanvasTextBox::JoinedText() const {
  std::string joined;
  std::vector<std::string> lines = Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

int CanvasTextBox::LineCount() const {
  int n = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    n += (b.layout() && b.layout()->lineCount() > 0) ? b.layout()->lineCount() : 1;
  return n;
}

void CanvasTextBox::SetText(const std::string& utf8) {
  reverting_ = true;
  setPlainText(QString::fromStdString(utf8));
  ApplyStyle(style_);  // a new document forgets the line height
  reverting_ = false;
  accepted_ = toPlainText();
  moveCursor(QTextCursor::End);
  // The canvas empties the box exactly when it commits the text; the box
  // must not stay on screen over the committed text.
  if (utf8.empty()) hide();
}

void CanvasTextBox::CaretBack() {
  QTextCursor c = textCursor();
  if (c.hasSelection()) return;
  c.movePosition(QTextCursor::PreviousCharacter);
  setTextCursor(c);
}

void CanvasTextBox::OnChanged() {
  if (reverting_) return;
  document()->documentLayout();  // make sure the lines are laid out
  if (Utf8ToGbk(JoinedText()).size() > kMaxTextBytes) {
    // Refuse the change: put back the last text that fitted.
    int pos = std::min<int>(textCursor().position(), static_cast<int>(accepted_.size()));
    reverting_ = true;
    setPlainText(accepted_);
    ApplyStyle(style_);
    reverting_ = false;
    QTextCursor c = textCursor();
    c.setPosition(std::min(pos, static_cast<int>(accepted_.size())));
    setTextCursor(c);
    return;
  }
  accepted_ = toPlainText();
  if (linesChanged_) linesChanged_(LineCount());
}

}  // namespace quorlux
