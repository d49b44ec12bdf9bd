#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::sqlite {

// The URI SQLite reads as exactly the file at `path`. SQLCipher turns URI
// names on for every open and ATTACH, so a path that happens to start with
// "file:" (say "file:x.db?mode=memory") would otherwise be taken as a URI, with
// its parameters, or even an in-memory database. The characters SQLite's
// parser treats specially in a path ('%', '?', '#') are percent-encoded. An
// absolute path follows an empty authority, so a leading "//" never reads as a
// host; a relative one follows "./", so ":memory:" stays a file name too.
std::string file_uri(std::string_view path);

}  // namespace ombrix_memory::sqlite
