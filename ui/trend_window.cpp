// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/trend_window.h"

#include "scripts/trend_csv.h"
#include "ui/message_box.h"
#include "ui/system_text.h"
#include "ui/trend_chart_view.h"
#include "ui/trend_lines_item.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace telvaro {

namespace {

// Twice a second at most: a poll a second per script needs no more, and the redraw stays off the
// message loop the rest of the time.
constexpr int kRefreshMs = 500;
// The read-out names samples this many pixels either side of the pointer.
constexpr double kReadoutReachPixels = 8;

// Script names are held as file-name bytes, so Qt's file-name decoding turns them into text. The
// list, the legend, the read-out and lineOf() all go through here, which is why lineOf() can
// compare a script's name as plain text.
QString nameOf(const std::string &scriptName) {
  return QFile::decodeName(QByteArray::fromStdString(scriptName));
}

// The colour depends on the index alone, so a script keeps its colour as later ones are added. The
// ten palette entries serve indexes 0 to 9; index 10 gets hue 1370 % 360 = 290 and index 11 gets
// 1507 % 360 = 67.
QColor colourOf(size_t index) {
  static const QColor palette[] = {
      QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),   QColor(214, 39, 40),
      QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127),
      QColor(188, 189, 34),  QColor(23, 190, 207)};
  constexpr size_t kColours = sizeof palette / sizeof palette[0];
  if (index < kColours)
    return palette[index];
  // Past the palette, hues a golden angle apart stay apart from their neighbours.
  return QColor::fromHsv(static_cast<int>((index * 137) % 360), 200, 190);
}

// Gives local time with milliseconds. The date part and its space take exactly 11 characters,
// which showReadout() counts on when it cuts them off.
QString timeText(int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Splits the drawn points into the stretches between breaks.
QList<QList<QPointF>> stretchesOf(const std::vector<TrendPoint> &points) {
  // A NaN value marks a break. The values 1, 2, NaN, NaN, 3 give the two stretches [1, 2] and [3]:
  // a break just sets the flag, and the next real point opens the new list, so NaNs at the start,
  // at the end or in a row leave no empty stretch.
  QList<QList<QPointF>> stretches;
  bool broken = true;
  for (const TrendPoint &point : points) {
    if (std::isnan(point.value)) {
      broken = true;
      continue;
    }
    if (broken)
      stretches.append(QList<QPointF>());
    broken = false;
    stretches.back().append(QPointF(static_cast<qreal>(point.timeMs), point.value));
  }
  return stretches;
}

} // namespace

// The history is held by reference and read on each redraw, so it must outlive the window.
// Qt::Window keeps this a window of its own even when it has a parent.
TrendWindow::TrendWindow(const TrendHistory &history, QString folder, QWidget *parent)
    : QWidget(parent, Qt::Window), history_(history), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("TrendWindow"));
  setWindowTitle(QStringLiteral("趋势图"));
  resize(1100, 620);

  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->setAlignment(Qt::AlignBottom);
  timeAxis_ = new QDateTimeAxis;
  timeAxis_->setTickCount(7);
  valueAxis_ = new QValueAxis;
  // The axes have to be on the chart before addLegend() attaches a series to them.
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  view_ = new TrendChartView(chart_, this);
  view_->setObjectName(QStringLiteral("ChartView_Trend"));
  linesItem_ = new TrendLinesItem(chart_);
  // The lines are stored in pixels, so a resize, or axis labels that grow wider, leaves them in
  // the wrong place until they are mapped again.
  connect(chart_, &QChart::plotAreaChanged, this, [this] { scheduleRedraw(); });

  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("Label_TrendReadout"));
  readout_->setTextFormat(Qt::PlainText);
  // The height of a line of text is kept while the label is empty; otherwise the chart beside it
  // could change size, and be redrawn, as the pointer enters and leaves.
  readout_->setMinimumHeight(readout_->fontMetrics().height() + 4);

  auto *chartColumn = new QVBoxLayout;
  chartColumn->addWidget(view_, 1);
  chartColumn->addWidget(readout_);
  auto *layout = new QHBoxLayout(this);
  // The controls must exist before the first redraw() below, which reads the script list, the
  // range box and the Y settings.
  layout->addWidget(buildControls());
  layout->addLayout(chartColumn, 1);

  connect(view_, &TrendChartView::leftReleased, this, &TrendWindow::takeBoxZoom);
  connect(view_, &TrendChartView::wheelZoom, this, [this](double anchorMs, double factor) {
    // Each wheel step starts from the range now shown, so steps add up. Once zoom_ is set, the
    // view stops following new samples; the Y settings are left as they are.
    zoom_ = ZoomAround(shownRange(), std::llround(anchorMs), factor);
    scheduleRedraw();
  });
  connect(view_, &TrendChartView::zoomReset, this, &TrendWindow::resetZoom);
  connect(view_, &TrendChartView::pointerMoved, this, &TrendWindow::showReadout);
  connect(view_, &TrendChartView::pointerLeft, readout_, &QLabel::clear);

  refreshTimer_.setInterval(kRefreshMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &TrendWindow::redrawIfChanged);
  refreshTimer_.start();
  // Drawn directly, not scheduled. This also clears the pending flag that filling in the controls
  // set, so the queued call finds nothing left to do.
  redraw();
}

