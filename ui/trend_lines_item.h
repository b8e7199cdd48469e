// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPolygonF>

#include <vector>

class QChart;

namespace telvaro {

// The lines of the trend chart, drawn over the chart's plot area as polylines in pixels. Qt
// Charts draws the axes, the grid and the legend; its own line series rebuild a stroked outline
// of every line on each change, which for 20 lines of a day took longer than a redraw may.
class TrendLinesItem : public QGraphicsItem {
public:
  struct Line {
    QColor colour;
    // In the chart's pixels; each stretch without a gap is one polyline.
    QList<QPolygonF> stretches;
  };

  explicit TrendLinesItem(QChart *chart);

  void setLines(std::vector<Line> lines);

  QRectF boundingRect() const override;
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
  QChart *chart_;
  std::vector<Line> lines_;
};

} // namespace telvaro
