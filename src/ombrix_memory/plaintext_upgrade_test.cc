#include "ombrix_memory/plaintext_upgrade.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"
#include "ombrix_memory/testing/working_folder.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::TempDir;
using testing::test_key;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void make_plaintext_db(const std::filesystem::path& path) {
  Connection connection = *Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate);
  ASSERT_TRUE(connection.execute_batch(
      "CREATE TABLE event_log (id INTEGER PRIMARY KEY, body TEXT NOT NULL);"
      "INSERT INTO event_log (body) VALUES ('first'), ('second');"));
}

TEST(IsPlaintextDb, AnswersTrueOnlyForAnUnencryptedHeader) {
  TempDir dir;
  make_plaintext_db(dir / "plain.db");
  { testing::open_encrypted(dir / "encrypted.db").execute_batch("CREATE TABLE t (x)").value(); }
  write_file(dir / "short", "SQLite for");
  write_file(dir / "empty", "");
  write_file(dir / "header-only", std::string("SQLite format 3\0", 16));
  std::filesystem::create_directory(dir / "folder");

  struct Case {
    std::string name;
    bool plaintext;
  };
  const Case cases[] = {
      {"plain.db", true}, {"header-only", true}, {"encrypted.db", false}, {"missing", false},
      {"short", false},   {"empty", false},      {"folder", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plaintext_db(dir / c.name), c.plaintext) << c.name;
}

TEST(IsPlaintextDb, AnswersFalseForAFifoWithoutWaitingForAWriter) {
  TempDir dir;
  const auto fifo = dir / "memory.db";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

  std::promise<bool> answer;
  auto answered = answer.get_future();
  std::thread probe([&] { answer.set_value(is_plaintext_db(fifo)); });
  const bool in_time = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!in_time) {
    // Opening the other end releases a probe stuck in its open, so a
    // regression fails here instead of hanging the run.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  probe.join();
  EXPECT_TRUE(in_time) << "is_plaintext_db waited for a writer";
  EXPECT_FALSE(answered.get());
}

TEST(EncryptExisting, WritesAnEncryptedCopyAtExactlyTheTargetPath) {
  for (std::string target_name : {"memory.db.encrypting", "it's o'clock.db", "ünïcode 'quoted'.db"}) {
    TempDir dir;
    make_plaintext_db(dir / "memory.db");
    auto target = dir / target_name;

    ASSERT_TRUE(encrypt_existing(dir / "memory.db", target, test_key())) << target_name;

    EXPECT_TRUE(is_plaintext_db(dir / "memory.db")) << "the plaintext database is left as it was";
    ASSERT_TRUE(std::filesystem::exists(target)) << target_name;
    EXPECT_FALSE(is_plaintext_db(target));
    Connection copy = *open_encrypted_existing_for_upgrade(target, test_key());
    auto bodies = copy.query_row("SELECT group_concat(body, ',') FROM event_log",
                                 [](const sqlite::Statement& row) { return row.column_text(0); });
    EXPECT_EQ(bodies.value_or(""), "first,second");
  }
}

TEST(EncryptExisting, ARelativeTargetThatReadsLikeAUriIsStillThatFile) {
  TempDir dir;
  const testing::WorkingFolder here(dir.path());
  make_plaintext_db("memory.db");
  const std::filesystem::path target = "file:memory.db?mode=memory";

  ASSERT_TRUE(encrypt_existing("memory.db", target, test_key()));

  ASSERT_TRUE(std::filesystem::is_regular_file(target));
  Connection copy = *open_encrypted_existing_for_upgrade(target, test_key());
  auto bodies = copy.query_row("SELECT group_concat(body, ',') FROM event_log",
                               [](const sqlite::Statement& row) { return row.column_text(0); });
  EXPECT_EQ(bodies.value_or(""), "first,second");
}

TEST(EncryptExisting, BytesOfTheTargetThatAreNotUtf8BecomeReplacementCharacters) {
  TempDir dir;
  make_plaintext_db(dir / "memory.db");
  ASSERT_TRUE(encrypt_existing(dir / "memory.db", dir / "copy\xff.db", test_key()));
  EXPECT_FALSE(std::filesystem::exists(dir / "copy\xff.db"));
  EXPECT_TRUE(std::filesystem::exists(dir / "copy\uFFFD.db"));
}

TEST(EncryptExisting, FailsWithoutTouchingThePlaintextWhenTheTargetCannotBeWritten) {
  TempDir dir;
  make_plaintext_db(dir / "memory.db");
  auto outcome = encrypt_existing(dir / "memory.db", dir / "no-such-folder" / "copy.db", test_key());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(fault_class_text(fault_class(outcome.error())), "cannot_open");
  EXPECT_TRUE(is_plaintext_db(dir / "memory.db"));
}

}  // namespace
}  // namespace ombrix_memory
