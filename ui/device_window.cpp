// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/device_window.h"

#include "app/dial_in_settings.h"
#include "frame/frame_bytes.h"
#include "lines/tcp_server_line.h"
#include "ui/device_table_model.h"
#include "ui/system_text.h"
#include "ui_device_window.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>

namespace telvaro {

namespace {

// The registration list shows the choices in this order.
constexpr Registration kRegistrations[] = {Registration::None, Registration::First,
                                           Registration::Prefix};

// The way back from chosenOptions' lookup: a registration becomes its row in kRegistrations, which
// is also its row in the combo box. Prefix gives 2; a value that is not in the table gives 1, the
// row of First.
int indexOfRegistration(Registration registration) {
  for (int index = 0; index < 3; ++index)
    if (kRegistrations[index] == registration)
      return index;
  return 1;
}

// Wide enough for their texts in the window's font without measuring a thousand rows.
constexpr int kColumnWidths[kConnectionColumnCount] = {60, 150, 110, 60, 140, 140, 60, 50};

} // namespace

// The line and the settings are kept as references, so both must outlive the window. The two
// models are its children and go with it.
DeviceWindow::DeviceWindow(TcpServerLine &line, SettingsFile &settings, TargetHandler target,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::DeviceWindow>()), line_(line),
      settings_(settings), target_(std::move(target)), model_(new DeviceTableModel(this)),
      sorted_(new QSortFilterProxyModel(this)) {
  ui_->setupUi(this);
  // Sorting happens in the proxy, so a row of the table is not a row of the model: an index from
  // the view has to pass mapToSource before connectionAt may use it.
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(DeviceTableModel::kSortRole);
  QTableView *table = ui_->Table_Devices;
  table->setModel(sorted_);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  for (int column = 0; column < kConnectionColumnCount; ++column)
    table->setColumnWidth(column, kColumnWidths[column]);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setSortingEnabled(true);
  table->sortByColumn(0, Qt::AscendingOrder);

  // The list and the controls are filled before any signal is connected, so opening the window
  // neither applies nor saves options. For the same reason the count is shown by hand once.
  model_->reset(line_.connections());
  showOptions(line_.dialIn());
  showCount();

  connect(table, &QTableView::clicked, this, &DeviceWindow::onRowChosen);
  // Arrow keys move the current row without a click, while a click on the row that is already
  // current changes no row: it takes both signals to catch every choice. The selection model is
  // the one setModel installed, so this must follow it.
  connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &current) { onRowChosen(current); });
  connect(table, &QWidget::customContextMenuRequested, this, &DeviceWindow::onContextMenu);
  connect(model_, &DeviceTableModel::refreshed, this, &DeviceWindow::showCount);

  // A spin box's valueChanged also fires when the program sets the value; activated, textEdited
  // and clicked answer the operator alone.
  connect(ui_->SpinBox_MaxConnections, &QSpinBox::valueChanged, this, &DeviceWindow::applyOptions);
  connect(ui_->ComboBox_Registration, &QComboBox::activated, this, &DeviceWindow::applyOptions);
  connect(ui_->EditBox_Heartbeat, &QLineEdit::textEdited, this, &DeviceWindow::applyOptions);
  connect(ui_->SpinBox_HeartbeatTimeout, &QSpinBox::valueChanged, this,
          &DeviceWindow::applyOptions);
  connect(ui_->CheckBox_ShowHeartbeat, &QCheckBox::clicked, this, &DeviceWindow::applyOptions);
}

DeviceWindow::~DeviceWindow() = default;

void DeviceWindow::noteConnection(const DialInConnection &connection) { model_->note(connection); }

void DeviceWindow::refresh() { model_->refresh(); }

