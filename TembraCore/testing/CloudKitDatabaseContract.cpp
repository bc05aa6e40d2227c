#include "TembraCore/testing/CloudKitDatabaseContract.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore::Testing {

std::string cloudKitContractName(const ::testing::TestParamInfo<CloudKitContractFactory>& info) {
    return info.param.name;
}

namespace cloudkit_contract_detail {

const std::string zone = "tembra-contract";

template <class Make>
auto awaitTask(Make make) {
    return Async::blockOn(std::move(make));
}

// The SyncError a call ends with; nothing when it succeeds.
template <class Make>
std::optional<SyncError> failureOf(Make make) {
    try {
        awaitTask(std::move(make));
    } catch (const SyncError& error) {
        return error;
    }
    return std::nullopt;
}

SyncRecord note(const std::string& name, const std::string& title, std::int64_t version = 1) {
    return {"notes",
            name,
            zone,
            {{"id", SyncValue::text(name)},
             {"title", SyncValue::text(title)},
             {"version", SyncValue::integer(version)},
             {"deleted_at", SyncValue::null()}}};
}

// The record as every device reads it back: null fields are not stored.
SyncRecord readBack(SyncRecord record) {
    std::erase_if(record.fields,
                  [](const auto& field) { return field.second.kind() == SyncValue::Kind::null; });
    return record;
}

std::vector<std::string> save(CloudKitDatabase& db, std::vector<SyncRecord> records,
                              std::vector<SyncRecordID> deleting = {}) {
    return awaitTask([&] { return db.modifyRecords(records, deleting); });
}

ZoneChanges fetch(CloudKitDatabase& db, const std::optional<SyncToken>& since) {
    return awaitTask([&] { return db.fetchZoneChanges(zone, since); });
}

void ensureZone(CloudKitDatabase& db) {
    awaitTask([&] { return db.ensureZone(zone); });
}

std::vector<std::string> names(const std::vector<SyncRecord>& records) {
    std::vector<std::string> found;
    for (const auto& record : records)
        found.push_back(record.recordName);
    return found;
}

// Reads the zone to its end, page by page, from `since`.
struct Drained {
    std::vector<ZoneChanges> pages;
    std::optional<SyncToken> token;
};

Drained drain(CloudKitDatabase& db, std::optional<SyncToken> since) {
    Drained drained;
    drained.token = std::move(since);
    for (int guard = 0; guard < 1000; ++guard) {
        auto page = fetch(db, drained.token);
        drained.token = page.newToken;
        const bool more = page.moreComing;
        drained.pages.push_back(std::move(page));
        if (!more)
            break;
    }
    return drained;
}

}  // namespace cloudkit_contract_detail

using namespace cloudkit_contract_detail;

TEST_P(CloudKitDatabaseContract, TwoClientsExchangeRecordsAndResumeRightAfterTheLastChange) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    ensureZone(*desktop);

    EXPECT_EQ(save(*laptop, {note("n1", "one"), note("n2", "two")}),
              (std::vector<std::string>{"n1", "n2"}));
    const auto first = fetch(*desktop, std::nullopt);
    EXPECT_EQ(first.changedRecords,
              (std::vector<SyncRecord>{readBack(note("n1", "one")), readBack(note("n2", "two"))}));
    EXPECT_TRUE(first.deletedRecordNames.empty());
    EXPECT_FALSE(first.moreComing);
    ASSERT_TRUE(first.newToken.has_value());

    save(*laptop, {note("n3", "three")}, {{"n1", zone}});
    const auto second = fetch(*desktop, first.newToken);
    EXPECT_EQ(second.changedRecords, (std::vector<SyncRecord>{readBack(note("n3", "three"))}));
    EXPECT_EQ(second.deletedRecordNames, (std::vector<std::string>{"n1"}));

    const auto third = fetch(*desktop, second.newToken);
    EXPECT_TRUE(third.changedRecords.empty());
    EXPECT_TRUE(third.deletedRecordNames.empty());
    EXPECT_FALSE(third.moreComing);

    // The laptop's own token resumes the same way: it sees the desktop's change and nothing more.
    const auto laptopStart = fetch(*laptop, std::nullopt);
    save(*desktop, {note("n4", "four")});
    EXPECT_EQ(names(fetch(*laptop, laptopStart.newToken).changedRecords),
              (std::vector<std::string>{"n4"}));
}

