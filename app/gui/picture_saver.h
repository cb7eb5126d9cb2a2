#pragma once
// Saving the whole picture: a full render of the document written as BMP,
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
