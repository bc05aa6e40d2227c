#pragma once

// Whether the review of extracted action items is offered after a meeting's summary is stored,
// per account in `app_prefs` ("summary.actionReview.enabled." and the account id). On unless "0"
// or "false" is stored; a failed read also answers on, so the review is never retired silently.

#include <memory>
#include <string>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

class SummaryActionReviewPreferenceStore {
  public:
    SummaryActionReviewPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs,
                                       std::string accountId);

    bool isEnabled() const;
    // Throws the database error.
    void setEnabled(bool enabled) const;

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string accountId_;
    TembraLogger log_{"summary"};
};

}  // namespace TembraCore
