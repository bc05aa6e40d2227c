#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TessaronCore/Errors/TessaronCoreError.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ModelDownloader.h"
#include "TessaronCore/Models/ModelManager.h"

using namespace TessaronCore;

namespace {

struct ScriptedFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lets calls through while open; holds them until the test opens it once closed.
class Gate {
  public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        std::vector<Async::Continuation<void>> waiting;
        {
            std::lock_guard lock(mutex_);
            open_ = true;
            waiting.swap(waiting_);
        }
        for (const auto& done : waiting)
            done.resume();
    }
    Async::Task<void> pass() {
        auto start = [this](Async::Continuation<void> done) {
            std::unique_lock lock(mutex_);
            if (!open_) {
                waiting_.push_back(done);
                return;
            }
            lock.unlock();
            done.resume();
        };
        co_await Async::withContinuation<void>(start);
    }

  private:
    std::mutex mutex_;
    bool open_ = true;
    std::vector<Async::Continuation<void>> waiting_;
};

// A loader that records its calls and fails where the test says.
class ScriptedLoader final : public ModelLoader {
  public:
    std::optional<std::string> folder;
    std::string downloadedPath = "/models/downloaded";
    bool failDownload = false;
    bool failLoad = false;
    Gate loadGate;

    std::optional<std::string> modelFolder() const override { return folder; }

