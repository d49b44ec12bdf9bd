#include "ombrix_integrations/keychain_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "ombrix_base/testing/temp_dir.h"
#include "ombrix_platform/keychain/in_memory_keychain.h"

namespace ombrix_integrations::keychain_store {
namespace {

using ombrix_platform::keychain::DecryptEntry;
using ombrix_platform::keychain::InMemoryKeychain;
using ombrix_platform::keychain::kIoError;
using ombrix_platform::keychain::kItemNotFound;
using ombrix_platform::keychain::kNotAvailable;
using ombrix_platform::keychain::kSuccess;
using ombrix_platform::keychain::Prompt;
using Operation = InMemoryKeychain::Operation;

class KeychainStoreTest : public ::testing::Test {
 protected:
  // Runs as an executable that is not one of the bundle's, unless a test says otherwise.
  void SetUp() override { use_executable(dir_ / "some-tool"); }

  void use_executable(const std::filesystem::path& executable) { use_keychain(keychain_, executable); }

  std::filesystem::path make_bundle(std::initializer_list<std::string_view> executables) {
    const std::filesystem::path folder = dir_ / "bundle";
    std::filesystem::create_directories(folder);
    for (std::string_view name : executables) std::ofstream(folder / name) << "#!";
    return folder;
  }

  std::optional<std::string> current(std::string_view name) const { return text_of(keychain_->item(kService, name)); }
  std::optional<std::string> legacy(std::string_view name) const {
    return text_of(keychain_->item(kLegacyService, name));
  }
  static std::optional<std::string> text_of(const std::optional<Secret>& secret) {
    if (!secret) return std::nullopt;
    return std::string(secret->view());
  }

