# SPDX-License-Identifier: GPL-3.0-or-later
# The log view over days: resident memory of the real window after many records, and the longest
# stretch without serving events while records arrive (not run by CTest).
if(TARGET telvaro_ui)
  add_executable(log_ceiling_bench ${CMAKE_CURRENT_LIST_DIR}/log_ceiling_bench.cpp)
  target_link_libraries(log_ceiling_bench PRIVATE telvaro_ui)
  telvaro_target_defaults(log_ceiling_bench)
endif()