void DeviceWindow::showOptions(const DialInOptions &options) {
  // Without the blockers the first setValue would run applyOptions while the other controls still
  // show old values, and that mixture would be applied and saved.
  const QSignalBlocker maxBlocked(ui_->SpinBox_MaxConnections);
  const QSignalBlocker timeoutBlocked(ui_->SpinBox_HeartbeatTimeout);
  ui_->SpinBox_MaxConnections->setValue(options.maxConnections);
  ui_->ComboBox_Registration->setCurrentIndex(indexOfRegistration(options.registration));
  ui_->EditBox_Heartbeat->setText(fromSystemText(BytesToHexText(options.heartbeat)));
  ui_->SpinBox_HeartbeatTimeout->setValue(options.heartbeatTimeoutSeconds);
  ui_->CheckBox_ShowHeartbeat->setChecked(options.logHeartbeats);
}

std::optional<DialInOptions> DeviceWindow::chosenOptions() const {
  const auto heartbeat = HexDigitsToBytes(toSystemText(ui_->EditBox_Heartbeat->text()));
  if (!heartbeat)
    return std::nullopt;
  // Starting from the line's present options keeps whatever field has no control here.
  DialInOptions options = line_.dialIn();
  options.maxConnections = ui_->SpinBox_MaxConnections->value();
  // With nothing selected the index is -1, which becomes 0 and so Registration::None.
  options.registration = kRegistrations[std::max(0, ui_->ComboBox_Registration->currentIndex())];
  options.heartbeat = *heartbeat;
  options.heartbeatTimeoutSeconds = ui_->SpinBox_HeartbeatTimeout->value();
  options.logHeartbeats = ui_->CheckBox_ShowHeartbeat->isChecked();
  return options;
}

// Each change sends the whole set of options. While the heartbeat text is unusable, a change to
// another control is held back too and goes out with the next valid set.
void DeviceWindow::applyOptions() {
  const auto options = chosenOptions();
  // A heartbeat half typed is no heartbeat yet: the line keeps the last whole one until the box
  // holds bytes again.
  ui_->EditBox_Heartbeat->setStyleSheet(options ? QString()
                                                : QStringLiteral("background: #FFD0D0"));
  if (!options)
    return;
  // The line takes the options before they are saved, so they hold for this run even when the file
  // cannot be written. The group title reports that until a later save succeeds.
  line_.setDialIn(*options);
  const bool saved = SaveDialInOptions(settings_, *options);
  ui_->GroupBox_DialIn->setTitle(saved ? QStringLiteral("设置")
                                       : QStringLiteral("设置（无法写入 setup.ini）"));
}

// Called with the proxy's index, which is invalid when no row is current. Row changes during the
// model's refresh are dropped, so a refresh does not pick a new target by itself.
void DeviceWindow::onRowChosen(const QModelIndex &index) {
  if (!index.isValid() || model_->refreshing())
    return;
  target_(model_->connectionAt(sorted_->mapToSource(index).row()));
}

void DeviceWindow::onContextMenu(const QPoint &position) {
  const QModelIndex index = ui_->Table_Devices->indexAt(position);
  if (!index.isValid())
    return;
  // A copy, because the open menu keeps serving events and the rows may change meanwhile. The
  // action likewise holds the connection's ID, not its row.
  const DialInConnection chosen = model_->connectionAt(sorted_->mapToSource(index).row());
  QMenu menu(this);
  QAction *disconnect = menu.addAction(QStringLiteral("断开连接"));
  disconnect->setObjectName(QStringLiteral("Action_Disconnect"));
  disconnect->setEnabled(chosen.online);
  connect(disconnect, &QAction::triggered, this, [this, id = chosen.id] { line_.disconnect(id); });
  menu.exec(ui_->Table_Devices->viewport()->mapToGlobal(position));
}

void DeviceWindow::showCount() {
  const size_t ended = model_->endedCount();
  // The model's rows include the ended connections: 5 rows with 2 ended show 3 online.
  const size_t online = static_cast<size_t>(model_->rowCount()) - ended;
  ui_->Label_DeviceCount->setText(QStringLiteral("在线 %1  离线 %2").arg(online).arg(ended));
}

} // namespace telvaro
