#pragma once

// The one port through which the model manager reaches the model hub and the transfer machinery.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Task.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"

namespace TembraCore {

struct DownloadProgress {
    // Bytes of the model on disk, counted from the model's start, not from the resume offset.
    std::int64_t bytesDownloaded = 0;
    std::int64_t bytesTotal = 0;

    // In 0…1; nothing when the total is not positive.
    std::optional<double> fractionCompleted() const;

    bool operator==(const DownloadProgress&) const = default;
};

enum class ModelAvailability { available, unreachable, unknownModel };

struct LocalModelState {
    struct Partial {
        std::int64_t bytes = 0;
        bool operator==(const Partial&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    struct Present {
        bool operator==(const Present&) const = default;
    };
    std::variant<Partial, Absent, Present> value = Absent{};

    static LocalModelState partial(std::int64_t bytes) { return {Partial{bytes}}; }
    static LocalModelState absent() { return {Absent{}}; }
    static LocalModelState present() { return {Present{}}; }

    bool operator==(const LocalModelState&) const = default;
};

// A transfer ended because a downloaded file disagrees with the hash the hub publishes for it;
// the manager treats it as a failed verification.
class ModelChecksumMismatchError : public std::runtime_error {
  public:
    explicit ModelChecksumMismatchError(const std::string& what) : std::runtime_error(what) {}
};

// The progress of one transfer. It ends normally (every file in place), with
// Async::CancellationError, or with any other error. Dropping it before its end cancels the
// transfer.
class DownloadProgressStream {
  public:
    DownloadProgressStream(Async::Channel<DownloadProgress> channel,
                           std::function<void()> cancelTransfer);

    auto next() const { return channel_.next(); }

  private:
    struct Dropper {
        explicit Dropper(std::function<void()> action) : cancelTransfer(std::move(action)) {}
        Dropper(const Dropper&) = delete;
        Dropper& operator=(const Dropper&) = delete;
        ~Dropper() {
            if (cancelTransfer)
                cancelTransfer();
        }
        std::function<void()> cancelTransfer;
    };
    Async::Channel<DownloadProgress> channel_;
    // Shared by the copies; the last one dropped cancels the transfer.
    std::shared_ptr<Dropper> dropper_;
};

class MurmoraDownloadClient {
  public:
    virtual ~MurmoraDownloadClient() = default;

    // Never fails: trouble asking is `unreachable`.
    virtual Async::Task<ModelAvailability> availability(MurmoraModel model) = 0;
    // Starts at once; `resumingFrom` is the byte count already on disk.
    virtual DownloadProgressStream download(const MurmoraModel& model,
                                            std::int64_t resumingFrom) = 0;
    // Ends the model's transfer in flight with a cancellation error; nothing without one.
    virtual Async::Task<void> cancelDownload(MurmoraModel model) = 0;
    virtual Async::Task<LocalModelState> localState(MurmoraModel model) = 0;
};

}  // namespace TembraCore
