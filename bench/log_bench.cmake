# SPDX-License-Identifier: GPL-3.0-or-later
add_executable(log_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
target_link_libraries(log_bench PRIVATE telvaro_log benchmark::benchmark)
telvaro_target_defaults(log_bench)
