#include "TessaronCore/Models/ModelManager.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "TessaronCore/Errors/TessaronCoreError.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ErrorDescription.h"

namespace TessaronCore {

namespace {

std::string unqualifiedTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    const auto separator = name.rfind("::");
    return separator == std::string::npos ? name : name.substr(separator + 2);
}

// Loads the models unless they are loaded already: the one operation every merged request runs.
Async::Task<void> loadOnce(ModelManager& manager) {
    if (manager.modelState() == ModelState::loaded)
        co_return;
    const std::optional<HubProgressHandler> noCallback;
    co_await manager.downloadModels(noCallback);
    co_await manager.loadModels();
}

}  // namespace

ModelManager::ModelManager(std::shared_ptr<ModelLoader> loader,
                           std::shared_ptr<ModelDownloader> downloader)
    : downloader_(std::move(downloader)),
      loader_(std::move(loader)),
      coordinator_(std::make_shared<LoadModelsCoordinator>()) {}

ModelState ModelManager::modelState() const {
    std::lock_guard lock(mutex_);
    return modelState_;
}

void ModelManager::setModelState(ModelState state) {
    ModelState old;
    ModelStateCallback callback;
    {
        std::lock_guard lock(mutex_);
        old = modelState_;
        modelState_ = state;
        callback = modelStateCallback_;
    }
    if (old != state && callback)
        callback(old, state);
}

ModelManager::ModelStateCallback ModelManager::modelStateCallback() const {
    std::lock_guard lock(mutex_);
    return modelStateCallback_;
}

void ModelManager::setModelStateCallback(ModelStateCallback callback) {
    std::lock_guard lock(mutex_);
    modelStateCallback_ = std::move(callback);
}

std::optional<std::filesystem::path> ModelManager::modelPath() const {
    std::lock_guard lock(mutex_);
    return modelPath_;
}

void ModelManager::setModelPath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    modelPath_ = std::move(path);
}

std::optional<std::filesystem::path> ModelManager::modelFolderURL() const {
    const auto folder = loader_->modelFolder();
    if (!folder)
        return std::nullopt;
    return std::filesystem::path(*folder);
}

std::string ModelManager::loggerName() const {
    std::lock_guard lock(mutex_);
    if (!loggerName_)
        loggerName_ = unqualifiedTypeName(typeid(*this));
    return *loggerName_;
}

std::string ModelManager::message(const std::string& text) const {
    return "[" + loggerName() + text;
}

bool ModelManager::modelsAvailable() const {
    const ModelState state = modelState();
    return state == ModelState::downloaded || state == ModelState::loading ||
           state == ModelState::loaded;
}

bool ModelManager::isLoaded() const {
    return modelState() == ModelState::loaded;
}

std::string ModelManager::chosenModelPath() const {
    if (auto path = modelPath())
        return path->string();
    if (auto folder = loader_->modelFolder())
        return *folder;
    throw TessaronCoreError::invalidConfiguration(
        "No model path available. Call downloadModels() first, or provide modelFolder.");
}

Async::Task<void> ModelManager::downloadModels(std::optional<HubProgressHandler> progressCallback) {
    const ModelState state = modelState();
    if (state != ModelState::unloaded) {
        Logging::debug(message("] Models already downloaded (state: " + description(state) +
                               "), skipping download"));
        co_return;
    }
    if (const auto folder = loader_->modelFolder()) {
        Logging::debug(message("] modelFolder is set, skipping download"));
        setModelPath(*folder);
        setModelState(ModelState::downloaded);
        co_return;
    }
    Logging::info(message("] Starting download process..."));
    setModelState(ModelState::downloading);
    std::string path;
    std::exception_ptr failure;
    try {
        // A manager made without a downloader can still load from its loader's folder, but has
        // nothing to download with.
        if (!downloader_)
            throw TessaronCoreError::invalidConfiguration(
                "No model downloader available. Provide a downloader, or provide modelFolder.");
        path = co_await loader_->download(*downloader_, std::move(progressCallback));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setModelState(ModelState::unloaded);
        Logging::error(message("] Failed to download models: " + errorDescription(failure)));
        std::rethrow_exception(failure);
    }
    setModelPath(path);
    setModelState(ModelState::downloaded);
    Logging::info(message("] Models downloaded to " + path));
}

Async::Task<void> ModelManager::prewarmModels() {
    if (modelState() == ModelState::unloaded) {
        const std::optional<HubProgressHandler> noCallback;
        co_await downloadModels(noCallback);
    }
    const std::string path = chosenModelPath();
    const ModelState state = modelState();
    if (state == ModelState::prewarmed) {
        Logging::debug(message("] Models already prewarmed, skipping"));
        co_return;
    }
    if (state != ModelState::downloaded)
        throw TessaronCoreError::invalidConfiguration("Cannot prewarm in state: " +
                                                      description(state));
    setModelState(ModelState::prewarming);
    std::exception_ptr failure;
    try {
        co_await loader_->loadModels(path, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setModelState(ModelState::unloaded);
        Logging::error(message("] Failed to prewarm models: " + errorDescription(failure)));
        std::rethrow_exception(failure);
    }
    setModelState(ModelState::prewarmed);
    Logging::info(message("] Models prewarmed successfully"));
}

Async::Task<void> ModelManager::loadModels() {
    if (modelState() == ModelState::unloaded) {
        const std::optional<HubProgressHandler> noCallback;
        co_await downloadModels(noCallback);
    }
    const std::string path = chosenModelPath();
    const ModelState state = modelState();
    if (state == ModelState::loaded) {
        Logging::debug(message("] Models already loaded, skipping"));
        co_return;
    }
    if (state != ModelState::downloaded && state != ModelState::prewarmed)
        throw TessaronCoreError::invalidConfiguration("Cannot load in state: " +
                                                      description(state));
    setModelState(ModelState::loading);
    std::exception_ptr failure;
    try {
        co_await loader_->loadModels(path, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setModelState(ModelState::unloaded);
        Logging::error(message("] Failed to load models: " + errorDescription(failure)));
        std::rethrow_exception(failure);
    }
    setModelState(ModelState::loaded);
    Logging::info(message("] Models loaded successfully"));
}

Async::Task<void> ModelManager::unloadModels() {
    const ModelState state = modelState();
    if (state != ModelState::loaded && state != ModelState::prewarmed)
        co_return;
    setModelState(ModelState::unloading);
    co_await loader_->unloadModels();
    setModelState(ModelState::unloaded);
}

Async::Task<void> ModelManager::ensureModelsLoaded() {
    if (modelState() == ModelState::loaded)
        co_return;
    const std::shared_ptr<LoadModelsCoordinator> coordinator = coordinator_;
    LoadModelsCoordinator::Operation operation = loadOnce;
    co_await coordinator->load(*this, std::move(operation));
}

}  // namespace TessaronCore
