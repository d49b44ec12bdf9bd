#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_core/llm/secret.h"

// Where the product's hosted batch relay is and what every request to it carries.
namespace ombrix_core::llm::relay {

// The product's hosted API; a setting can point the relay elsewhere.
inline constexpr std::string_view kDefaultRelayBaseUrl = "https://api.ombrix.ai";

enum class RelayModelClass : uint8_t {
  Classify = 0,
  Summarize = 1,
  Brief = 2,
  AboutProfile = 3,
  DailyActivitySummary = 4,
};

// What a submit body carries in "model_class".
std::string_view wire_text(RelayModelClass model_class);

class RelayConfig {
 public:
  explicit RelayConfig(RelayModelClass model_class, std::string base_url = std::string(kDefaultRelayBaseUrl))
      : base_url_(std::move(base_url)), model_class_(model_class) {}

  const std::string& base_url() const { return base_url_; }
  RelayModelClass model_class() const { return model_class_; }

  // The relay host as traceability records and timings name it: the base URL
  // without its leading "https://" (then "http://") prefixes.
  std::string_view destination() const;

  // "authorization" (bearer) and "content-type", in that order; every relay
  // request carries both, also those without a body.
  std::vector<std::pair<std::string, std::string>> headers(const Secret& credential) const;

 private:
  std::string base_url_;
  RelayModelClass model_class_;
};

}  // namespace ombrix_core::llm::relay
