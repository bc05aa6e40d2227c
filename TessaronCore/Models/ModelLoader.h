#pragma once

// What a model manager drives: whoever supplies the models downloads, loads and unloads them; the
// manager only decides what may happen when.

#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TessaronCore/Hub/HubProgress.h"

namespace TessaronCore {

class ModelDownloader;

class ModelLoader {
  public:
    virtual ~ModelLoader() = default;

    // A local folder that already holds the models, when the loader was given one.
    virtual std::optional<std::string> modelFolder() const = 0;
    // Fetches the models and answers the folder that now holds them. The manager hands its
    // progress callback through unchanged.
    virtual Async::Task<std::string> download(
        const ModelDownloader& downloader, std::optional<HubProgressHandler> progressCallback) = 0;
    // Loads the models from `folder`; with `prewarmMode` only specialises them for the device.
    virtual Async::Task<void> loadModels(std::string folder, bool prewarmMode) = 0;
    // Releases the loaded models; cannot fail.
    virtual Async::Task<void> unloadModels() = 0;
};

}  // namespace TessaronCore
