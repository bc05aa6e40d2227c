#include "TembraCore/Preferences/SummaryActionReviewPreferenceStore.h"

#include <optional>
#include <string_view>
#include <utility>

#include "TembraCore/Preferences/AccountPreferenceKey.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {
namespace summary_action_review_preference_store {

constexpr std::string_view enabledKey = "summary.actionReview.enabled";

}  // namespace summary_action_review_preference_store

SummaryActionReviewPreferenceStore::SummaryActionReviewPreferenceStore(
    std::shared_ptr<AppPrefsRepository> prefs, std::string accountId)
    : prefs_(std::move(prefs)), accountId_(std::move(accountId)) {}

bool SummaryActionReviewPreferenceStore::isEnabled() const {
    using summary_action_review_preference_store::enabledKey;
    std::optional<std::string> value;
    try {
        value = prefs_->value(accountPreferenceKey(enabledKey, accountId_));
    } catch (...) {
        log_.warn(
            "action-review pref read failed; treating as enabled so the review is never "
            "silently retired");
        return true;
    }
    return !(value && storedTextIsAnyOf(*value, {"0", "false"}));
}

void SummaryActionReviewPreferenceStore::setEnabled(bool enabled) const {
    using summary_action_review_preference_store::enabledKey;
    prefs_->insert(AppPref{accountPreferenceKey(enabledKey, accountId_), enabled ? "1" : "0", 0});
}

}  // namespace TembraCore
