#include "ombrix_desktop/commands/table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace ombrix_desktop::commands {
namespace {

TEST(CommandTable, HoldsEveryCommandWithItsModeAndTheSubsystemsThatServeThem) {
  std::map<ExecutionMode, int> per_mode;
  std::set<int> subsystems;
  for (const CommandEntry& e : table()) {
    ++per_mode[e.mode];
    subsystems.insert(e.subsystem);
  }
  EXPECT_EQ(table().size(), 474u);
  EXPECT_EQ(per_mode[ExecutionMode::Synchronous], 237);
  EXPECT_EQ(per_mode[ExecutionMode::Asynchronous], 236);
  EXPECT_EQ(per_mode[ExecutionMode::EndsProcess], 1);
  EXPECT_EQ(subsystems.size(), 37u);
}

TEST(CommandTable, FindsExactNamesOnly) {
  const struct {
    std::string name;
    bool found;
    ExecutionMode mode;
  } cases[] = {
      {"quit_app", true, ExecutionMode::EndsProcess},
      {"hotkey", true, ExecutionMode::Synchronous},
      {"ui_log", true, ExecutionMode::Synchronous},
      {"request_screen_recording_permission", true, ExecutionMode::Synchronous},
      {"set_voice_dictionary_egress_consent", true, ExecutionMode::Asynchronous},
      {"skill_run", true, ExecutionMode::Synchronous},
      {"skill_runs", true, ExecutionMode::Asynchronous},
      {"skill_run_decide", true, ExecutionMode::Synchronous},
      {"draft_reply", true, ExecutionMode::Asynchronous},
      {"reply_draft", true, ExecutionMode::Synchronous},
      {"reply_draft_insert", true, ExecutionMode::Asynchronous},
      {"meeting_recap", true, ExecutionMode::Asynchronous},
      {"meeting_recap_status", true, ExecutionMode::Synchronous},
      {"Quit_app", false, {}},
      {"quit-app", false, {}},
      {" quit_app", false, {}},
      {"quit_app ", false, {}},
      {"quit_ap", false, {}},
      {"paint", false, {}},
      {"request_screen_recording_permission_", false, {}},
      {"", false, {}},
      {std::string("quit_app\0", 9), false, {}},
  };
  for (const auto& c : cases) {
    const CommandEntry* entry = find(c.name);
    ASSERT_EQ(entry != nullptr, c.found) << '"' << c.name << '"';
    if (entry) {
      EXPECT_EQ(entry->name, c.name);
      EXPECT_EQ(entry->mode, c.mode) << c.name;
    }
  }
}

TEST(CommandTable, EveryEntryIsFoundByItsOwnName) {
  for (const CommandEntry& e : table()) EXPECT_EQ(find(e.name), &e) << e.name;
}

}  // namespace
}  // namespace ombrix_desktop::commands
