# SPDX-License-Identifier: GPL-3.0-or-later
# The fleet against the real main window, offscreen (not run by CTest).
if(TARGET telvaro_ui AND TARGET telvaro_test_peers)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(fleet_window_bench ${CMAKE_CURRENT_LIST_DIR}/fleet_window_bench.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/fleet_measures.cpp)
  target_link_libraries(fleet_window_bench PRIVATE telvaro_ui telvaro_test_peers Qt6::Test)
  telvaro_target_defaults(fleet_window_bench)
endif()
