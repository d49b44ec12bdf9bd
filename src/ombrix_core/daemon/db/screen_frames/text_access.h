#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/sqlite/connection.h"

// Operations whose callers are told why they failed: the code's own sentence,
// or the access rules' when the code never ran or its transaction did not
// commit. The fault is noted by the access rules either way.
namespace ombrix_core::daemon::db::screen_frames {

inline constexpr std::string_view kBeginFailed = "host effect transaction begin failed";
inline constexpr std::string_view kCommitFailed = "dream effect transaction commit failed";

template <class Code>
auto with_conn_reported(const Db& db, std::string_view operation, bool own_transaction, Code&& code) {
  using Result = std::invoke_result_t<Code&, ombrix_memory::sqlite::Connection&>;
  using Value = typename Result::value_type;
  bool ran = false;
  std::optional<std::string> message;
  auto tracked = [&](ombrix_memory::sqlite::Connection& connection) -> Result {
    ran = true;
    Result result = code(connection);
    if (!result) message = std::string(result.error());
    return result;
  };
  auto done = own_transaction ? db.with_conn_mut_transaction(operation, tracked) : db.with_conn(operation, tracked);
  if (done) {
    if constexpr (std::is_void_v<Value>) {
      return std::expected<Value, std::string>();
    } else {
      return std::expected<Value, std::string>(std::move(*done));
    }
  }
  if (message) return std::expected<Value, std::string>(std::unexpect, std::move(*message));
  return std::expected<Value, std::string>(std::unexpect, std::string(ran ? kCommitFailed : kBeginFailed));
}

}  // namespace ombrix_core::daemon::db::screen_frames
