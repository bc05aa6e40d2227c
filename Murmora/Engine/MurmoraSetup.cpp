// Creation of the engine, its guarded fields, the model set-up and the model support lookups.

#include <fnmatch.h>
#include <sys/utsname.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <set>

#include "Murmora/Audio/AudioProcessing.h"
#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/Progress.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/SegmentSeeker.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Models/ModelDownload.h"
#include "Murmora/Tokenizer/TokenizerLookup.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "TessaronCore/Hub/HubApi.h"
#include "TessaronCore/Hub/HubApiWrapper.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ErrorDescription.h"

namespace Murmora {

namespace fs = std::filesystem;
using TessaronCore::HubApiWrapper;
using TessaronCore::Logging;

namespace {

// An empty address stands for the hub client's own default.
std::optional<std::string> hubAddress(const std::string& endpoint) {
    if (endpoint.empty())
        return std::nullopt;
    return endpoint;
}

std::string resolvedHubAddress(const std::string& endpoint) {
    if (!endpoint.empty())
        return endpoint;
    return TessaronCore::HubApi().endpoint();
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

std::string joined(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (const auto& text : texts) {
        if (list.size() > 1)
            list += ", ";
        list += inQuotes(text);
    }
    return list + "]";
}

std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

Async::Task<ModelSupportConfig> downloadSupportConfig(HubApiWrapper hubApi,
                                                      HubApiWrapper::Repo repo,
                                                      std::string configName) {
    Logging::debug("Searching for config file matching " + inQuotes(configName) + " in " + repo.id);
    const std::string revision = "main";
    const std::vector<std::string> globs{configName};
    const std::vector<std::string> paths = co_await hubApi.listFiles(repo, revision, globs);
    if (paths.empty()) {
        Logging::info("No config files found matching " + inQuotes(configName) + " in " + repo.id +
                      ", using fallback");
        co_return Constants::builtInSupportConfig();
    }
    if (paths.size() > 1)
        Logging::info("Multiple config files found (" + std::to_string(paths.size()) +
                      "): " + joined(paths) + ". Using first matching file: " + paths.front());
    const std::vector<std::string> onlyThatFile{paths.front()};
    const fs::path folder = co_await hubApi.snapshot(repo, revision, onlyThatFile, {});
    co_return ModelSupportConfig::fromJSON(readFile(folder / paths.front()));
}

Async::Task<std::string> defaultRemoteModel(
    std::string repo, std::optional<fs::path> downloadBase, std::optional<std::string> token,
    std::string configName, std::string endpoint,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    const ModelSupport support = co_await Murmora::recommendedRemoteModels(
        std::move(repo), std::move(downloadBase), std::move(token), std::move(configName),
        std::move(endpoint), std::move(httpClient));
    co_return support.defaultModel;
}

std::string trimmed(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// The firmware's product name stands in for the hardware model; the machine type where there is
// none (containers, some boards).
std::string readDeviceIdentifier() {
    std::ifstream product("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    if (product && std::getline(product, name) && !trimmed(name).empty())
        return trimmed(name);
    utsname system{};
    if (::uname(&system) == 0)
        return system.machine;
    return "unknown";
}

}  // namespace

Murmora::Murmora(const MurmoraConfig& config,
                 std::shared_ptr<TessaronCore::HubHTTPClient> httpClient)
    : httpClient_(std::move(httpClient)),
      modelCompute_(config.computeOptions.value_or(ModelComputeOptions{})),
      audioInputOptions_(config.audioInputOptions()),
      audioProcessor_(config.audioProcessor ? config.audioProcessor
                                            : std::make_shared<AudioProcessor>()),
      featureExtractor_(config.featureExtractor ? config.featureExtractor
                                                : std::make_shared<FeatureExtractor>()),
      audioEncoder_(config.audioEncoder ? config.audioEncoder : std::make_shared<AudioEncoder>()),
      textDecoder_(config.textDecoder ? config.textDecoder : std::make_shared<TextDecoder>()),
      segmentSeeker_(config.segmentSeeker ? config.segmentSeeker
                                          : std::make_shared<SegmentSeeker>()),
      voiceActivityDetector_(config.voiceActivityDetector),
      progress_(std::make_shared<Progress>()),
      tokenizerFolder_(config.tokenizerFolder ? config.tokenizerFolder : config.downloadBase),
      useBackgroundDownloadSession_(config.useBackgroundDownloadSession) {
    if (config.logitsFilters)
        textDecoder_->setLogitsFilters(*config.logitsFilters);
    Logging::updateLogLevel(config.verbose ? config.logLevel : Logging::LogLevel::none);
}

Murmora::~Murmora() {
    audioProcessor_->stopRecording();
}

Async::Task<std::shared_ptr<Murmora>> Murmora::create(
    MurmoraConfig config, std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    std::shared_ptr<Murmora> engine(new Murmora(config, std::move(httpClient)));
    co_await engine->setUpFromConfig(std::move(config));
    co_return engine;
}

Async::Task<void> Murmora::setUpFromConfig(MurmoraConfig config) {
    const std::string endpoint = resolvedHubAddress(config.modelEndpoint.value_or(""));
    const std::string configName(Constants::supportConfigFileName);
    co_await setupModels(config.model, config.downloadBase, config.modelRepo, config.modelToken,
                         config.modelFolder, config.download, configName, endpoint);
    if (config.prewarm.value_or(false)) {
        Logging::info("Prewarming models...");
        co_await prewarmModels();
    }
    if (config.load.value_or(config.modelFolder.has_value())) {
        Logging::info("Loading models...");
        co_await loadModels();
    }
}

Async::Task<void> Murmora::setupModels(std::optional<std::string> model,
                                       std::optional<fs::path> downloadBase,
                                       std::optional<std::string> modelRepo,
                                       std::optional<std::string> modelToken,
                                       std::optional<std::string> modelFolder, bool download,
                                       std::string configName, std::string endpoint) {
    ModelDownload::SetupRequest request{std::move(model),       std::move(downloadBase),
                                        std::move(modelRepo),   std::move(modelToken),
                                        std::move(modelFolder), download,
                                        std::move(configName),  resolvedHubAddress(endpoint)};
    ModelDownload::DefaultModelLookup defaultModel =
        [httpClient = httpClient_](std::string repo, std::optional<fs::path> base,
                                   std::optional<std::string> token, std::string name,
                                   std::string address) {
            return defaultRemoteModel(std::move(repo), std::move(base), std::move(token),
                                      std::move(name), std::move(address), httpClient);
        };
    auto setup = ModelDownload::setupModels(std::move(request), this->modelFolder(),
                                            useBackgroundDownloadSession(), std::move(defaultModel),
                                            httpClient_);
    const std::optional<fs::path> folder = co_await std::move(setup);
    setModelFolder(folder);
}

void Murmora::clearState() {
    audioProcessor()->stopRecording();
    std::lock_guard lock(mutex_);
    currentTimings_ = TranscriptionTimings{};
}

void Murmora::loggingCallback(Logging::Callback callback) {
    Logging::updateCallback(std::move(callback));
}

Async::Task<ModelSupportConfig> Murmora::fetchModelSupportConfig(
    std::string repo, std::optional<fs::path> downloadBase, std::optional<std::string> token,
    std::string configName, std::string endpoint,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    const HubApiWrapper hubApi(std::move(downloadBase), std::move(token), hubAddress(endpoint),
                               false, std::move(httpClient));
    const HubApiWrapper::Repo repository{std::move(repo), HubApiWrapper::RepoType::models};
    std::exception_ptr failure;
    try {
        ModelSupportConfig config = co_await downloadSupportConfig(hubApi, repository, configName);
        co_return config;
    } catch (...) {
        failure = std::current_exception();
    }
    Logging::error("Fetch model support config failed with error: " +
                   TessaronCore::errorDescription(failure));
    co_return Constants::builtInSupportConfig();
}

Async::Task<ModelSupport> Murmora::recommendedRemoteModels(
    std::string repo, std::optional<fs::path> downloadBase, std::optional<std::string> token,
    std::string configName, std::string endpoint,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    const ModelSupportConfig config = co_await fetchModelSupportConfig(
        std::move(repo), std::move(downloadBase), std::move(token), std::move(configName),
        std::move(endpoint), std::move(httpClient));
    co_return config.supportForDevice(deviceIdentifier());
}

ModelSupport Murmora::recommendedModels() {
    Logging::debug("Running on " + deviceIdentifier());
    return Constants::builtInSupportConfig().supportForDevice(deviceIdentifier());
}

Async::Task<std::vector<std::string>> Murmora::fetchAvailableModels(
    std::string repo, std::vector<std::string> matching, std::optional<fs::path> downloadBase,
    std::optional<std::string> token, std::string configName, std::string endpoint,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    const ModelSupportConfig config = co_await fetchModelSupportConfig(
        std::move(repo), std::move(downloadBase), std::move(token), std::move(configName),
        std::move(endpoint), std::move(httpClient));
    const ModelSupport support = config.supportForDevice(deviceIdentifier());
    std::set<std::string> names;
    for (const auto& pattern : matching)
        for (const auto& name : support.supported)
            if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
                names.insert(name);
    co_return formatModelFiles(std::vector<std::string>(names.begin(), names.end()));
}

const std::string& Murmora::deviceIdentifier() {
    static const std::string identifier = readDeviceIdentifier();
    return identifier;
}

ModelVariant Murmora::modelVariant() const {
    std::lock_guard lock(mutex_);
    return modelVariant_;
}

ModelState Murmora::modelState() const {
    std::lock_guard lock(mutex_);
    return modelState_;
}

ModelComputeOptions Murmora::modelCompute() const {
    std::lock_guard lock(mutex_);
    return modelCompute_;
}

void Murmora::setModelCompute(ModelComputeOptions options) {
    std::lock_guard lock(mutex_);
    modelCompute_ = options;
}

AudioInputOptions Murmora::audioInputOptions() const {
    std::lock_guard lock(mutex_);
    return audioInputOptions_;
}

void Murmora::setAudioInputOptions(AudioInputOptions options) {
    std::lock_guard lock(mutex_);
    audioInputOptions_ = std::move(options);
}

std::shared_ptr<WhisperTokenizer> Murmora::tokenizer() const {
    std::lock_guard lock(mutex_);
    return tokenizer_;
}

void Murmora::setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) {
    std::lock_guard lock(mutex_);
    tokenizer_ = tokenizer;
    textDecoder_->setTokenizer(std::move(tokenizer));
}

std::shared_ptr<AudioProcessing> Murmora::audioProcessor() const {
    std::lock_guard lock(mutex_);
    return audioProcessor_;
}

void Murmora::setAudioProcessor(std::shared_ptr<AudioProcessing> processor) {
    std::lock_guard lock(mutex_);
    audioProcessor_ = std::move(processor);
}

std::shared_ptr<FeatureExtracting> Murmora::featureExtractor() const {
    std::lock_guard lock(mutex_);
    return featureExtractor_;
}

void Murmora::setFeatureExtractor(std::shared_ptr<FeatureExtracting> extractor) {
    std::lock_guard lock(mutex_);
    featureExtractor_ = std::move(extractor);
}

std::shared_ptr<AudioEncoding> Murmora::audioEncoder() const {
    std::lock_guard lock(mutex_);
    return audioEncoder_;
}

void Murmora::setAudioEncoder(std::shared_ptr<AudioEncoding> encoder) {
    std::lock_guard lock(mutex_);
    audioEncoder_ = std::move(encoder);
}

std::shared_ptr<TextDecoding> Murmora::textDecoder() const {
    std::lock_guard lock(mutex_);
    return textDecoder_;
}

void Murmora::setTextDecoder(std::shared_ptr<TextDecoding> decoder) {
    std::lock_guard lock(mutex_);
    textDecoder_ = std::move(decoder);
}

std::shared_ptr<SegmentSeeking> Murmora::segmentSeeker() const {
    std::lock_guard lock(mutex_);
    return segmentSeeker_;
}

void Murmora::setSegmentSeeker(std::shared_ptr<SegmentSeeking> seeker) {
    std::lock_guard lock(mutex_);
    segmentSeeker_ = std::move(seeker);
}

std::shared_ptr<VoiceActivityDetector> Murmora::voiceActivityDetector() const {
    std::lock_guard lock(mutex_);
    return voiceActivityDetector_;
}

void Murmora::setVoiceActivityDetector(std::shared_ptr<VoiceActivityDetector> detector) {
    std::lock_guard lock(mutex_);
    voiceActivityDetector_ = std::move(detector);
}

TranscriptionTimings Murmora::currentTimings() const {
    std::lock_guard lock(mutex_);
    return currentTimings_;
}

std::shared_ptr<Progress> Murmora::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

void Murmora::setProgress(std::shared_ptr<Progress> progress) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

std::optional<fs::path> Murmora::modelFolder() const {
    std::lock_guard lock(mutex_);
    return modelFolder_;
}

void Murmora::setModelFolder(std::optional<fs::path> folder) {
    std::lock_guard lock(mutex_);
    modelFolder_ = std::move(folder);
}

std::optional<fs::path> Murmora::tokenizerFolder() const {
    std::lock_guard lock(mutex_);
    return tokenizerFolder_;
}

void Murmora::setTokenizerFolder(std::optional<fs::path> folder) {
    std::lock_guard lock(mutex_);
    tokenizerFolder_ = std::move(folder);
}

bool Murmora::useBackgroundDownloadSession() const {
    std::lock_guard lock(mutex_);
    return useBackgroundDownloadSession_;
}

Murmora::SegmentDiscoveryCallback Murmora::segmentDiscoveryCallback() const {
    std::lock_guard lock(mutex_);
    return segmentDiscoveryCallback_;
}

void Murmora::setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback) {
    std::lock_guard lock(mutex_);
    segmentDiscoveryCallback_ = std::move(callback);
}

Murmora::ModelStateCallback Murmora::modelStateCallback() const {
    std::lock_guard lock(mutex_);
    return modelStateCallback_;
}

void Murmora::setModelStateCallback(ModelStateCallback callback) {
    std::lock_guard lock(mutex_);
    modelStateCallback_ = std::move(callback);
}

Murmora::TranscriptionStateCallback Murmora::transcriptionStateCallback() const {
    std::lock_guard lock(mutex_);
    return transcriptionStateCallback_;
}

void Murmora::setTranscriptionStateCallback(TranscriptionStateCallback callback) {
    std::lock_guard lock(mutex_);
    transcriptionStateCallback_ = std::move(callback);
}

}  // namespace Murmora
