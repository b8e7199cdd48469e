// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include "app/clock_rule.h"
#include "app/local_addresses.h"
#include "app/settings.h"
#include "frame/answers.h"
#include "frame/codecs.h"
#include "frame/requests.h"
#include "lines/serial_line.h"
#include "lines/tcp_client_line.h"
#include "lines/tcp_server_line.h"
#include "log/log_file.h"
#include "log/traffic_log.h"
#include "scripts/data_recorder.h"
#include "scripts/script_store.h"
#include "scripts/trend_history.h"
#include "ui/message_box.h"
#include "ui/scintilla_log_view.h"
#include "ui/system_text.h"
#include "ui_main_window.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>

namespace telvaro {

namespace {

// The two boxes of one converter group, in value-type order.
struct ConverterBoxes {
  QLineEdit *decimal;
  QLineEdit *hex;
};

} // namespace

MainWindow::MainWindow(const std::filesystem::path &runDirectory, QWidget *parent, Clock clock)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()), runDirectory_(runDirectory),
      settings_(std::make_unique<SettingsFile>(runDirectory)), clock_(std::move(clock)),
      scripts_(std::make_unique<ScriptStore>(runDirectory)) {
  ui_->setupUi(this);
  logView_ = std::make_unique<ScintillaLogView>(*ui_->CodeStyleEdit_Log);
  wireLog();
  wireLines();
  poller_ = std::make_unique<ScriptPoller>(*scripts_, static_cast<PollWindow &>(*this), clock_);
  onMainWindowCreated();
  wireCommandPage();
  wireConverterPanel();
  wireScriptPage();
  wireTrendAndRecorder();
}

MainWindow::~MainWindow() = default;

void MainWindow::onMainWindowCreated() {
  setWindowTitle(QStringLiteral("Telvaro"));
  setGeometry(50, 50, 908, 668);
  placeGapEditors();
  loadAndWireSettings();
  wireFramings();
  wireLogKeeping();
  refreshScripts();
  fillLists();
}

void MainWindow::fillLists() {
  // Which device the chosen port opens is shown once the window is up: listing the system's
  // serial devices takes longer than building the rest of the window.
  const QSignalBlocker deviceShownLater(ui_->ComboBox_Port);
  QTimer::singleShot(0, this, &MainWindow::showSerialDevice);
  for (int i = 1; i <= 254; ++i) {
    ui_->ComboBox_Port->addItem(QStringLiteral("Com%1").arg(i));
    ui_->ComboBox_Station->addItem(QString::number(i));
  }
  ui_->ComboBox_Port->setCurrentIndex(0);
  // Typing into these lists picks a value, it never adds one (the stations stay 1 to 254), and an
  // address is listened on as typed, not completed into a listed one.
  ui_->ComboBox_Station->setInsertPolicy(QComboBox::NoInsert);
  ui_->ComboBox_LocalIp->setInsertPolicy(QComboBox::NoInsert);
  ui_->ComboBox_LocalIp->setCompleter(nullptr);
  ui_->ComboBox_Station->setCurrentIndex(-1);
  ui_->ComboBox_Station->setEditText({});

  ui_->ComboBox_LocalIp->clear();
  for (const std::string &address : ListLocalAddresses())
    ui_->ComboBox_LocalIp->addItem(QString::fromStdString(address));
  ui_->ComboBox_LocalIp->setCurrentIndex(ui_->ComboBox_LocalIp->count() > 0 ? 0 : -1);
  if (ui_->ComboBox_LocalIp->count() == 0)
    ui_->ComboBox_LocalIp->setEditText({});
}