TrendWindow::~TrendWindow() = default;

// Builds the left-hand panel and sets the member pointers to its controls. Most handlers just
// schedule a redraw, and the redraw reads the controls' state afresh, so there is no second copy
// of the settings to keep in step.
QWidget *TrendWindow::buildControls() {
  auto *panel = new QWidget(this);
  panel->setFixedWidth(190);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);

  seriesList_ = new QListWidget(panel);
  seriesList_->setObjectName(QStringLiteral("ListView_TrendSeries"));
  connect(seriesList_, &QListWidget::itemChanged, this, [this] { scheduleRedraw(); });
  column->addWidget(new QLabel(QStringLiteral("脚本："), panel));
  column->addWidget(seriesList_, 1);

  rangeBox_ = new QComboBox(panel);
  rangeBox_->setObjectName(QStringLiteral("ComboBox_TrendRange"));
  // The order of these entries must match the values of TrendSpan, because span() casts the chosen
  // index straight to it.
  rangeBox_->addItems({QStringLiteral("1 分钟"), QStringLiteral("10 分钟"),
                       QStringLiteral("1 小时"), QStringLiteral("24 小时"),
                       QStringLiteral("全部")});
  // Set before the signal is connected, so the handler below does not run for the starting choice.
  rangeBox_->setCurrentIndex(static_cast<int>(TrendSpan::TenMinutes));
  connect(rangeBox_, &QComboBox::currentIndexChanged, this, [this] {
    // A newly chosen span would have no effect while a zoom stood, since shownRange() puts the
    // zoom first.
    zoom_.reset();
    // Paused, the view keeps its right edge and takes the new width.
    if (frozen_)
      frozen_ = spanEndingAt(frozen_->endMs);
    scheduleRedraw();
  });
  column->addWidget(new QLabel(QStringLiteral("时间范围："), panel));
  column->addWidget(rangeBox_);

  autoY_ = new QCheckBox(QStringLiteral("自动Y轴范围"), panel);
  autoY_->setObjectName(QStringLiteral("CheckBox_TrendAutoY"));
  autoY_->setChecked(true);
  yMin_ = new QDoubleSpinBox(panel);
  yMin_->setObjectName(QStringLiteral("EditBox_TrendYMin"));
  yMax_ = new QDoubleSpinBox(panel);
  yMax_->setObjectName(QStringLiteral("EditBox_TrendYMax"));
  for (QDoubleSpinBox *box : {yMin_, yMax_}) {
    box->setRange(-1e12, 1e12);
    box->setDecimals(3);
    // Disabled to begin with because the automatic range starts checked; the toggled handler below
    // swaps the two states.
    box->setEnabled(false);
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { scheduleRedraw(); });
  }
  yMax_->setValue(100);
  connect(autoY_, &QCheckBox::toggled, this, [this](bool on) {
    yMin_->setEnabled(!on);
    yMax_->setEnabled(!on);
    scheduleRedraw();
  });
  column->addWidget(autoY_);
  auto *fixedRange = new QHBoxLayout;
  fixedRange->addWidget(yMin_);
  fixedRange->addWidget(new QLabel(QStringLiteral("至"), panel));
  fixedRange->addWidget(yMax_);
  column->addLayout(fixedRange);

  pause_ = new QCheckBox(QStringLiteral("暂停"), panel);
  pause_->setObjectName(QStringLiteral("CheckBox_TrendPause"));
  connect(pause_, &QCheckBox::toggled, this, &TrendWindow::onPauseToggled);
  column->addWidget(pause_);

  auto addButton = [panel, column](const char *name, const QString &text) {
    auto *button = new QPushButton(text, panel);
    button->setObjectName(QString::fromLatin1(name));
    column->addWidget(button);
    return button;
  };
  connect(addButton("Button_TrendResetZoom", QStringLiteral("复位缩放")), &QPushButton::clicked,
          this, &TrendWindow::resetZoom);
  connect(addButton("Button_TrendExportPng", QStringLiteral("导出PNG...")), &QPushButton::clicked,
          this, &TrendWindow::askAndExportPng);
  connect(addButton("Button_TrendExportCsv", QStringLiteral("导出CSV...")), &QPushButton::clicked,
          this, &TrendWindow::askAndExportCsv);
  auto *hint = new QLabel(QStringLiteral("拖动框选放大，滚轮缩放时间轴，右键复位。"), panel);
  hint->setWordWrap(true);
  column->addWidget(hint);
  return panel;
}

