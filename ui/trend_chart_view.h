// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChartView>

namespace telvaro {

// The chart's view: a box dragged with the left button zooms into it (Qt Charts does that), the
// wheel zooms the time axis around the pointer, the right button goes back to the whole range,
// and the pointer's place is told as it moves, for the read-out.
class TrendChartView : public QChartView {
  Q_OBJECT

public:
  explicit TrendChartView(QChart *chart, QWidget *parent = nullptr);

signals:
  // `value` is the pointer's place in the chart's values: x in milliseconds since the epoch.
  void pointerMoved(QPointF value);
  void pointerLeft();
  // `factor` below 1 zooms in.
  void wheelZoom(double anchorMs, double factor);
  void zoomReset();
  // The left button was let go: when a box was dragged, Qt Charts has set the axes to it.
  void leftReleased();

protected:
  void wheelEvent(QWheelEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
};

} // namespace telvaro
