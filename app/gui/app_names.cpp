/*
 * Sets only the application name; no display name is set.
 */
#include "app/gui/app_names.h"

#include <QApplication>

namespace quorlux {

void SetApplicationNames() { QApplication::setApplicationName(kApplicationName); }

}  // namespace quorlux
