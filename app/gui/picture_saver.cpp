/*
 * Supports saving and opening the board: a proxy that shows file dates in Chinese short format, a
 * check for board documents by their first bytes, the dialogs' starting folder, and PictureSaver.
 * PictureSaver keeps the last chosen path in current_ and asks its chooser only when it holds none
 * or that file has vanished. The default chooser is a non-native save dialog whose default suffix
 * follows the selected filter. Save writes either the encoded document or a full render and keeps
 * any error in error_.
 */
#include "app/gui/picture_saver.h"

#include "app/gui/file_dialog_dates.h"

#include "base/log_file.h"
#include "drawing/image_codec.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>

namespace quorlux {

namespace {

class ChineseDates final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Column 3 of QFileSystemModel holds the modification date. Only that column's display role is
  // replaced; everything else passes through unchanged.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.column() == kDateColumn)
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel()))
        return QLocale(QLocale::Chinese, QLocale::China)
            .toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kDateColumn = 3;
};

}  // namespace

void UseChineseDates(QFileDialog& dialog) {
  // Proxy models apply only to Qt's own dialog, hence the non-native option. The dialog owns the
  // proxy as its QObject parent.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new ChineseDates(&dialog));
}

bool IsBoardDocumentFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Reads at most 16 bytes. A shorter file passes a shorter span to LooksLikeBoardDocument.
  const QByteArray head = file.read(16);
  return LooksLikeBoardDocument({reinterpret_cast<const uint8_t*>(head.constData()), static_cast<std::size_t>(head.size())});
}

QString PictureDialogFolder() {
  // Pictures first, then home. An empty result means neither exists, and the dialog picks its own
  // start.
  for (auto where : {QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
    QString folder = QStandardPaths::writableLocation(where);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  }
  return QString();
}

PictureSaver::PictureSaver(QWidget* dialogParent) {
  chooser_ = [dialogParent]() -> QString {
    QFileDialog dialog(dialogParent, "保存", PictureDialogFolder(), kSaveFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("qlx");
    // The suffix follows the chosen filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      // Example: for "文件(*.png)", star is 3; mid(5, 8 - 3 - 2) yields "png".
      const int star = filter.indexOf("*.");
      if (star >= 0) dialog.setDefaultSuffix(filter.mid(star + 2, filter.indexOf(')', star) - star - 2));
    });
    dialog.selectFile("QL未命名");
    // Overwrite confirmation stays on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    UseChineseDates(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
  };
}

bool PictureSaver::Save(Whiteboard& canvas) {
  error_.clear();
  // A remembered path whose file was deleted counts as none, so the user is asked again.
  if (current_.isEmpty() || !QFileInfo::exists(current_)) {
    QString chosen = chooser_ ? chooser_() : QString();
    if (chosen.isEmpty()) return false;
    current_ = chosen;
  }
  std::string err;
  // The case-insensitive check means "A.QLX" writes the document.
  if (current_.endsWith(kBoardDocumentExtension, Qt::CaseInsensitive)) {
    WriteFileAtomically(current_.toStdString(), canvas.EncodeDocument(), &err);
  } else {
    RasterSurface picture = canvas.RenderFull();
    err = SaveImageFile(current_.toStdString(), picture);
  }
  // Either branch reports failure only through err. Failures are logged at level 2 and leave
  // current_ in place.
  if (!err.empty()) {
    error_ = QString::fromStdString(err);
    AppLog().Write("保存图片失败: " + err, 2);
    return false;
  }
  return true;
}

}  // namespace quorlux
