#include "Sonarith/Diarizer/Offline/OfflineDiarizerModels.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Models/ModelNames.h"
#include "Sonarith/Utilities/SystemInfo.h"

namespace Sonarith {

namespace offline_models_detail {

std::string unitsName(ML::MLComputeUnits units) {
    switch (units) {
        case ML::MLComputeUnits::cpuOnly:
            return ".cpuOnly";
        case ML::MLComputeUnits::cpuAndGPU:
            return ".cpuAndGPU";
        case ML::MLComputeUnits::all:
            return ".all";
        case ML::MLComputeUnits::cpuAndNeuralEngine:
            return ".cpuAndNeuralEngine";
    }
    return ".unknown";
}

// Standard base64; characters outside the alphabet (line breaks, padding) are skipped.
std::vector<unsigned char> decodeBase64(const std::string& text) {
    std::vector<unsigned char> bytes;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace offline_models_detail

const AppLogger& OfflineDiarizerModels::logger() {
    static const AppLogger instance(AppLogger::defaultSubsystem(), "OfflineDiarizerModels");
    return instance;
}

std::filesystem::path OfflineDiarizerModels::defaultModelsDirectory() {
    return DownloadUtils::defaultModelsDirectory();
}

OfflineDiarizerModels OfflineDiarizerModels::load(
    const std::optional<std::filesystem::path>& baseDirectory,
    std::optional<ML::MLModelConfiguration> configuration,
    const DownloadProgressHandler& progressHandler, const CancellationCheck& isCancelled,
    const std::optional<DownloadSessionConfiguration>& sessionConfiguration) {
    using namespace offline_models_detail;
    namespace Names = ModelNames::OfflineDiarizer;
    const std::filesystem::path directory = baseDirectory.value_or(defaultModelsDirectory());
    logger().info("Loading offline diarization models from " + directory.string());
    const auto start = std::chrono::steady_clock::now();
    const ML::MLComputeUnits units =
        configuration ? configuration->computeUnits : ML::MLComputeUnits::all;

    ModelLoadRequest request;
    request.repo = Repo::diarizer;
    request.directory = directory;
    request.variant = "offline";
    request.progressHandler = progressHandler;
    request.sessionConfiguration = sessionConfiguration;
    request.computeUnits = units;
    request.modelNames = {Names::segmentationFile, Names::embeddingFile, Names::pldaRhoFile};
    const LoadedModels main =
        DownloadUtils::loadModelsWithAutoRecoveryBlocking(request, isCancelled);
    OfflineDiarizerModels models;
    const std::pair<const char*, std::shared_ptr<ML::MLModel>*> wanted[] = {
        {Names::segmentationFile, &models.segmentationModel},
        {Names::embeddingFile, &models.embeddingModel},
        {Names::pldaRhoFile, &models.pldaRhoModel}};
    const char* shortNames[] = {Names::segmentation, Names::embedding, Names::pldaRho};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto found = main.find(wanted[i].first);
        if (found == main.end() || !found->second)
            throw OfflineDiarizationError::modelNotLoaded(shortNames[i]);
        *wanted[i].second = found->second;
    }

    request.modelNames = {Names::fbankFile};
    request.computeUnits = ML::MLComputeUnits::cpuOnly;
    const LoadedModels filterBank =
        DownloadUtils::loadModelsWithAutoRecoveryBlocking(request, isCancelled);
    const auto fbank = filterBank.find(Names::fbankFile);
    if (fbank == filterBank.end() || !fbank->second)
        throw OfflineDiarizationError::modelNotLoaded(Names::fbank);
    models.fbankModel = fbank->second;

    models.pldaPsi = loadPldaPsi(directory);
    // VBx reads one variance per PLDA dimension; any other count means the parameters do not
    // belong to this projection.
    if (models.pldaPsi.size() != psiDimension)
        throw OfflineDiarizationError::modelNotLoaded(
            "PLDA psi holds " + std::to_string(models.pldaPsi.size()) + " values, expected " +
            std::to_string(psiDimension));
    models.compilationDuration =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", models.compilationDuration);
    logger().info(std::string("Offline diarization models ready (compile: ") + seconds +
                  "s, computeUnits: segmentation/embedding/plda=" + unitsName(units) +
                  ", fbank=.cpuOnly)");
    return models;
}

std::vector<double> OfflineDiarizerModels::loadPldaPsi(const std::filesystem::path& baseDirectory) {
    using namespace offline_models_detail;
    namespace fs = std::filesystem;
    const char* candidates[] = {"plda-parameters.json", "speaker-diarization/plda-parameters.json",
                                "speaker-diarization-coreml/plda-parameters.json",
                                "speaker-diarization-offline/plda-parameters.json"};
    std::optional<fs::path> file;
    for (const char* candidate : candidates) {
        std::error_code error;
        if (fs::exists(baseDirectory / candidate, error)) {
            file = baseDirectory / candidate;
            break;
        }
    }
    if (!file)
        throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " +
                                                        baseDirectory.string());
    const std::uintmax_t size = fs::file_size(*file);
    if (size > maxPsiFileBytes)
        throw OfflineDiarizationError::processingFailed("PLDA parameters file is larger than " +
                                                        std::to_string(maxPsiFileBytes) + " bytes");
    std::ifstream stream(*file, std::ios::binary);
    if (!stream)
        throw std::system_error(errno, std::generic_category(), "Cannot read " + file->string());
    const nlohmann::json document = nlohmann::json::parse(stream);
    const auto decodeFailure = [] {
        return OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters");
    };
    if (!document.is_object() || !document.contains("tensors") || !document["tensors"].is_object())
        throw decodeFailure();
    const auto& tensors = document["tensors"];
    if (!tensors.contains("psi") || !tensors["psi"].is_object())
        throw decodeFailure();
    const auto& psi = tensors["psi"];
    if (!psi.contains("data_base64") || !psi["data_base64"].is_string())
        throw decodeFailure();
    const std::vector<unsigned char> bytes = decodeBase64(psi["data_base64"].get<std::string>());
    if (bytes.size() < 4)
        throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");
    std::vector<double> values;
    values.reserve(bytes.size() / 4);
    for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
        const std::uint32_t bitsValue = static_cast<std::uint32_t>(bytes[offset]) |
                                        static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                                        static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                                        static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
        float value;
        std::memcpy(&value, &bitsValue, sizeof value);
        values.push_back(value);
    }
    return values;
}

}  // namespace Sonarith
