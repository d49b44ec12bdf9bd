#pragma once

#include <string>
#include <string_view>

namespace ombrix_core::llm {

// A credential (an API key, a bearer token). When it is destroyed or assigned
// over, the bytes of its former text are overwritten with zeros in a way the
// optimiser may not remove before the buffer is released. It never prints
// itself; `expose` is the one way to read it.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(const Secret& other) = default;
  Secret(Secret&& other) noexcept;
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret();

  std::string_view expose() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  void wipe() noexcept;

  std::string text_;
};

}  // namespace ombrix_core::llm
