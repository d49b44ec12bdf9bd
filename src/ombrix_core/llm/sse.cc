#include "ombrix_core/llm/sse.h"

#include <algorithm>
#include <array>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::llm::sse {
namespace {

using nlohmann::json;
using ombrix_redact::unicode::is_white_space;

constexpr std::string_view kDataField = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";
constexpr std::string_view kBrokenMessage = "Incomplete or malformed tool response.";
constexpr std::array<std::string_view, 4> kFinishedStopReasons{"end_turn", "tool_use", "max_tokens", "stop_sequence"};

// The member at a path of object members, or null.
const json* at_path(const json& value, std::initializer_list<std::string_view> path) {
  const json* at = &value;
  for (const std::string_view name : path) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(name);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

std::optional<std::string> string_at(const json& value, std::initializer_list<std::string_view> path) {
  const json* found = at_path(value, path);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string type_of(const json& event) { return string_at(event, {"type"}).value_or(std::string()); }

std::optional<uint64_t> index_of(const json& event) {
  const json* index = at_path(event, {"index"});
  if (!index || !index->is_number_unsigned()) return std::nullopt;
  return index->get<uint64_t>();
}

void append_member_text(json& object, const char* member, const std::string& piece) {
  json& slot = object[member];
  if (!slot.is_string()) slot = std::string();
  slot.get_ref<std::string&>() += piece;
}

}  // namespace

std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> text_of(SseFlavor flavor, const json& event) {
  std::optional<std::string> text;
  switch (flavor) {
    case SseFlavor::Anthropic:
      if (type_of(event) == "content_block_delta" && string_at(event, {"delta", "type"}) == "text_delta") {
        text = string_at(event, {"delta", "text"});
      }
      break;
    case SseFlavor::OpenAiCompat: {
      const json* choices = at_path(event, {"choices"});
      if (choices && choices->is_array() && !choices->empty()) text = string_at((*choices)[0], {"delta", "content"});
      break;
    }
    case SseFlavor::OpenAiResponses:
      if (type_of(event) == "response.output_text.delta") text = string_at(event, {"delta"});
      break;
  }
  return text ? non_empty(std::move(*text)) : std::nullopt;
}

std::optional<uint16_t> anthropic_error_status(const json& event) {
  const std::optional<std::string> type = string_at(event, {"error", "type"});
  if (type == "api_error") return 500;
  if (type == "overloaded_error") return 529;
  if (type == "rate_limit_error") return 429;
  return std::nullopt;
}

std::vector<json> SseDecoder::push_events(std::string_view chunk) {
  std::vector<json> events;
  // Only the new text can hold the line feed that completes lines.
  if (chunk.find('\n') == std::string_view::npos) {
    buffer_.append(chunk);
    return events;
  }
  buffer_.append(chunk);
  const size_t last_line_feed = buffer_.rfind('\n');
  const std::string_view complete = std::string_view(buffer_).substr(0, last_line_feed + 1);
  size_t start = 0;
  while (start < complete.size()) {
    const size_t end = complete.find('\n', start);
    std::string_view line = complete.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    read_line(line, events);
    start = end + 1;
  }
  buffer_.erase(0, last_line_feed + 1);
  return events;
}

std::vector<std::string> SseDecoder::push(std::string_view chunk) {
  std::vector<std::string> texts;
  for (const json& event : push_events(chunk)) {
    if (std::optional<std::string> text = text_of(flavor_, event)) texts.push_back(std::move(*text));
  }
  return texts;
}

void SseDecoder::read_line(std::string_view line, std::vector<json>& events) {
  line.remove_prefix(ombrix_redact::unicode::skip_while(line, 0, is_white_space));
  if (!line.starts_with(kDataField)) return;
  line.remove_prefix(kDataField.size());
  line = ombrix_redact::unicode::trim_white_space(line);
  if (line.empty()) return;
  if (line == kDoneMarker) {
    done_ = true;
    return;
  }
  json event = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (event.is_discarded()) {
    malformed_ = true;
    return;
  }
  observe(event);
  events.push_back(std::move(event));
}

void SseDecoder::observe(const json& event) {
  switch (flavor_) {
    case SseFlavor::Anthropic: {
      const std::string type = type_of(event);
      if (type == "message_start") {
        if (const json* message = at_path(event, {"message"})) {
          if (std::optional<usage::Usage> read = usage::anthropic_usage(*message)) usage_ = read;
        }
      } else if (type == "message_delta") {
        const json* output = at_path(event, {"usage", "output_tokens"});
        if (output && output->is_number_unsigned()) {
          if (!usage_) usage_ = usage::Usage{};
          usage_->output_tokens = output->get<uint64_t>();
        }
        if (std::optional<std::string> reason = string_at(event, {"delta", "stop_reason"})) stop_reason_ = reason;
      } else if (type == "message_stop") {
        done_ = true;
      } else if (type == "error") {
        stream_error_ = StreamError{anthropic_error_status(event)};
      }
      break;
    }
    case SseFlavor::OpenAiCompat: {
      if (std::optional<usage::Usage> read = usage::openai_usage(event)) usage_ = read;
      const json* choices = at_path(event, {"choices"});
      if (choices && choices->is_array() && !choices->empty()) {
        if (std::optional<std::string> reason = string_at((*choices)[0], {"finish_reason"})) stop_reason_ = reason;
      }
      const json* error = at_path(event, {"error"});
      if (error && !error->is_null()) {
        const json* code = at_path(*error, {"code"});
        std::optional<uint16_t> status;
        if (code && code->is_number_unsigned() && code->get<uint64_t>() >= 400 && code->get<uint64_t>() <= 599) {
          status = static_cast<uint16_t>(code->get<uint64_t>());
        }
        stream_error_ = StreamError{status};
      } else if (stop_reason_ == "error" && !stream_error_) {
        stream_error_ = StreamError{};
      }
      break;
    }
    case SseFlavor::OpenAiResponses: {
      const std::string type = type_of(event);
      if (type == "response.completed" || type == "response.incomplete" || type == "response.failed") {
        if (const json* response = at_path(event, {"response"})) {
          if (std::optional<usage::Usage> read = usage::responses_usage(*response)) usage_ = read;
        }
        done_ = true;
      }
      if (type == "response.incomplete") {
        if (std::optional<std::string> reason = string_at(event, {"response", "incomplete_details", "reason"})) {
          stop_reason_ = reason;
        }
      }
      if (type == "response.refusal.delta") stop_reason_ = "refusal";
      break;
    }
  }
}

std::vector<std::string> AnthropicSseMessage::push(std::string_view chunk) {
  std::vector<std::string> texts;
  for (const json& event : decoder_.push_events(chunk)) {
    observe(event);
    if (broken_) continue;
    if (std::optional<std::string> text = text_of(SseFlavor::Anthropic, event)) texts.push_back(std::move(*text));
  }
  return texts;
}

void AnthropicSseMessage::observe(const json& event) {
  if (!event.is_object() || !string_at(event, {"type"})) return;
  if (stopped_) {
    broken_ = true;
    return;
  }
  const std::string type = type_of(event);
  bool well_formed = true;
  if (type == "error") {
    error_status_ = anthropic_error_status(event);
    broken_ = true;
  } else if (type == "message_stop") {
    stopped_ = true;
  } else if (type == "content_block_start") {
    well_formed = start_block(event);
  } else if (type == "content_block_delta") {
    well_formed = extend_block(event);
  } else if (type == "content_block_stop") {
    well_formed = close_block(event);
  }
  if (!well_formed) broken_ = true;
}

bool AnthropicSseMessage::start_block(const json& event) {
  const std::optional<uint64_t> index = index_of(event);
  const json* block = at_path(event, {"content_block"});
  if (!index || *index >= kMaxBlocks || !block) return false;
  if (*index >= blocks_.size()) {
    blocks_.resize(*index + 1);
    closed_.resize(*index + 1, false);
  } else if (blocks_[*index]) {
    return false;
  }
  const std::string type = type_of(*block);
  if (type == "tool_use") {
    std::optional<std::string> id = string_at(*block, {"id"});
    std::optional<std::string> name = string_at(*block, {"name"});
    const json* input = at_path(*block, {"input"});
    if (!id || !name || !input) return false;
    blocks_[*index] = ToolUseBlock{std::move(*id), std::move(*name), *input, {}};
  } else if (type == "text") {
    std::optional<std::string> text = string_at(*block, {"text"});
    if (!text) return false;
    blocks_[*index] = TextBlock{std::move(*text)};
  } else {
    blocks_[*index] = OtherBlock{*block};
  }
  return true;
}

AnthropicSseMessage::OpenBlock* AnthropicSseMessage::open_block_at(const json& event) {
  const std::optional<uint64_t> index = index_of(event);
  if (!index || *index >= blocks_.size() || closed_[*index] || !blocks_[*index]) return nullptr;
  return &*blocks_[*index];
}

bool AnthropicSseMessage::extend_block(const json& event) {
  OpenBlock* block = open_block_at(event);
  const json* delta = at_path(event, {"delta"});
  if (!block || !delta) return false;
  const std::string delta_type = type_of(*delta);
  if (auto* text = std::get_if<TextBlock>(block)) {
    std::optional<std::string> piece = string_at(*delta, {"text"});
    if (delta_type != "text_delta" || !piece) return false;
    text->text += *piece;
  } else if (auto* tool = std::get_if<ToolUseBlock>(block)) {
    std::optional<std::string> piece = string_at(*delta, {"partial_json"});
    if (delta_type != "input_json_delta" || !piece) return false;
    tool->arguments += *piece;
  } else {
    json& other = std::get<OtherBlock>(*block).block;
    if (type_of(other) != "thinking") return true;
    if (delta_type == "thinking_delta") {
      if (std::optional<std::string> piece = string_at(*delta, {"thinking"})) append_member_text(other, "thinking", *piece);
    } else if (delta_type == "signature_delta") {
      if (std::optional<std::string> piece = string_at(*delta, {"signature"})) append_member_text(other, "signature", *piece);
    }
  }
  return true;
}

bool AnthropicSseMessage::close_block(const json& event) {
  if (!open_block_at(event)) return false;
  closed_[*index_of(event)] = true;
  return true;
}

std::expected<json, std::string> AnthropicSseMessage::finish() && {
  const auto refuse = [] { return std::unexpected(std::string(kBrokenMessage)); };
  const std::optional<std::string>& stop_reason = decoder_.stop_reason();
  const bool finished = !broken_ && !decoder_.malformed() && stopped_ &&
                        std::all_of(closed_.begin(), closed_.end(), [](bool closed) { return closed; }) &&
                        ombrix_redact::unicode::trim_white_space(decoder_.buffer()).empty() && stop_reason &&
                        std::find(kFinishedStopReasons.begin(), kFinishedStopReasons.end(), *stop_reason) !=
                            kFinishedStopReasons.end();
  if (!finished) return refuse();

  json content = json::array();
  for (std::optional<OpenBlock>& slot : blocks_) {
    if (!slot) return refuse();
    if (auto* text = std::get_if<TextBlock>(&*slot)) {
      content.push_back({{"type", "text"}, {"text", std::move(text->text)}});
    } else if (auto* tool = std::get_if<ToolUseBlock>(&*slot)) {
      json input = tool->initial_input;
      if (!tool->arguments.empty()) input = json::parse(tool->arguments, nullptr, /*allow_exceptions=*/false);
      if (!input.is_object() || tool->id.empty() || tool->name.empty()) return refuse();
      content.push_back({{"type", "tool_use"}, {"id", tool->id}, {"name", tool->name}, {"input", std::move(input)}});
    } else {
      content.push_back(std::move(std::get<OtherBlock>(*slot).block));
    }
  }
  json message = {{"stop_reason", *stop_reason}, {"content", std::move(content)}};
  if (const std::optional<usage::Usage>& u = decoder_.usage()) {
    message["usage"] = {{"input_tokens", u->input_tokens},
                        {"output_tokens", u->output_tokens},
                        {"cache_read_input_tokens", u->cache_read_input_tokens},
                        {"cache_creation_input_tokens", u->cache_creation_input_tokens}};
  }
  return message;
}

}  // namespace ombrix_core::llm::sse
