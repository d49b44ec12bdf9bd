#include "ombrix_core/llm/sse.h"

#include <gtest/gtest.h>

#include "ombrix_core/llm/transport/stream_text.h"

namespace ombrix_core::llm::sse {
namespace {

using nlohmann::json;
using transport::take_valid_utf8;

// A recorded Anthropic stream with CRLF line ends, event names, a ping comment,
// text in three scripts, a thinking block and a tool call with split arguments.
constexpr std::string_view kRecordedStream =
    "event: message_start\r\n"
    "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":12,\"output_tokens\":1}}}\r\n"
    "\r\n"
    ": ping\r\n"
    "event: content_block_start\r\n"
    "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\"}}\r\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"hm\"}}\r\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"s1\"}}\r\n"
    "data: {\"type\":\"content_block_stop\",\"index\":0}\r\n"
    "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\r\n"
    "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"Caf\xC3\xA9 \"}}\r\n"
    "data:{\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x99\x82\"}}\r\n"
    "data: {\"type\":\"content_block_stop\",\"index\":1}\r\n"
    "data: {\"type\":\"content_block_start\",\"index\":2,\"content_block\":{\"type\":\"tool_use\",\"id\":\"t1\",\"name\":\"search\",\"input\":{}}}\r\n"
    "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"q\\\":\"}}\r\n"
    "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"\\\"\xC3\xA9t\xC3\xA9\\\"}\"}}\r\n"
    "data: {\"type\":\"content_block_stop\",\"index\":2}\r\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":40}}\r\n"
    "data: {\"type\":\"message_stop\"}\r\n";

struct Decoded {
  std::string text;
  std::expected<json, std::string> message;
};

// Feeds the stream's bytes in the given pieces the way a streaming reader does:
// each piece cut at a complete character first.
Decoded decode_in_pieces(const std::vector<std::string_view>& pieces) {
  AnthropicSseMessage message;
  std::string pending;
  Decoded decoded;
  for (const std::string_view piece : pieces) {
    pending.append(piece);
    if (std::optional<std::string> text = take_valid_utf8(pending)) {
      for (const std::string& fragment : message.push(*text)) decoded.text += fragment;
    }
  }
  EXPECT_TRUE(pending.empty());
  decoded.message = std::move(message).finish();
  return decoded;
}

TEST(SseDecoderTest, RecordedStreamDecodesTheSameAtEverySplit) {
  const Decoded whole = decode_in_pieces({kRecordedStream});
  ASSERT_TRUE(whole.message) << whole.message.error();
  EXPECT_EQ(whole.text, "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x99\x82");
  EXPECT_EQ(*whole.message, json::parse(R"({
    "stop_reason":"tool_use",
    "content":[
      {"type":"thinking","thinking":"hm","signature":"s1"},
      {"type":"text","text":"Café 日本 🙂"},
      {"type":"tool_use","id":"t1","name":"search","input":{"q":"été"}}],
    "usage":{"input_tokens":12,"output_tokens":40,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})"));

  // Every cut: inside a multi-byte character, between CR and LF, inside "data:".
  for (size_t cut = 1; cut < kRecordedStream.size(); ++cut) {
    const Decoded split = decode_in_pieces({kRecordedStream.substr(0, cut), kRecordedStream.substr(cut)});
    ASSERT_EQ(split.text, whole.text) << "cut at " << cut;
    ASSERT_EQ(split.message, whole.message) << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < kRecordedStream.size(); ++i) bytes.push_back(kRecordedStream.substr(i, 1));
  const Decoded byte_by_byte = decode_in_pieces(bytes);
  EXPECT_EQ(byte_by_byte.text, whole.text);
  EXPECT_EQ(byte_by_byte.message, whole.message);
}

TEST(SseDecoderTest, LinesRules) {
  SseDecoder decoder(SseFlavor::OpenAiCompat);
  EXPECT_TRUE(decoder.push("data: {\"choices\":[{\"delta\":{\"content\":\"hi\"}}]}").empty());
  EXPECT_EQ(decoder.push("\n"), std::vector<std::string>{"hi"});
  EXPECT_TRUE(decoder.push_events("DATA: {\"x\":1}\n  data: [DONE]\n").empty());
  EXPECT_TRUE(decoder.done());
  EXPECT_FALSE(decoder.malformed());
  // One object over two data lines: two failures, never joined.
  EXPECT_TRUE(decoder.push_events("data: {\"a\":\ndata: 1}\n").empty());
  EXPECT_TRUE(decoder.malformed());

  SseDecoder tight(SseFlavor::OpenAiResponses);
  tight.push_events("data:[DONE]\n");
  EXPECT_TRUE(tight.done());
}

TEST(SseDecoderTest, FlavorRules) {
  SseDecoder compat(SseFlavor::OpenAiCompat);
  compat.push_events("data: {\"error\":{\"code\":503}}\n");
  EXPECT_EQ(compat.stream_error(), StreamError{503});
  for (const std::string_view line : {"data: {\"error\":{\"code\":200}}\n", "data: {\"error\":\"boom\"}\n"}) {
    SseDecoder other(SseFlavor::OpenAiCompat);
    other.push_events(line);
    EXPECT_EQ(other.stream_error(), StreamError{}) << line;
  }
  SseDecoder finished_in_error(SseFlavor::OpenAiCompat);
  finished_in_error.push_events(
      "data: {\"choices\":[{\"finish_reason\":\"error\"}],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":1}}\n");
  EXPECT_EQ(finished_in_error.stream_error(), StreamError{});
  EXPECT_EQ(finished_in_error.usage(), (usage::Usage{.input_tokens = 3, .output_tokens = 1}));

  SseDecoder responses(SseFlavor::OpenAiResponses);
  const std::vector<std::string> texts = responses.push(
      "data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\n"
      "data: {\"type\":\"response.incomplete\",\"response\":{\"incomplete_details\":{\"reason\":\"max_output_tokens\"},"
      "\"usage\":{\"input_tokens\":2,\"output_tokens\":5}}}\n");
  EXPECT_EQ(texts, std::vector<std::string>{"a"});
  EXPECT_TRUE(responses.done());
  EXPECT_EQ(responses.stop_reason(), "max_output_tokens");
  EXPECT_EQ(responses.usage(), (usage::Usage{.input_tokens = 2, .output_tokens = 5}));

  SseDecoder anthropic(SseFlavor::Anthropic);
  anthropic.push_events("data: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\"}}\n");
  EXPECT_EQ(anthropic.stream_error(), StreamError{529});
}

