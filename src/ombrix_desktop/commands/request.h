#pragma once

#include <functional>
#include <string>

namespace ombrix_desktop::commands {

// A command's arguments as the web view sent them: a JSON object with one
// member per argument, or raw bytes, which no command accepts.
struct Payload {
  std::string json = "{}";
  bool raw_bytes = false;
};

// The one answer a call gets: a JSON value, or an error text that rejects the call.
struct Answer {
  bool ok = true;
  std::string value;  // JSON text when ok, else the error text

  static Answer success(std::string json) { return {true, std::move(json)}; }
  static Answer error(std::string text) { return {false, std::move(text)}; }
  bool operator==(const Answer&) const = default;
};

// One call from the web interface. `respond` is the one-shot way back to the
// calling web view; answering consumes it.
struct InterfaceRequest {
  std::string command;
  Payload payload;
  std::move_only_function<void(Answer)> respond;
};

}  // namespace ombrix_desktop::commands