  ombrix_base::testing::TempDir dir_;
  std::shared_ptr<InMemoryKeychain> keychain_ = std::make_shared<InMemoryKeychain>();
};

TEST_F(KeychainStoreTest, AnItemOnlyUnderTheLegacyServiceIsMovedByGetButNotByTheCachedRead) {
  keychain_->put(kLegacyService, "a", "old-a");
  keychain_->put(kLegacyService, "b", "old-b");

  EXPECT_EQ(get_generic_secret("a")->view(), "old-a");
  EXPECT_EQ(current("a"), "old-a");
  EXPECT_EQ(legacy("a"), std::nullopt);

  EXPECT_EQ(read_cached_without_migration("b", true)->view(), "old-b");
  EXPECT_EQ(current("b"), std::nullopt);
  EXPECT_EQ(legacy("b"), "old-b");
  for (const auto& read : keychain_->reads()) {
    if (read.account == "b") {
      EXPECT_EQ(read.prompt, Prompt::kForbidden) << read.service;
    }
  }
}

TEST_F(KeychainStoreTest, AMigrationWhoseWriteFailsStillAnswersAndKeepsTheLegacyItem) {
  keychain_->put(kLegacyService, "a", "old-a");
  keychain_->fail(Operation::kAdd, kIoError);
  EXPECT_EQ(get_generic_secret("a")->view(), "old-a");
  EXPECT_EQ(legacy("a"), "old-a");
  EXPECT_EQ(current("a"), std::nullopt);
}

TEST_F(KeychainStoreTest, ReadsAreCachedButAMissingItemIsAskedForAgain) {
  EXPECT_EQ(get_generic_secret("absent").error(), kItemNotFound);
  const int reads = keychain_->calls(Operation::kRead);
  EXPECT_EQ(get_generic_secret("absent").error(), kItemNotFound);
  EXPECT_GT(keychain_->calls(Operation::kRead), reads);

  keychain_->put(kService, "k", "first");
  keychain_->put(kService, "empty", "");
  EXPECT_EQ(get_generic_secret("k")->view(), "first");
  EXPECT_EQ(get_generic_secret("empty")->view(), "");
  keychain_->put(kService, "k", "changed by another program");
  keychain_->fail(Operation::kRead, kNotAvailable);
  EXPECT_EQ(get_generic_secret("k")->view(), "first");
  EXPECT_EQ(read_cached_without_migration("k", true)->view(), "first");
  EXPECT_EQ(get_generic_secret("empty")->view(), "");
  EXPECT_EQ(read_from_keychain(kService, "k", true).error(), kNotAvailable) << "the direct read skips the cache";
}

TEST_F(KeychainStoreTest, ASetReplacesTheLegacyItemAndIsReadableAtOnceFromTheCache) {
  keychain_->put(kLegacyService, "k", "legacy");
  ASSERT_EQ(set_generic_secret("k", Secret("new")), kSuccess);
  EXPECT_EQ(current("k"), "new");
  EXPECT_EQ(legacy("k"), std::nullopt);
  ASSERT_EQ(set_generic_secret("k", Secret("newer")), kSuccess);
  EXPECT_EQ(current("k"), "newer");

  keychain_->fail(Operation::kRead, kNotAvailable);
  EXPECT_EQ(get_generic_secret("k")->view(), "newer");
}

TEST_F(KeychainStoreTest, AFailedSetLeavesTheCachedValueAndTheLegacyItem) {
  ASSERT_EQ(set_generic_secret("k", Secret("kept")), kSuccess);
  keychain_->fail(Operation::kUpdate, kIoError);
  EXPECT_EQ(set_generic_secret("k", Secret("lost")), kIoError);
  EXPECT_EQ(get_generic_secret("k")->view(), "kept");

  // A value still under the legacy service is not deleted before the new one is stored.
  keychain_->put(kLegacyService, "only-legacy", "old");
  keychain_->fail(Operation::kAdd, kIoError);
  EXPECT_EQ(set_generic_secret("only-legacy", Secret("new")), kIoError);
  EXPECT_EQ(legacy("only-legacy"), "old");
}

TEST_F(KeychainStoreTest, DeleteTakesBothServicesAndTheCacheEntryAndNamesTheFirstRealFailure) {
  ASSERT_EQ(set_generic_secret("k", Secret("v")), kSuccess);
  keychain_->put(kLegacyService, "k", "legacy");
  EXPECT_EQ(delete_generic_secret("k"), kSuccess);
  EXPECT_EQ(current("k"), std::nullopt);
  EXPECT_EQ(legacy("k"), std::nullopt);
  EXPECT_EQ(get_generic_secret("k").error(), kItemNotFound) << "the cache entry went too";
  EXPECT_EQ(delete_generic_secret("never-stored"), kSuccess);

  // A failed delete still drops the cache entry.
  ASSERT_EQ(set_generic_secret("k", Secret("v")), kSuccess);
  keychain_->fail(Operation::kRemove, kIoError);
  EXPECT_EQ(delete_generic_secret("k"), kIoError);
  keychain_->fail(Operation::kRead, kNotAvailable);
  EXPECT_EQ(get_generic_secret("k").error(), kNotAvailable);
}

TEST_F(KeychainStoreTest, OutsideTheBundleItemsHaveNoAccessListAndAccessListsAreLeftAlone) {
  ASSERT_EQ(set_generic_secret(kMemoryDbKey, Secret("key")), kSuccess);
  EXPECT_EQ(keychain_->calls(Operation::kAddWithAccess), 0);
  EXPECT_EQ(keychain_->calls(Operation::kAdd), 1);
  EXPECT_EQ(bundle_access(kMemoryDbKey), std::nullopt);

  ensure_bundle_acls();
  EXPECT_EQ(keychain_->calls(Operation::kDecryptAccess), 0);
  EXPECT_EQ(keychain_->calls(Operation::kUpdateAccess), 0);
}

TEST_F(KeychainStoreTest, TheBundleIsTheRunningExecutableAndTheCompanionsBesideIt) {
  const auto bundle = make_bundle({"ombrix-desktop-quiln"});
  EXPECT_EQ(bundle_applications(bundle / "ombrix-desktop-quiln"),
            (std::vector<TrustedApplication>{{(bundle / "ombrix-desktop-quiln").string()}}));

  make_bundle({"ombrix", "ombrix-api", "ombrix-mcp"});
  std::filesystem::create_directories(bundle / "not-a-file");
  EXPECT_EQ(bundle_applications(bundle / "ombrix-api"),
            (std::vector<TrustedApplication>{{(bundle / "ombrix-api").string()},
                                             {(bundle / "ombrix-desktop-quiln").string()},
                                             {(bundle / "ombrix-mcp").string()},
                                             {(bundle / "ombrix").string()}}));
  EXPECT_EQ(bundle_applications(bundle / "ombrix-helper"), std::nullopt);
  EXPECT_EQ(bundle_applications("ombrix-mcp"), std::nullopt) << "no folder";
}

TEST_F(KeychainStoreTest, InsideTheBundleANewItemTrustsItAndFallsBackToAPlainAddWhenRefused) {
  const auto bundle = make_bundle({"ombrix-desktop-quiln", "ombrix-mcp"});
  use_executable(bundle / "ombrix-desktop-quiln");
  const std::vector<TrustedApplication> trusted{{(bundle / "ombrix-desktop-quiln").string()},
                                                {(bundle / "ombrix-mcp").string()}};
  ASSERT_EQ(set_generic_secret("with-access", Secret("v")), kSuccess);
  ASSERT_EQ(keychain_->entries(kService, "with-access").size(), 1u);
  EXPECT_EQ(keychain_->entries(kService, "with-access")[0].applications, trusted);
  EXPECT_EQ(bundle_access("with-access")->description, "com.quendrak.ombrix with-access");

  // The Linux keychains have no per-application access: the plain add follows.
  keychain_->fail(Operation::kAddWithAccess, ombrix_platform::keychain::kUnimplemented);
  ASSERT_EQ(set_generic_secret("plain", Secret("v")), kSuccess);
  EXPECT_EQ(current("plain"), "v");
}

TEST_F(KeychainStoreTest, BundleAccessIsRepairedOnlyWhereNoEntryCoversTheBundle) {
  const auto bundle = make_bundle({"ombrix-desktop-quiln", "ombrix-api"});
  use_executable(bundle / "ombrix-desktop-quiln");
  const std::vector<TrustedApplication> trusted{{(bundle / "ombrix-desktop-quiln").string()},
                                                {(bundle / "ombrix-api").string()}};
  keychain_->put(kService, kMemoryDbKey, "key", {DecryptEntry{std::nullopt}});
  keychain_->put(kService, kMemoryApiTokens, "tokens", {DecryptEntry{std::vector<TrustedApplication>{trusted[0]}}});

  ::testing::internal::CaptureStderr();
  ensure_bundle_acls();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[keychain] bundle ACL already configured for memory-db-key; left unchanged\n"
            "[keychain] re-ACLed memory-api-tokens for the app bundle\n");
  EXPECT_EQ(keychain_->entries(kService, kMemoryApiTokens)[0].applications, trusted);
  EXPECT_EQ(keychain_->entries(kService, kMemoryDbKey)[0].applications, std::nullopt);