TEST_P(CloudKitDatabaseContract, DatabaseChangesNameTheZonesChangedSinceTheToken) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    const auto all = awaitTask([&] { return desktop->fetchDatabaseChanges(std::nullopt); });
    EXPECT_EQ(all.changedZoneNames, (std::vector<std::string>{zone}));
    ASSERT_TRUE(all.newToken.has_value());

    const auto quiet = awaitTask([&] { return desktop->fetchDatabaseChanges(all.newToken); });
    EXPECT_TRUE(quiet.changedZoneNames.empty());

    save(*laptop, {note("n1", "one")});
    const auto changed = awaitTask([&] { return desktop->fetchDatabaseChanges(quiet.newToken); });
    EXPECT_EQ(changed.changedZoneNames, (std::vector<std::string>{zone}));

    // Another user's database is apart: it has no zone and knows nothing of these changes.
    auto stranger = harness->client("user-b");
    EXPECT_TRUE(awaitTask([&] {
                    return stranger->fetchDatabaseChanges(std::nullopt);
                }).changedZoneNames.empty());
}

TEST_P(CloudKitDatabaseContract, PagesCarryMoreComingAndEveryRecordArrivesOnce) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    const std::size_t pageSize = harness->zoneChangesPageSize();
    const std::size_t total = 2 * pageSize + 1;
    const std::size_t perRequest = std::min<std::size_t>(harness->maxRecordsPerRequest(), 100);
    std::vector<SyncRecord> batch;
    for (std::size_t index = 0; index < total; ++index) {
        batch.push_back(note("r" + std::to_string(1000 + index), "t"));
        if (batch.size() == perRequest || index + 1 == total) {
            save(*laptop, batch);
            batch.clear();
        }
    }

    const auto drained = drain(*desktop, std::nullopt);
    ASSERT_EQ(drained.pages.size(), 3u);
    std::vector<std::string> seen;
    for (std::size_t index = 0; index < drained.pages.size(); ++index) {
        const auto& page = drained.pages[index];
        EXPECT_LE(page.changedRecords.size(), pageSize);
        EXPECT_EQ(page.moreComing, index + 1 < drained.pages.size());
        for (const auto& name : names(page.changedRecords))
            seen.push_back(name);
    }
    EXPECT_EQ(seen.size(), total);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

    // A token from the middle resumes exactly at the page boundary.
    const auto resumed = drain(*desktop, drained.pages[0].newToken);
    std::size_t after = 0;
    for (const auto& page : resumed.pages)
        after += page.changedRecords.size();
    EXPECT_EQ(after, total - drained.pages[0].changedRecords.size());
}

TEST_P(CloudKitDatabaseContract, EachDeletedNameArrivesOnceInItsLatestState) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    save(*laptop, {note("kept", "k"), note("gone", "g"), note("back", "b")});
    const auto start = fetch(*desktop, std::nullopt);

    save(*laptop, {note("brief", "x")});
    save(*laptop, {}, {{"gone", zone}, {"brief", zone}, {"back", zone}});
    save(*laptop, {}, {{"gone", zone}});
    save(*laptop, {note("back", "again")});

    const auto changes = fetch(*desktop, start.newToken);
    auto deleted = changes.deletedRecordNames;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"brief", "gone"}));
    EXPECT_EQ(changes.changedRecords, (std::vector<SyncRecord>{readBack(note("back", "again"))}));
}

TEST_P(CloudKitDatabaseContract, ARecreatedZoneOrAnExpiredHorizonRefusesOldTokens) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    save(*laptop, {note("n1", "one")});
    const auto before = fetch(*desktop, std::nullopt);

    harness->deleteZone("user-a", zone);
    ensureZone(*laptop);
    const auto expired =
        failureOf([&] { return desktop->fetchZoneChanges(zone, before.newToken); });
    ASSERT_TRUE(expired.has_value());
    EXPECT_EQ(expired->kind(), SyncError::Kind::changeTokenExpired);
    EXPECT_TRUE(fetch(*desktop, std::nullopt).changedRecords.empty());

    save(*laptop, {note("n2", "two")});
    const auto fresh = fetch(*desktop, std::nullopt);
    save(*laptop, {}, {{"n2", zone}});
    harness->expireTombstones("user-a", zone);
    const auto beyondHorizon =
        failureOf([&] { return desktop->fetchZoneChanges(zone, fresh.newToken); });
    ASSERT_TRUE(beyondHorizon.has_value());
    EXPECT_EQ(beyondHorizon->kind(), SyncError::Kind::changeTokenExpired);

    const SyncToken garbage{{1, 2, 3}};
    const auto unreadable = failureOf([&] { return desktop->fetchZoneChanges(zone, garbage); });
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(unreadable->kind(), SyncError::Kind::changeTokenExpired);
}

