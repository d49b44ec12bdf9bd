#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace ombrix_redact {

// What every masked span becomes.
inline constexpr std::string_view kMask = "[redacted]";

// The result of every text function of this library: either the caller's text,
// borrowed because nothing changed (no allocation), or a new string holding the
// changed text. A borrowed result is valid only as long as the caller's text.
class Redacted {
 public:
  // The caller's text, borrowed.
  static Redacted unchanged(std::string_view text) { return Redacted(text); }
  // A changed text, owned.
  static Redacted rewritten(std::string text) { return Redacted(std::move(text)); }

  std::string_view view() const;
  // True when this holds a new string rather than the caller's text.
  bool changed() const { return std::holds_alternative<std::string>(text_); }
  // The text as an owned string; copies only when it was borrowed.
  std::string into_string() &&;

  // Runs the next step of a composition on this text. When the step changes
  // nothing, this result (borrowed or owned) is handed back as it is, so a chain
  // of steps borrows the caller's text unless some step changed it.
  template <class Step>
  Redacted then(Step&& step) && {
    Redacted next = std::forward<Step>(step)(view());
    if (next.changed()) {
      return next;
    }
    return std::move(*this);
  }

 private:
  explicit Redacted(std::string_view text) : text_(text) {}
  explicit Redacted(std::string text) : text_(std::move(text)) {}

  std::variant<std::string_view, std::string> text_;
};

}  // namespace ombrix_redact
