#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>

namespace Ui {
class MainWindow;
}

namespace telvaro {

class ScintillaLogView;
class SettingsFile;
class TrafficLog;

// The program's one window. Everything it keeps lives in its controls and in the layers below;
// its slots read controls, call one function below and write controls back.
class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit MainWindow(const QString &runDirectory, QWidget *parent = nullptr);
  ~MainWindow() override;

  TrafficLog &trafficLog() { return *log_; }

private:
  void fillLists();
  void loadAndWireSettings();
  void wireCommandPage();
  void setCommand(const std::string &command);
  void showCommandCrc();
  void wireConverterPanel();
  void wireLog();
  void placeGapEditors();
  void showLineCounters();
  bool eventFilter(QObject *watched, QEvent *event) override;

  std::unique_ptr<Ui::MainWindow> ui_;
  QString runDirectory_;
  std::unique_ptr<SettingsFile> settings_;
  std::unique_ptr<ScintillaLogView> logView_;
  std::unique_ptr<TrafficLog> log_;
};

} // namespace telvaro
