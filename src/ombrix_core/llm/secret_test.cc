#include "ombrix_core/llm/secret.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Every buffer released while `watched` is set is searched for its text before
// it goes back to the allocator: a secret's bytes must be gone by then.
namespace {
thread_local std::string_view watched;
thread_local bool watched_bytes_released = false;

void release(void* pointer, size_t size) {
  if (pointer && !watched.empty() && size >= watched.size()) {
    const std::string_view buffer(static_cast<const char*>(pointer), size);
    if (buffer.find(watched) != std::string_view::npos) watched_bytes_released = true;
  }
  std::free(pointer);
}
}  // namespace

void* operator new(size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// The library's temporary buffers come from the nothrow forms and go back through
// the sized delete above, so every form that can meet it must allocate with malloc.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, size_t size) noexcept { release(pointer, size); }
void operator delete[](void* pointer, size_t size) noexcept { release(pointer, size); }

namespace ombrix_core::llm {
namespace {

constexpr std::string_view kKey = "sk-live-0123456789abcdefghijklmnop";

class SecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    watched = kKey;
    watched_bytes_released = false;
  }
  void TearDown() override { watched = {}; }
};

TEST_F(SecretTest, DestroyingLeavesNoCopyInTheReleasedBuffer) {
  { Secret secret{std::string(kKey)}; }
  EXPECT_FALSE(watched_bytes_released);
}

TEST_F(SecretTest, MovingAndAssigningWipeTheSource) {
  {
    Secret first{std::string(kKey)};
    Secret second = std::move(first);
    Secret third;
    third = std::move(second);
    third = Secret("other");
    EXPECT_EQ(third.expose(), "other");
  }
  EXPECT_FALSE(watched_bytes_released);
}

TEST_F(SecretTest, AnOrdinaryStringDoesLeaveItsBytes) {
  // The check above can see a leak: a plain string releases its bytes as they are.
  { std::string plain(kKey); }
  EXPECT_TRUE(watched_bytes_released);
}

}  // namespace
}  // namespace ombrix_core::llm
