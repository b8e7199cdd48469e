// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clock_rule.h"

#include <QLocale>

namespace telvaro {

// A capital H in the system locale's long time pattern means 24-hour time.
bool LocaleUsesTwentyFourHourClock() {
  return QLocale::system().timeFormat(QLocale::LongFormat).contains(QLatin1Char('H'));
}

} // namespace telvaro
