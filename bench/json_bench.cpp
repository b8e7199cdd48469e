// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing speed of JsonDocument next to RapidJSON and nlohmann::json, on the three
// documents commonly used to compare JSON readers. Our reader gets code page 936 text, as script
// files are; the peers get the original UTF-8. Each figure counts the bytes of the text that
// reader was given, or that writer produced.
//   json_bench [--benchmark_...]   data folder: $TELVARO_BENCH_DATA or ../shared/bench-data
#include "frame/codepage.h"
#include "json/json_document.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

struct Sample {
  std::string utf8;
  std::string cp936;
};

// Loads and converts each document once, then hands out the stored copy. The reference stays valid
// while other samples are added, because a std::map never moves its elements. An unreadable or
// empty file ends the whole run, so no benchmark gets empty text.
const Sample &sample(const std::string &name) {
  static std::map<std::string, Sample> loaded;
  auto found = loaded.find(name);
  if (found != loaded.end())
    return found->second;
  // The environment variable wins over the folder compiled in as a macro of the same name.
  const char *folder = std::getenv("TELVARO_BENCH_DATA");
  const std::string path = std::string(folder ? folder : TELVARO_BENCH_DATA) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  Sample s;
  s.utf8.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (s.utf8.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  s.cp936 = telvaro::Utf8ToCp936(s.utf8);
  return loaded.emplace(name, std::move(s)).first->second;
}

// The sample is fetched before the loop, so reading the file and converting it stay out of the
// timing. Each pass builds and destroys its own document, so both costs are counted.
void ParseTelvaro(benchmark::State &state, const char *name) {
  const std::string &text = sample(name).cp936;
  for (auto _ : state) {
    telvaro::JsonDocument document;
    if (!document.Parse(text))
      state.SkipWithError("parse failed");
    // Using the result keeps the compiler from dropping the parse as dead work.
    benchmark::DoNotOptimize(document.RootHandle());
  }
  // The size is that of the code page 936 text, which differs from the UTF-8 size wherever the
  // document holds non-ASCII characters.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseRapidJson(benchmark::State &state, const char *name) {
  const std::string &text = sample(name).utf8;
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError())
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(&document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseNlohmann(benchmark::State &state, const char *name) {
  const std::string &text = sample(name).utf8;
  for (auto _ : state) {
    // With its default arguments parse throws on malformed text, so there is no error state to
    // check here.
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(&document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The document is parsed once, outside the timing; the loop measures writing alone. Bytes are
// summed from the output, since writers may format the same document at different lengths.
void ToTextTelvaro(benchmark::State &state, const char *name) {
  telvaro::JsonDocument document;
  document.Parse(sample(name).cp936);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = document.ToText();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void ToTextRapidJson(benchmark::State &state, const char *name) {
  rapidjson::Document document;
  document.Parse(sample(name).utf8.c_str());
  size_t bytes = 0;
  for (auto _ : state) {
    // A fresh buffer each pass makes its allocation and growth part of the cost, as with the
    // strings the other two writers return.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    bytes += buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void ToTextNlohmann(benchmark::State &state, const char *name) {
  const nlohmann::json document = nlohmann::json::parse(sample(name).utf8);
  size_t bytes = 0;
  for (auto _ : state) {
    // Without arguments dump writes compact text, with no indentation or line breaks, like the
    // plain RapidJSON Writer.
    const std::string text = document.dump();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Joins the kind to each library's suffix and turns the document into a file name: Parse with
// canada registers ParseTelvaro, ParseRapidJson and ParseNlohmann, each given "canada.json". A new
// kind therefore needs all three functions. The last line has no semicolon because the use
// supplies it.
#define TELVARO_JSON_BENCH(kind, document)                                                         \
  BENCHMARK_CAPTURE(kind##Telvaro, document, #document ".json")->Unit(benchmark::kMillisecond);    \
  BENCHMARK_CAPTURE(kind##RapidJson, document, #document ".json")->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(kind##Nlohmann, document, #document ".json")->Unit(benchmark::kMillisecond)

TELVARO_JSON_BENCH(Parse, canada);
TELVARO_JSON_BENCH(Parse, citm_catalog);
TELVARO_JSON_BENCH(Parse, twitter);
TELVARO_JSON_BENCH(ToText, canada);
TELVARO_JSON_BENCH(ToText, citm_catalog);
TELVARO_JSON_BENCH(ToText, twitter);

} // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
