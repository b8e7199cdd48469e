// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/trend_history.h"
#include "scripts/trend_view.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QChart;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;

namespace telvaro {

class TrendChartView;
class TrendLinesItem;

// Every polled script's value against time, one line per script, drawn from the history the
// main window keeps. A failed read breaks the line rather than being drawn across.
class TrendWindow : public QWidget {
  Q_OBJECT

public:
  // `folder` is where the export dialogs start.
  TrendWindow(const TrendHistory &history, QString folder, QWidget *parent = nullptr);
  ~TrendWindow() override;

  // Draws the history as it now stands. The window does this itself twice a second when
  // something came; tests call it to see the result at once.
  void redraw();
  // The range the time axis shows.
  TimeRange shownRange() const;
  // The line of a script as drawn, in the chart's values (x in milliseconds since the epoch):
  // one list of points for each stretch without a gap.
  QList<QList<QPointF>> lineOf(const QString &script) const;

  bool exportPng(const QString &path);
  bool exportCsv(const QString &path);

private:
  struct Line {
    // No points: it gives the script its legend entry and ties the axes to the chart.
    QLineSeries *legend = nullptr;
    QColor colour;
    QList<QList<QPointF>> stretches;
  };

  QWidget *buildControls();
  void addNewSeries();
  void addLegend(size_t index);
  void drawLines();
  std::vector<size_t> shownSeries() const;
  bool isShown(size_t index) const;
  void redrawIfChanged();
  void scheduleRedraw();
  void setAxes(TimeRange range, const std::vector<std::vector<TrendPoint>> &lines);
  void takeBoxZoom();
  void onPauseToggled(bool paused);
  void resetZoom();
  void showReadout(QPointF value);
  void askAndExportPng();
  void askAndExportCsv();
  TrendSpan span() const;
  // The chosen span ending at `end`, or at the newest sample.
  TimeRange spanEndingAt(std::optional<int64_t> end) const;

  const TrendHistory &history_;
  QString folder_;
  QChart *chart_ = nullptr;
  TrendChartView *view_ = nullptr;
  QDateTimeAxis *timeAxis_ = nullptr;
  QValueAxis *valueAxis_ = nullptr;
  TrendLinesItem *linesItem_ = nullptr;
  QListWidget *seriesList_ = nullptr;
  QComboBox *rangeBox_ = nullptr;
  QCheckBox *autoY_ = nullptr;
  QDoubleSpinBox *yMin_ = nullptr;
  QDoubleSpinBox *yMax_ = nullptr;
  QCheckBox *pause_ = nullptr;
  QLabel *readout_ = nullptr;
  std::vector<Line> lines_;
  QTimer refreshTimer_;
  uint64_t drawnRevision_ = 0;
  bool redrawPending_ = false;
  // The ranges the window last gave the axes: any other range on them is the user's box.
  TimeRange axesTime_;
  ValueRange axesValues_;
  std::optional<TimeRange> zoom_;
  std::optional<TimeRange> frozen_;
  // Whether the Y range was automatic before a box zoom fixed it.
  bool autoYBeforeZoom_ = true;
};

} // namespace telvaro
