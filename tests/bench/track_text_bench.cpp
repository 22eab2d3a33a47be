// The text passes for one full player field, against copying the same bytes: the
// floor any clean-up of a field could reach.
#include <benchmark/benchmark.h>
#include <string.h>

#include "nowplaying/track_text.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t FieldSize = 256;

// 255 characters as a library holds them: mixed case, double spaces, punctuation.
void FillField(char (&field)[FieldSize]) {
  const char pattern[] = "the QUIET  hours (live 2003) & can't stop... ";
  for (size_t i = 0; i < FieldSize - 1; ++i) field[i] = pattern[i % (sizeof pattern - 1)];
  field[FieldSize - 1] = '\0';
}

void TextPasses(benchmark::State& state) {
  char source[FieldSize];
  FillField(source);
  char field[FieldSize];
  char result[FilteredTextSize];
  for (auto _ : state) {
    memcpy(field, source, FieldSize);
    benchmark::DoNotOptimize(field);
    FilterAndCut(NormaliseTrackText(field, Windows1252CodePage), result, 128, Windows1252CodePage);
    benchmark::DoNotOptimize(result);
  }
}

void CopySameBytes(benchmark::State& state) {
  char source[FieldSize];
  FillField(source);
  char field[FieldSize];
  for (auto _ : state) {
    memcpy(field, source, FieldSize);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(TextPasses);
BENCHMARK(CopySameBytes);
BENCHMARK_MAIN();
