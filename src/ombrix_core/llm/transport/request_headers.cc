#include "ombrix_core/llm/transport/request_headers.h"

#include <algorithm>
#include <array>

namespace ombrix_core::llm::transport {
namespace {

bool is_token_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return u < 0x80 && std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_forbidden_value_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

bool named_any(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view candidate) {
    return name.size() == candidate.size() &&
           std::equal(name.begin(), name.end(), candidate.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  });
}

}  // namespace

std::optional<TransportError> check_headers(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_character)) {
      return TransportError::failed("invalid header name");
    }
    // The name is a token by now and safe to show; the value may be a secret.
    if (std::any_of(value.begin(), value.end(), is_forbidden_value_byte)) {
      return TransportError::failed("invalid header value for " + name);
    }
  }
  return std::nullopt;
}

void drop_credentials(Headers& headers) {
  std::erase_if(headers, [](const auto& h) { return named_any(h.first, {"authorization", "x-api-key", "cookie"}); });
}

void drop_body_headers(Headers& headers) {
  std::erase_if(headers, [](const auto& h) {
    return named_any(h.first, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
  });
}

}  // namespace ombrix_core::llm::transport
