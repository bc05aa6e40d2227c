#include "TembraApp/SpeechModels/ModelManagementComposition.h"

#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace model_management_composition_test {

TEST(ModelManagementCompositionTest, ConcurrentFirstCallsBuildOneManager) {
    TembraCore::Testing::TemporaryFolder folder;
    auto host = std::make_shared<TembraCore::Testing::FolderHost>(folder.path());
    auto database = std::make_shared<TembraCore::DatabaseManager>(host);
    const auto before = ModelManagementComposition::buildCount();

    std::vector<Async::TaskHandle<std::optional<SharedModelManagement>>> calls;
    for (int index = 0; index < 4; ++index) {
        calls.push_back(Async::spawn(Async::ThreadPool::shared(), [database, host] {
            return ModelManagementComposition::sharedModelManagement(database, host);
        }));
    }
    std::set<TembraCore::MurmoraModelManager*> managers;
    for (const auto& call : calls) {
        const auto shared = call.get();
        ASSERT_TRUE(shared);
        managers.insert(shared->manager.get());
    }
    EXPECT_EQ(managers.size(), 1u);
    EXPECT_EQ(ModelManagementComposition::buildCount(), before + 1);
    EXPECT_EQ((*managers.begin())->catalog(), TembraCore::ModelCatalog::models());
}

TEST(ModelManagementCompositionTest, HardwareProfileFromMeminfo) {
    const auto profile = LiveHardwareProfileProvider::fromMeminfo(
        "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n");
    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile,
              (TembraCore::HardwareProfile{16384000000, 8192000000, TembraCore::DeviceClass::mac}));
    EXPECT_EQ(LiveHardwareProfileProvider::fromMeminfo("MemTotal: 1 kB\n")->availableRAMBytes,
              1024);
    EXPECT_EQ(LiveHardwareProfileProvider::fromMeminfo("MemFree: 1 kB\n"), std::nullopt);
    EXPECT_GT(LiveHardwareProfileProvider().currentProfile().totalRAMBytes, 0);
}

}  // namespace model_management_composition_test
}  // namespace TembraApp
