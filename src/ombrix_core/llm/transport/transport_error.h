#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix_core::llm::transport {

// Why a request could not be carried out. A status outside 2xx is not one of
// these: the response comes back and its caller maps the status.
class TransportError {
 public:
  enum class Kind : uint8_t { Insecure, TransportFailed, Unreachable, BodyTooLarge, DestinationNotPublic };

  static TransportError insecure(std::string url) { return {Kind::Insecure, std::move(url), 0}; }
  static TransportError failed(std::string text) { return {Kind::TransportFailed, std::move(text), 0}; }
  // Nothing reached the destination: the connection itself failed.
  static TransportError unreachable(std::string text) { return {Kind::Unreachable, std::move(text), 0}; }
  static TransportError body_too_large(uint64_t limit) { return {Kind::BodyTooLarge, {}, limit}; }
  static TransportError destination_not_public() { return {Kind::DestinationNotPublic, {}, 0}; }

  Kind kind() const { return kind_; }
  // The URL, or the library's message; empty for the kinds without one.
  const std::string& text() const { return text_; }
  uint64_t limit() const { return limit_; }
  std::string to_string() const;

  friend bool operator==(const TransportError&, const TransportError&) = default;

 private:
  TransportError(Kind kind, std::string text, uint64_t limit) : kind_(kind), text_(std::move(text)), limit_(limit) {}

  Kind kind_;
  std::string text_;
  uint64_t limit_;
};

}  // namespace ombrix_core::llm::transport
