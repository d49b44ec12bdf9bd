#include "ombrix_core/deep_context.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>

#include "ombrix_core/model_catalog.h"

namespace ombrix_core::deep_context {
namespace {

constexpr std::array<std::string_view, 4> kProviders = {"openai", "gemini", "openrouter", "anthropic"};

// Keeps a value computed a hair below a whole cent from rounding a cent down.
constexpr double kCentSlack = 0.000000001;

uint64_t high_estimate_tokens(uint64_t cap_tokens) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (cap_tokens > kMax / 150) {
    return kMax;
  }
  return (cap_tokens * 150 + 99) / 100;
}

nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json policy_json(uint64_t cap_tokens) {
  return {
      {"at_cap", {{"input_tokens", cap_tokens}, {"input_tokens_high", high_estimate_tokens(cap_tokens)}}},
      {"cap_tokens", cap_tokens},
      {"cjk_estimate_approximate", true},
      {"confirm_above_usd", 1.0},
      {"output_cap_tokens", 8000},
      {"premium_line_tokens", 272000},
  };
}

nlohmann::json model_at_cap_json(std::string_view provider_id, std::string_view model_id) {
  if (std::ranges::find(kProviders, provider_id) == kProviders.end()) {
    return nullptr;
  }
  const auto model = model_catalog::find(provider_id, model_id);
  if (!model) {
    return nullptr;
  }
  const double input = model->input_usd_per_mtok;
  const double output = model->output_usd_per_mtok;
  const double low = std::floor(input * 180'000 / 1'000'000 * 100 + kCentSlack) / 100;
  const double high =
      std::ceil(((2 * input) * 300'000 / 1'000'000 + output * 1.5 * 8'000 / 1'000'000) * 100 - kCentSlack) / 100;
  return {
      {"needs_cost_confirm", std::isfinite(high) && high > 1.0},
      {"usd_high", finite_or_null(high)},
      {"usd_low", finite_or_null(low)},
  };
}

}  // namespace ombrix_core::deep_context
