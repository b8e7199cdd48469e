# SPDX-License-Identifier: GPL-3.0-or-later
# Round trips of one read request through the lines, next to plain blocking reads and writes on
# the same device. Run by bench/exchange_bench.sh, which starts and stops the devices.
find_package(Qt6 REQUIRED COMPONENTS Core Network SerialPort)
add_executable(exchange_bench ${CMAKE_CURRENT_LIST_DIR}/exchange_bench.cpp)
target_link_libraries(exchange_bench PRIVATE telvaro_lines benchmark::benchmark)
telvaro_target_defaults(exchange_bench)
