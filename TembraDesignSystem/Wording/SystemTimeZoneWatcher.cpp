#include "TembraDesignSystem/Wording/SystemTimeZoneWatcher.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <filesystem>
#include <system_error>

#include <unicode/timezone.h>

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraDesignSystem {

namespace system_time_zone_watcher_detail {

// What identifies the zone the link names: its target, or for a plain file its time and size.
std::string signature(const std::filesystem::path& link) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(link, error);
    if (!error) {
        return "link:" + target.string();
    }
    const auto size = std::filesystem::file_size(link, error);
    if (error) {
        return "missing";
    }
    const auto written = std::filesystem::last_write_time(link, error);
    return "file:" + std::to_string(size) + ":" +
           std::to_string(written.time_since_epoch().count());
}

}  // namespace system_time_zone_watcher_detail

struct SystemTimeZoneWatcher::State {
    std::filesystem::path link;
    std::string lastSignature;
    QFileSystemWatcher watcher;
    QObject context;

    void watch() {
        // A re-pointed link is a new directory entry: the folder is watched for it, and the link
        // itself again after each replacement drops it from the watch.
        const QString folder = QString::fromStdString(link.parent_path().string());
        const QString file = QString::fromStdString(link.string());
        if (!watcher.directories().contains(folder)) {
            watcher.addPath(folder);
        }
        if (!watcher.files().contains(file) && std::filesystem::exists(link)) {
            watcher.addPath(file);
        }
    }

    void check() {
        watch();
        const std::string now = system_time_zone_watcher_detail::signature(link);
        if (now == lastSignature) {
            return;
        }
        lastSignature = now;
        icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
        TembraCore::NotificationCenter::defaultCenter().post(didChangeNotification);
    }
};

SystemTimeZoneWatcher::SystemTimeZoneWatcher(std::string localTimeLink)
    : state_(std::make_unique<State>()) {
    state_->link = std::move(localTimeLink);
    state_->lastSignature = system_time_zone_watcher_detail::signature(state_->link);
    state_->watch();
    State* state = state_.get();
    QObject::connect(&state_->watcher, &QFileSystemWatcher::directoryChanged, &state_->context,
                     [state](const QString&) { state->check(); });
    QObject::connect(&state_->watcher, &QFileSystemWatcher::fileChanged, &state_->context,
                     [state](const QString&) { state->check(); });
}

SystemTimeZoneWatcher::~SystemTimeZoneWatcher() = default;

}  // namespace TembraDesignSystem
