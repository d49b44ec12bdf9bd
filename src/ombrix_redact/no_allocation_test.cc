// The common case of every entry point (a text with nothing to change) must
// hand the caller's text back without allocating. Counting allocations needs
// the global operator new replaced, which this file does for the whole test
// binary; the count is only read around the calls below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ombrix_redact/fence.h"
#include "ombrix_redact/hidden.h"
#include "ombrix_redact/identifiers.h"
#include "ombrix_redact/redact.h"

namespace {

std::atomic<size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

// Not inlined, so the compiler does not pair a new-expression with free() and
// warn about a mismatch that this replacement makes correct.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace ombrix_redact {
namespace {

struct EntryPoint {
  std::string name;
  std::function<Redacted(std::string_view)> run;
  bool masks_addresses;
};

TEST(CommonCase, OrdinaryTextPassesEveryEntryPointWithoutAllocating) {
  const std::vector<EntryPoint> entry_points = {
      {"redact", redact, false},
      {"redact_log", redact_log, true},
      {"redact_egress", redact_egress, false},
      {"mask_high_risk_identifiers", identifiers::mask_high_risk_identifiers, false},
      {"strip_hidden", [](std::string_view text) { return hidden::strip_hidden(text).text; }, false},
      {"neutralize_context_markers", fence::neutralize_context_markers, false},
  };
  struct Text {
    std::string text;
    bool has_address;
  };
  const std::vector<Text> texts = {
      {"The meeting moved to Thursday; bring the quarterly numbers.", false},
      {"明日の会議は10時からです。資料を準備してください。", false},
      {"auto tokenizer = make_tokenizer();  // split into tokens", false},
      {"password_hint = user.password_hint; int token = 0;", false},
      {"Released v2.14.3 on 2024-05-17; order #A-10293; call 555-0142", false},
      {"if (a < b && b > c) return;", false},
      {"See https://example.com/docs/install?version=2 for details", true},
  };
  for (const EntryPoint& entry : entry_points) {
    for (const Text& text : texts) {
      if (text.has_address && entry.masks_addresses) {
        continue;
      }
      SCOPED_TRACE(entry.name + ": " + text.text);
      const size_t before = allocations.load();
      const Redacted result = entry.run(text.text);
      const size_t after = allocations.load();
      EXPECT_EQ(after, before);
      EXPECT_FALSE(result.changed());
      EXPECT_EQ(result.view().data(), text.text.data());
    }
  }
}

}  // namespace
}  // namespace ombrix_redact
