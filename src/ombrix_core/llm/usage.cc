#include "ombrix_core/llm/usage.h"

namespace ombrix_core::llm::usage {

std::string_view outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Error: return "error";
    case Outcome::RateLimited: return "rate_limited";
    case Outcome::Unauthorized: return "unauthorized";
    case Outcome::Quota: return "quota";
    case Outcome::Parse: return "parse";
  }
  return "";
}

}  // namespace ombrix_core::llm::usage
