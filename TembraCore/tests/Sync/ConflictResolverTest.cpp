#include <gtest/gtest.h>

#include <limits>

#include "TembraCore/Sync/ConflictResolver.h"

namespace TembraCore {
namespace conflict_resolver_test {

using Meta = ConflictResolver::Metadata;
using Winner = ConflictResolver::Winner;
using Branch = ConflictResolver::Branch;
constexpr auto largest = std::numeric_limits<std::int64_t>::max();

struct ResolveCase {
    const char* name;
    Meta local;
    Meta remote;
    ConflictResolver::Resolution expected;
};

TEST(ConflictResolverTest, EachRuleDecidesInItsOrder) {
    const std::vector<ResolveCase> cases = {
        {"remote tombstone beats live of equal version",
         {3, 5, "A", false},
         {3, 1, "A", true},
         {Winner::remote, 4, Branch::tombstonePrecedence}},
        {"live of greater version beats tombstone",
         {4, 1, "A", false},
         {3, 9, "A", true},
         {Winner::local, 5, Branch::versionWin}},
        {"remote live of greater version beats local tombstone",
         {2, 9, "A", true},
         {5, 1, "A", false},
         {Winner::remote, 6, Branch::versionWin}},
        {"local tombstone beats remote live of equal version",
         {2, 1, "A", true},
         {2, 9, "B", false},
         {Winner::local, 3, Branch::tombstonePrecedence}},
        {"greater version",
         {2, 9, "Z", false},
         {7, 1, "A", false},
         {Winner::remote, 8, Branch::versionWin}},
        {"later update",
         {7, 1000, "A", false},
         {7, 2000, "A", false},
         {Winner::remote, 8, Branch::tieBreakUpdatedAt}},
        {"two tombstones go by version",
         {4, 1, "A", true},
         {3, 9, "B", true},
         {Winner::local, 5, Branch::versionWin}},
        {"same device is identical, not advanced",
         {7, 5, "A", false},
         {7, 5, "A", false},
         {Winner::local, 7, Branch::identical}},
        {"greater device id, remote side",
         {7, 5, "A", false},
         {7, 5, "B", false},
         {Winner::remote, 8, Branch::tieBreakOriginDevice}},
        {"greater device id, local side",
         {7, 5, "B", false},
         {7, 5, "A", false},
         {Winner::local, 8, Branch::tieBreakOriginDevice}},
        {"byte order of device ids",
         {1, 1, "Zed", false},
         {1, 1, "alpha", false},
         {Winner::remote, 2, Branch::tieBreakOriginDevice}},
        {"a version that cannot advance is reported, not wrapped",
         {largest, 1, "A", false},
         {1, 1, "A", false},
         {Winner::local, std::nullopt, Branch::versionWin}},
        {"identical at the largest version stays as it is",
         {largest, 1, "A", false},
         {largest, 1, "A", false},
         {Winner::local, largest, Branch::identical}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConflictResolver::resolve(c.local, c.remote), c.expected) << c.name;
}

TEST(ConflictResolverTest, RemoteMetadataReadsOnlyTypedFields) {
    SyncRecord bare{"notes", "n1", "zone", {}};
    EXPECT_EQ(Meta::of(bare), (Meta{0, 0, "", false}));

    SyncRecord typed{"notes",
                     "n1",
                     "zone",
                     {{"version", SyncValue::integer(4)},
                      {"updated_at", SyncValue::integer(77)},
                      {"origin_device_id", SyncValue::text("dev")},
                      {"deleted_at", SyncValue::integer(0)}}};
    EXPECT_EQ(Meta::of(typed), (Meta{4, 77, "dev", true}));

    SyncRecord mistyped{"notes",
                        "n1",
                        "zone",
                        {{"version", SyncValue::real(4)},
                         {"updated_at", SyncValue::text("77")},
                         {"origin_device_id", SyncValue::integer(1)},
                         {"deleted_at", SyncValue::null()}}};
    EXPECT_EQ(Meta::of(mistyped), (Meta{0, 0, "", false}));
}

}  // namespace conflict_resolver_test
}  // namespace TembraCore
