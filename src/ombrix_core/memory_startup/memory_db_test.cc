#include "ombrix_core/memory_startup/memory_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ombrix_core/memory_startup/test_memory_startup.h"
#include "ombrix_core/startup_health.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/plaintext_upgrade.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/plain_db.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_core::memory_startup {
namespace {

namespace fs = std::filesystem;
using daemon::db::Db;
using Failure = DatabaseStartupFailure;
using ombrix_memory::sqlite::Connection;

const std::string kHex(64, 'a');

// A store as an earlier run left it, with one row of the test's own beside the schema.
enum class Store { None, Current, Older, NoHistory, Plaintext };

void keep_a_row(Connection& connection) {
  ombrix_memory::testing::run_batch(connection, "CREATE TABLE kept (x TEXT); INSERT INTO kept VALUES ('mine');");
}

void write_store(Store store, const fs::path& live) {
  if (store == Store::None) return;
  if (store == Store::Plaintext) {
    Connection plain = ombrix_memory::testing::open_plain(live);
    ombrix_memory::testing::migrate_to(plain, 136);
    keep_a_row(plain);
    return;
  }
  Connection connection = ombrix_memory::testing::open_encrypted(live);
  if (store == Store::Current) ombrix_memory::testing::migrate_to(connection, 136);
  if (store == Store::Older) ombrix_memory::testing::migrate_to(connection, 135);
  keep_a_row(connection);
}

std::string kept_row(const Db& db) {
  auto row = db.with_conn("test.kept", [](Connection& connection) {
    return connection.query_row("SELECT x FROM kept", [](const auto& row) { return row.column_text(0); });
  });
  return row ? *row : "";
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// Whether `text` appears in any file under `folder`.
bool any_file_holds(const fs::path& folder, const std::string& text) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

using MemoryDbTest = testing::MemoryStartupTest;

TEST_F(MemoryDbTest, EachKindOfStoreOpensThroughItsOwnStages) {
  struct Case {
    const char* name;
    Store store;
    std::vector<std::string> stages;
    bool snapshot_taken;
  };
  const std::vector<Case> cases{
      {"new", Store::None, {"unlocking", "checking", "opening"}, false},
      {"current", Store::Current, {"unlocking", "checking", "checking", "opening"}, false},
      {"older", Store::Older, {"unlocking", "checking", "backing_up", "updating", "opening"}, true},
      {"version unreadable", Store::NoHistory, {"unlocking", "checking", "backing_up", "checking", "opening"}, true},
      {"plaintext", Store::Plaintext, {"unlocking", "checking", "encrypting", "checking", "opening"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ombrix_memory::testing::TempDir app;
    testing::ScriptedKeychain keychain;
    if (c.store != Store::None) keychain.items["memory-db-key"] = kHex;
    backup::DesktopBackups backups([&](LiveStore store) { return db_key_for_state(keychain.store(), store); });
    write_store(c.store, app / "memory.db");
    StartupContext startup = context();
    startup.app_data_dir = [&] { return std::expected<fs::path, std::string>(app.path()); };
    startup.keychain = keychain.store();
    startup.backups = &backups;

    MemoryStartupOutcome outcome = std::unexpected(Failure::OpenFailed);
    const std::vector<std::string> stages = stages_of([&] { outcome = memory_db(startup); });
    if (ombrix_base::sync_point::kCompiledIn) {
      EXPECT_EQ(stages, c.stages);
    }
    ASSERT_TRUE(outcome) << failure_text(outcome.error());
    if (c.store != Store::None) {
      EXPECT_EQ(kept_row(outcome->db), "mine");
    }
    auto version = outcome->db.with_conn("test.version", [](Connection& connection) {
      return ombrix_memory::schema_version(connection);
    });
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 136u);
    EXPECT_FALSE(ombrix_memory::is_plaintext_db(app / "memory.db"));
    EXPECT_EQ(names_in(app / "backups").empty(), !c.snapshot_taken);
    EXPECT_EQ(backups.health().view().last_success_ms.has_value(), c.snapshot_taken);
    EXPECT_EQ(backups.health().view().status, backup::BackupStatus::Stale);
    EXPECT_FALSE(fs::exists(app / "memory.db.encrypting"));
    EXPECT_FALSE(fs::exists(app / "memory.db.plaintext-backup"));
  }
}

TEST_F(MemoryDbTest, AKeyIsMadeOnlyForANewStoreAndKeptOutOfTheDataFolder) {
  auto outcome = memory_db(context());
  ASSERT_TRUE(outcome) << failure_text(outcome.error());
  ASSERT_EQ(keychain_.writes, 1);
  const std::string hex = keychain_.items.at("memory-db-key");
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(ombrix_memory::open_encrypted_existing_for_upgrade(live_path(), *ombrix_memory::DbKey::from_hex(hex)));
  outcome = std::unexpected(Failure::OpenFailed);  // closes the memory, so every page is on disk
  EXPECT_FALSE(any_file_holds(data_dir(), hex));

  // A second start finds both and makes nothing new.
  ASSERT_TRUE(memory_db(context()));
  EXPECT_EQ(keychain_.writes, 1);
  EXPECT_EQ(keychain_.items.at("memory-db-key"), hex);
}

TEST_F(MemoryDbTest, EveryFailureClassLeavesTheFilesAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(testing::MemoryStartupTest&, const fs::path& app, testing::ScriptedKeychain&)> arrange;
    Failure failure;
    bool keychain_untouched = false;  // not even read, onboarding pending
  };
  const auto store = [](Store kind) {
    return [kind](auto&, const fs::path& app, testing::ScriptedKeychain& keychain) {
      write_store(kind, app / "memory.db");
      keychain.items["memory-db-key"] = kHex;
    };
  };
  const std::vector<Case> cases{
      {"write-ahead log alone",
       [](auto&, const fs::path& app, auto&) { std::ofstream(app / "memory.db-wal") << "wal"; },
       Failure::RecoveryRequired, true},
      {"memory.db a link",
       [](auto&, const fs::path& app, auto& keychain) {
         write_store(Store::Current, app / "real.db");
         fs::create_symlink(app / "real.db", app / "memory.db");
         keychain.items["memory-db-key"] = kHex;
       },
       Failure::RecoveryRequired},
      {"memory.db a folder", [](auto&, const fs::path& app, auto&) { fs::create_directory(app / "memory.db"); },
       Failure::RecoveryRequired},
      {"key gone with a store",
       [](auto&, const fs::path& app, auto&) { write_store(Store::Current, app / "memory.db"); },
       Failure::RecoveryRequired},
      {"bad hex with a store",
       [](auto&, const fs::path& app, auto& keychain) {
         write_store(Store::Current, app / "memory.db");
         keychain.items["memory-db-key"] = "not hex";
       },
       Failure::RecoveryRequired},
      {"bad hex without a store", [](auto&, const fs::path&, auto& keychain) { keychain.items["memory-db-key"] = "zz"; },
       Failure::RecoveryRequired},
      {"key text not UTF-8",
       [](auto&, const fs::path&, auto& keychain) { keychain.items["memory-db-key"] = kHex + "\xff"; },
       Failure::RecoveryRequired},
      {"keychain refusing without a store", [](auto&, const fs::path&, auto& keychain) { keychain.refuse_reads = -25308; },
       Failure::KeyUnavailable},
      {"keychain refusing with a store",
       [](auto&, const fs::path& app, auto& keychain) {
         write_store(Store::Current, app / "memory.db");
         keychain.refuse_reads = -25308;
       },
       Failure::RecoveryRequired},
      {"new key cannot be stored", [](auto&, const fs::path&, auto& keychain) { keychain.refuse_writes = -25293; },
       Failure::KeyUnavailable},
      {"wrong key",
       [](auto&, const fs::path& app, auto& keychain) {
         write_store(Store::Current, app / "memory.db");
         keychain.items["memory-db-key"] = std::string(64, 'b');
       },
       Failure::RecoveryRequired},
      {"not a database",
       [](auto&, const fs::path& app, auto& keychain) {
         std::ofstream(app / "memory.db") << std::string(8192, 'x');
         keychain.items["memory-db-key"] = kHex;
       },
       Failure::RecoveryRequired},
      {"backups folder a file with an older store",
       [store](auto& test, const fs::path& app, auto& keychain) {
         store(Store::Older)(test, app, keychain);
         std::ofstream(app / "backups") << "file";
       },
       Failure::BackupRequired},
      {"version unreadable: the history a view",
       [](auto&, const fs::path& app, auto& keychain) {
         Connection connection = ombrix_memory::testing::open_encrypted(app / "memory.db");
         ombrix_memory::testing::run_batch(connection, "CREATE VIEW schema_migration_history AS SELECT 1 AS version;");
         keychain.items["memory-db-key"] = kHex;
       },
       Failure::BackupRequired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ombrix_memory::testing::TempDir app;
    testing::ScriptedKeychain keychain;
    backup::DesktopBackups backups([&](LiveStore store) { return db_key_for_state(keychain.store(), store); });
    c.arrange(*this, app.path(), keychain);
    const std::vector<std::string> before = names_in(app.path());
    const auto items_before = keychain.items;
    StartupContext startup = context();
    startup.app_data_dir = [&] { return std::expected<fs::path, std::string>(app.path()); };
    startup.keychain = keychain.store();
    startup.backups = &backups;
    startup.show_onboarding = c.keychain_untouched;

    auto outcome = memory_db(startup);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.failure) << failure_text(outcome.error());
    std::vector<std::string> after = names_in(app.path());
    std::erase(after, "backups");
    std::vector<std::string> expected = before;
    std::erase(expected, "backups");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(keychain.items, items_before);
    if (c.keychain_untouched) {
      EXPECT_TRUE(keychain.read_names.empty());
    }
  }
}

TEST_F(MemoryDbTest, ABackupsPathThatIsAFileStillOpensACurrentStore) {
  write_store(Store::Current, live_path());
  keychain_.items["memory-db-key"] = kHex;
  std::ofstream(data_dir() / "backups") << "file";
  auto outcome = memory_db(context());
  ASSERT_TRUE(outcome) << failure_text(outcome.error());
  EXPECT_EQ(backups_.health().view().failure, "backup_directory");
  EXPECT_EQ(backups_.runtime().error(), "backup_not_configured");
}

TEST_F(MemoryDbTest, TheDataFolderMustBeResolvedAndMadePrivate) {
  StartupContext unresolved = context();
  unresolved.app_data_dir = [] { return std::expected<fs::path, std::string>(std::unexpect, "no home"); };
  EXPECT_EQ(memory_db(unresolved).error(), Failure::StorageUnavailable);

  std::ofstream(data_dir() / "taken") << "file";
  StartupContext blocked = context();
  blocked.app_data_dir = [this] { return std::expected<fs::path, std::string>(data_dir() / "taken" / "app"); };
  EXPECT_EQ(memory_db(blocked).error(), Failure::StorageUnavailable);

  fs::permissions(data_dir(), fs::perms::all);
  ASSERT_TRUE(memory_db(context()));
  EXPECT_EQ(fs::status(data_dir()).permissions(), fs::perms::owner_all);
}

TEST_F(MemoryDbTest, AStaleEncryptingCopyIsReplacedAndTheStoreKeepsItsRows) {
  write_store(Store::Plaintext, live_path());
  keychain_.items["memory-db-key"] = kHex;
  std::ofstream(data_dir() / "memory.db.encrypting") << "left by an interrupted run";
  auto outcome = memory_db(context());
  ASSERT_TRUE(outcome) << failure_text(outcome.error());
  EXPECT_EQ(kept_row(outcome->db), "mine");
  EXPECT_FALSE(fs::exists(data_dir() / "memory.db.encrypting"));
}

TEST_F(MemoryDbTest, APlaintextStoreStillWrittenElsewhereIsNotSwapped) {
  write_store(Store::Plaintext, live_path());
  keychain_.items["memory-db-key"] = kHex;
  Connection writer = ombrix_memory::testing::open_plain(live_path());
  ombrix_memory::testing::run_batch(writer, "PRAGMA journal_mode = WAL; INSERT INTO kept VALUES ('later');");
  ASSERT_TRUE(fs::exists(data_dir() / "memory.db-wal"));

  EXPECT_EQ(memory_db(context()).error(), Failure::EncryptionUpgradeFailed);
  EXPECT_TRUE(ombrix_memory::is_plaintext_db(live_path()));
  EXPECT_FALSE(fs::exists(data_dir() / "memory.db.encrypting"));
  EXPECT_FALSE(fs::exists(data_dir() / "memory.db.plaintext-backup"));
}

TEST_F(MemoryDbTest, AnUpgradeStoppedBetweenItsRenamesIsFinishedAtTheNextStart) {
  // Left as a start killed after setting the plaintext aside would leave it.
  write_store(Store::Plaintext, data_dir() / "memory.db.plaintext-backup");
  keychain_.items["memory-db-key"] = kHex;
  auto outcome = memory_db(context());
  ASSERT_TRUE(outcome) << failure_text(outcome.error());
  EXPECT_EQ(kept_row(outcome->db), "mine");
  EXPECT_EQ(names_in(data_dir()), (std::vector<std::string>{"backups", "memory.db", "memory.db-shm", "memory.db-wal"}));
}

TEST_F(MemoryDbTest, ThePlaintextCopyOfAFinishedUpgradeGoesOnlyBesideAStoreTheKeyOpens) {
  write_store(Store::Current, live_path());
  write_store(Store::Plaintext, data_dir() / "memory.db.plaintext-backup");
  keychain_.items["memory-db-key"] = kHex;
  ASSERT_TRUE(memory_db(context()));
  EXPECT_FALSE(fs::exists(data_dir() / "memory.db.plaintext-backup"));

  // With the wrong key nothing proves the swap finished: the copy stays for recovery.
  write_store(Store::Plaintext, data_dir() / "memory.db.plaintext-backup");
  keychain_.items["memory-db-key"] = std::string(64, 'b');
  EXPECT_EQ(memory_db(context()).error(), Failure::RecoveryRequired);
  EXPECT_TRUE(fs::exists(data_dir() / "memory.db.plaintext-backup"));
}

TEST_F(MemoryDbTest, OnboardingKeepsTheKeychainUnreadUntilTheKey) {
  ::testing::internal::CaptureStderr();
  keychain_.items["deepgram-asr"] = "secret";
  StartupContext startup = context();
  startup.show_onboarding = true;
  ASSERT_TRUE(memory_db(startup));
  EXPECT_EQ(keychain_.read_names, std::vector<std::string>{"memory-db-key"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("[keychain] warmed"), std::string::npos);

  keychain_.read_names.clear();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(memory_db(context()));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(keychain_.read_names,
            (std::vector<std::string>{"memory-db-key", "quendrak-batch", "composio-api-key", "deepgram-asr",
                                      "google-oauth-client-id", "google-oauth-client-secret", "memory-db-key"}));
  EXPECT_NE(log.find("[keychain] warmed memory-db-key (64 bytes)"), std::string::npos);
  EXPECT_NE(log.find("[keychain] warmed deepgram-asr (6 bytes)"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(MemoryDbTest, TheHandleGetsItsReadersAndFilePaths) {
  auto outcome = memory_db(context());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->db.form_field_readers().size(), 4u);
  EXPECT_NE(outcome->db.lookup_reader().connection(), outcome->db.connection());
  EXPECT_NE(outcome->db.extract_reader().connection(), outcome->db.connection());
  EXPECT_FALSE(outcome->compression.has_value());
}

}  // namespace
}  // namespace ombrix_core::memory_startup
