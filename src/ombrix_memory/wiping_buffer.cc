#include "ombrix_memory/wiping_buffer.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace ombrix_memory {

WipingBuffer::WipingBuffer(size_t capacity) : data_(new char[std::max<size_t>(capacity, 1)]), capacity_(capacity) {}

WipingBuffer::~WipingBuffer() { OPENSSL_cleanse(data_.get(), std::max<size_t>(capacity_, 1)); }

void WipingBuffer::append(std::string_view text) {
  if (size_ + text.size() > capacity_) {
    size_t grown = std::max(capacity_ * 2, size_ + text.size());
    std::unique_ptr<char[]> larger(new char[grown]);
    std::memcpy(larger.get(), data_.get(), size_);
    OPENSSL_cleanse(data_.get(), std::max<size_t>(capacity_, 1));
    data_ = std::move(larger);
    capacity_ = grown;
  }
  std::memcpy(data_.get() + size_, text.data(), text.size());
  size_ += text.size();
}

}  // namespace ombrix_memory
