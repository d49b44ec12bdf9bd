#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ombrix_core/llm/llm_error.h"

namespace ombrix_core::llm {

// The one interface through which features ask a language model for text.
class AgentClient {
 public:
  virtual ~AgentClient() = default;

  // A small code for the kind of lane the client serves; the desktop agent answers 1.
  virtual uint8_t lane() const = 0;
  virtual std::expected<std::string, LlmError> complete(std::string_view prompt) = 0;
  virtual std::expected<std::string, LlmError> complete_split(std::string_view system, std::string_view user) = 0;
};

}  // namespace ombrix_core::llm
