#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace TembraCore {

// The kind of a repository write. Its raw text is what the audit log, telemetry and the sync
// outbox store. `delete_` is the "delete" case (the plain name is a C++ keyword).
enum class MutationOp { insert, update, softDelete, delete_, assetUpload };

inline constexpr std::array<MutationOp, 5> allMutationOps = {
    MutationOp::insert, MutationOp::update, MutationOp::softDelete, MutationOp::delete_,
    MutationOp::assetUpload};

// "insert", "update", "soft_delete", "delete", "asset_upload".
std::string_view rawValue(MutationOp op);
// Exact, case-sensitive match of a raw text; anything else yields nothing.
std::optional<MutationOp> mutationOpFromRawValue(std::string_view text);

// The nine envelope columns of every user-owned table; the raw text is the column name.
enum class SyncColumn {
    id,
    userSub,
    originDeviceId,
    createdAt,
    updatedAt,
    deletedAt,
    version,
    schemaVersion,
    role
};

inline constexpr std::array<SyncColumn, 9> allSyncColumns = {
    SyncColumn::id,        SyncColumn::userSub,       SyncColumn::originDeviceId,
    SyncColumn::createdAt, SyncColumn::updatedAt,     SyncColumn::deletedAt,
    SyncColumn::version,   SyncColumn::schemaVersion, SyncColumn::role};

std::string_view rawValue(SyncColumn column);
std::optional<SyncColumn> syncColumnFromRawValue(std::string_view text);

}  // namespace TembraCore

// Both hash as their raw text, so a case and its stored text land in the same bucket.
template <>
struct std::hash<TembraCore::MutationOp> {
    std::size_t operator()(TembraCore::MutationOp op) const noexcept {
        return std::hash<std::string_view>()(TembraCore::rawValue(op));
    }
};

template <>
struct std::hash<TembraCore::SyncColumn> {
    std::size_t operator()(TembraCore::SyncColumn column) const noexcept {
        return std::hash<std::string_view>()(TembraCore::rawValue(column));
    }
};
