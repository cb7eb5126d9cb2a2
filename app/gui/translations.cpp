/*
 * Puts Qt's own texts into Chinese. The qtbase zh_CN catalogue is loaded from Qt's translation
 * directory, and a small fallback translator supplies four file-dialog words the catalogue lacks;
 * both are installed on the application.
 */
#include "app/gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorlux {

namespace {

// Texts Debian's catalogue lacks (the file dialog's type column).
class MissingQtTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // This translator loads no file, and a QTranslator with nothing loaded reports itself empty;
  // this one answers from code instead.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    // Only the file icon provider's names are answered; the null result for anything else leaves
    // the text to other translators.
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    if (qstrcmp(source, "Folder") == 0) return QStringLiteral("文件夹");
    if (qstrcmp(source, "Drive") == 0) return QStringLiteral("驱动器");
    if (qstrcmp(source, "Shortcut") == 0 || qstrcmp(source, "Alias") == 0) return QStringLiteral("快捷方式");
    return {};
  }
};

}  // namespace

QTranslator* UseChineseQtTexts(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  // Qt asks the most recently installed translator first, so the catalogue is tried before the
  // fallback. The fallback is the catalogue's child and is deleted with it.
  QCoreApplication::installTranslator(new MissingQtTexts(translator));
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace quorlux
