#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// A row of any synced table, as it crosses the table bindings: the sync machinery reads and edits
// its envelope and hands it back to the binding of its table, which takes it only as the record
// type it was made from. A value, copied whole.
class AnyUserOwnedRecord {
  public:
    template <UserOwnedRecord Record>
    requires std::derived_from<Record, UserOwnedEnvelope> AnyUserOwnedRecord(
        Record record)  // NOLINT: implicit, as a row of any table is one
        : model_(std::make_unique<Model<Record>>(std::move(record))) {}

    AnyUserOwnedRecord(const AnyUserOwnedRecord& other) : model_(other.model_->clone()) {}
    AnyUserOwnedRecord(AnyUserOwnedRecord&&) noexcept = default;
    AnyUserOwnedRecord& operator=(const AnyUserOwnedRecord& other) {
        if (this != &other)
            model_ = other.model_->clone();
        return *this;
    }
    AnyUserOwnedRecord& operator=(AnyUserOwnedRecord&&) noexcept = default;

    // The record, when it is of that type; nothing otherwise.
    template <class Record>
    const Record* as() const {
        auto* model = dynamic_cast<const Model<Record>*>(model_.get());
        return model ? &model->record : nullptr;
    }

    UserOwnedEnvelope& envelope() { return model_->envelope(); }
    const UserOwnedEnvelope& envelope() const { return model_->envelope(); }
    const std::string& id() const { return envelope().id; }
    bool isTombstone() const { return envelope().deletedAt.has_value(); }
    // The table of the record type.
    std::string_view tableName() const { return model_->tableName(); }
    // The meeting the row belongs to: a recording's own id, a summary's or speaker attribution's
    // recording; nothing for the rows of every other table.
    std::optional<std::string> transcriptionId() const { return model_->transcriptionId(); }

    bool operator==(const AnyUserOwnedRecord& other) const { return model_->equals(*other.model_); }

  private:
    struct Concept {
        virtual ~Concept() = default;
        virtual std::unique_ptr<Concept> clone() const = 0;
        virtual UserOwnedEnvelope& envelope() = 0;
        virtual const UserOwnedEnvelope& envelope() const = 0;
        virtual std::string_view tableName() const = 0;
        virtual std::optional<std::string> transcriptionId() const = 0;
        virtual bool equals(const Concept& other) const = 0;
    };

    template <class Record>
    struct Model final : Concept {
        explicit Model(Record value) : record(std::move(value)) {}
        std::unique_ptr<Concept> clone() const override { return std::make_unique<Model>(record); }
        UserOwnedEnvelope& envelope() override { return record; }
        const UserOwnedEnvelope& envelope() const override { return record; }
        std::string_view tableName() const override { return Record::databaseTableName; }
        std::optional<std::string> transcriptionId() const override {
            if constexpr (std::is_same_v<Record, Transcription>)
                return record.id;
            else if constexpr (std::is_same_v<Record, Summary>)
                return record.transcriptionId;
            else if constexpr (std::is_same_v<Record, SpeakerAttribution>)
                return record.transcriptionId;
            else
                return std::nullopt;
        }
        bool equals(const Concept& other) const override {
            auto* same = dynamic_cast<const Model*>(&other);
            if (!same)
                return false;
            if constexpr (std::equality_comparable<Record>)
                return same->record == record;
            else
                return same->record.columnValues() == record.columnValues();
        }

        Record record;
    };

    std::unique_ptr<Concept> model_;
};

}  // namespace TembraCore