TEST_P(CloudKitDatabaseContract, TheFirstLineageWinsAndARacingClientAdoptsIt) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    ensureZone(*desktop);

    auto first = Async::spawn(Async::ThreadPool::shared(),
                              [&] { return laptop->ensureZoneLineage(zone, "lineage-laptop"); });
    auto second = Async::spawn(Async::ThreadPool::shared(),
                               [&] { return desktop->ensureZoneLineage(zone, "lineage-desktop"); });
    const std::string laptopAnswer = first.get();
    const std::string desktopAnswer = second.get();
    EXPECT_EQ(laptopAnswer, desktopAnswer);
    EXPECT_TRUE(laptopAnswer == "lineage-laptop" || laptopAnswer == "lineage-desktop");
    EXPECT_EQ(awaitTask([&] { return desktop->ensureZoneLineage(zone, "later"); }), laptopAnswer);

    // A re-created zone is a new incarnation: its first writer sets the lineage anew.
    harness->deleteZone("user-a", zone);
    ensureZone(*desktop);
    EXPECT_EQ(awaitTask([&] { return desktop->ensureZoneLineage(zone, "reborn"); }), "reborn");
    EXPECT_EQ(awaitTask([&] { return laptop->ensureZoneLineage(zone, "late"); }), "reborn");
}

TEST_P(CloudKitDatabaseContract, TheSecondSaverGetsTheFirstCopyAndStoresNothing) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    save(*laptop, {note("shared", "from laptop", 2)});

    const auto conflict = failureOf([&] {
        return desktop->modifyRecords({note("shared", "from desktop", 3), note("extra", "x")}, {});
    });
    ASSERT_TRUE(conflict.has_value());
    ASSERT_EQ(conflict->kind(), SyncError::Kind::serverRecordChanged);
    EXPECT_EQ(conflict->serverRecord(), readBack(note("shared", "from laptop", 2)));
    EXPECT_EQ(conflict->description(), "serverRecordChanged");

    const auto afterConflict = fetch(*laptop, std::nullopt);
    EXPECT_EQ(afterConflict.changedRecords,
              (std::vector<SyncRecord>{readBack(note("shared", "from laptop", 2))}));

    // With the server's copy in hand the resolved record saves, and the laptop's tag goes stale.
    EXPECT_EQ(save(*desktop, {note("shared", "merged", 3)}), (std::vector<std::string>{"shared"}));
    const auto stale =
        failureOf([&] { return laptop->modifyRecords({note("shared", "laptop again", 3)}, {}); });
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(stale->kind(), SyncError::Kind::serverRecordChanged);
    EXPECT_EQ(stale->serverRecord(), readBack(note("shared", "merged", 3)));

    // A client that pulled the latest copy saves over it.
    fetch(*laptop, afterConflict.newToken);
    EXPECT_EQ(save(*laptop, {note("shared", "laptop after pull", 4)}),
              (std::vector<std::string>{"shared"}));
}

TEST_P(CloudKitDatabaseContract, RecordsComeBackInTheCloudForm) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    SyncRecord record{"notes",
                      "typed",
                      zone,
                      {{"is_pinned", SyncValue::boolean(true)},
                       {"custom_flag", SyncValue::boolean(true)},
                       {"whole_double", SyncValue::real(2.0)},
                       {"fraction", SyncValue::real(2.5)},
                       {"largest_exact", SyncValue::integer(9007199254740991)},
                       {"too_large", SyncValue::integer(9007199254740992)},
                       {"absent", SyncValue::null()},
                       {"text", SyncValue::text("é/\"")}}};
    save(*laptop, {record});
    const auto page = fetch(*desktop, std::nullopt);
    ASSERT_EQ(page.changedRecords.size(), 1u);
    EXPECT_EQ(page.changedRecords[0].fields,
              (SyncFields{{"is_pinned", SyncValue::boolean(true)},
                          {"custom_flag", SyncValue::integer(1)},
                          {"whole_double", SyncValue::integer(2)},
                          {"fraction", SyncValue::real(2.5)},
                          {"largest_exact", SyncValue::integer(9007199254740991)},
                          {"too_large", SyncValue::real(9007199254740992.0)},
                          {"text", SyncValue::text("é/\"")}}));

    // Records are typed: a record of another type under a taken name does not fit.
    fetch(*laptop, std::nullopt);
    SyncRecord retyped = note("typed", "t");
    retyped.recordType = "wiki_entries";
    const auto mismatch = failureOf([&] { return laptop->modifyRecords({retyped}, {}); });
    ASSERT_TRUE(mismatch.has_value());
    EXPECT_EQ(mismatch->kind(), SyncError::Kind::schemaMismatch);
}

