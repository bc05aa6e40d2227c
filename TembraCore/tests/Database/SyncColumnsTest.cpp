#include "TembraCore/Database/SyncColumns.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace TembraCore {
namespace {

TEST(MutationOp, RoundTripsItsStoredTextsExactly) {
    const std::pair<MutationOp, const char*> texts[] = {
        {MutationOp::insert, "insert"},
        {MutationOp::update, "update"},
        {MutationOp::softDelete, "soft_delete"},
        {MutationOp::delete_, "delete"},
        {MutationOp::assetUpload, "asset_upload"},
    };
    ASSERT_EQ(allMutationOps.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(allMutationOps[i], texts[i].first);
        EXPECT_EQ(rawValue(texts[i].first), texts[i].second);
        EXPECT_EQ(mutationOpFromRawValue(texts[i].second), texts[i].first);
    }
    for (const char* text : {"softDelete", "SOFT_DELETE", "Insert", "assetUpload", "", "delete "}) {
        EXPECT_EQ(mutationOpFromRawValue(text), std::nullopt) << text;
    }
}

TEST(SyncColumn, NamesTheNineEnvelopeColumnsInOrder) {
    const char* names[] = {"id",         "user_sub", "origin_device_id", "created_at", "updated_at",
                           "deleted_at", "version",  "schema_version",   "role"};
    ASSERT_EQ(allSyncColumns.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rawValue(allSyncColumns[i]), names[i]);
        EXPECT_EQ(syncColumnFromRawValue(names[i]), allSyncColumns[i]);
    }
    EXPECT_EQ(allSyncColumns.front(), SyncColumn::id);
    EXPECT_EQ(allSyncColumns.back(), SyncColumn::role);
    EXPECT_EQ(syncColumnFromRawValue("schemaVersion"), std::nullopt);
    EXPECT_EQ(syncColumnFromRawValue("ID"), std::nullopt);
}

TEST(SyncColumn, HashesAsItsRawText) {
    EXPECT_EQ(std::hash<SyncColumn>()(SyncColumn::userSub),
              std::hash<std::string_view>()("user_sub"));
    EXPECT_EQ(std::hash<MutationOp>()(MutationOp::softDelete),
              std::hash<std::string_view>()("soft_delete"));
    std::unordered_set<MutationOp> ops(allMutationOps.begin(), allMutationOps.end());
    EXPECT_EQ(ops.size(), allMutationOps.size());
}

}  // namespace
}  // namespace TembraCore
