// SPDX-License-Identifier: GPL-3.0-or-later
// The trend window over a history the test fills: lines and their gaps, hiding, pause, zoom, the
// read-out and export.
#include "frame/codepage.h"
#include "scripts/trend_history.h"
#include "ui/tests/window_fixture.h"
#include "ui/trend_window.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include <cmath>

namespace telvaro {
namespace {

// Sample times are this plus second * 1000, so expected ranges read as offsets in milliseconds.
constexpr int64_t kStart = 1'709'251'200'000; // 2024-03-01T00:00:00Z

// Shows a trend window over a history with known values, so that each expected number can be
// worked out from the second it belongs to. SetUp fills the history, shows the window and draws
// once; the tests then act through the controls or the chart's viewport and read back lineOf,
// shownRange, the read-out or an exported file. After changing the history or a control, a test
// calls redraw itself before it looks at the result.
class TrendWindowTest : public ::testing::Test {
protected:
  // Declared before window, which is built from it, so it is destroyed after the window.
  TrendHistory history;
  QTemporaryDir folder;
  std::unique_ptr<TrendWindow> window;

  // Ten minutes of "a" rising by one each second with a gap of 20 s at minute 5, and of "b"
  // steady at -5.
  void SetUp() override {
    for (int64_t second = 0; second < 600; ++second) {
      // Seconds 300 to 319 hold an error text instead of a number, and it is this text that breaks
      // the line.
      const bool gap = second >= 300 && second < 320;
      history.add("a", kStart + second * 1000,
                  gap ? Utf8ToCp936("报文效验错误") : std::to_string(second));
      history.add("b", kStart + second * 1000 + 500, "-5");
    }
    window = std::make_unique<TrendWindow>(history, folder.path());
    window->show();
    // The chart needs its real size on screen before values can be mapped to pixels for the mouse.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->redraw();
  }

