#include "TembraCore/MeetingFlow/RecoveryStores.h"

#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

AppPrefsRecoveryStore::AppPrefsRecoveryStore(std::shared_ptr<AppPrefsRepository> prefs,
                                             const std::string& keySuffix)
    : prefs_(std::move(prefs)), markerKey_("mid_flow_session." + keySuffix), log_("meeting") {}

Async::Task<void> AppPrefsRecoveryStore::save(MidFlowMarker marker) {
    std::string text;
    try {
        text = marker.toJSON();
    } catch (...) {
        log_.error("recovery marker write failed");
        co_return;
    }
    try {
        prefs_->insert(AppPref{markerKey_, text, 0});
    } catch (...) {
        log_.error("recovery marker write failed");
        co_return;
    }
    log_.info("recovery marker written phase=" + std::string(rawValue(marker.phase)));
}

Async::Task<void> AppPrefsRecoveryStore::clear() {
    try {
        prefs_->insert(AppPref{markerKey_, std::nullopt, 0});
    } catch (...) {
        log_.error("recovery marker clear failed");
        co_return;
    }
    log_.info("recovery marker cleared");
}

Async::Task<std::optional<MidFlowMarker>> AppPrefsRecoveryStore::load() {
    std::optional<std::string> text;
    try {
        text = co_await prefs_->valueAsync(markerKey_);
    } catch (...) {
        log_.error("recovery marker decode failed — treating as no marker");
        co_return std::nullopt;
    }
    if (!text || text->empty())
        co_return std::nullopt;
    auto marker = MidFlowMarker::fromJSON(*text);
    if (!marker)
        log_.error("recovery marker decode failed — treating as no marker");
    co_return marker;
}

Async::Task<void> InMemoryRecoveryStore::save(MidFlowMarker marker) {
    std::lock_guard guard(lock_);
    marker_ = std::move(marker);
    co_return;
}

Async::Task<void> InMemoryRecoveryStore::clear() {
    std::lock_guard guard(lock_);
    marker_.reset();
    co_return;
}

Async::Task<std::optional<MidFlowMarker>> InMemoryRecoveryStore::load() {
    std::lock_guard guard(lock_);
    co_return marker_;
}

Async::Task<void> InertRecoveryStore::save(MidFlowMarker) {
    co_return;
}

Async::Task<void> InertRecoveryStore::clear() {
    co_return;
}

Async::Task<std::optional<MidFlowMarker>> InertRecoveryStore::load() {
    co_return std::nullopt;
}

}  // namespace TembraCore