TEST(AnthropicSseMessageTest, BrokenStreamsAreRefused) {
  const std::string start_text =
      "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n";
  const std::string stop_text = "data: {\"type\":\"content_block_stop\",\"index\":0}\n";
  const std::string end = "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n"
                          "data: {\"type\":\"message_stop\"}\n";
  const auto tool_with_arguments = [&](std::string_view arguments) {
    return "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"tool_use\",\"id\":\"t\","
           "\"name\":\"n\",\"input\":{}}}\n"
           "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"input_json_delta\","
           "\"partial_json\":" + json(std::string(arguments)).dump() + "}}\n" + stop_text + end;
  };
  const std::pair<std::string_view, std::string> cases[] = {
      {"no message_stop", start_text + stop_text},
      {"partial line left", start_text + stop_text + end + "data: {"},
      {"arguments not JSON", tool_with_arguments("{\"q\":")},
      {"arguments a list", tool_with_arguments("[1]")},
      {"index 65", "data: {\"type\":\"content_block_start\",\"index\":65,\"content_block\":{\"type\":\"text\","
                   "\"text\":\"\"}}\n" + end},
      {"block left open", start_text + end},
      {"event after stop", start_text + stop_text + end + "data: {\"type\":\"ping\"}\n"},
  };
  for (const auto& [name, stream] : cases) {
    AnthropicSseMessage message;
    message.push(stream);
    EXPECT_EQ(std::move(message).finish(), std::unexpected(std::string("Incomplete or malformed tool response.")))
        << name;
  }

  // Text that arrives after a violation is not handed out.
  AnthropicSseMessage message;
  const std::vector<std::string> texts = message.push(
      start_text + "data: {\"type\":\"content_block_delta\",\"index\":3,\"delta\":{\"type\":\"text_delta\",\"text\":\"x\"}}\n"
                   "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"y\"}}\n");
  EXPECT_TRUE(texts.empty());
  EXPECT_TRUE(message.broken());
}

TEST(StreamTextTest, TakeValidUtf8KeepsIncompleteTails) {
  std::string buffer = "\xC3";
  EXPECT_EQ(take_valid_utf8(buffer), std::nullopt);
  EXPECT_EQ(buffer, "\xC3");
  buffer += "\xA9";
  EXPECT_EQ(take_valid_utf8(buffer), "\xC3\xA9");
  EXPECT_TRUE(buffer.empty());

  buffer = "ab\xFF" "cd";
  EXPECT_EQ(take_valid_utf8(buffer), "ab");
  EXPECT_EQ(take_valid_utf8(buffer), "cd");  // the bad byte led, so it was dropped
  buffer = "\xED\xA0\x80" "x";  // an encoded surrogate never becomes valid
  EXPECT_EQ(take_valid_utf8(buffer), "x");
  buffer = "ok\xF0\x9F";
  EXPECT_EQ(take_valid_utf8(buffer), "ok");
  EXPECT_EQ(buffer, "\xF0\x9F");
}

TEST(StreamTextTest, RetryAfterSeconds) {
  const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
      {"120", 120}, {"+120", 120}, {"  7 ", 7}, {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"-", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {"-5", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(transport::parse_retry_after(value), expected) << value;
}

}  // namespace
}  // namespace ombrix_core::llm::sse
