#include "ombrix_platform/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "ombrix_base/testing/temp_dir.h"

namespace ombrix_platform::opener {
namespace {

// A stand-in for xdg-open that writes how it was called: one line per
// argument, then where its standard output went, and exits with the status
// named by its first argument's last character when that is a digit.
class FakeOpenerProgram {
 public:
  FakeOpenerProgram() {
    const std::string part = (dir_ / "calls.part").string();
    std::ofstream(program()) << "#!/bin/sh\n"
                                "out=$(readlink /proc/$$/fd/1)\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                             << part << "'\n"
                             << "printf '%s\\n' \"$out\" >> '" << part << "'\n"
                             << "mv '" << part << "' '" << calls().string() << "'\n"
                             << "case \"$1\" in *[0-9]) exit \"${1##*[!0-9]}\";; esac\n";
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }

  std::filesystem::path program() const { return dir_ / "fake-xdg-open"; }
  std::filesystem::path calls() const { return dir_ / "calls"; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // What the last call wrote, once it has finished.
  std::string wait_for_calls() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(calls()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(calls());
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  ombrix_base::testing::TempDir dir_;
};

TEST(XdgOpener, GivesTheTargetAsOneArgumentThatNoShellReads) {
  FakeOpenerProgram fake;
  XdgOpener opener(fake.program().string());
  const std::string target = "/tmp/a b; touch '" + (fake.dir() / "pwned").string() + "' $(id) `id` 1";
  ASSERT_EQ(opener.open_and_wait(target), 1);
  EXPECT_EQ(fake.wait_for_calls(), target + "\n/dev/null\n");
  EXPECT_FALSE(std::filesystem::exists(fake.dir() / "pwned"));
}

TEST(XdgOpener, OpenReturnsAtOnceAndKeepsNoneOfOurStreams) {
  FakeOpenerProgram fake;
  XdgOpener opener(fake.program().string());
  ASSERT_TRUE(opener.open("https://example.org/?q=1&r=2").has_value());
  EXPECT_EQ(fake.wait_for_calls(), "https://example.org/?q=1&r=2\n/dev/null\n");
}

TEST(XdgOpener, RefusesTargetsThatWouldReadAsOptionsAndReportsAProgramThatCannotStart) {
  FakeOpenerProgram fake;
  XdgOpener opener(fake.program().string());
  for (std::string_view target : {std::string_view("--help"), std::string_view("-x"), std::string_view(""),
                                  std::string_view("a\0b", 3)}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(opener.open(target).has_value());
    EXPECT_FALSE(opener.open_and_wait(target).has_value());
  }
  EXPECT_EQ(checked_target("./-x"), "./-x");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(fake.calls())) << "the program never ran";

  XdgOpener missing((fake.dir() / "no-such-program").string());
  EXPECT_FALSE(missing.open("/tmp").has_value());
  EXPECT_FALSE(missing.open_and_wait("/tmp").has_value());
}

}  // namespace
}  // namespace ombrix_platform::opener
