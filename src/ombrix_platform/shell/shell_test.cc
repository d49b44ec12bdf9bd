#include "ombrix_platform/shell/shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ombrix_base/testing/temp_dir.h"
#include "ombrix_platform/testing/fixed_path_resolver.h"

namespace ombrix_platform::shell {
namespace {

// What the loop did, in order, with whether each step ran on the loop's thread.
class Journal {
 public:
  void note(std::string entry) {
    std::lock_guard lock(mutex_);
    if (std::this_thread::get_id() != loop_thread_) entry += " (off the main thread)";
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::thread::id loop_thread_ = std::this_thread::get_id();
  std::vector<std::string> entries_;
};

std::string describe(const RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::kReady:
      return "ready";
    case RunEvent::Kind::kExitRequested:
      return "exit requested " + (event.code ? std::to_string(*event.code) : std::string("without code"));
    case RunEvent::Kind::kExit:
      return "exit";
    default:
      return "other";
  }
}

class ShellTest : public ::testing::Test {
 protected:
  Shell shell_{std::make_shared<testing::FixedPathResolver>("/data/app")};
  Journal journal_;
};

TEST_F(ShellTest, RunsSetupThenReadyThenPostedTasksInOrderOnTheMainThread) {
  std::jthread poster;
  const RunOutcome outcome = shell_.run(
      [&](AppHandle& app) {
        journal_.note("setup, data in " + app.path().app_data_dir()->string());
        ASSERT_TRUE(app.post([&](AppHandle&) { journal_.note("posted during setup"); }));
      },
      [&](AppHandle& app, RunEvent& event) {
        journal_.note(describe(event));
        if (event.kind != RunEvent::Kind::kReady) return;
        poster = std::jthread([&, app] {
          for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(app.post([&, i](AppHandle&) { journal_.note("task " + std::to_string(i)); }));
          }
          app.exit(7);
        });
      });
  poster.join();

  EXPECT_EQ(outcome.exit_code, 7);
  EXPECT_FALSE(outcome.restart);
  EXPECT_EQ(journal_.entries(),
            (std::vector<std::string>{"setup, data in /data/app", "ready", "posted during setup", "task 0", "task 1",
                                      "task 2", "exit requested 7", "exit"}));
  EXPECT_FALSE(shell_.handle().post([](AppHandle&) {}).has_value()) << "posts after the end are refused";
}

TEST_F(ShellTest, AHeldBackExitWaitsForTheWorkAndItsOwnExitGoesThrough) {
  std::jthread worker;
  bool worker_started = false;
  const RunOutcome outcome = shell_.run([](AppHandle&) {},
                                        [&](AppHandle& app, RunEvent& event) {
                                          journal_.note(describe(event));
                                          if (event.kind == RunEvent::Kind::kReady) app.exit(0);
                                          if (event.kind != RunEvent::Kind::kExitRequested || worker_started) return;
                                          event.prevent_exit();
                                          worker_started = true;
                                          worker = std::jthread([app] {
                                            app.exit(3);  // held back too: the work is not done
                                            app.exit(0);
                                          });
                                        });
  worker.join();
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"ready", "exit requested 0", "exit requested 3", "exit"}));
}

TEST_F(ShellTest, ARestartRequestEndsTheLoopAskingForARestart) {
  const RunOutcome outcome = shell_.run([](AppHandle& app) { app.restart(); },
                                        [&](AppHandle&, RunEvent& event) { journal_.note(describe(event)); });
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.restart);
  EXPECT_EQ(journal_.entries(),
            (std::vector<std::string>{"ready", "exit requested " + std::to_string(kRestartExitCode), "exit"}));
}

TEST_F(ShellTest, TerminationSignalsAreExitRequestsOnTheMainThreadAndTheOldHandlersReturn) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before_term {}, before_int {};
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &before_term), 0);
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &before_int), 0);

  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    Shell shell(std::make_shared<testing::FixedPathResolver>(std::nullopt));
    Journal journal;
    int requests = 0;
    const RunOutcome outcome = shell.run([](AppHandle&) {},
                                         [&](AppHandle&, RunEvent& event) {
                                           journal.note(describe(event));
                                           if (event.kind == RunEvent::Kind::kReady) {
                                             std::thread([signal_number] { ::kill(::getpid(), signal_number); })
                                                 .detach();
                                           }
                                           // The first is held back, as for a speech shutdown; a second one ends it.
                                           if (event.kind == RunEvent::Kind::kExitRequested && ++requests == 1) {
                                             event.prevent_exit();
                                             ::kill(::getpid(), signal_number);
                                           }
                                         });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"ready", "exit requested without code",
                                                            "exit requested without code", "exit"}));
  }

  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  ::sigaction(SIGTERM, &before_term, nullptr);
  ::sigaction(SIGINT, &before_int, nullptr);
}

TEST_F(ShellTest, KeepsOneManagedValuePerType) {
  AppHandle app = shell_.handle();
  EXPECT_EQ(app.state<std::string>(), nullptr);
  EXPECT_TRUE(app.manage(std::make_shared<std::string>("first")));
  EXPECT_FALSE(app.manage(std::make_shared<std::string>("second")));
  EXPECT_TRUE(app.manage(std::make_shared<int>(4)));
  EXPECT_EQ(*app.state<std::string>(), "first");
  EXPECT_EQ(*AppHandle(app).state<int>(), 4);
}

TEST(Relaunch, StartsTheProgramAnewTellingItWhichProcessToWaitFor) {
  ombrix_base::testing::TempDir dir;
  const std::filesystem::path program = dir / "program";
  const std::filesystem::path seen = dir / "seen";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$OMBRIX_RESTART_PARENT_PID\" \"$HOME\" \"$*\" > '"
                         << (dir / "seen.part").string() << "'\nmv '" << (dir / "seen.part").string() << "' '"
                         << seen.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  ASSERT_TRUE(relaunch(program.string(), {"--flag", "two words"}).has_value());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(seen) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(seen);
  const std::string line{std::istreambuf_iterator<char>(in), {}};
  const char* home = std::getenv("HOME");
  EXPECT_EQ(line, std::to_string(::getpid()) + "|" + (home != nullptr ? home : "") + "|--flag two words\n");
}

}  // namespace
}  // namespace ombrix_platform::shell
