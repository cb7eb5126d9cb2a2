#pragma once
// Qt's own texts (file, colour and message dialogs, standard buttons) in
// Chinese, whatever the desktop's language: the rest of the program speaks
// Chinese too. The catalogues come from Debian's qt6-translations-l10n.

class QCoreApplication;
class QTranslator;

namespace quorlux {

// Installs the zh_CN catalogue of Qt's base module (owned by `app`) and
// makes Chinese the default locale. Null when the catalogue is not
// installed (Qt's English texts stay).
QTranslator* UseChineseQtTexts(QCoreApplication& app);

}  // namespace quorlux
