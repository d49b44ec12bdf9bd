# Locates every dependency that scripts/setup installs.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# ICU only for the Unicode properties utf8proc lacks (Alphabetic).
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Validates punycode labels of the web address guard.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
# Only the tests' TLS fakes serve HTTP.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The SQLCipher amalgamation and sqlite-vec come from scripts/setup's cache, never from Debian:
# Debian's sqlite3 and sqlcipher export the same symbols and must not be linked.
if(DEFINED ENV{OMBRIX_DEPS_DIR})
  set(OMBRIX_DEPS_DIR_DEFAULT $ENV{OMBRIX_DEPS_DIR})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(OMBRIX_DEPS_DIR_DEFAULT $ENV{XDG_CACHE_HOME}/ombrix-deps)
else()
  set(OMBRIX_DEPS_DIR_DEFAULT $ENV{HOME}/.cache/ombrix-deps)
endif()
set(OMBRIX_DEPS_DIR ${OMBRIX_DEPS_DIR_DEFAULT} CACHE PATH "Where scripts/setup keeps fetched and compiled sources")

set(_sqlcipher ${OMBRIX_DEPS_DIR}/sqlcipher-current)
if(NOT EXISTS ${_sqlcipher}/lib/libsqlcipher.a)
  message(FATAL_ERROR "SQLCipher not found in ${OMBRIX_DEPS_DIR}: run scripts/setup")
endif()
add_library(sqlcipher STATIC IMPORTED GLOBAL)
set_target_properties(sqlcipher PROPERTIES
  IMPORTED_LOCATION ${_sqlcipher}/lib/libsqlcipher.a
  INTERFACE_INCLUDE_DIRECTORIES ${_sqlcipher}/include
  INTERFACE_COMPILE_DEFINITIONS SQLITE_HAS_CODEC)
target_link_libraries(sqlcipher INTERFACE OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

set(OMBRIX_VEC0_SOURCE ${OMBRIX_DEPS_DIR}/sqlite-vec/package/vec0.so)
if(NOT EXISTS ${OMBRIX_VEC0_SOURCE})
  message(FATAL_ERROR "sqlite-vec not found in ${OMBRIX_DEPS_DIR}: run scripts/setup")
endif()
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
configure_file(${OMBRIX_VEC0_SOURCE} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vec0.so COPYONLY)
