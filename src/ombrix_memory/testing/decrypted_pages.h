#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ombrix_memory/db_key.h"

namespace ombrix_memory::testing {

// The plaintext of every page of an encrypted memory file, and of every frame
// of its write-ahead log when there is one, as SQLCipher encrypts them with a
// raw key and its defaults: 4096-byte pages, each AES-256-CBC encrypted with
// the 80 bytes it reserves at its end (an IV, then the HMAC), the first page
// after its 16-byte salt. For tests that look for what should be gone from the
// disk, free pages and old log frames included.
inline std::string decrypted_pages(const std::filesystem::path& database, const DbKey& key) {
  constexpr size_t kPage = 4096;
  constexpr size_t kReserve = 80;
  constexpr size_t kSalt = 16;
  constexpr size_t kWalHeader = 32;
  constexpr size_t kFrameHeader = 24;

  std::string raw_key;
  const std::string hex = key.to_hex();
  for (size_t i = 0; i < hex.size(); i += 2) raw_key.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));

  const auto decrypt = [&](std::string_view page, bool first) {
    const size_t offset = first ? kSalt : 0;
    const size_t length = kPage - kReserve - offset;
    const auto* iv = reinterpret_cast<const unsigned char*>(page.data() + kPage - kReserve);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string plain(length, '\0');
    int written = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(raw_key.data()), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          reinterpret_cast<const unsigned char*>(page.data() + offset), static_cast<int>(length)) != 1) {
      throw std::runtime_error("a page could not be decrypted");
    }
    return plain;
  };
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };

  std::string plain;
  const std::string file = read(database);
  for (size_t at = 0; at + kPage <= file.size(); at += kPage) {
    plain += decrypt(std::string_view(file).substr(at, kPage), at == 0);
  }
  std::filesystem::path wal_path = database;
  wal_path += "-wal";
  const std::string wal = read(wal_path);
  for (size_t at = kWalHeader; at + kFrameHeader + kPage <= wal.size(); at += kFrameHeader + kPage) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(wal[at + i])); };
    const uint32_t page_number = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    plain += decrypt(std::string_view(wal).substr(at + kFrameHeader, kPage), page_number == 1);
  }
  return plain;
}

}  // namespace ombrix_memory::testing
