#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ombrix_desktop/commands/request.h"

// Decoding a command's arguments from its payload. Included by wrappers only:
// it brings the JSON library with it.
namespace ombrix_desktop::commands {

class Args {
 public:
  Args(std::string_view command, const Payload& payload);

  // The argument under `key` (the camelCase form of the parameter name).
  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    auto value = member(key);
    if (!value) return std::unexpected(std::move(value).error());
    if (!*value) return std::unexpected(invalid(key, missing_reason(key)));
    return convert<T>(key, **value);
  }

  // Absent and null both read as no value.
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    auto value = member(key);
    if (!value) return std::unexpected(std::move(value).error());
    if (!*value || (*value)->is_null()) return std::optional<T>();
    auto converted = convert<T>(key, **value);
    if (!converted) return std::unexpected(std::move(converted).error());
    return std::optional<T>(std::move(*converted));
  }

 private:
  // The member under `key`, null when absent; an error when it cannot be read at all.
  std::expected<const nlohmann::json*, std::string> member(std::string_view key) const;
  std::string missing_reason(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  template <class T>
  std::expected<T, std::string> convert(std::string_view key, const nlohmann::json& value) const {
    try {
      return value.get<T>();
    } catch (const nlohmann::json::exception& e) {
      return std::unexpected(invalid(key, e.what()));
    }
  }

  std::string command_;
  const Payload& payload_;
  nlohmann::json object_;
  std::string parse_error_;
  // Arguments whose value repeats a member inside one of its objects.
  std::set<std::string, std::less<>> repeated_members_;
};

}  // namespace ombrix_desktop::commands