  template <typename T> T *control(const char *name) const {
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QChartView *view() const { return control<QChartView>("ChartView_Trend"); }
  // Where a value of the chart is on the view's viewport.
  QPoint pointOf(int64_t timeMs, double value) const {
    // mapToPosition takes its axes from a series, so the chart must have at least one. The result
    // holds only for the range shown now: ask again after a zoom.
    const QPointF scene = view()->chart()->mapToPosition(QPointF(static_cast<qreal>(timeMs), value),
                                                         view()->chart()->series().front());
    return view()->mapFromScene(scene);
  }
  // On its box: a check box in a column is wider than its caption, and its blank part takes no
  // click.
  static void tick(QCheckBox *box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  void add(int64_t second, const char *a) {
    history.add("a", kStart + second * 1000, a);
    history.add("b", kStart + second * 1000 + 500, "-5");
  }
};

TEST_F(TrendWindowTest, DrawsEachScriptBrokenAtItsGapsAndHidesItOnRequest) {
  // The 10-minute span shows every sample: fewer than two a pixel column.
  const QList<QList<QPointF>> a = window->lineOf("a");
  // One piece before the gap, seconds 0 to 299, and one after it, 320 to 599.
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[0].size(), 300);
  EXPECT_EQ(a[0].back(), QPointF(static_cast<qreal>(kStart + 299'000), 299));
  EXPECT_EQ(a[1].front(), QPointF(static_cast<qreal>(kStart + 320'000), 320));
  const QList<QList<QPointF>> b = window->lineOf("b");
  // The error text in "a" must not break "b", which has samples throughout.
  ASSERT_EQ(b.size(), 1);
  for (const QPointF &point : b.front())
    ASSERT_EQ(point.y(), -5);

  auto *list = control<QListWidget>("ListView_TrendSeries");
  ASSERT_EQ(list->count(), 2);
  list->item(0)->setCheckState(Qt::Unchecked);
  window->redraw();
  EXPECT_TRUE(window->lineOf("a").isEmpty());
  EXPECT_EQ(window->lineOf("b").size(), 1);
}

TEST_F(TrendWindowTest, PauseHoldsTheViewWhileValuesArrive) {
  const TimeRange live = window->shownRange();
  // The newest sample is the last of "b": 599 * 1000 + 500.
  EXPECT_EQ(live.endMs, kStart + 599'500);
  tick(control<QCheckBox>("CheckBox_TrendPause"));
  ASSERT_TRUE(control<QCheckBox>("CheckBox_TrendPause")->isChecked());
  // Another minute goes into the history while the view is held. Once the pause ends, the view
  // must catch up to 659 * 1000 + 500.
  for (int64_t second = 600; second < 660; ++second)
    add(second, "1");
  window->redraw();
  EXPECT_EQ(window->shownRange().endMs, live.endMs);
  EXPECT_EQ(window->shownRange().startMs, live.startMs);
  tick(control<QCheckBox>("CheckBox_TrendPause"));
  window->redraw();
  EXPECT_EQ(window->shownRange().endMs, kStart + 659'500);
}

TEST_F(TrendWindowTest, ZoomsByWheelAndByBoxAndGoesBackOnTheRightButton) {
  const TimeRange whole = window->shownRange();
  const QPoint middle = pointOf(kStart + 300'000, 0);
  // An angle of 120 is one notch, which TrendChartView turns into a factor of 0.8: ten minutes
  // become eight. The second of slack allows for rounding to pixels.
  QWheelEvent wheel(middle, view()->viewport()->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view()->viewport(), &wheel);
  const TimeRange wheeled = window->shownRange();
  EXPECT_NEAR(static_cast<double>(wheeled.endMs - wheeled.startMs),
              0.8 * static_cast<double>(whole.endMs - whole.startMs), 1000);
  EXPECT_LT(wheeled.startMs, kStart + 300'000);
  EXPECT_GT(wheeled.endMs, kStart + 300'000);

  // A box around minute 2 to minute 3 and values 100 to 200.
  const QPoint from = pointOf(kStart + 120'000, 200);
  const QPoint to = pointOf(kStart + 180'000, 100);
  QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, from);
  // The rubber band grows with mouse moves, so a press and a release alone would not draw a box.
  QTest::mouseMove(view()->viewport(), (from + to) / 2);
  QTest::mouseMove(view()->viewport(), to);
  QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, to);
  QApplication::processEvents();
  const TimeRange boxed = window->shownRange();
  EXPECT_NEAR(static_cast<double>(boxed.startMs), static_cast<double>(kStart + 120'000), 2000);
  EXPECT_NEAR(static_cast<double>(boxed.endMs), static_cast<double>(kStart + 180'000), 2000);
  // The box also fixes the value range, so automatic scaling has to go off.
  EXPECT_FALSE(control<QCheckBox>("CheckBox_TrendAutoY")->isChecked());
  const QList<QList<QPointF>> a = window->lineOf("a");
  ASSERT_FALSE(a.isEmpty());
  // The box's samples and one either side, no more: the line is cut to the zoomed range.
  EXPECT_LE(a.front().size(), 63);

  // The view resets on the right button's release. No samples have arrived since, so the whole
  // range is exactly the first one.
  QTest::mouseClick(view()->viewport(), Qt::RightButton, {}, to);
  QApplication::processEvents();
  EXPECT_EQ(window->shownRange().startMs, whole.startMs);
  EXPECT_EQ(window->shownRange().endMs, whole.endMs);
  EXPECT_TRUE(control<QCheckBox>("CheckBox_TrendAutoY")->isChecked());
}

TEST_F(TrendWindowTest, TheReadOutNamesTimeValuesAndWhyALineHasAGap) {
  auto *readout = control<QLabel>("Label_TrendReadout");
  // The pointer is at value 0, far from the line at 100: the time under it decides what is read
  // out.
  QTest::mouseMove(view()->viewport(), pointOf(kStart + 100'000, 0));
  EXPECT_TRUE(readout->text().contains(QStringLiteral("a: 100"))) << readout->text().toStdString();
  EXPECT_TRUE(readout->text().contains(QStringLiteral("b: -5"))) << readout->text().toStdString();
  // Second 310 lies inside the gap, where the stored text takes the place of a number.
  QTest::mouseMove(view()->viewport(), pointOf(kStart + 310'000, 0));
  EXPECT_TRUE(readout->text().contains(QStringLiteral("a: 报文效验错误")))
      << readout->text().toStdString();
}

TEST_F(TrendWindowTest, ExportsThePictureAndTheShownData) {
  const QString png = QDir(folder.path()).filePath("chart.png");
  ASSERT_TRUE(window->exportPng(png));
  const QImage picture(png);
  // The picture is in device pixels, so a screen scaled by 2 gives twice the view's width and
  // height.
  EXPECT_EQ(picture.size(), view()->size() * view()->devicePixelRatio());

  control<QComboBox>("ComboBox_TrendRange")->setCurrentIndex(0); // the last minute
  control<QListWidget>("ListView_TrendSeries")->item(1)->setCheckState(Qt::Unchecked);
  window->redraw();
  const QString csvPath = QDir(folder.path()).filePath("shown.csv");
  ASSERT_TRUE(window->exportCsv(csvPath));
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  // A UTF-8 byte order mark, then the header with CRLF. The last hex escape ends before "time"
  // because t is not a hex digit.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFtime,script,value\r\n"));
  const QStringList rows = QString::fromUtf8(bytes).split("\r\n", Qt::SkipEmptyParts);
  // The range ends at 599.5 s and starts a minute earlier at 539.5 s, which leaves seconds 540 to
  // 599 of "a": 60 rows and the header.
  ASSERT_EQ(rows.size(), 61) << "the header and the last minute of a";
  EXPECT_TRUE(rows.back().endsWith(QStringLiteral(",a,599"))) << rows.back().toStdString();
  EXPECT_TRUE(rows.filter(QStringLiteral(",b,")).isEmpty());
}

// The recorder's switch on the script page: remembered in setup.ini; a file that cannot be
// written switches it off and says why once in the log.
class RecordDataTest : public WindowTest {};

TEST_F(RecordDataTest, AFileThatCannotBeWrittenSwitchesItOffAndSaysWhyOnce) {
  QDir(runDirectory.path()).mkpath("script");
  QFile script(QDir(runDirectory.path()).filePath("script/a.json"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QByteArray::fromStdString(
      Utf8ToCp936(R"({"站号":"0","数据类型":"0","寄存器":"40001","数值类型":"0"})")));
  script.close();
  // A plain file takes the name "data", so no folder of that name can be made and nothing can be
  // written below it.
  QFile blocker(QDir(runDirectory.path()).filePath("data"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  openWindow();
  auto *record = control<QCheckBox>("CheckBox_RecordData");
  QTest::mouseClick(record, Qt::LeftButton);
  ASSERT_TRUE(record->isChecked());

  // No line is open: each pass gives a result at once, without an answer.
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  // qWait runs the event loop, so polling goes on while this waits, in steps of 20 ms up to about
  // 5 s.
  for (int waited = 0; waited < 5000 && window->trendHistory().series().empty(); waited += 20)
    QTest::qWait(20);
  // Two samples mean a second result came in after the first, so a message repeated for each
  // result would be counted twice below.
  for (int waited = 0; waited < 5000 && window->trendHistory().series()[0].samples.size() < 2;
       waited += 20)
    QTest::qWait(20);
  // Stops polling, so the checks do not race with further passes.
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);

  // The failed write switched the box off; the test clicked it only once.
  EXPECT_FALSE(record->isChecked());
  const QString log = control<QsciScintilla>("CodeStyleEdit_Log")->text();
  EXPECT_EQ(log.count(QStringLiteral("无法写入数据文件: ")), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(QDir(runDirectory.path()).filePath("data"))) << log.toStdString();

  // This destroys the window that record points into, so the box is looked up again. It is ticked
  // in the new window although the failure had cleared it in the old one.
  openWindow();
  EXPECT_TRUE(control<QCheckBox>("CheckBox_RecordData")->isChecked())
      << "the operator's choice stays in setup.ini";
}

} // namespace
} // namespace telvaro
