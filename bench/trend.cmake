# SPDX-License-Identifier: GPL-3.0-or-later
# The trend chart over a day of values: resident memory, the redraw, adding points, and the
# longest pause of the window while points arrive (not run by CTest). Also shows such a day for
# the README's picture.
if(TARGET telvaro_ui)
  add_executable(trend_bench ${CMAKE_CURRENT_LIST_DIR}/trend_bench.cpp)
  target_link_libraries(trend_bench PRIVATE telvaro_ui)
  telvaro_target_defaults(trend_bench)
endif()
