#include "ombrix_memory/connection_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using testing::open_encrypted;
using testing::TempDir;
using testing::test_key;

std::string pragma_text(Connection& connection, const std::string& pragma) {
  auto value = connection.query_row(
      "PRAGMA " + pragma, [](const sqlite::Statement& row) -> std::expected<std::string, sqlite::SqliteError> {
        if (auto number = row.column_int64(0)) return std::to_string(*number);
        return row.column_text(0);
      });
  EXPECT_TRUE(value.has_value()) << pragma;
  return value.value_or("");
}

std::string first_bytes(const std::filesystem::path& path, size_t count) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(count, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

Connection open_plain(const std::filesystem::path& path) {
  return *Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate);
}

TEST(ApplyPragmas, WriterFlagDecidesAutoVacuumAndJournalOnANewFile) {
  struct Case {
    bool writer;
    std::string journal_mode;
    std::string auto_vacuum;  // 2 is INCREMENTAL, 0 NONE
  };
  for (const Case& c : {Case{true, "wal", "2"}, Case{false, "delete", "0"}}) {
    TempDir dir;
    Connection connection = open_plain(dir / "memory.db");
    ASSERT_TRUE(apply_key(connection, test_key()));
    ASSERT_TRUE(apply_pragmas(connection, c.writer));
    ASSERT_TRUE(connection.execute_batch("CREATE TABLE t (x INTEGER) STRICT"));
    EXPECT_EQ(pragma_text(connection, "journal_mode"), c.journal_mode);
    EXPECT_EQ(pragma_text(connection, "auto_vacuum"), c.auto_vacuum);
    EXPECT_EQ(pragma_text(connection, "synchronous"), "1");  // NORMAL
    EXPECT_EQ(pragma_text(connection, "foreign_keys"), "1");
    EXPECT_EQ(pragma_text(connection, "cache_size"), "-16384");
  }
}

TEST(ApplyPragmas, AutoVacuumModeOfAnExistingDatabaseStaysUnchanged) {
  TempDir dir;
  {
    Connection connection = open_plain(dir / "memory.db");
    ASSERT_TRUE(apply_key(connection, test_key()));
    ASSERT_TRUE(connection.execute_batch("CREATE TABLE t (x INTEGER)"));
  }
  Connection connection = open_plain(dir / "memory.db");
  ASSERT_TRUE(apply_key(connection, test_key()));
  ASSERT_TRUE(apply_pragmas(connection, true));
  EXPECT_EQ(pragma_text(connection, "auto_vacuum"), "0");
  EXPECT_EQ(pragma_text(connection, "journal_mode"), "wal");
}

TEST(EncryptedDatabase, IsRealSqlcipherAndUnreadableWithoutItsKey) {
  TempDir dir;
  {
    Connection connection = open_encrypted(dir / "memory.db");
    ASSERT_TRUE(connection.execute_batch("CREATE TABLE notes (body TEXT) STRICT; INSERT INTO notes VALUES ('hello')"));
    EXPECT_EQ(pragma_text(connection, "cipher_version").substr(0, 6), "4.14.0");
  }
  EXPECT_NE(first_bytes(dir / "memory.db", 16), std::string("SQLite format 3\0", 16));

  Connection reopened = *open_encrypted_existing_for_upgrade(dir / "memory.db", test_key());
  auto body = reopened.query_row("SELECT body FROM notes", [](const sqlite::Statement& row) { return row.column_text(0); });
  EXPECT_EQ(body.value_or(""), "hello");

  Connection unkeyed = open_plain(dir / "memory.db");
  auto read = unkeyed.execute_batch("SELECT count(*) FROM sqlite_schema");
  ASSERT_FALSE(read);
  EXPECT_EQ(fault_class_text(sqlite::fault_class(read.error())), "not_a_database");
}

TEST(OpenEncryptedExistingForUpgrade, RefusesWhatItMustNotOpen) {
  TempDir dir;
  { open_encrypted(dir / "memory.db"); }
  std::filesystem::create_symlink(dir / "memory.db", dir / "link.db");

  struct Case {
    std::string name;
    DbKey key;
    std::string_view fault;
  };
  const Case cases[] = {
      {"missing.db", test_key(), "cannot_open"},
      {"memory.db", test_key('b'), "not_a_database"},
      {"link.db", test_key(), "cannot_open"},
  };
  for (const auto& c : cases) {
    auto opened = open_encrypted_existing_for_upgrade(dir / c.name, c.key);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(fault_class_text(fault_class(opened.error())), c.fault) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

TEST(Connection, PathWithNulByteFailsBeforeTouchingTheFileSystem) {
  TempDir dir;
  std::string path = (dir / "memory").string() + std::string("\0.db", 4);
  auto opened = Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), sqlite::SqliteErrorKind::InvalidPath);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace ombrix_memory