  ::testing::internal::CaptureStderr();
  ensure_bundle_acls();
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[keychain] bundle ACL already configured for memory-db-key; left unchanged\n"
            "[keychain] bundle ACL already configured for memory-api-tokens; left unchanged\n");

  keychain_->put(kService, kMemoryApiTokens, "tokens", {DecryptEntry{std::vector<TrustedApplication>{}}});
  keychain_->fail(Operation::kUpdateAccess, kIoError);
  ::testing::internal::CaptureStderr();
  ensure_bundle_acls();
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[keychain] could not re-ACL memory-api-tokens (status -36); left unchanged\n"),
            std::string::npos)
      << log;

  // A missing item is passed over without a word.
  ASSERT_EQ(delete_generic_secret(kMemoryApiTokens), kSuccess);
  ::testing::internal::CaptureStderr();
  ensure_bundle_acls();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[keychain] bundle ACL already configured for memory-db-key; left unchanged\n");
}

TEST_F(KeychainStoreTest, TheBatchKeyIsTrimmedOrDecodedFromHexAndRewrittenOnce) {
  const std::string key = "sk-ant-api03-abcdefghij";
  std::string hex;
  for (unsigned char c : " " + key + "\n") {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  struct Case {
    std::string stored;
    std::optional<std::string> key;
    std::string afterwards;  // the item after the read
  };
  const Case cases[] = {
      {"  " + key + "\n", key, "  " + key + "\n"},  // plain, not rewritten
      {hex, key, key},                              // decoded and rewritten in plain form
      {hex.substr(0, 38), std::nullopt, hex.substr(0, 38)},
      {hex.substr(1), std::nullopt, hex.substr(1)},  // odd length
      {hex.substr(0, 40) + "g" + hex.substr(41), std::nullopt, hex.substr(0, 40) + "g" + hex.substr(41)},
      {std::string(48, 'a'), std::nullopt, std::string(48, 'a')},  // decodes to text without the prefix
      {"sk-ant", std::nullopt, "sk-ant"},
      {"   ", std::nullopt, "   "},
      {"\xff" + key, std::nullopt, "\xff" + key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    use_keychain(keychain_, dir_ / "some-tool");
    keychain_->put(kService, kQuendrakBatch, c.stored);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(get_quendrak_key(), c.key);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(current(kQuendrakBatch), c.afterwards);
    EXPECT_EQ(log.find("normalized hex-encoded quendrak-batch to plain text") != std::string::npos,
              c.stored == hex);
  }
  use_keychain(keychain_, dir_ / "some-tool");
  EXPECT_EQ(delete_generic_secret(kQuendrakBatch), kSuccess);
  EXPECT_EQ(get_quendrak_key(), std::nullopt);
}

TEST_F(KeychainStoreTest, AHexBatchKeyThatCannotBeRewrittenIsStillAnsweredAndTheFailureSaid) {
  const std::string key = "sk-ant-api03-abcdefghij";
  std::string hex;
  for (unsigned char c : key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  keychain_->put(kService, kQuendrakBatch, hex);
  keychain_->fail(Operation::kUpdate, kIoError);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(get_quendrak_key(), key);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[keychain] could not rewrite normalized quendrak-batch: I/O error\n");
  EXPECT_EQ(current(kQuendrakBatch), hex);
}

}  // namespace
}  // namespace ombrix_integrations::keychain_store