// The repeat interval and the timeout sit in the blank gap of their captions. The gap is widened
// a little so that four digits fit whatever the font.
void MainWindow::placeGapEditors() {
  // The blanks between the two halves of each caption leave room for about four digits; the
  // editor takes a slightly smaller font and no inner margins so that four digits fit whatever
  // the caption's font.
  auto place = [](QWidget *captioned, QLineEdit *editor, int leadingWidth) {
    const QFontMetrics metrics(captioned->font());
    const int gap = metrics.horizontalAdvance(QString(9, QLatin1Char(' ')));
    QFont small = editor->font();
    small.setPointSizeF(std::max<qreal>(6, small.pointSizeF() - 1));
    editor->setFont(small);
    editor->setTextMargins(0, 0, 0, 0);
    const int start = leadingWidth + metrics.horizontalAdvance(QStringLiteral("命令")) + 1;
    editor->setGeometry(captioned->x() + start, captioned->y(), gap - 2, captioned->height());
    editor->raise();
  };
  const int indicator =
      ui_->CheckBox_RepeatSend->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
      ui_->CheckBox_RepeatSend->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  place(ui_->CheckBox_RepeatSend, ui_->EditBox_RepeatInterval, indicator);
  place(ui_->Label_Timeout, ui_->EditBox_Timeout, 0);
}

