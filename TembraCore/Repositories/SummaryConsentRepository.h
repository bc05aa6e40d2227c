#pragma once

#include <memory>
#include <string>

#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"
#include "TembraCore/Summaries/SummaryConsentReading.h"

namespace TembraCore {

extern template class BaseRepository<SummaryMeetingConsent>;

// The meetings whose summary the user allowed one at a time, on this device only: the rows are not
// synced and leave no outbox rows. Failures are thrown as TembraDatabaseError.
class SummaryConsentRepository final : public BaseRepository<SummaryMeetingConsent>,
                                       public SummaryConsentReading {
  public:
    // Allows every operation and reports no telemetry.
    SummaryConsentRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity);

    // Granting again keeps the first grant's time.
    void grant(const std::string& transcriptionId);
    // Removes the grant for good; a meeting without one is left as it is.
    void revoke(const std::string& transcriptionId);
    bool hasConsent(const std::string& transcriptionId) override;
};

}  // namespace TembraCore
