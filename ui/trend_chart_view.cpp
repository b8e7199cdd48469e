// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/trend_chart_view.h"

#include <QWheelEvent>

#include <cmath>

namespace telvaro {

TrendChartView::TrendChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent) {
  setRubberBand(QChartView::RectangleRubberBand);
  setMouseTracking(true);
  setRenderHint(QPainter::Antialiasing);
}

void TrendChartView::wheelEvent(QWheelEvent *event) {
  const QPointF at = chart()->mapToValue(event->position());
  // One notch of a wheel is 120; each notch shows a fifth less or a quarter more.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0)
    emit wheelZoom(at.x(), std::pow(0.8, notches));
  event->accept();
}

void TrendChartView::mouseMoveEvent(QMouseEvent *event) {
  QChartView::mouseMoveEvent(event);
  if (chart()->plotArea().contains(event->position()))
    emit pointerMoved(chart()->mapToValue(event->position()));
  else
    emit pointerLeft();
}

void TrendChartView::mouseReleaseEvent(QMouseEvent *event) {
  // Qt Charts zooms out by a step on the right button; back to the whole range is what a user of
  // a plotting tool expects there.
  if (event->button() == Qt::RightButton) {
    emit zoomReset();
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton)
    emit leftReleased();
}

void TrendChartView::leaveEvent(QEvent *event) {
  QChartView::leaveEvent(event);
  emit pointerLeft();
}

} // namespace telvaro
