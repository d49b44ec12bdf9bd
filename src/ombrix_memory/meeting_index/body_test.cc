#include "ombrix_memory/meeting_index/body.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/transcript_segments/records.h"

namespace ombrix_memory::meeting_index {
namespace {

using transcript_segments::SessionLine;

TEST(ParticipantTranscriptBody, PrefixesOnlyTheUserAndTheFarSide) {
  const std::vector<SessionLine> lines{
      {1, "me", "hello", 1.0}, {2, "other", "hi", 1.0}, {3, "other:3", "slot", 1.0}, {4, std::nullopt, "nobody", 1.0}};

  EXPECT_EQ(participant_transcript_body(lines), "Me: hello\nThem: hi\nslot\nnobody");
}

TEST(ParticipantTranscriptBody, LeadingEmptyLinesVanishAndLaterOnesStay) {
  struct Case {
    std::vector<SessionLine> lines;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{1, std::nullopt, "", 1.0}, {2, "other:1", "", 1.0}}, std::nullopt},
      {{{1, std::nullopt, "", 1.0}, {2, std::nullopt, "a", 1.0}, {3, std::nullopt, "", 1.0}}, "a\n"},
      {{{1, "me", "", 1.0}}, "Me: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(participant_transcript_body(c.lines), c.body);
  }
}

TEST(IndexedHash, HashesTheStoredFormOnlyWhenHiddenCharactersWereRemoved) {
  const std::string secret = "key sk-ant-api03-abcdefghijklmnopqrstuvwx";

  // Redaction alone keeps the hash of the text as given, as the event log does.
  EXPECT_EQ(indexed_hash(secret), event_log::content_hash(secret));
  EXPECT_EQ(indexed_hash("a\u200b" + secret), event_log::content_hash("akey [redacted]"));
}

}  // namespace
}  // namespace ombrix_memory::meeting_index
