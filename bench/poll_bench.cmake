# SPDX-License-Identifier: GPL-3.0-or-later
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(poll_bench ${CMAKE_CURRENT_LIST_DIR}/poll_bench.cpp)
target_link_libraries(poll_bench PRIVATE telvaro_scripts telvaro_log Qt6::Widgets
                      benchmark::benchmark)
telvaro_target_defaults(poll_bench)
