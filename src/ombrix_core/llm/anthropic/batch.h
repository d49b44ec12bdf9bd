#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The values a batch of prompts is made of, as the hosted relay carries them
// for the dream cycle, recaps and mail triage.
namespace ombrix_core::llm::anthropic {

struct BatchItem {
  std::string custom_id;  // results are matched to items by it
  std::string kind;       // what the item is for, e.g. "meeting_recap"
  std::string data;       // the prompt
  std::optional<std::string> system;  // shared by every item of one batch, or by none
};

struct BatchInProgress {
  friend bool operator==(const BatchInProgress&, const BatchInProgress&) = default;
};
struct BatchEnded {
  friend bool operator==(const BatchEnded&, const BatchEnded&) = default;
};
// Any other state, with the text as received.
struct BatchOtherStatus {
  std::string text;
  friend bool operator==(const BatchOtherStatus&, const BatchOtherStatus&) = default;
};
using BatchStatus = std::variant<BatchInProgress, BatchEnded, BatchOtherStatus>;

struct BatchHandle {
  std::string batch_id;
  BatchStatus status;
  friend bool operator==(const BatchHandle&, const BatchHandle&) = default;
};

struct BatchResult {
  std::string custom_id;
  std::optional<std::string> text;
  std::optional<std::string> error;  // present exactly when text is absent
  friend bool operator==(const BatchResult&, const BatchResult&) = default;
};

// One result per element of the relay's result array, in order. An element
// without a text and without an error (or that is not an object) becomes the
// error "missing text and error"; a text wins over an error. Never fails.
std::vector<BatchResult> results_from_json(const nlohmann::json& elements);

}  // namespace ombrix_core::llm::anthropic
