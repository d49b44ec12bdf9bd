#include "ombrix_desktop/commands/args.h"

#include <fmt/format.h>

#include <vector>

namespace ombrix_desktop::commands {

Args::Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {
  if (payload.raw_bytes) return;
  // The members an object has seen so far, one set per open object, and the
  // top-level argument being read: a member given twice inside an argument's
  // value makes that argument undecodable instead of silently keeping one.
  std::vector<std::set<std::string>> open_objects;
  std::string argument;
  auto note = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open_objects.emplace_back();
    if (event == Event::object_end) open_objects.pop_back();
    if (event == Event::key) {
      const std::string& name = parsed.get_ref<const std::string&>();
      if (depth == 1) argument = name;
      if (!open_objects.back().insert(name).second && depth > 1) repeated_members_.insert(argument);
    }
    return true;
  };
  try {
    object_ = nlohmann::json::parse(payload.json, note);
  } catch (const nlohmann::json::exception& e) {
    parse_error_ = e.what();
  }
}

std::expected<const nlohmann::json*, std::string> Args::member(std::string_view key) const {
  if (payload_.raw_bytes) {
    return std::unexpected(invalid(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key)));
  }
  if (!parse_error_.empty()) return std::unexpected(invalid(key, parse_error_));
  if (!object_.is_object()) return nullptr;
  if (repeated_members_.contains(key)) return std::unexpected(invalid(key, "a member is given twice"));
  const auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::missing_reason(std::string_view key) const {
  return fmt::format("command {} missing required key {}", command_, key);
}

std::string Args::invalid(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

}  // namespace ombrix_desktop::commands
