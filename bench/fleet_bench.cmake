# SPDX-License-Identifier: GPL-3.0-or-later
# A thousand dialling devices on the server line while scripts poll twenty of them (not run by
# CTest; bench/fleet_bench.sh runs it).
if(TARGET telvaro_test_peers)
  add_executable(fleet_bench ${CMAKE_CURRENT_LIST_DIR}/fleet_bench.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/fleet_measures.cpp)
  target_link_libraries(fleet_bench PRIVATE telvaro_scripts telvaro_lines telvaro_log
                        telvaro_test_peers)
  telvaro_target_defaults(fleet_bench)
endif()