TrendSpan TrendWindow::span() const { return static_cast<TrendSpan>(rangeBox_->currentIndex()); }

// The order is the rule: a zoom wins over a pause, and a pause over the live range. The live range
// is worked out anew on each call, so it moves on as samples arrive.
TimeRange TrendWindow::shownRange() const {
  if (zoom_)
    return *zoom_;
  if (frozen_)
    return *frozen_;
  return spanEndingAt(std::nullopt);
}

// The first and last sample of each series stand for its earliest and latest time, which needs
// samples in time order. Hidden scripts count too, so hiding one does not shift the time axis.
// With no samples at all, the current time stands in for both ends.
TimeRange TrendWindow::spanEndingAt(std::optional<int64_t> end) const {
  std::optional<int64_t> earliest;
  std::optional<int64_t> latest;
  for (const TrendHistory::Series &series : history_.series()) {
    if (series.samples.empty())
      continue;
    earliest = std::min(earliest.value_or(series.samples[0].timeMs), series.samples[0].timeMs);
    latest = std::max(latest.value_or(series.samples.back().timeMs), series.samples.back().timeMs);
  }
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  return SpanRange(span(), earliest.value_or(now), end.value_or(latest.value_or(now)));
}

// A script's index is the same in lines_, in the list widget and in the history's series, and much
// of this class relies on it. It holds as long as the history adds new series at the end and
// neither removes nor reorders them.
void TrendWindow::addNewSeries() {
  // Adding an item and setting its check state or colour would otherwise emit itemChanged, and so
  // ask for another redraw from within redraw().
  const QSignalBlocker quiet(seriesList_);
  while (lines_.size() < history_.series().size()) {
    const size_t index = lines_.size();
    // The entry goes in before addLegend(), which looks it up by index.
    lines_.push_back({nullptr, colourOf(index), {}});
    auto *item = new QListWidgetItem(nameOf(history_.series()[index].name), seriesList_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setForeground(lines_.back().colour);
    addLegend(index);
  }
}

// The series stays without points; it is there for its legend entry. A click on that entry flips
// the check box in the list, whose itemChanged signal then schedules the redraw, so the list and
// the legend cannot disagree.
void TrendWindow::addLegend(size_t index) {
  Line &line = lines_[index];
  line.legend = new QLineSeries(chart_);
  line.legend->setName(nameOf(history_.series()[index].name));
  QPen pen(line.colour);
  pen.setWidthF(1.5);
  line.legend->setPen(pen);
  chart_->addSeries(line.legend);
  line.legend->attachAxis(timeAxis_);
  line.legend->attachAxis(valueAxis_);
  for (QLegendMarker *marker : chart_->legend()->markers(line.legend))
    connect(marker, &QLegendMarker::clicked, this, [this, index] {
      QListWidgetItem *item = seriesList_->item(static_cast<int>(index));
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

// The check box is the one place where a script's visibility is stored. Drawing, read-out and CSV
// export all ask here.
bool TrendWindow::isShown(size_t index) const {
  return seriesList_->item(static_cast<int>(index))->checkState() == Qt::Checked;
}

std::vector<size_t> TrendWindow::shownSeries() const {
  std::vector<size_t> shown;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (isShown(i))
      shown.push_back(i);
  return shown;
}

// Runs in a fixed order: new scripts get their rows first, since isShown() needs them; then the
// points are reduced; then the axes are set; and the lines come last, because drawLines() maps
// points by the ranges found on the axes.
void TrendWindow::redraw() {
  // Cleared at the start, so that a plot area change caused by the new axis labels can schedule a
  // further redraw.
  redrawPending_ = false;
  drawnRevision_ = history_.revision();
  addNewSeries();
  const TimeRange range = shownRange();
  // One column per pixel of plot width, and at least one, as the plot area may have no width
  // before the first layout.
  const int columns = std::max(1, static_cast<int>(chart_->plotArea().width()));
  std::vector<std::vector<TrendPoint>> drawn;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::vector<TrendPoint> points;
    if (isShown(i))
      points = ReduceToColumns(history_.series()[i].samples, range, columns);
    // Kept in chart values, not pixels: drawLines() maps them and lineOf() hands them out. A
    // hidden script gets an empty list, which clears what was drawn for it before.
    lines_[i].stretches = stretchesOf(points);
    // A hidden script's legend entry stays, greyed, so that a click brings it back.
    for (QLegendMarker *marker : chart_->legend()->markers(lines_[i].legend))
      marker->setLabelBrush(isShown(i) ? chart_->legend()->labelColor() : QColor(Qt::gray));
    drawn.push_back(std::move(points));
  }
  setAxes(range, drawn);
  drawLines();
}

void TrendWindow::drawLines() {
  const QRectF plot = chart_->plotArea();
  const double start = static_cast<double>(timeAxis_->min().toMSecsSinceEpoch());
  const double end = static_cast<double>(timeAxis_->max().toMSecsSinceEpoch());
  const double low = valueAxis_->min();
  const double high = valueAxis_->max();
  // Pixels per millisecond: ten minutes over 900 pixels give 900 / 600000 = 0.0015, so a point
  // five minutes in lies 450 pixels from the left edge. An axis of no extent gets scale 0 instead
  // of a division by zero.
  const double xScale = end > start ? plot.width() / (end - start) : 0;
  const double yScale = high > low ? plot.height() / (high - low) : 0;
  std::vector<TrendLinesItem::Line> pixels;
  for (const Line &line : lines_) {
    TrendLinesItem::Line mapped{line.colour, {}};
    for (const QList<QPointF> &stretch : line.stretches) {
      // Pixel y grows downwards, so values are measured up from the bottom edge. With values 0 to
      // 100 on a height of 400 the scale is 4, and the value 25 lies 100 pixels above the bottom.
      QPolygonF polyline;
      polyline.reserve(stretch.size());
      for (const QPointF &point : stretch)
        polyline.append(QPointF(plot.left() + (point.x() - start) * xScale,
                                plot.bottom() - (point.y() - low) * yScale));
      mapped.stretches.append(std::move(polyline));
    }
    pixels.push_back(std::move(mapped));
  }
  linesItem_->setLines(std::move(pixels));
}

void TrendWindow::setAxes(TimeRange range, const std::vector<std::vector<TrendPoint>> &lines) {
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(range.startMs),
                      QDateTime::fromMSecsSinceEpoch(range.endMs));
  // The comparisons are strict: exactly ten minutes still shows seconds, an hour or a day shows
  // hours and minutes, and a range of more than two days adds the date.
  const int64_t width = range.endMs - range.startMs;
  timeAxis_->setFormat(width > 2LL * 24 * 3600 * 1000 ? QStringLiteral("MM-dd HH:mm")
                       : width > 10LL * 60 * 1000     ? QStringLiteral("HH:mm")
                                                      : QStringLiteral("HH:mm:ss"));
  // The typed limits may be in either order: 100 and 20 give the range 20 to 100. In automatic
  // mode, 0 to 1 is used when the drawn points yield no range.
  const ValueRange values = autoY_->isChecked()
                                ? AutoValueRange(lines).value_or(ValueRange{0, 1})
                                : ValueRange{std::min(yMin_->value(), yMax_->value()),
                                             std::max(yMin_->value(), yMax_->value())};
  valueAxis_->setRange(values.low, values.high);
  // Read back from the axes rather than copied from the arguments, so that takeBoxZoom() compares
  // like with like even if an axis adjusted what it was given.
  axesTime_ = {timeAxis_->min().toMSecsSinceEpoch(), timeAxis_->max().toMSecsSinceEpoch()};
  axesValues_ = {valueAxis_->min(), valueAxis_->max()};
}

// Called on each release of the left button, also after a plain click. Axes that still have the
// ranges setAxes() recorded mean that no box was drawn, and nothing changes.
void TrendWindow::takeBoxZoom() {
  const TimeRange time{timeAxis_->min().toMSecsSinceEpoch(), timeAxis_->max().toMSecsSinceEpoch()};
  if (time.startMs == axesTime_.startMs && time.endMs == axesTime_.endMs &&
      valueAxis_->min() == axesValues_.low && valueAxis_->max() == axesValues_.high)
    return;
  // The view holds that stretch of time and those values until the zoom is reset.
  if (!zoom_)
    autoYBeforeZoom_ = autoY_->isChecked();
  zoom_ = time;
  const double low = valueAxis_->min();
  const double high = valueAxis_->max();
  {
    // With the signals blocked, these changes start no handlers. The toggled handler is what
    // normally enables the two boxes, so that is done by hand below.
    const QSignalBlocker quietMin(yMin_);
    const QSignalBlocker quietMax(yMax_);
    const QSignalBlocker quietAuto(autoY_);
    autoY_->setChecked(false);
    yMin_->setEnabled(true);
    yMax_->setEnabled(true);
    yMin_->setValue(low);
    yMax_->setValue(high);
  }
  scheduleRedraw();
}

void TrendWindow::resetZoom() {
  // With the zoom gone, shownRange() falls back to the frozen range while paused, and to the live
  // one otherwise.
  zoom_.reset();
  if (autoYBeforeZoom_)
    autoY_->setChecked(true);
  autoYBeforeZoom_ = false;
  scheduleRedraw();
}

// A pause fixes the range, not the data: the range is copied once, while the history and the
// refresh timer carry on.
void TrendWindow::onPauseToggled(bool paused) {
  if (paused)
    frozen_ = shownRange();
  else
    frozen_.reset();
  scheduleRedraw();
}

// The timer also runs while the window is hidden. Skipping the work then loses nothing:
// drawnRevision_ stays behind, so the first tick after the window is shown again catches up.
void TrendWindow::redrawIfChanged() {
  if (!isVisible())
    return;
  // Paused or zoomed, new samples outside the view change nothing that shows; they are drawn
  // anyway, since a sample may land inside a zoom that reaches the present.
  if (redrawPending_ || history_.revision() != drawnRevision_)
    redraw();
}

// Requests made before the queued call runs are merged into one redraw. If redraw() is called
// directly in the meantime, it clears the flag and the queued call does nothing.
void TrendWindow::scheduleRedraw() {
  if (redrawPending_)
    return;
  redrawPending_ = true;
  // After the event that asked for it: a box zoom changes both axes, one redraw serves both.
  QTimer::singleShot(0, this, [this] {
    if (redrawPending_)
      redraw();
  });
}

void TrendWindow::showReadout(QPointF value) {
  const QRectF plot = chart_->plotArea();
  const TimeRange range = shownRange();
  // Turns the reach in pixels into time at the current zoom: ten minutes over 1000 pixels are 600
  // ms per pixel, so samples up to 4800 ms either side of the pointer are looked for.
  const double msPerPixel =
      plot.width() > 0 ? static_cast<double>(range.endMs - range.startMs) / plot.width() : 0;
  const auto time = std::llround(value.x());
  QString text = timeText(time);
  for (const ReadoutEntry &entry :
       ReadoutAt(history_, shownSeries(), time, std::llround(msPerPixel * kReadoutReachPixels))) {
    const QString name = nameOf(history_.series()[entry.series].name);
    text += QStringLiteral("    %1: %2").arg(name, fromSystemText(entry.text));
    if (entry.gap)
      text += QStringLiteral("（无数值，%1）").arg(timeText(entry.timeMs).mid(11));
  }
  readout_->setText(text);
}

// An unknown script and a hidden one both give an empty list.
QList<QList<QPointF>> TrendWindow::lineOf(const QString &script) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (nameOf(history_.series()[i].name) == script)
      return lines_[i].stretches;
  return {};
}

// Takes the chart view as it looks on screen, at its present size, without the controls or the
// read-out.
bool TrendWindow::exportPng(const QString &path) { return view_->grab().save(path, "PNG"); }

// Exports the checked scripts over the range now shown, from the history rather than from the
// reduced points on screen. QSaveFile puts the file in place at commit(), so a failed or short
// write leaves an existing file of that name as it was.
bool TrendWindow::exportCsv(const QString &path) {
  QSaveFile file(path);
  const std::string csv = TrendCsv(history_, shownSeries(), shownRange());
  return file.open(QIODevice::WriteOnly) &&
         file.write(csv.data(), static_cast<qint64>(csv.size())) ==
             static_cast<qint64>(csv.size()) &&
         file.commit();
}

void TrendWindow::askAndExportPng() {
  // The quoted parts of the format are copied literally; the rest is filled in from the current
  // time, down to the second.
  const QString suggested = QDir(folder_).filePath(QDateTime::currentDateTime().toString(
      QStringLiteral("'telvaro-trend-'yyyyMMdd-HHmmss'.png'")));
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出PNG"), suggested,
                                                    QStringLiteral("PNG 图片 (*.png)"));
  if (path.isEmpty() || exportPng(path))
    return;
  showMessage(this, QStringLiteral("导出PNG失败：%1").arg(path), QStringLiteral("错误提示"),
              QMessageBox::Critical);
}

void TrendWindow::askAndExportCsv() {
  const QString suggested = QDir(folder_).filePath(QDateTime::currentDateTime().toString(
      QStringLiteral("'telvaro-trend-'yyyyMMdd-HHmmss'.csv'")));
  // A cancelled dialog gives an empty path and ends quietly. Otherwise the export runs inside the
  // condition below, and the message appears when it returns false.
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出CSV"), suggested,
                                                    QStringLiteral("CSV 文件 (*.csv)"));
  if (path.isEmpty() || exportCsv(path))
    return;
  showMessage(this, QStringLiteral("导出CSV失败：%1").arg(path), QStringLiteral("错误提示"),
              QMessageBox::Critical);
}

} // namespace telvaro
