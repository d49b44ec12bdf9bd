#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace ombrix_memory {

// A growable byte buffer for text that embeds a secret (SQL that carries the
// database key). When released, and whenever it has to grow, it overwrites its
// whole allocation (used and spare bytes) with zeros that the compiler may not
// drop. Give it enough capacity up front so the secret is never copied.
class WipingBuffer {
 public:
  explicit WipingBuffer(size_t capacity);
  WipingBuffer(const WipingBuffer&) = delete;
  WipingBuffer& operator=(const WipingBuffer&) = delete;
  ~WipingBuffer();

  void append(std::string_view text);
  std::string_view view() const { return {data_.get(), size_}; }
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<char[]> data_;
  size_t capacity_;
  size_t size_ = 0;
};

}  // namespace ombrix_memory
