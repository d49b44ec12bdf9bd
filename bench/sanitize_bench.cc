// The storage sanitiser runs on every captured text and every stored model
// output, so its common case (clean prose, code and chat) must stay cheap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ombrix_memory/sanitize.h"
#include "ombrix_redact/unicode.h"

namespace {

// A captured screen's worth of text: a chat thread, an editor buffer and a
// browser page, as the capture poller sees them.
const char* const kCapturedLines[] = {
    "Mika Tanaka 10:42 AM: can we move the design review to Thursday? The onboarding flow still needs copy.",
    "Jonas: sure, I'll update the calendar invite and send the agenda by end of day.",
    "int parse_header(const char* data, size_t size) { if (size < 16) return -1; return memcmp(data, kMagic, 16); }",
    "for (auto& row : rows) { total += row.amount; if (row.flagged) flagged.push_back(row.id); }",
    "Quarterly planning — Q3 goals: ship offline sync, cut p95 latency below 120 ms, hire two engineers.",
    "See https://docs.example.com/guides/getting-started#install for the install steps and version notes.",
    "週次定例の議事録：来週までにデザインレビューの資料を準備する。担当は田中さん。",
    "Order #48213 shipped on 2026-12-14; tracking will be available within 24 hours.",
    "Reminder: the offsite is at 9:30 in room 4B, bring the printed roadmap and the budget sheet.",
    "git commit -m \"Fix race in the upload queue when the network drops mid-transfer\"",
};

std::string captured_screen(size_t bytes) {
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) {
    text += kCapturedLines[i % std::size(kCapturedLines)];
    text += '\n';
  }
  return text;
}

// The rarer capture: a terminal with a pasted credential and text copied from a
// page with invisible formatting characters.
std::string captured_with_secrets(size_t bytes) {
  std::string text = captured_screen(bytes / 2);
  text += "export OPENAI_API_KEY=sk-proj-4f9c2b7e1d8a6f3c5e0b9d2a7c4e1f8b\n";
  text += "curl -H \"Authorization: Bearer ya29.a0AfH6SMBx3kq9ZtYpL2mN8rT5vW\" https://api.example.com\n";
  text += "Copied from the wiki:\u200b release\u200c notes\u2060 for\u00ad version 4.2\n";
  text += captured_screen(bytes / 2);
  return text;
}

// The baseline: the least any Unicode-aware pass costs, decoding every character once.
void BM_DecodeBaseline(benchmark::State& state) {
  const std::string text = captured_screen(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    size_t letters = 0;
    for (size_t pos = 0; pos < text.size();) {
      const auto c = ombrix_redact::unicode::decode_at(text, pos);
      letters += ombrix_redact::unicode::is_alphanumeric(c.code_point);
      pos += c.length;
    }
    benchmark::DoNotOptimize(letters);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeBaseline)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);

void BM_PersistBodyClean(benchmark::State& state) {
  const std::string text = captured_screen(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ombrix_memory::sanitize::persist_body(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PersistBodyClean)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);

void BM_PersistBodyWithSecrets(benchmark::State& state) {
  const std::string text = captured_with_secrets(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ombrix_memory::sanitize::persist_body(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PersistBodyWithSecrets)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);

void BM_PersistGenerated(benchmark::State& state) {
  const std::string text = captured_screen(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ombrix_memory::sanitize::persist_generated(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PersistGenerated)->Arg(1 << 10)->Arg(16 << 10);

// An entity page draft checked against its source texts.
void BM_CopiesWords(benchmark::State& state) {
  const std::string source = captured_screen(static_cast<size_t>(state.range(0)));
  const std::string draft = captured_screen(2 << 10) + " a freshly written closing sentence";
  for (auto _ : state) benchmark::DoNotOptimize(ombrix_memory::sanitize::copies_words(draft, source));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_CopiesWords)->Arg(4 << 10)->Arg(64 << 10);

}  // namespace
