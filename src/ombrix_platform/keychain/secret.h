#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ombrix_platform::keychain {

// The bytes of one secret. They are overwritten with zeros when the value is
// destroyed or moved from, and the type has no way to print itself.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view bytes) : bytes_(bytes) {}
  explicit Secret(std::span<const uint8_t> bytes) : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}
  Secret(const Secret& other) = default;
  Secret(Secret&& other) noexcept;
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { wipe(); }

  std::string_view view() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  bool operator==(const Secret& other) const { return bytes_ == other.bytes_; }

 private:
  void wipe() noexcept;
  std::string bytes_;
};

}  // namespace ombrix_platform::keychain
