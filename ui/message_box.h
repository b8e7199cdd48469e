// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

namespace telvaro {

// A modal message with one OK button, as every message of the program is shown.
inline void showMessage(QWidget *parent, const QString &text, const QString &caption,
                        QMessageBox::Icon icon = QMessageBox::NoIcon) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

} // namespace telvaro
