#pragma once

// A ready-made lifecycle for a set of models: drives a caller's loader through download,
// prewarming, loading and unloading, keeps the state and tells a listener of every change, and
// merges concurrent requests to have the models loaded.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TessaronCore/Hub/HubProgress.h"
#include "TessaronCore/Models/LoadModelsCoordinator.h"
#include "TessaronCore/Models/ModelLoader.h"
#include "TessaronCore/Models/ModelState.h"

namespace TessaronCore {

class ModelDownloader;

class ModelManager {
  public:
    // Called synchronously, on the task that changes the state, with (old, new).
    using ModelStateCallback = std::function<void(ModelState oldState, ModelState newState)>;

    ModelManager(std::shared_ptr<ModelLoader> loader, std::shared_ptr<ModelDownloader> downloader);
    virtual ~ModelManager() = default;
    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    virtual ModelState modelState() const;
    // Stores the state; calls the callback when it differs from the previous one.
    virtual void setModelState(ModelState state);
    virtual ModelStateCallback modelStateCallback() const;
    virtual void setModelStateCallback(ModelStateCallback callback);
    // The folder that holds the models, once a download (or the loader's folder) named it.
    virtual std::optional<std::filesystem::path> modelPath() const;
    virtual std::optional<std::filesystem::path> modelFolderURL() const;
    // The unqualified name of the object's own type: messages begin with "[" and it.
    virtual std::string loggerName() const;

    virtual Async::Task<void> ensureModelsLoaded();
    virtual Async::Task<void> downloadModels(std::optional<HubProgressHandler> progressCallback);
    virtual Async::Task<void> prewarmModels();
    virtual Async::Task<void> loadModels();
    virtual Async::Task<void> unloadModels();
    virtual bool modelsAvailable() const;
    virtual bool isLoaded() const;

    const std::shared_ptr<ModelDownloader>& downloader() const { return downloader_; }
    const std::shared_ptr<ModelLoader>& loader() const { return loader_; }
    // One per manager: merges the manager's concurrent ensureModelsLoaded() calls.
    const std::shared_ptr<LoadModelsCoordinator>& coordinator() const { return coordinator_; }

  private:
    // The path to prewarm or load from; throws TessaronCoreError when none is known.
    std::string chosenModelPath() const;
    void setModelPath(std::filesystem::path path);
    // "[" + loggerName() + text; every text begins with "] ".
    std::string message(const std::string& text) const;

    mutable std::mutex mutex_;
    ModelState modelState_ = ModelState::unloaded;
    ModelStateCallback modelStateCallback_;
    std::optional<std::filesystem::path> modelPath_;
    mutable std::optional<std::string> loggerName_;
    const std::shared_ptr<ModelDownloader> downloader_;
    const std::shared_ptr<ModelLoader> loader_;
    const std::shared_ptr<LoadModelsCoordinator> coordinator_;
};

}  // namespace TessaronCore