    Async::Task<std::string> download(const ModelDownloader&,
                                      std::optional<HubProgressHandler>) override {
        record("download");
        if (failDownload)
            throw ScriptedFailure("no network");
        co_return downloadedPath;
    }
    Async::Task<void> loadModels(std::string path, bool prewarmMode) override {
        record((prewarmMode ? "prewarm " : "load ") + path);
        co_await loadGate.pass();
        if (failLoad)
            throw ScriptedFailure("bad weights");
    }
    Async::Task<void> unloadModels() override {
        record("unload");
        co_return;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    long count(const std::string& prefix) const {
        const auto all = calls();
        return std::count_if(all.begin(), all.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }

  private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

class SpeechModelManager : public ModelManager {
  public:
    using ModelManager::ModelManager;
};

// Captures the engine log for one test.
class CapturedLog {
  public:
    CapturedLog() {
        Logging::updateLogLevel(Logging::LogLevel::debug);
        Logging::updateCallback([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~CapturedLog() {
        Logging::updateCallback({});
        Logging::updateLogLevel(Logging::LogLevel::none);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

template <class Operation>
void run(Operation operation) {
    Async::blockOn([&]() -> Async::Task<void> { co_await operation(); });
}

std::string failureText(const std::function<void()>& action) {
    try {
        action();
    } catch (const TessaronCoreError& error) {
        EXPECT_EQ(error.errorCase(), TessaronCoreError::Case::invalidConfiguration);
        return error.message();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return "no failure";
}

struct Fixture {
    std::shared_ptr<ScriptedLoader> loader = std::make_shared<ScriptedLoader>();
    // Only handed to the scripted loader, which never reaches the endpoint.
    std::shared_ptr<ModelDownloader> downloader = std::make_shared<ModelDownloader>(
        "http://127.0.0.1:9", "tembra/tiny", std::nullopt, "main", false);
    ModelManager manager{loader, downloader};
    std::vector<std::pair<ModelState, ModelState>> changes;

    Fixture() {
        manager.setModelStateCallback(
            [this](ModelState from, ModelState to) { changes.emplace_back(from, to); });
    }
};

using Change = std::pair<ModelState, ModelState>;

}  // namespace

TEST(ModelStateTest, TextFormsAndTransitions) {
    const std::vector<std::tuple<ModelState, std::string, bool>> cases = {
        {ModelState::unloading, "Unloading", true},
        {ModelState::unloaded, "Unloaded", false},
        {ModelState::loading, "Loading", true},
        {ModelState::loaded, "Loaded", false},
        {ModelState::prewarming, "Specializing", true},
        {ModelState::prewarmed, "Specialized", false},
        {ModelState::downloading, "Downloading", true},
        {ModelState::downloaded, "Downloaded", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(description(std::get<0>(testCase)), std::get<1>(testCase));
        EXPECT_EQ(isTransitioning(std::get<0>(testCase)), std::get<2>(testCase));
    }
}

TEST(ModelManagerTest, PrewarmsFromTheLoadersFolderThenLoads) {
    CapturedLog log;
    Fixture fixture;
    fixture.loader->folder = "/models/local";

    run([&] { return fixture.manager.prewarmModels(); });
    EXPECT_EQ(fixture.changes, (std::vector<Change>{
                                   {ModelState::unloaded, ModelState::downloaded},
                                   {ModelState::downloaded, ModelState::prewarming},
                                   {ModelState::prewarming, ModelState::prewarmed},
                               }));
    EXPECT_EQ(fixture.manager.modelPath(), std::filesystem::path("/models/local"));

    run([&] { return fixture.manager.loadModels(); });
    run([&] { return fixture.manager.loadModels(); });
    EXPECT_EQ(fixture.loader->calls(),
              (std::vector<std::string>{"prewarm /models/local", "load /models/local"}));
    EXPECT_EQ(fixture.manager.modelState(), ModelState::loaded);
    EXPECT_TRUE(fixture.manager.isLoaded());
    EXPECT_TRUE(log.contains("[ModelManager] Models already loaded, skipping"));
    EXPECT_TRUE(log.contains("[ModelManager] modelFolder is set, skipping download"));
}

TEST(ModelManagerTest, DownloadsWhenNoFolderIsGivenAndKeepsThePathThroughUnload) {
    CapturedLog log;
    Fixture fixture;
    run([&] { return fixture.manager.loadModels(); });
    EXPECT_EQ(fixture.loader->calls(),
              (std::vector<std::string>{"download", "load /models/downloaded"}));
    EXPECT_TRUE(log.contains("[ModelManager] Models downloaded to /models/downloaded"));

    run([&] { return fixture.manager.unloadModels(); });
    EXPECT_EQ(fixture.manager.modelState(), ModelState::unloaded);
    EXPECT_EQ(fixture.manager.modelPath(), std::filesystem::path("/models/downloaded"));
    EXPECT_EQ(fixture.changes.back(), Change(ModelState::unloading, ModelState::unloaded));

    // Unloaded again, so the next load downloads again.
    run([&] { return fixture.manager.loadModels(); });
    EXPECT_EQ(fixture.loader->count("download"), 2);
}

TEST(ModelManagerTest, RefusesWhatTheStateDoesNotAllow) {
    Fixture fixture;
    fixture.loader->folder = "/models/local";
    run([&] { return fixture.manager.loadModels(); });
    EXPECT_EQ(failureText([&] { run([&] { return fixture.manager.prewarmModels(); }); }),
              "Cannot prewarm in state: Loaded");

    fixture.manager.setModelState(ModelState::prewarming);
    EXPECT_EQ(failureText([&] { run([&] { return fixture.manager.loadModels(); }); }),
              "Cannot load in state: Specializing");
    EXPECT_EQ(fixture.manager.modelState(), ModelState::prewarming);

    // Writing the current state again tells nobody.
    const auto changes = fixture.changes.size();
    fixture.manager.setModelState(ModelState::prewarming);
    EXPECT_EQ(fixture.changes.size(), changes);
}

TEST(ModelManagerTest, WithoutAnyPathPrewarmAndLoadFailBeforeLookingAtTheState) {
    for (const ModelState state : {ModelState::loaded, ModelState::downloading}) {
        Fixture fixture;
        fixture.manager.setModelState(state);
        const std::string expected =
            "No model path available. Call downloadModels() first, or provide modelFolder.";
        EXPECT_EQ(failureText([&] { run([&] { return fixture.manager.prewarmModels(); }); }),
                  expected);
        EXPECT_EQ(failureText([&] { run([&] { return fixture.manager.loadModels(); }); }),
                  expected);
        EXPECT_TRUE(fixture.loader->calls().empty());
    }
}

TEST(ModelManagerTest, AFailedStepReturnsToUnloadedAndPassesItsError) {
    CapturedLog log;
    Fixture fixture;
    fixture.loader->failDownload = true;
    EXPECT_EQ(failureText([&] { run([&] { return fixture.manager.loadModels(); }); }),
              "other: no network");
    EXPECT_EQ(fixture.manager.modelState(), ModelState::unloaded);
    EXPECT_TRUE(log.contains("[ModelManager] Failed to download models: no network"));

    fixture.loader->failDownload = false;
    fixture.loader->failLoad = true;
    EXPECT_EQ(failureText([&] { run([&] { return fixture.manager.prewarmModels(); }); }),
              "other: bad weights");
    EXPECT_EQ(fixture.manager.modelState(), ModelState::unloaded);
    EXPECT_TRUE(log.contains("[ModelManager] Failed to prewarm models: bad weights"));
    EXPECT_EQ(fixture.manager.modelPath(), std::filesystem::path("/models/downloaded"));
}

TEST(ModelManagerTest, UnloadOutsideLoadedOrPrewarmedDoesNothing) {
    Fixture fixture;
    fixture.loader->folder = "/models/local";
    run([&] { return fixture.manager.downloadModels(std::nullopt); });
    run([&] { return fixture.manager.unloadModels(); });
    EXPECT_EQ(fixture.manager.modelState(), ModelState::downloaded);
    EXPECT_TRUE(fixture.manager.modelsAvailable());
    EXPECT_EQ(fixture.loader->count("unload"), 0);
}

TEST(ModelManagerTest, ASubclassLogsUnderItsOwnName) {
    CapturedLog log;
    auto loader = std::make_shared<ScriptedLoader>();
    loader->folder = "/models/local";
    SpeechModelManager manager(loader, nullptr);
    EXPECT_EQ(manager.loggerName(), "SpeechModelManager");
    run([&] { return manager.loadModels(); });
    EXPECT_TRUE(log.contains("[SpeechModelManager] Models loaded successfully"));
}

// Ten callers on a loop the test drives: after one pass of the loop all ten have asked the
// coordinator's actor to run them, and once the actor has worked through its queue all ten have
// started or joined the load. Only then is the load let through.
TEST(LoadModelsCoordinatorTest, TenConcurrentCallsShareOneLoadAndItsOutcome) {
    for (const bool failing : {false, true}) {
        Fixture fixture;
        fixture.loader->failLoad = failing;
        fixture.loader->loadGate.close();
        Async::RunLoop loop;
        std::vector<Async::TaskHandle<void>> calls;
        for (int index = 0; index < 10; ++index) {
            calls.push_back(
                Async::spawn(loop, [&fixture] { return fixture.manager.ensureModelsLoaded(); }));
        }
        loop.runPending();
        Async::blockOn([&]() -> Async::Task<void> {
            co_await Async::resumeOn(fixture.manager.coordinator()->executor());
        });
        fixture.loader->loadGate.open();
        loop.runUntil([&] {
            return std::all_of(calls.begin(), calls.end(),
                               [](const auto& call) { return call.isFinished(); });
        });

        EXPECT_EQ(fixture.loader->count("download"), 1);
        EXPECT_EQ(fixture.loader->count("load"), 1);
        for (const auto& call : calls) {
            if (failing)
                EXPECT_THROW(call.get(), ScriptedFailure);
            else
                EXPECT_NO_THROW(call.get());
        }
        EXPECT_EQ(fixture.manager.modelState(),
                  failing ? ModelState::unloaded : ModelState::loaded);

        // An eleventh call after the end: a new attempt when the first failed, none otherwise.
        fixture.loader->failLoad = false;
        run([&] { return fixture.manager.ensureModelsLoaded(); });
        EXPECT_EQ(fixture.loader->count("load"), failing ? 2 : 1);
        EXPECT_TRUE(fixture.manager.isLoaded());
    }
}

TEST(ModelManagerTest, WithoutADownloaderOnlyTheLoadersFolderCanBeLoaded) {
    CapturedLog log;
    auto loader = std::make_shared<ScriptedLoader>();
    ModelManager manager(loader, nullptr);
    EXPECT_EQ(failureText([&] { run([&] { return manager.loadModels(); }); }),
              "No model downloader available. Provide a downloader, or provide modelFolder.");
    EXPECT_EQ(manager.modelState(), ModelState::unloaded);
    EXPECT_TRUE(loader->calls().empty());
    EXPECT_TRUE(
        log.contains("[ModelManager] Failed to download models: No model downloader "
                     "available. Provide a downloader, or provide modelFolder."));

    loader->folder = "/models/local";
    run([&] { return manager.loadModels(); });
    EXPECT_EQ(manager.modelState(), ModelState::loaded);
}
