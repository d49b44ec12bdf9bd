#include "ombrix_desktop/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ombrix_desktop/commands/meeting_commands.h"

namespace ombrix_desktop::commands {
namespace {

using ombrix_memory::transcript_segments::TranscriptEdit;

// Collects the tasks handed to the runtime, so a test decides when they run.
struct QueuedRuntime {
  std::vector<Dispatcher::Task> tasks;
  std::function<void(Dispatcher::Task)> spawn() {
    return [this](Dispatcher::Task task) { tasks.push_back(std::move(task)); };
  }
  void run_all() {
    for (auto& task : tasks) task();
    tasks.clear();
  }
};

struct Call {
  std::optional<Answer> answer;
  int answers = 0;

  InterfaceRequest request(std::string command, std::string json = "{}") {
    return {std::move(command), Payload{std::move(json)}, [this](Answer a) {
              answer = std::move(a);
              ++answers;
            }};
  }
};

TEST(Dispatcher, RunsEachCommandInItsTableModeAndAnswersOnce) {
  QueuedRuntime runtime;
  std::thread::id sync_ran_on;
  int quits = 0;
  Wrappers wrappers;
  wrappers.add("hotkey", [&](const Payload&) {
    sync_ran_on = std::this_thread::get_id();
    return Answer::success("1");
  });
  wrappers.add("skill_runs", [](const Payload& p) { return Answer::success(p.json); });
  wrappers.add("quit_app", [&](const Payload&) {
    ++quits;
    return Answer::success("null");
  });
  const Dispatcher dispatcher(std::move(wrappers), runtime.spawn());

  Call sync;
  EXPECT_EQ(dispatcher.dispatch(sync.request("hotkey")), Dispatcher::Result::Handled);
  EXPECT_EQ(sync.answer, Answer::success("1")) << "answered before dispatch returned";
  EXPECT_EQ(sync_ran_on, std::this_thread::get_id());

  Call async;
  EXPECT_EQ(dispatcher.dispatch(async.request("skill_runs", R"({"limit":3})")), Dispatcher::Result::Handled);
  EXPECT_EQ(async.answers, 0) << "handled at once, answered by its task";
  runtime.run_all();
  EXPECT_EQ(async.answer, Answer::success(R"({"limit":3})"));

  Call quit;
  EXPECT_EQ(dispatcher.dispatch(quit.request("quit_app")), Dispatcher::Result::Handled);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(quit.answers, 0) << "quit_app never settles its call";
  EXPECT_EQ(sync.answers + async.answers, 2);
}

TEST(Dispatcher, NamesNotExactlyACommandAndCommandsWithoutAWrapperAreNotHandled) {
  QueuedRuntime runtime;
  int runs = 0;
  Wrappers wrappers;
  wrappers.add("quit_app", [&](const Payload&) {
    ++runs;
    return Answer::success("null");
  });
  wrappers.add("skill_run", [&](const Payload&) {
    ++runs;
    return Answer::success("null");
  });
  const Dispatcher dispatcher(std::move(wrappers), runtime.spawn());
  for (const std::string& name : std::vector<std::string>{"Quit_app", "quit-app", " quit_app", "skill_runs", "skill_run_decide", "ui_lo",
                                 "search_memory", std::string(36, 'a')}) {
    Call call;
    EXPECT_EQ(dispatcher.dispatch(call.request(name)), Dispatcher::Result::NotHandled) << name;
    EXPECT_EQ(call.answers, 0) << name;
  }
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(runtime.tasks.empty());
  EXPECT_EQ(not_found_text("Quit_app"), "Command Quit_app not found");
}

TEST(DispatcherDeathTest, AWrapperForANameOutsideTheTableOrTwiceIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Wrappers().add("Quit_app", [](const Payload&) { return Answer{}; }), "");
  EXPECT_DEATH(
      {
        Wrappers w;
        w.add("hotkey", [](const Payload&) { return Answer{}; });
        w.add("hotkey", [](const Payload&) { return Answer{}; });
      },
      "");
}

TEST(MeetingCommands, DecodeTheirArgumentsOrAnswerTheDecodingError) {
  std::optional<std::pair<int64_t, std::vector<TranscriptEdit>>> applied;
  MeetingHooks hooks;
  hooks.edit_transcript = [&](int64_t session, std::vector<TranscriptEdit> edits) -> std::expected<void, std::string> {
    applied.emplace(session, std::move(edits));
    return {};
  };
  Wrappers wrappers;
  add_meeting_commands(wrappers, hooks);
  QueuedRuntime runtime;
  const Dispatcher dispatcher(std::move(wrappers), runtime.spawn());

  const std::string edit = R"({"segment_id":4,"expected_text":"helo","expected_ts":9)";
  const struct {
    std::string payload;
    Answer answer;
  } cases[] = {
      {R"({"sessionId":7,"edits":[]})", Answer::success("null")},
      {R"({"sessionId":7,"edits":[)" + edit + R"(,"text":"hello","excluded":false}]})", Answer::success("null")},
      {R"({"session_id":7,"edits":[]})",
       Answer::error("invalid args `sessionId` for command `meeting_edit_transcript`: command "
                     "meeting_edit_transcript missing required key sessionId")},
      {R"({"sessionId":7})", Answer::error("invalid args `edits` for command `meeting_edit_transcript`: command "
                                           "meeting_edit_transcript missing required key edits")},
  };
  for (const auto& c : cases) {
    applied.reset();
    Call call;
    dispatcher.dispatch(call.request("meeting_edit_transcript", c.payload));
    EXPECT_EQ(call.answer, c.answer) << c.payload;
    EXPECT_EQ(applied.has_value(), c.answer.ok) << c.payload;
  }

  // Wrong shapes: the reason is the decoder's, and nothing is applied.
  for (const std::string& payload : std::vector<std::string>{
           R"({"sessionId":"7","edits":[]})",
           R"({"sessionId":7,"edits":[{"segment_id":4,"expected_text":"helo"}]})",
           R"({"sessionId":7,"edits":[)" + edit + R"(,"segment_id":5}]})",
           R"({"sessionId":7,"edits":{}})",
       }) {
    applied.reset();
    Call call;
    dispatcher.dispatch(call.request("meeting_edit_transcript", payload));
    ASSERT_TRUE(call.answer && !call.answer->ok) << payload;
    EXPECT_TRUE(call.answer->value.starts_with("invalid args `")) << call.answer->value;
    EXPECT_FALSE(applied) << payload;
  }

  Call bytes;
  InterfaceRequest raw = bytes.request("meeting_edit_transcript");
  raw.payload.raw_bytes = true;
  dispatcher.dispatch(std::move(raw));
  EXPECT_EQ(bytes.answer, Answer::error("invalid args `sessionId` for command `meeting_edit_transcript`: command "
                                        "meeting_edit_transcript expected a value for key sessionId but the IPC call "
                                        "used a bytes payload"));

  Call absent_fields;
  dispatcher.dispatch(absent_fields.request("meeting_edit_transcript", R"({"sessionId":1,"edits":[)" + edit + "}]}"));
  ASSERT_TRUE(applied);
  ASSERT_EQ(applied->second.size(), 1u);
  EXPECT_EQ(applied->second[0].segment_id, 4);
  EXPECT_EQ(applied->second[0].text, std::nullopt);
  EXPECT_EQ(applied->second[0].excluded, std::nullopt);

  Call unwired;
  EXPECT_EQ(dispatcher.dispatch(unwired.request("meeting_unsaved_note_sessions")), Dispatcher::Result::NotHandled)
      << "without the meeting desktop's operation the command is not wired";
}

}  // namespace
}  // namespace ombrix_desktop::commands
