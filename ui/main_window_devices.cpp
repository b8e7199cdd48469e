// SPDX-License-Identifier: GPL-3.0-or-later
// The devices dialled in to the server line: their list, their settings, and which one the peer
// fields aim at.
#include "app/dial_in_settings.h"
#include "app/settings.h"
#include "lines/tcp_server_line.h"
#include "ui/device_window.h"
#include "ui/main_window.h"
#include "ui/system_text.h"
#include "ui_main_window.h"

#include <algorithm>

namespace telvaro {

void MainWindow::wireDevices() {
  server_->setDialIn(ReadDialInOptions(settings_->contents()));
  server_->onAccepted([this](const std::string &address, uint16_t port, int64_t id) {
    onServerAccepted(address, port, id);
  });
  server_->onDeviceEvent([this](DeviceEvent event, const DialInConnection &connection) {
    onDeviceEvent(event, connection);
  });
  connect(ui_->Button_Devices, &QPushButton::clicked, this, &MainWindow::openDeviceWindow);
  // An ID typed by the operator is looked up once; the line's events keep the answer after that.
  connect(ui_->EditBox_PeerId, &QLineEdit::textEdited, this,
          [this] { targetHeld_ = targetIsHeld(); });
  connect(ui_->EditBox_PeerId, &QLineEdit::textChanged, this, [this](const QString &text) {
    if (text.isEmpty())
      targetHeld_ = false;
  });
}

void MainWindow::openDeviceWindow() {
  if (!deviceWindow_) {
    deviceWindow_ = new DeviceWindow(
        *server_, *settings_,
        [this](const DialInConnection &connection) { targetConnection(connection); }, this);
    deviceWindow_->setObjectName(QStringLiteral("DeviceWindow"));
  }
  deviceWindow_->show();
  deviceWindow_->raise();
  deviceWindow_->activateWindow();
}

void MainWindow::onServerAccepted(const std::string &address, uint16_t port, int64_t id) {
  // With one connection the fields show the last one let in. With a fleet, a device dialling in
  // must not take the target from the one the operator chose while that one is still there.
  if (server_->dialIn().maxConnections > 1 && targetHeld_)
    return;
  ui_->EditBox_PeerIp->setText(QString::fromStdString(address));
  ui_->EditBox_PeerPort->setText(QString::number(port));
  ui_->EditBox_PeerId->setText(QString::number(id));
  targetDevice_.clear();
  targetHeld_ = true;
}

void MainWindow::onDeviceEvent(DeviceEvent event, const DialInConnection &connection) {
  if (deviceWindow_)
    deviceWindow_->noteConnection(connection);
  const bool isTarget = ui_->EditBox_PeerId->text() == QString::number(connection.id);
  if (isTarget && !connection.online)
    targetHeld_ = false;
  if (event != DeviceEvent::Registered || connection.device.empty())
    return;
  // The target's device registering on a new connection re-dialled: its old link is replaced.
  if (isTarget || connection.device == targetDevice_)
    targetConnection(connection);
}

void MainWindow::targetConnection(const DialInConnection &connection) {
  ui_->EditBox_PeerIp->setText(QString::fromStdString(connection.address));
  ui_->EditBox_PeerPort->setText(QString::number(connection.port));
  ui_->EditBox_PeerId->setText(QString::number(connection.id));
  targetDevice_ = connection.device;
  targetHeld_ = connection.online;
}

bool MainWindow::targetIsHeld() const {
  bool isNumber = false;
  const qlonglong id = ui_->EditBox_PeerId->text().toLongLong(&isNumber);
  if (!isNumber)
    return false;
  const auto held = server_->connections();
  return std::any_of(held.begin(), held.end(), [id](const DialInConnection &connection) {
    return connection.id == id && connection.online;
  });
}

TcpServerLine *MainWindow::serverLine() { return server_.get(); }

} // namespace telvaro
