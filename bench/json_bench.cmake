# SPDX-License-Identifier: GPL-3.0-or-later
# JSON reading and writing next to RapidJSON and nlohmann::json (bench/run_json_bench.sh installs
# both). Only their headers are used, and only here: without them the program is simply skipped.
find_path(TELVARO_RAPIDJSON_INCLUDE rapidjson/document.h)
find_path(TELVARO_NLOHMANN_INCLUDE nlohmann/json.hpp)
if(TARGET telvaro_json AND TELVARO_RAPIDJSON_INCLUDE AND TELVARO_NLOHMANN_INCLUDE)
  add_executable(json_bench ${CMAKE_CURRENT_SOURCE_DIR}/json_bench.cpp)
  target_include_directories(json_bench SYSTEM PRIVATE ${TELVARO_RAPIDJSON_INCLUDE}
                             ${TELVARO_NLOHMANN_INCLUDE})
  target_link_libraries(json_bench PRIVATE telvaro_json benchmark::benchmark)
  target_compile_definitions(json_bench PRIVATE
    TELVARO_BENCH_DATA="${PROJECT_SOURCE_DIR}/../shared/bench-data")
  telvaro_target_defaults(json_bench)
else()
  message(STATUS "json_bench skipped: RapidJSON or nlohmann::json headers not found")
endif()
