#include "TembraCore/Database/SyncColumns.h"

namespace TembraCore {

std::string_view rawValue(MutationOp op) {
    switch (op) {
        case MutationOp::insert:
            return "insert";
        case MutationOp::update:
            return "update";
        case MutationOp::softDelete:
            return "soft_delete";
        case MutationOp::delete_:
            return "delete";
        case MutationOp::assetUpload:
            return "asset_upload";
    }
    return "insert";
}

std::optional<MutationOp> mutationOpFromRawValue(std::string_view text) {
    for (auto op : allMutationOps) {
        if (rawValue(op) == text) {
            return op;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(SyncColumn column) {
    switch (column) {
        case SyncColumn::id:
            return "id";
        case SyncColumn::userSub:
            return "user_sub";
        case SyncColumn::originDeviceId:
            return "origin_device_id";
        case SyncColumn::createdAt:
            return "created_at";
        case SyncColumn::updatedAt:
            return "updated_at";
        case SyncColumn::deletedAt:
            return "deleted_at";
        case SyncColumn::version:
            return "version";
        case SyncColumn::schemaVersion:
            return "schema_version";
        case SyncColumn::role:
            return "role";
    }
    return "id";
}

std::optional<SyncColumn> syncColumnFromRawValue(std::string_view text) {
    for (auto column : allSyncColumns) {
        if (rawValue(column) == text) {
            return column;
        }
    }
    return std::nullopt;
}

}  // namespace TembraCore
