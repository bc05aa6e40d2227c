#pragma once

#include <concepts>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"

namespace TembraCore {

// Text that is no JSON object cannot be a record's coded form.
class CodedFormError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The members of a coded-form object that are among `keys`, as a row: null stays NULL, whole
// numbers are integers, true/false are 1/0. Such a member that is an array or an object fails with
// RowDecodingError naming it; members under other keys are left out.
SQLite::Row codedFormRow(std::string_view json, const ColumnValues& keys);

// The coded form of a record is its columns as one JSON object: the same keys as its table, sorted,
// with absent values written as null. It is read back through the record's own row decoding, so a
// record and its table cannot drift apart.
template <PersistableModel Record>
std::string encodeRecord(const Record& record) {
    return syncPayloadJSON(record.columnValues());
}

template <PersistableModel Record>
requires std::default_initializable<Record> Record decodeRecord(std::string_view json) {
    return Record::fromRow(codedFormRow(json, Record{}.columnValues()));
}

}  // namespace TembraCore
