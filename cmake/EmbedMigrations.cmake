cmake_minimum_required(VERSION 3.25)
# Writes OUTPUT: a C++ table of every INPUT_DIR/V<version>__<name>.sql, in version order,
# with each file's bytes kept exactly (line endings included).
file(GLOB files ${INPUT_DIR}/V*.sql)
list(SORT files COMPARE NATURAL)
set(entries "")
set(arrays "")
set(versions "")
foreach(path IN LISTS files)
  get_filename_component(file_name ${path} NAME_WE)
  if(NOT file_name MATCHES "^V([1-9][0-9]*)__([a-z0-9_]+)$")
    message(FATAL_ERROR "migration file ${file_name}.sql is not named V<version>__<snake_case_name>.sql")
  endif()
  set(version ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(version IN_LIST versions)
    message(FATAL_ERROR "migration version ${version} appears twice")
  endif()
  list(APPEND versions ${version})
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr unsigned char kV${version}[] = {${bytes}0};\n")
  string(APPEND entries "    {${version}, \"${name}\", {reinterpret_cast<const char*>(kV${version}), ${size}}},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from src/ombrix_memory/migrations by cmake/EmbedMigrations.cmake.
#include \"ombrix_memory/embedded/sql_files.h\"

namespace ombrix_memory::embedded {
namespace {
${arrays}}  // namespace

std::span<const SqlFile> sql_files() {
  static const SqlFile files[] = {
${entries}    {0, {}, {}},
  };
  return std::span<const SqlFile>(files, std::size(files) - 1);
}

}  // namespace ombrix_memory::embedded
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
