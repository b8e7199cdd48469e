// SPDX-License-Identifier: GPL-3.0-or-later
// The line pages, the line choice and the send path of the main window.
#include "app/settings.h"
#include "frame/numbers.h"
#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"
#include "lines/tcp_server_line.h"
#include "log/traffic_log.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/system_text.h"
#include "ui_main_window.h"

#include <QCloseEvent>

namespace telvaro {

namespace {

// These texts are also the state of the open buttons: each click handler compares its button's
// text with kClose to choose between closing and opening. Text and line must therefore change
// together.
const QString kOpen = QStringLiteral("打开");
const QString kClose = QStringLiteral("关闭");

// The framing lists show the framings by these names; the serial list has no Modbus TCP.
Framing framingOfName(const QString &name) {
  // Any other name, an empty one included, falls through to RTU.
  if (name == QStringLiteral("Modbus TCP"))
    return Framing::ModbusTcp;
  return name == QStringLiteral("ASCII") ? Framing::Ascii : Framing::Rtu;
}

// The names must equal the entries of the framing lists, since wireFramings finds the stored
// choice by this text and framingOfName reads it back.
QString nameOfFraming(Framing framing) {
  switch (framing) {
  case Framing::ModbusTcp:
    return QStringLiteral("Modbus TCP");
  case Framing::Ascii:
    return QStringLiteral("ASCII");
  case Framing::Rtu:
    break;
  }
  return QStringLiteral("RTU");
}

} // namespace

// Needs the log, which the lines hold on to, and must run before anything that calls lineFor, such
// as wireFramings and showCommandCrc. The constructor's order provides for both.
void MainWindow::wireLines() {
  // The lines get a function and not a value, so the box is read whenever a line asks. The server
  // line asks for the peer ID in the same way.
  auto timeoutText = [this] { return toSystemText(ui_->EditBox_Timeout->text()); };
  serial_ = std::make_unique<SerialLine>(*log_, timeoutText, settings_->serialPortOverrides());
  // A port lost while open puts the page back to closed, as if the operator had closed it.
  serial_->onLost([this](const std::string &) { showSerialOpen(false); });
  server_ = std::make_unique<TcpServerLine>(
      *log_, timeoutText, [this] { return toSystemText(ui_->EditBox_PeerId->text()); });
  client_ = std::make_unique<TcpClientLine>(*log_, timeoutText);
  sendPath_ = std::make_unique<SendPath>(
      static_cast<SendWindow &>(*this),
      std::array<Line *, kLineCount>{serial_.get(), server_.get(), client_.get()});

  // Sets options and handlers on server_, so it has to come after the server line is made.
  wireDevices();

  connect(ui_->Button_Send, &QPushButton::clicked, this, [this] { sendPath_->sendCommand(); });
  connect(ui_->CheckBox_RepeatSend, &QCheckBox::clicked, this,
          [this](bool checked) { sendPath_->onRepeatSendClicked(checked); });
  connect(ui_->Button_OpenSerial, &QPushButton::clicked, this, &MainWindow::onOpenSerialClicked);
  connect(ui_->Button_Scan, &QPushButton::clicked, this, &MainWindow::onScanClicked);
  connect(ui_->Button_OpenServer, &QPushButton::clicked, this, &MainWindow::onOpenServerClicked);
  connect(ui_->Button_OpenClient, &QPushButton::clicked, this, &MainWindow::onOpenClientClicked);
  connect(ui_->ComboBox_Port, &QComboBox::currentIndexChanged, this, &MainWindow::showSerialDevice);
}

void MainWindow::wireFramings() {
  const std::string contents = settings_->contents();
  const std::array<QComboBox *, kLineCount> lists = {
      ui_->ComboBox_SerialFraming, ui_->ComboBox_ServerFraming, ui_->ComboBox_ClientFraming};
  // One index picks the list, the line and the settings entry, so the two tables and LineKind must
  // keep the same order: serial, server, client.
  for (size_t index = 0; index < lists.size(); ++index) {
    QComboBox *list = lists[index];
    Line *line = lineFor(static_cast<LineKind>(index));
    const SettingEntry &entry = kFramingEntries[index];
    // A missing or unknown key also counts as RTU.
    const Framing stored =
        FramingFromKey(SettingsFile::value(contents, entry)).value_or(Framing::Rtu);
    // A stored framing the line cannot carry (Modbus TCP on the serial line) is RTU.
    list->setCurrentIndex(std::max(0, list->findText(nameOfFraming(stored))));
    // Taken from what the list now shows, not from the stored value, so that list and line agree
    // after a fallback. Modbus TCP stored for the serial line is not found (-1), so row 0 is
    // chosen and its name sets the framing. The signals are connected only afterwards, so start-up
    // saves nothing.
    line->setFraming(framingOfName(list->currentText()));
    // Applying follows every change of the text, by program or operator; saving, below, follows
    // only the operator's pick.
    connect(list, &QComboBox::currentTextChanged, this, [this, line](const QString &name) {
      line->setFraming(framingOfName(name));
      showCommandCrc();
    });
    connect(list, &QComboBox::activated, this, [this, list, &entry] {
      settings_->saveText(entry, FramingKey(framingOfName(list->currentText())));
    });
  }
  server_->setIgnoreTransaction(SettingsFile::isOn(contents, kServerIgnoreTransactionEntry));
  client_->setIgnoreTransaction(SettingsFile::isOn(contents, kClientIgnoreTransactionEntry));
  // Each line has its own framing, so another line can mean another check for the same command. A
  // switch runs this twice, for the button going off and the one coming on.
  for (QRadioButton *button :
       {ui_->RadioBox_Serial, ui_->RadioBox_TcpServer, ui_->RadioBox_TcpClient})
    connect(button, &QRadioButton::toggled, this, &MainWindow::showCommandCrc);
}

void MainWindow::showSerialDevice() {
  // The list starts at Com1, so index 0 is port 1.
  const std::string device = serial_->devicePath(ui_->ComboBox_Port->currentIndex() + 1);
  const QString text = device.empty() ? QStringLiteral("无此设备") : QString::fromStdString(device);
  // The tool tip keeps the full path; the label cuts it on the left, because the end of the path
  // tells devices apart.
  ui_->Label_SerialDevice->setToolTip(text);
  ui_->Label_SerialDevice->setText(ui_->Label_SerialDevice->fontMetrics().elidedText(
      text, Qt::ElideLeft, ui_->Label_SerialDevice->width()));
}

const AnswerSlot &MainWindow::answerSlot(LineKind kind) const {
  return lineFor(kind)->answerSlot();
}

// The senders stop before the lines close, so that neither the poller nor the repeat timer starts
// an exchange on a line already shut.
void MainWindow::closeEvent(QCloseEvent *event) {
  poller_->halt();
  sendPath_->Timer_RepeatSend.stop();
  serial_->close();
  server_->stop();
  client_->disconnectFromDevice();
  QMainWindow::closeEvent(event);
}

// Changes only the page, not the port. The lists are locked while the port is open because their
// values are read just once, at opening.
void MainWindow::showSerialOpen(bool open) {
  ui_->Button_OpenSerial->setText(open ? kClose : kOpen);
  for (QComboBox *combo : {ui_->ComboBox_Port, ui_->ComboBox_BaudRate, ui_->ComboBox_Parity,
                           ui_->ComboBox_DataBits, ui_->ComboBox_StopBits})
    combo->setEnabled(!open);
}

void MainWindow::onOpenSerialClicked() {
  if (ui_->Button_OpenSerial->text() == kClose) {
    serial_->close();
    showSerialOpen(false);
    return;
  }
  SerialSettings chosen;
  chosen.portNumber = ui_->ComboBox_Port->currentIndex() + 1;
  chosen.baudRate = ReadInteger(toSystemText(ui_->ComboBox_BaudRate->currentText()));
  // Parity goes by its position in the list, which must follow the order of SerialParity; no
  // selection counts as the first entry. Stop bits go by their text, and an unknown text means
  // one.
  chosen.parity = static_cast<SerialParity>(std::max(0, ui_->ComboBox_Parity->currentIndex()));
  chosen.dataBits = ReadInteger(toSystemText(ui_->ComboBox_DataBits->currentText()));
  chosen.stopBits = StopBitsFromText(toSystemText(ui_->ComboBox_StopBits->currentText()))
                        .value_or(SerialStopBits::One);
  // On failure the button keeps its text, so the next click tries to open again. The reason goes
  // to the log, the message box only says that it failed.
  if (!serial_->open(chosen)) {
    log_->appendLine(serial_->lastError());
    showMessage(this, QStringLiteral("打开串口失败！"), QStringLiteral("提示"));
    return;
  }
  showSerialOpen(true);
}

void MainWindow::onOpenServerClicked() {
  if (ui_->Button_OpenServer->text() == kClose) {
    server_->stop();
    // Emptying the ID box also clears targetHeld_, through the handler in wireDevices. After a
    // restart the first device let in can then become the target, even when several connections
    // are allowed.
    ui_->EditBox_PeerIp->clear();
    ui_->EditBox_PeerPort->clear();
    ui_->EditBox_PeerId->clear();
    ui_->Button_OpenServer->setText(kOpen);
    return;
  }
  const int32_t port = ReadInteger(toSystemText(ui_->EditBox_ListenPort->text()));
  if (!server_->start(toSystemText(ui_->ComboBox_LocalIp->currentText()), port)) {
    showMessage(this, QStringLiteral("启动服务器失败，错误信息在日志框输出"),
                QStringLiteral("信息："), QMessageBox::Warning);
    return;
  }
  ui_->Button_OpenServer->setText(kClose);
}

void MainWindow::onOpenClientClicked() {
  if (ui_->Button_OpenClient->text() == kClose) {
    client_->disconnectFromDevice();
    ui_->Button_OpenClient->setText(kOpen);
    return;
  }
  // The connect serves events while it waits: a second click must not start another one.
  ui_->Button_OpenClient->setEnabled(false);
  const bool connected =
      client_->connectTo(toSystemText(ui_->EditBox_RemoteIp->text()),
                         ReadInteger(toSystemText(ui_->EditBox_RemotePort->text())));
  // Enabled again before the result is looked at, so that the button works after a failure as
  // well.
  ui_->Button_OpenClient->setEnabled(true);
  if (!connected) {
    showMessage(this, QStringLiteral("打开TCP客户端失败！"), QStringLiteral("提示"));
    return;
  }
  ui_->Button_OpenClient->setText(kClose);
}

// The window keeps ownership of the line. The null at the end is reached only by a value outside
// the three kinds.
Line *MainWindow::lineFor(LineKind kind) const {
  switch (kind) {
  case LineKind::Serial:
    return serial_.get();
  case LineKind::TcpServer:
    return server_.get();
  case LineKind::TcpClient:
    return client_.get();
  }
  return nullptr;
}

// Read from the box at each call, so the send path gets the command as it stands at that moment.
std::string MainWindow::commandText() const { return toSystemText(ui_->EditBox_Command->text()); }

void MainWindow::setCrcText(const std::string &text) {
  ui_->EditBox_Crc->setText(fromSystemText(text));
}

LineKind MainWindow::selectedLine() const {
  // The three buttons form one group, so exactly one of them is on.
  if (ui_->RadioBox_Serial->isChecked())
    return LineKind::Serial;
  return ui_->RadioBox_TcpServer->isChecked() ? LineKind::TcpServer : LineKind::TcpClient;
}

std::string MainWindow::repeatIntervalText() const {
  return toSystemText(ui_->EditBox_RepeatInterval->text());
}

// Disabling the box leaves its tick as it was.
void MainWindow::setScriptPollingEnabled(bool enabled) {
  ui_->CheckBox_ScriptPolling->setEnabled(enabled);
}

} // namespace telvaro