TEST_P(CloudKitDatabaseContract, LimitsSurfaceAsLimitExceededAndStoreNothing) {
    auto laptop = harness->client("user-a");
    ensureZone(*laptop);
    std::vector<SyncRecord> tooMany;
    for (std::size_t index = 0; index <= harness->maxRecordsPerRequest(); ++index)
        tooMany.push_back(note("many" + std::to_string(index), "t"));
    const auto countError = failureOf([&] { return laptop->modifyRecords(tooMany, {}); });
    ASSERT_TRUE(countError.has_value());
    EXPECT_EQ(countError->kind(), SyncError::Kind::limitExceeded);

    SyncRecord huge = note("huge", std::string(harness->maxRecordBytes() + 1, 'x'));
    const auto sizeError = failureOf([&] {
        return laptop->modifyRecords({note("small", "s"), huge}, {});
    });
    ASSERT_TRUE(sizeError.has_value());
    EXPECT_EQ(sizeError->kind(), SyncError::Kind::limitExceeded);
    EXPECT_EQ(sizeError->description(), "limitExceeded");

    EXPECT_TRUE(fetch(*laptop, std::nullopt).changedRecords.empty());
}

TEST_P(CloudKitDatabaseContract, InjectedFaultsSurfaceAsTheirSyncError) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    using Call = CloudKitContractHarness::Call;
    const std::vector<SyncError> faults = {
        SyncError::retryable(RetryableReason::requestRateLimited, 30.0),
        SyncError::retryable(RetryableReason::networkUnavailable),
        SyncError::quotaExceeded(),
        SyncError::retryable(RetryableReason::zoneBusy),
    };
    for (const auto& fault : faults) {
        harness->failNext(*laptop, Call::modifyRecords, fault);
        const auto error = failureOf([&] { return laptop->modifyRecords({note("n1", "t")}, {}); });
        ASSERT_TRUE(error.has_value()) << fault.description();
        EXPECT_EQ(*error, fault);
    }
    EXPECT_TRUE(fetch(*laptop, std::nullopt).changedRecords.empty());

    harness->failNext(*desktop, Call::fetchZoneChanges,
                      SyncError::retryable(RetryableReason::serviceUnavailable, 5.0));
    const auto fetchError =
        failureOf([&] { return desktop->fetchZoneChanges(zone, std::nullopt); });
    ASSERT_TRUE(fetchError.has_value());
    EXPECT_EQ(fetchError->retryAfterSeconds(), 5.0);

    // Records the server failed to deliver are left out; the page's token still moves past them.
    save(*laptop, {note("a", "a"), note("b", "b"), note("c", "c")});
    harness->leaveOutOfNextPage(*desktop, {"b"});
    const auto partial = fetch(*desktop, std::nullopt);
    EXPECT_EQ(names(partial.changedRecords), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(fetch(*desktop, partial.newToken).changedRecords.empty());
}

TEST_P(CloudKitDatabaseContract, AttachmentAssetsRoundTripAndOverwrite) {
    auto laptop = harness->client("user-a");
    auto desktop = harness->client("user-a");
    ensureZone(*laptop);
    const auto folder =
        std::filesystem::temp_directory_path() / ("tembra-contract-" + UUIDv7::make().text());
    std::filesystem::create_directories(folder);
    const auto file = folder / "bytes.bin";
    const auto writeFile = [&](const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    writeFile(std::string("first\0bytes", 11));
    awaitTask([&] { return laptop->saveAttachmentAsset(file, "att-1", zone); });
    writeFile("second");
    awaitTask([&] { return laptop->saveAttachmentAsset(file, "att-1", zone); });

    const auto bytes = awaitTask([&] { return desktop->fetchAttachmentAsset("att-1", zone); });
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(awaitTask([&] { return desktop->fetchAttachmentAsset("att-2", zone); }),
              std::nullopt);
    const auto page = fetch(*desktop, std::nullopt);
    ASSERT_EQ(page.changedRecords.size(), 1u);
    EXPECT_EQ(page.changedRecords[0].recordType, SyncRecordType::noteAttachmentAsset);
    EXPECT_EQ(page.changedRecords[0].recordName, "att-1.asset");
    std::filesystem::remove_all(folder);
}

}  // namespace TembraCore::Testing
