#pragma once

#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TembraCore/Sync/SyncRecord.h"

namespace TembraCore {

// The text handed to the codec is not one JSON object or array: not JSON at all, a bare value at
// the top level, nested deeper than the codec reads, or longer than a record can be.
class SyncPayloadParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The Boolean columns of all synced tables: cloud numbers do not say they were Booleans.
namespace SyncBooleanColumns {
const std::set<std::string, std::less<>>& names();
}

// Payload JSON to cloud record and back. Numbers follow the 2^53 rule: a number whole in value
// and below 2^53 in magnitude is an integer, any other a double; true and 1 stay apart.
namespace RecordMapper {

// Longer payloads are refused before parsing; a cloud record never holds one.
inline constexpr std::size_t maxPayloadBytes = 8 * 1024 * 1024;
// Members never nest in a payload; deeper text is refused instead of walked.
inline constexpr std::size_t maxNestingDepth = 64;

// Throws SyncPayloadParseError for text that is not a JSON object or array, and
// SyncError::permanent for an array. Members holding arrays or objects are dropped.
SyncRecord record(std::string recordType, std::string recordName, std::string zoneName,
                  std::string_view payloadJSON);

// Compact JSON of the fields alone, keys ascending. Throws std::invalid_argument for a non-finite
// double and SyncError::permanent for text that is not UTF-8.
std::string payloadJSON(const SyncRecord& record);

// The fields as the cloud stores them: null fields removed, Booleans as the integers 1 and 0.
SyncFields cloudStoredFields(const SyncFields& fields);
// The fields as read back from the cloud: numbers under a Boolean column become Booleans, other
// numbers follow the 2^53 rule.
SyncFields fieldsReadFromCloud(const SyncFields& stored);

}  // namespace RecordMapper

}  // namespace TembraCore
