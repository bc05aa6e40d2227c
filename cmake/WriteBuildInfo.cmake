# Run with -P: SOURCE_DIR, OUTPUT, CHANNEL.
set(sha "")
set(dirty "false")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=9 HEAD
                  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE sha
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(sha "")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status STREQUAL "")
    set(dirty "true")
  endif()
endif()

set(key "${sha}|${dirty}|${CHANNEL}")
if(EXISTS ${OUTPUT})
  file(STRINGS ${OUTPUT} previous REGEX "^// key: ")
  if(previous STREQUAL "// key: ${key}")
    return()
  endif()
endif()

string(TIMESTAMP built_at "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE ${OUTPUT} "// Generated at build time; do not edit.
// key: ${key}
#pragma once
namespace TembraBuildInfo {
inline constexpr const char* gitSHA = \"${sha}\";
inline constexpr const char* gitDirty = \"${dirty}\";
inline constexpr const char* builtAt = \"${built_at}\";
inline constexpr const char* distributionChannel = \"${CHANNEL}\";
}  // namespace TembraBuildInfo
")