void MainWindow::wireLog() {
  log_ = std::make_unique<TrafficLog>(
      *logView_,
      [this] {
        return LogOptions{
            ui_->CheckBox_ShowData->isChecked(), ui_->CheckBox_ShowTime->isChecked(),
            ui_->CheckBox_ShowType->isChecked(), ui_->CheckBox_ShowLength->isChecked(),
            ui_->CheckBox_ShowSent->isChecked(), ui_->CheckBox_HexDisplay->isChecked()};
      },
      LocaleUsesTwentyFourHourClock(), clock_);
  log_->onCountersChanged([this](const auto &) { showLineCounters(); });

  auto *status = ui_->ListView_LineStatus;
  status->setColumnWidth(0, 60);
  status->setColumnWidth(1, 85);
  status->setColumnWidth(2, 85);
  for (const char *row : {"串口", "TCP服务", "TCP客户"}) {
    auto *item = new QTreeWidgetItem(status, {QString::fromUtf8(row)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  status->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  status->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);

  connect(ui_->Button_Clear, &QPushButton::clicked, this, [this] { log_->clear(); });
  connect(ui_->Button_Find, &QPushButton::clicked, this, [this] {
    const std::string keyword = toSystemText(ui_->EditBox_Find->text());
    if (!log_->findNext(keyword))
      showMessage(this, fromSystemText(NotFoundMessage(keyword)), QStringLiteral("查找"));
  });
}

void MainWindow::showLineCounters() {
  const auto &counters = log_->counters();
  for (int row = 0; row < kLineCount; ++row) {
    QTreeWidgetItem *item = ui_->ListView_LineStatus->topLevelItem(row);
    item->setText(1, QString::number(counters[static_cast<size_t>(row)].sent));
    item->setText(2, QString::number(counters[static_cast<size_t>(row)].received));
  }
}

void MainWindow::loadAndWireSettings() {
  // Reads each remembered value into its control; only the operator's own changes are written
  // back, one entry at a time.
  struct Controls {
    MainWindow &window;
    void setChecked(const SettingEntry &entry, bool on) {
      window
          .findChild<QCheckBox *>(
              QString::fromUtf8(entry.control.data(), static_cast<qsizetype>(entry.control.size())))
          ->setChecked(on);
    }
    void setText(const SettingEntry &entry, const std::string &text) {
      const QString name =
          QString::fromUtf8(entry.control.data(), static_cast<qsizetype>(entry.control.size()));
      if (auto *combo = window.findChild<QComboBox *>(name))
        combo->setEditText(fromSystemText(text));
      else
        window.findChild<QLineEdit *>(name)->setText(fromSystemText(text));
    }
  } controls{*this};
  loadSettings(*settings_, controls);

  for (const SettingEntry &entry : kSettingEntries) {
    const QString name =
        QString::fromUtf8(entry.control.data(), static_cast<qsizetype>(entry.control.size()));
    if (entry.isSwitch) {
      connect(findChild<QCheckBox *>(name), &QCheckBox::clicked, this,
              [this, &entry](bool on) { settings_->saveSwitch(entry, on); });
      continue;
    }
    QLineEdit *edit = findChild<QLineEdit *>(name);
    if (auto *combo = findChild<QComboBox *>(name))
      edit = combo->lineEdit();
    connect(edit, &QLineEdit::textEdited, this, [this, &entry](const QString &text) {
      settings_->saveText(entry, toSystemText(text));
    });
  }
}

void MainWindow::setCommand(const std::string &command) {
  ui_->EditBox_Command->setText(fromSystemText(command));
  // Also when the text did not change: the CRC box always shows the check of the new command.
  showCommandCrc();
}

void MainWindow::showCommandCrc() {
  ui_->EditBox_Crc->setText(fromSystemText(
      CheckText(lineFor(selectedLine())->framing(), toSystemText(ui_->EditBox_Command->text()))));
}

void MainWindow::wireCommandPage() {
  connect(ui_->EditBox_Command, &QLineEdit::textChanged, this, &MainWindow::showCommandCrc);
  auto choices = [this] {
    struct {
      std::string station, registerText, dataType, valueType;
    } c{toSystemText(ui_->ComboBox_Station->currentText()),
        toSystemText(ui_->EditBox_Register->text()),
        std::to_string(ui_->ComboBox_DataType->currentIndex()),
        std::to_string(ui_->ComboBox_ValueType->currentIndex())};
    return c;
  };
  connect(ui_->Button_MakeRead, &QPushButton::clicked, this, [this, choices] {
    const auto c = choices();
    setCommand(BuildReadRequest(c.station, c.registerText, c.dataType, c.valueType));
  });
  connect(ui_->Button_MakeWrite, &QPushButton::clicked, this, [this, choices] {
    const auto c = choices();
    setCommand(BuildWriteRequest(c.station, c.registerText, c.dataType, c.valueType,
                                 toSystemText(ui_->EditBox_WriteInput->text())));
  });
}

void MainWindow::wireConverterPanel() {
  const ConverterBoxes groups[] = {
      {ui_->EditBox_UInt16Dec, ui_->EditBox_UInt16Hex},
      {ui_->EditBox_Int16Dec, ui_->EditBox_Int16Hex},
      {ui_->EditBox_UInt32AbcdDec, ui_->EditBox_UInt32AbcdHex},
      {ui_->EditBox_UInt32CdabDec, ui_->EditBox_UInt32CdabHex},
      {ui_->EditBox_Int32AbcdDec, ui_->EditBox_Int32AbcdHex},
      {ui_->EditBox_Int32CdabDec, ui_->EditBox_Int32CdabHex},
      {ui_->EditBox_FloatAbcdDec, ui_->EditBox_FloatAbcdHex},
      {ui_->EditBox_FloatCdabDec, ui_->EditBox_FloatCdabHex},
  };
  // Each edit by the operator converts the box's text as it now stands; the partner box is set by
  // the program, which converts nothing back.
  for (int index = 0; index < 8; ++index) {
    const auto type = static_cast<ValueType>(index);
    const ConverterBoxes boxes = groups[index];
    connect(boxes.decimal, &QLineEdit::textEdited, this, [type, boxes](const QString &text) {
      boxes.hex->setText(fromSystemText(Encode(type, toSystemText(text))));
    });
    connect(boxes.hex, &QLineEdit::textEdited, this, [type, boxes](const QString &text) {
      boxes.decimal->setText(fromSystemText(Decode(type, toSystemText(text))));
    });
  }
  // The 16-bit signed decimal box also converts on keys that type nothing, such as the arrows.
  ui_->EditBox_Int16Dec->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui_->EditBox_Int16Dec && event->type() == QEvent::KeyRelease)
    ui_->EditBox_Int16Hex->setText(
        fromSystemText(EncodeInt16(toSystemText(ui_->EditBox_Int16Dec->text()))));
  return QMainWindow::eventFilter(watched, event);
}

} // namespace telvaro
