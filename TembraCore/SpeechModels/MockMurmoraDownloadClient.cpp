#include "TembraCore/SpeechModels/MockMurmoraDownloadClient.h"

#include <fstream>
#include <utility>

#include "Platform/Async/Spawn.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"

namespace TembraCore {

namespace fs = std::filesystem;

namespace {

using FileSet = std::vector<std::pair<std::string, std::string>>;

const FileSet& scriptedFileSet(bool matching) {
    static const FileSet matchingSet = {
        {"config.json", R"({"matching":true})"},
        {"model.mlmodelc", std::string(4096, static_cast<char>(0xAB))},
        {"tokenizer.json", R"({"tokenizer":"matching"})"},
        {"tokenizer_config.json", R"({"tokenizer_config":true})"}};
    static const FileSet mismatchingSet = {
        {"config.json", R"({"matching":false})"},
        {"model.mlmodelc", std::string(4096, static_cast<char>(0xCD))},
        {"tokenizer.json", R"({"tokenizer":"mismatching"})"},
        {"tokenizer_config.json", R"({"tokenizer_config":true})"}};
    return matching ? matchingSet : mismatchingSet;
}

void writeFileSet(const fs::path& folder, const FileSet& files) {
    fs::create_directories(folder);
    for (const auto& [name, content] : files) {
        std::ofstream stream(folder / name, std::ios::binary | std::ios::trunc);
        stream.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!stream)
            throw fs::filesystem_error("cannot write scripted model file", folder / name,
                                       std::make_error_code(std::errc::io_error));
    }
}

}  // namespace

MockMurmoraDownloadClient::MockMurmoraDownloadClient(
    ModelStorage storage, std::int64_t bytesTotal,
    std::optional<std::vector<std::int64_t>> progressTicks, Outcome outcome,
    ModelAvailability availabilityResult, std::optional<LocalModelState> localStateResult,
    TickPacing tickPacing)
    : shared_(std::make_shared<Shared>(std::move(storage), std::move(tickPacing))) {
    State& state = shared_->state;
    state.bytesTotal = bytesTotal;
    state.progressTicks = progressTicks.value_or(
        std::vector<std::int64_t>{bytesTotal / 4, bytesTotal / 2, bytesTotal * 3 / 4, bytesTotal});
    state.outcome = outcome;
    state.availabilityResult = availabilityResult;
    state.localStateResult = std::move(localStateResult);
}

void MockMurmoraDownloadClient::setOutcome(Outcome outcome) {
    std::lock_guard guard(shared_->lock);
    shared_->state.outcome = outcome;
}

void MockMurmoraDownloadClient::setAvailabilityResult(ModelAvailability availability) {
    std::lock_guard guard(shared_->lock);
    shared_->state.availabilityResult = availability;
}

void MockMurmoraDownloadClient::setLocalStateResult(std::optional<LocalModelState> state) {
    std::lock_guard guard(shared_->lock);
    shared_->state.localStateResult = std::move(state);
}

std::vector<MockMurmoraDownloadClient::DownloadCall> MockMurmoraDownloadClient::downloadCalls()
    const {
    std::lock_guard guard(shared_->lock);
    return shared_->state.downloadCalls;
}

std::vector<std::string> MockMurmoraDownloadClient::cancelCalls() const {
    std::lock_guard guard(shared_->lock);
    return shared_->state.cancelCalls;
}

int MockMurmoraDownloadClient::attemptCount() const {
    std::lock_guard guard(shared_->lock);
    return shared_->state.attemptCount;
}

std::string MockMurmoraDownloadClient::matchingSetDigest(const MurmoraModel& model,
                                                         const ModelStorage& storage) {
    const fs::path folder = storage.folder(model);
    writeFileSet(folder, scriptedFileSet(true));
    std::string digest;
    try {
        digest = Sha256Verifier::digestOfFolder(folder);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return digest;
}

Async::Task<ModelAvailability> MockMurmoraDownloadClient::availability(MurmoraModel model) {
    std::lock_guard guard(shared_->lock);
    co_return shared_->state.availabilityResult;
}

Async::Task<void> MockMurmoraDownloadClient::cancelDownload(MurmoraModel model) {
    std::lock_guard guard(shared_->lock);
    shared_->state.cancelRequested = true;
    shared_->state.cancelCalls.push_back(model.modelId);
    co_return;
}

Async::Task<LocalModelState> MockMurmoraDownloadClient::localState(MurmoraModel model) {
    std::optional<LocalModelState> scripted;
    {
        std::lock_guard guard(shared_->lock);
        scripted = shared_->state.localStateResult;
    }
    if (scripted)
        co_return *scripted;
    if (shared_->storage.hasContents(model))
        co_return LocalModelState::present();
    const std::int64_t bytes = shared_->storage.bytesOnDisk(model);
    co_return bytes > 0 ? LocalModelState::partial(bytes) : LocalModelState::absent();
}

DownloadProgressStream MockMurmoraDownloadClient::download(const MurmoraModel& model,
                                                           std::int64_t resumingFrom) {
    std::vector<std::int64_t> ticks;
    std::int64_t total = 0;
    bool matching = false;
    {
        std::lock_guard guard(shared_->lock);
        State& state = shared_->state;
        state.downloadCalls.push_back(DownloadCall{model.modelId, resumingFrom});
        state.attemptCount += 1;
        state.cancelRequested = false;
        for (const auto tick : state.progressTicks) {
            if (tick >= resumingFrom)
                ticks.push_back(tick);
        }
        total = state.bytesTotal;
        matching = state.outcome == Outcome::matching ||
                   (state.outcome == Outcome::matchingAfterRetry && state.attemptCount > 1);
    }
    Async::Channel<DownloadProgress> channel;
    auto handle = Async::spawn(Async::ThreadPool::shared(),
                               [shared = shared_, model, ticks, total, matching, channel] {
                                   return produce(shared, model, ticks, total, matching, channel);
                               });
    channel.onTermination([handle](Async::Termination) { handle.cancel(); });
    return DownloadProgressStream(channel, [handle] { handle.cancel(); });
}

Async::Task<void> MockMurmoraDownloadClient::produce(std::shared_ptr<Shared> shared,
                                                     MurmoraModel model,
                                                     std::vector<std::int64_t> ticks,
                                                     std::int64_t total, bool matching,
                                                     Async::Channel<DownloadProgress> channel) {
    for (const auto tick : ticks) {
        if (shared->tickPacing) {
            Async::Task<void> pacing = shared->tickPacing(tick);
            co_await std::move(pacing);
        }
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        bool cancelRequested = false;
        {
            std::lock_guard guard(shared->lock);
            cancelRequested = shared->state.cancelRequested;
        }
        if (cancelRequested) {
            channel.finish(std::make_exception_ptr(Async::CancellationError()));
            co_return;
        }
        channel.yield(DownloadProgress{tick, total});
    }
    const bool cancelled = co_await Async::isCancelled();
    if (cancelled)
        co_return;
    const fs::path folder = shared->storage.folder(model);
    try {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        writeFileSet(folder, scriptedFileSet(matching));
    } catch (...) {
        channel.finish(std::current_exception());
        co_return;
    }
    channel.finish();
}

}  // namespace TembraCore
