#pragma once
// Saving the board: a .qlx name writes the board document (every page,
// docs/board-document.md); otherwise the shown page's full render as BMP,
// PNG, JPEG or GIF by the file name's extension (anything else: BMP). The
// first save asks for a file name; later saves reuse it while the file
// exists; a clear forgets it.

#include "canvas/whiteboard.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace quorlux {

inline constexpr const char* kPictureFilter =
    "文件(*.jpg);;文件(*.bmp);;文件(*.png);;文件(*.gif)";
// Saving offers the board document first (it keeps pages and undo).
inline constexpr const char* kSaveFilter =
    "白板文档(*.qlx);;文件(*.jpg);;文件(*.bmp);;文件(*.png);;文件(*.gif)";
// Opening offers documents beside pictures.
inline constexpr const char* kOpenFilter =
    "白板文档或图片(*.qlx *.jpg *.jpeg *.bmp *.png *.gif);;白板文档(*.qlx);;文件(*.jpg);;文件(*.bmp);;文件(*.png);;文件(*.gif)";

// Whether the file at `path` is a board document (by its first bytes).
bool IsBoardDocumentFile(const QString& path);

// Where the open and save dialogs start: the user's pictures folder, else
// his home folder (never the program's working folder).
QString PictureDialogFolder();

class PictureSaver {
 public:
  // Asks for a path to save to; empty when cancelled.
  using PathChooser = std::function<QString()>;
  explicit PictureSaver(QWidget* dialogParent);

  void SetPathChooser(PathChooser chooser) { chooser_ = std::move(chooser); }
  // Renders and writes the picture. False when no file name was chosen or
  // the file could not be written.
  bool Save(Whiteboard& canvas);
  void Forget() { current_.clear(); }
  const QString& CurrentFile() const { return current_; }
  const QString& LastError() const { return error_; }

 private:
  PathChooser chooser_;
  QString current_;
  QString error_;
};

}  // namespace quorlux
