// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lines/dial_in.h"
#include "lines/send_path.h"
#include "scripts/script_poller.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

namespace telvaro {

class DataRecorder;
class DeviceWindow;
class LogFile;
class ScintillaLogView;
class ScriptStore;
class SerialLine;
class SettingsFile;
class TcpClientLine;
class TcpServerLine;
class TrafficLog;
class TrendHistory;
class TrendWindow;

// The program's one window. Everything it keeps lives in its controls and in the layers below;
// its slots read controls, call one function below and write controls back.
class MainWindow : public QMainWindow, private SendWindow, private PollWindow, private ScriptRows {
  Q_OBJECT

public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `clock` gives the time of the log's records and the day of its file.
  explicit MainWindow(const std::filesystem::path &runDirectory, QWidget *parent = nullptr,
                      Clock clock = std::chrono::system_clock::now);
  ~MainWindow() override;

  TrafficLog &trafficLog() { return *log_; }
  // Every polled value since the window opened, as the trend chart draws it.
  const TrendHistory &trendHistory() const { return *history_; }
  // What a line has received for its last exchange (tests watch bytes still arriving).
  const AnswerSlot &answerSlot(LineKind kind) const;

protected:
  // Nothing goes out once the window is closing: polling and repeat sending stop, the lines
  // close, and an exchange under way ends at once.
  void closeEvent(QCloseEvent *event) override;

private:
  // Start-up: styles the log, loads the settings, builds the script list, fills the lists.
  void onMainWindowCreated();
  void fillLists();
  void loadAndWireSettings();
  void placeGapEditors();
  void wireLog();
  void showLineCounters();

  // The log view's ceiling, its file and its context menu (main_window_log.cpp).
  void wireLogKeeping();
  void writeLogToFile(bool on);
  void saveLog();

  // Command page.
  void wireCommandPage();
  void wireConverterPanel();
  void setCommand(const std::string &command);
  void showCommandCrc();
  bool eventFilter(QObject *watched, QEvent *event) override;

  // Line pages and the send path.
  void wireLines();
  void onOpenSerialClicked();
  void onOpenServerClicked();
  void onOpenClientClicked();
  void showSerialDevice();
  // The serial page's caption and settings lists for an open or a closed port.
  void showSerialOpen(bool open);
  Line *lineFor(LineKind kind) const;
  // The framing lists: the stored choices applied to the lines, each change saved and applied.
  void wireFramings();
  // Button_Scan: the scan dialog over the selected line (main_window_scan.cpp).
  void onScanClicked();

  // The devices dialled in to the server line and the one the peer fields aim at
  // (main_window_devices.cpp).
  void wireDevices();
  void openDeviceWindow();
  void onDeviceEvent(DeviceEvent event, const DialInConnection &connection);
  void onServerAccepted(const std::string &address, uint16_t port, int64_t id);
  void targetConnection(const DialInConnection &connection);
  // Whether the peer fields name a connection the line still holds, looked up in its list.
  bool targetIsHeld() const;

  // Script page.
  void wireScriptPage();
  void refreshScripts();
  void onNewScriptClicked();
  void onEditScriptClicked();
  void onDeleteScriptClicked();
  QTreeWidgetItem *selectedScriptRow() const;
  static std::filesystem::path scriptPathOf(const QTreeWidgetItem &row);

  // The trend chart and the data recorder (main_window_trend.cpp).
  void wireTrendAndRecorder();
  void keepResult(const PollResult &result);
  void openTrendWindow();

  // SendWindow
  std::string commandText() const override;
  void setCrcText(const std::string &text) override;
  LineKind selectedLine() const override;
  std::string repeatIntervalText() const override;
  void setScriptPollingEnabled(bool enabled) override;

  // PollWindow
  Line *lineForPolling() override;
  TcpServerLine *serverLine() override;
  bool isPollingTicked() const override;
  void showResult(const std::filesystem::path &path, const std::string &value,
                  const std::string &frame, const std::string &answer) override;
  void setScriptControlsEnabled(bool enabled) override;
  void serveEvents() override;

  // ScriptRows
  void clearRows() override;
  void appendRow(const std::string &name, const std::filesystem::path &path) override;

  std::unique_ptr<Ui::MainWindow> ui_;
  std::filesystem::path runDirectory_;
  std::unique_ptr<SettingsFile> settings_;
  Clock clock_;
  std::unique_ptr<ScintillaLogView> logView_;
  // Before the log, which writes to it until the log goes.
  std::unique_ptr<LogFile> logFile_;
  std::unique_ptr<TrafficLog> log_;
  QMenu *logMenu_ = nullptr;
  QAction *logToFile_ = nullptr;
  std::unique_ptr<SerialLine> serial_;
  std::unique_ptr<TcpServerLine> server_;
  std::unique_ptr<TcpClientLine> client_;
  std::unique_ptr<SendPath> sendPath_;
  std::unique_ptr<ScriptStore> scripts_;
  std::unique_ptr<ScriptPoller> poller_;
  std::unique_ptr<TrendHistory> history_;
  std::unique_ptr<DataRecorder> recorder_;
  // Made at the first click of its button; a child window, gone with this one.
  QPointer<TrendWindow> trendWindow_;
  QPointer<DeviceWindow> deviceWindow_;
  // The registration ID of the device the peer fields aim at: when it dials in anew, its new
  // connection becomes the target at once.
  std::string targetDevice_;
  // Whether the line still holds the connection the peer fields name. Kept from the line's events:
  // asking the line's list at every accept costs a fleet's burst of connections a long pause.
  bool targetHeld_ = false;
  // Rows of the script list by the file system's bytes of their path, so that a polling pass
  // finds each row at once.
  QHash<QByteArray, QTreeWidgetItem *> scriptRows_;
};

} // namespace telvaro
