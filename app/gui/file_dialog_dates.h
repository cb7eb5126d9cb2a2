#pragma once
// The open and save dialogs' date column in Chinese. GUI thread only.

class QFileDialog;

namespace quorlux {

// Makes a file dialog show its dates in Chinese, whatever the system
// locale (the file system model writes them in the system locale, English
// on most classroom machines). The dialog is Qt's own, never the desktop's.
void UseChineseDates(QFileDialog& dialog);

}  // namespace quorlux
