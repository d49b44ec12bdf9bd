#include "ombrix_memory/plaintext_upgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/file_uri.h"
#include "ombrix_memory/vector.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory {
namespace {

constexpr char kPlaintextHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                       'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// SQL string literal body: invalid UTF-8 becomes U+FFFD, apostrophes are doubled.
std::string escaped_literal(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const auto c = ombrix_redact::unicode::decode_at(bytes, i);
    if (c.code_point == ombrix_redact::unicode::kInvalidByte) {
      escaped += "\xEF\xBF\xBD";
    } else {
      if (c.code_point == U'\'') escaped += '\'';
      escaped.append(bytes.substr(i, c.length));
    }
    i += c.length;
  }
  return escaped;
}

// Asks the descriptor, not the path, so nothing can swap the file in between.
bool regular_file_starts_with_header(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  char header[sizeof kPlaintextHeader];
  size_t filled = 0;
  while (filled < sizeof header) {
    ssize_t got = ::read(fd, header + filled, sizeof header - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  return filled == sizeof header && std::memcmp(header, kPlaintextHeader, sizeof header) == 0;
}

}  // namespace

bool is_plaintext_db(const std::filesystem::path& path) {
  // Opening a FIFO for reading would wait for a writer that may never come;
  // non-blocking, it opens at once and fstat then turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool plaintext = regular_file_starts_with_header(fd);
  ::close(fd);
  return plaintext;
}

std::expected<void, MemoryError> encrypt_existing(const std::filesystem::path& plaintext,
                                                  const std::filesystem::path& target, const DbKey& key) {
  if (target.native().find('\0') != std::string::npos) {
    return std::unexpected(sqlite::SqliteError::of(sqlite::SqliteErrorKind::InvalidPath, "path contains a NUL byte"));
  }
  vector::register_extension();
  auto connection = OMBRIX_TRY(sqlite::Connection::open(
      plaintext, sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenUri | sqlite::kOpenNoMutex));
  // ATTACH reads URIs too: the target goes in as its file's URI.
  std::string path_literal = escaped_literal(sqlite::file_uri(target.native()));
  WipingBuffer batch(path_literal.size() + 256);
  batch.append("ATTACH DATABASE '");
  batch.append(path_literal);
  batch.append("' AS encrypted KEY ");
  key.append_sqlcipher_key_argument(batch);
  batch.append(";\n    SELECT sqlcipher_export('encrypted');\n    DETACH DATABASE encrypted;");
  return connection.execute_secret_batch(batch.view());
}

}  // namespace ombrix_memory
