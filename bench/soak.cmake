# SPDX-License-Identifier: GPL-3.0-or-later
# The soak: the real window polling a pymodbus device for minutes (not run by CTest).
if(TARGET telvaro_ui AND TARGET telvaro_test_peers)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
  target_link_libraries(soak PRIVATE telvaro_ui telvaro_test_peers Qt6::Test)
  telvaro_target_defaults(soak)
endif()
