// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/trend_lines_item.h"

#include <QChart>
#include <QPainter>

namespace telvaro {

namespace {

constexpr qsizetype kSmoothPointsAtMost = 4000;

} // namespace

TrendLinesItem::TrendLinesItem(QChart *chart) : QGraphicsItem(chart), chart_(chart) {
  // Above the plot area's background and grid, below nothing the user points at.
  setZValue(10);
  setAcceptedMouseButtons(Qt::NoButton);
  // Painted again only when the lines change, not when a box is dragged over them.
  setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

void TrendLinesItem::setLines(std::vector<Line> lines) {
  prepareGeometryChange();
  lines_ = std::move(lines);
  update();
}

QRectF TrendLinesItem::boundingRect() const { return chart_->plotArea(); }

void TrendLinesItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  painter->save();
  painter->setClipRect(chart_->plotArea());
  // Smoothed lines cost ten times the plain ones; a day of 20 lines is dense enough to look the
  // same without, a few minutes of them are not.
  qsizetype points = 0;
  for (const Line &line : lines_)
    for (const QPolygonF &stretch : line.stretches)
      points += stretch.size();
  const bool smooth = points <= kSmoothPointsAtMost;
  painter->setRenderHint(QPainter::Antialiasing, smooth);
  for (const Line &line : lines_) {
    QPen pen(line.colour);
    pen.setWidthF(smooth ? 1.5 : 1);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(line.colour);
    for (const QPolygonF &stretch : line.stretches) {
      // A value alone between two gaps would be no line at all: it gets a dot.
      if (stretch.size() == 1)
        painter->drawEllipse(stretch.front(), 2, 2);
      else
        painter->drawPolyline(stretch);
    }
  }
  painter->restore();
}

} // namespace telvaro
