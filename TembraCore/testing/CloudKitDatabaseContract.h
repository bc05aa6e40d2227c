#pragma once

// The behaviour every CloudKitDatabase implementation owes the sync engine, written once as a
// parameterised suite. An implementation's tests link this library and instantiate the suite with
// a factory of harnesses:
//
//   INSTANTIATE_TEST_SUITE_P(MyBackEnd, CloudKitDatabaseContract,
//                            ::testing::Values(CloudKitContractFactory{"MyBackEnd", make}),
//                            cloudKitContractName);

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "TembraCore/Sync/CloudKitDatabase.h"
#include "TembraCore/Sync/SyncError.h"

namespace TembraCore::Testing {

// One fresh server with empty databases, and the means to reach and script it.
class CloudKitContractHarness {
  public:
    enum class Call { modifyRecords, fetchZoneChanges };

    virtual ~CloudKitContractHarness() = default;

    // A new client, as one more device signed in as `user`.
    virtual std::shared_ptr<CloudKitDatabase> client(const std::string& user) = 0;
    // What a reset from elsewhere does: the zone goes, and one made later is a new incarnation.
    virtual void deleteZone(const std::string& user, const std::string& zoneName) = 0;
    // Moves the tombstone horizon to the present.
    virtual void expireTombstones(const std::string& user, const std::string& zoneName) = 0;
    // The next `call` of `client` fails with `error`, as the platform would report it.
    virtual void failNext(CloudKitDatabase& client, Call call, SyncError error) = 0;
    // The next page `client` fetches leaves these records out.
    virtual void leaveOutOfNextPage(CloudKitDatabase& client, std::set<std::string> names) = 0;

    virtual std::size_t zoneChangesPageSize() const = 0;
    virtual std::size_t maxRecordsPerRequest() const = 0;
    virtual std::size_t maxRecordBytes() const = 0;
};

struct CloudKitContractFactory {
    std::string name;
    std::function<std::unique_ptr<CloudKitContractHarness>()> make;
};

std::string cloudKitContractName(const ::testing::TestParamInfo<CloudKitContractFactory>& info);

class CloudKitDatabaseContract : public ::testing::TestWithParam<CloudKitContractFactory> {
  protected:
    void SetUp() override { harness = GetParam().make(); }

    std::unique_ptr<CloudKitContractHarness> harness;
};

}  // namespace TembraCore::Testing
