#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace TembraCore {

// One field value of a cloud record. The cases are `text`, `int`, `double`, `bool` and `null`; an
// int and a double of one amount are different values, and so are true and 1.
class SyncValue {
  public:
    enum class Kind { text, integer, real, boolean, null };

    static SyncValue text(std::string value) { return SyncValue(Storage(std::move(value))); }
    static SyncValue integer(std::int64_t value) { return SyncValue(Storage(value)); }
    static SyncValue real(double value) { return SyncValue(Storage(value)); }
    static SyncValue boolean(bool value) { return SyncValue(Storage(value)); }
    static SyncValue null() { return SyncValue(Storage(std::monostate{})); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const std::string* textValue() const { return std::get_if<std::string>(&storage_); }
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> realValue() const;
    std::optional<bool> booleanValue() const;

    bool operator==(const SyncValue&) const = default;

  private:
    // Alternatives in the order of `Kind`.
    using Storage = std::variant<std::string, std::int64_t, double, bool, std::monostate>;
    explicit SyncValue(Storage storage) : storage_(std::move(storage)) {}
    Storage storage_;
};

using SyncFields = std::map<std::string, SyncValue>;

// One record of the account's zone: for a synced row the type is the table name, the name the row
// id and the fields one per column.
struct SyncRecord {
    std::string recordType;
    std::string recordName;
    std::string zoneName;
    SyncFields fields;

    // A "deleted_at" held as an integer (0 included) marks a remote deletion.
    bool isTombstone() const;
    // The text "origin_device_id", else empty.
    std::string originDeviceId() const;
    std::int64_t version() const { return int64Field("version"); }
    std::int64_t updatedAt() const { return int64Field("updated_at"); }
    // The payload of an integer field, else 0.
    std::int64_t int64Field(const std::string& name) const;

    bool operator==(const SyncRecord&) const = default;
};

struct SyncRecordID {
    std::string recordName;
    std::string zoneName;

    bool operator==(const SyncRecordID&) const = default;
};

}  // namespace TembraCore
