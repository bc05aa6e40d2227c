#include "TembraCore/SpeechModels/MurmoraDownloadClient.h"

#include <algorithm>

namespace TembraCore {

std::optional<double> DownloadProgress::fractionCompleted() const {
    if (bytesTotal <= 0)
        return std::nullopt;
    const double fraction = static_cast<double>(bytesDownloaded) / static_cast<double>(bytesTotal);
    return std::clamp(fraction, 0.0, 1.0);
}

DownloadProgressStream::DownloadProgressStream(Async::Channel<DownloadProgress> channel,
                                               std::function<void()> cancelTransfer)
    : channel_(std::move(channel)),
      dropper_(std::make_shared<Dropper>(std::move(cancelTransfer))) {}

}  // namespace TembraCore
