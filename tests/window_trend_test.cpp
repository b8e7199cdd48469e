// SPDX-License-Identifier: GPL-3.0-or-later
// The trend chart and the data recorder of the main window, polling pymodbus over the TCP client
// line.
#include "frame/codepage.h"
#include "lines/pause.h"
#include "scripts/trend_history.h"
#include "tests/support/peers.h"
#include "ui/tests/window_fixture.h"
#include "ui/trend_window.h"

#include <QChartView>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>

namespace telvaro {
namespace {

class WindowTrendTest : public WindowTest {
protected:
  // A holding register of `station`; pymodbus answers station 1 only.
  void writeScript(const char *name, const char *station, const char *reg, const char *valueType,
                   const char *formula) const {
    QDir(runDirectory.path()).mkpath("script");
    QFile file(QDir(runDirectory.path()).filePath(QStringLiteral("script/%1.json").arg(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(Utf8ToCp936(
        std::string(R"({"站号":")") + station + R"(","数据类型":"0","寄存器":")" + reg +
        R"(","数值类型":")" + valueType + R"(","小数位数":"假","读写":"1","上行公式":")" + formula +
        R"(","下发公式":""})")));
  }
  const TrendSeries *samplesOf(const char *name) const {
    for (const TrendHistory::Series &series : window->trendHistory().series())
      if (series.name == name)
        return &series.samples;
    return nullptr;
  }
  // Serves events until `done` holds, for at most ten seconds.
  static bool waitFor(const std::function<bool()> &done) {
    for (int waited = 0; waited < 10000; waited += 20) {
      if (done())
        return true;
      pauseServingMessages(20, PauseUnit::Milliseconds);
    }
    return done();
  }
  bool lastIsGap(const char *name) const {
    const TrendSeries *samples = samplesOf(name);
    return samples && !samples->empty() && std::isnan(samples->back().value);
  }
  bool lastIsValue(const char *name) const {
    const TrendSeries *samples = samplesOf(name);
    return samples && !samples->empty() && !std::isnan(samples->back().value);
  }
};

// A script whose device stops answering for a pass and then answers again has a gap in its line,
// with the reason under the pointer; the other script's line runs on; every result is in the
// day's data file.
TEST_F(WindowTrendTest, PolledValuesMakeTheLinesAndAFailedReadAGap) {
  auto device = StartModbusTcpDevice();
  ASSERT_TRUE(device);
  writeScript("scaled", "0", "40001", "0", R"(%s\/10)");
  writeScript("int32", "0", "40006", "5", "");
  openWindow();
  QTest::mouseClick(control<QCheckBox>("CheckBox_RecordData"), Qt::LeftButton);
  QTest::keyClicks(control<QLineEdit>("EditBox_Timeout"), "300");
  QTest::keyClicks(control<QLineEdit>("EditBox_RemoteIp"), "127.0.0.1");
  QTest::keyClicks(control<QLineEdit>("EditBox_RemotePort"), QString::number(device->port));
  QTest::mouseClick(control<QPushButton>("Button_OpenClient"), Qt::LeftButton);
  ASSERT_EQ(control<QPushButton>("Button_OpenClient")->text(), "关闭");
  QTest::mouseClick(control<QAbstractButton>("RadioBox_TcpClient"), Qt::LeftButton);

  // The chart opens before the first value and picks up what comes.
  QTest::mouseClick(control<QPushButton>("Button_Trend"), Qt::LeftButton);
  auto *trend = window->findChild<TrendWindow *>();
  ASSERT_NE(trend, nullptr);
  EXPECT_TRUE(trend->isVisible());

  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return lastIsValue("scaled") && lastIsValue("int32"); }));
  // Station 7 never answers: the next pass finds no answer for this script.
  writeScript("scaled", "6", "40001", "0", R"(%s\/10)");
  ASSERT_TRUE(waitFor([&] { return lastIsGap("scaled"); }));
  writeScript("scaled", "0", "40001", "0", R"(%s\/10)");
  ASSERT_TRUE(waitFor([&] { return lastIsValue("scaled"); }));
  QTest::mouseClick(control<QCheckBox>("CheckBox_ScriptPolling"), Qt::LeftButton);

  trend->redraw();
  const QList<QList<QPointF>> scaled = trend->lineOf("scaled");
  ASSERT_EQ(scaled.size(), 2) << "a line on each side of the gap";
  for (const QList<QPointF> &stretch : scaled)
    for (const QPointF &point : stretch)
      EXPECT_DOUBLE_EQ(point.y(), 12.3);
  const QList<QList<QPointF>> int32 = trend->lineOf("int32");
  ASSERT_EQ(int32.size(), 1);
  EXPECT_GE(int32.front().size(), 3);
  for (const QPointF &point : int32.front())
    EXPECT_DOUBLE_EQ(point.y(), -123456);

  // The pointer on the gap names why there is no value.
  const TrendSeries &samples = *samplesOf("scaled");
  int64_t gapMs = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::isnan(samples[i].value))
      gapMs = samples[i].timeMs;
  auto *view = trend->findChild<QChartView *>("ChartView_Trend");
  const QPointF scene = view->chart()->mapToPosition(QPointF(static_cast<qreal>(gapMs), 12.3),
                                                     view->chart()->series().front());
  QTest::mouseMove(view->viewport(), view->mapFromScene(scene));
  const QString readout = trend->findChild<QLabel *>("Label_TrendReadout")->text();
  EXPECT_TRUE(readout.contains(QStringLiteral("scaled: 报文效验错误"))) << readout.toStdString();

  QFile data(QDir(runDirectory.path())
                 .filePath(QDate::currentDate().toString(
                     QStringLiteral("'data/telvaro-data-'yyyy-MM-dd'.csv'"))));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << data.fileName().toStdString();
  const QByteArray bytes = data.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFtime,script,value,frame,answer,ok,device\r\n"));
  const QString text = QString::fromUtf8(bytes);
  EXPECT_TRUE(
      text.contains(QStringLiteral(",scaled,12.3,010300000001840A,010302007BF867,true,\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(",int32,-123456,")));
  EXPECT_TRUE(text.contains(QStringLiteral(",scaled,报文效验错误,070300000001")));
}

} // namespace
} // namespace telvaro
