#include "ombrix_core/llm/relay/config.h"

namespace ombrix_core::llm::relay {
namespace {

std::string_view strip_every(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) {
    text.remove_prefix(prefix.size());
  }
  return text;
}

}  // namespace

std::string_view wire_text(RelayModelClass model_class) {
  switch (model_class) {
    case RelayModelClass::Classify: return "classify";
    case RelayModelClass::Summarize: return "summarize";
    case RelayModelClass::Brief: return "brief";
    case RelayModelClass::AboutProfile: return "about_profile";
    case RelayModelClass::DailyActivitySummary: return "daily_activity_summary";
  }
  return "";
}

std::string_view RelayConfig::destination() const {
  return strip_every(strip_every(base_url_, "https://"), "http://");
}

std::vector<std::pair<std::string, std::string>> RelayConfig::headers(const Secret& credential) const {
  return {{"authorization", "Bearer " + std::string(credential.expose())}, {"content-type", "application/json"}};
}

}  // namespace ombrix_core::llm::relay
