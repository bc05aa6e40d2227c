#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <thread>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraDesignSystem/Wording/SystemTimeZoneWatcher.h"

using namespace TembraDesignSystem;

namespace system_time_zone_watcher_test {

// A folder of its own holding a stand-in for the local-time link and two zone files.
struct LinkFolder {
    std::filesystem::path root;
    LinkFolder() {
        root = std::filesystem::temp_directory_path() /
               ("tembra-localtime-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        for (const char* name : {"Berlin", "Tokyo"}) {
            std::ofstream(root / name) << name;
        }
        std::filesystem::create_symlink(root / "Berlin", link());
    }
    ~LinkFolder() { std::filesystem::remove_all(root); }
    std::filesystem::path link() const { return root / "localtime"; }
    // Re-points the link the way the system's tools do: a new link renamed over the old one.
    void repoint(const char* name) const {
        const auto staged = root / "localtime.new";
        std::filesystem::create_symlink(root / name, staged);
        std::filesystem::rename(staged, link());
    }
};

// Runs the event loop until `done` or the bound of rounds.
template <class Done>
bool pumpUntil(Done done, int rounds = 500) {
    for (int round = 0; round < rounds && !done(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace system_time_zone_watcher_test

using namespace system_time_zone_watcher_test;

TEST(SystemTimeZoneWatcherTest, ARepointedLinkPostsTheChangeOnceAndNothingElseDoes) {
    UI::Testing::ensureOffscreenApplication();
    LinkFolder folder;
    std::atomic<int> changes = 0;
    auto& center = TembraCore::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserver(std::string(SystemTimeZoneWatcher::didChangeNotification), nullptr,
                           [&](const TembraCore::Notification&) { ++changes; });
    {
        SystemTimeZoneWatcher watcher(folder.link().string());
        // An unrelated file in the same folder is no zone change.
        std::ofstream(folder.root / "unrelated") << "x";
        pumpUntil([] { return false; }, 20);
        EXPECT_EQ(changes.load(), 0);

        folder.repoint("Tokyo");
        EXPECT_TRUE(pumpUntil([&] { return changes.load() >= 1; }));
        EXPECT_EQ(changes.load(), 1);

        // The watch survives the replacement: a second change is seen too.
        folder.repoint("Berlin");
        EXPECT_TRUE(pumpUntil([&] { return changes.load() >= 2; }));
    }
    center.removeObserver(token);
}
