// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program that runs lines: the lines need a running Qt application for
// their sockets, ports and timers.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
