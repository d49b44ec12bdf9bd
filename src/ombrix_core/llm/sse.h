#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombrix_core/llm/usage.h"

namespace ombrix_core::llm::sse {

// The dialect a streamed answer speaks.
enum class SseFlavor : uint8_t { Anthropic, OpenAiCompat, OpenAiResponses };

// The answer-text fragment one event carries in this dialect, when non-empty.
std::optional<std::string> text_of(SseFlavor flavor, const nlohmann::json& event);

// The status an Anthropic "error" event stands for (api_error 500,
// overloaded_error 529, rate_limit_error 429).
std::optional<uint16_t> anthropic_error_status(const nlohmann::json& event);

// `text` when it is not empty.
std::optional<std::string> non_empty(std::string text);

// An error the provider reported inside the stream, with an HTTP-like status when it gave one.
struct StreamError {
  std::optional<uint16_t> status;
  friend bool operator==(const StreamError&, const StreamError&) = default;
};

// Turns received text into the JSON values of its "data:" lines, one line at a
// time, and keeps what matters once the stream has ended. Text arrives in any
// pieces (cut with take_valid_utf8 first); only complete lines are read, each
// once. The decoder never fails: bad JSON sets `malformed`, provider errors
// set `stream_error`, and the caller decides what an unfinished stream means.
class SseDecoder {
 public:
  explicit SseDecoder(SseFlavor flavor) : flavor_(flavor) {}

  std::vector<nlohmann::json> push_events(std::string_view chunk);
  // The non-empty text fragments of the events push_events gives, in order.
  std::vector<std::string> push(std::string_view chunk);

  SseFlavor flavor() const { return flavor_; }
  // Text received after the last line feed.
  const std::string& buffer() const { return buffer_; }
  const std::optional<std::string>& stop_reason() const { return stop_reason_; }
  const std::optional<usage::Usage>& usage() const { return usage_; }
  const std::optional<StreamError>& stream_error() const { return stream_error_; }
  bool malformed() const { return malformed_; }
  bool done() const { return done_; }

 private:
  void read_line(std::string_view line, std::vector<nlohmann::json>& events);
  void observe(const nlohmann::json& event);

  SseFlavor flavor_;
  std::string buffer_;
  std::optional<std::string> stop_reason_;
  std::optional<usage::Usage> usage_;
  std::optional<StreamError> stream_error_;
  bool malformed_ = false;
  bool done_ = false;
};

// Assembles one streamed Anthropic Messages answer with its content blocks
// (text, tool calls with their streamed arguments, thinking), refusing any
// stream that breaks the expected order of events.
class AnthropicSseMessage {
 public:
  // Text fragments of the events seen while the message was still whole.
  std::vector<std::string> push(std::string_view chunk);
  // The assistant message ("stop_reason", "content", and "usage" when seen),
  // or "Incomplete or malformed tool response.".
  std::expected<nlohmann::json, std::string> finish() &&;

  const SseDecoder& decoder() const { return decoder_; }
  std::optional<uint16_t> error_status() const { return error_status_; }
  bool broken() const { return broken_; }

 private:
  struct TextBlock {
    std::string text;
  };
  struct ToolUseBlock {
    std::string id;
    std::string name;
    nlohmann::json initial_input;
    std::string arguments;
  };
  struct OtherBlock {
    nlohmann::json block;
  };
  using OpenBlock = std::variant<TextBlock, ToolUseBlock, OtherBlock>;

  void observe(const nlohmann::json& event);
  bool start_block(const nlohmann::json& event);
  bool extend_block(const nlohmann::json& event);
  bool close_block(const nlohmann::json& event);
  // The open block an event's "index" names.
  OpenBlock* open_block_at(const nlohmann::json& event);

  static constexpr size_t kMaxBlocks = 65;

  SseDecoder decoder_{SseFlavor::Anthropic};
  std::vector<std::optional<OpenBlock>> blocks_;
  std::vector<bool> closed_;
  std::optional<uint16_t> error_status_;
  bool broken_ = false;
  bool stopped_ = false;
};

}  // namespace ombrix_core::llm::sse
