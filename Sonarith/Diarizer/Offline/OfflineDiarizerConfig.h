#pragma once

// The single settings record of the whole-recording diarizer; each stage reads its own section.

#include <cstdint>
#include <optional>
#include <string>

namespace Sonarith {

struct OfflineDiarizerConfig {
    struct Segmentation {
        double windowDurationSeconds = 10.0;
        int sampleRate = 16000;              // samples per second
        double minDurationOn = 0.0;          // seconds
        double minDurationOff = 0.0;         // seconds
        double stepRatio = 0.2;              // fraction of a window between window starts
        float speechOnsetThreshold = 0.5f;   // probability
        float speechOffsetThreshold = 0.5f;  // probability; only validated

        // windowDurationSeconds × sampleRate, truncated; 0 when that is not finite or does not fit.
        std::int64_t windowSamples() const;
        // stepRatio × windowSamples, truncated, at least 1.
        std::int64_t stepSamples() const;

        static const Segmentation& defaultValue();
        bool operator==(const Segmentation&) const = default;
    };

    struct EmbeddingSkipStrategy {
        enum class Kind { maskSimilarity, none };
        Kind kind = Kind::none;
        float threshold = 0;  // cosine similarity of two masks; read for maskSimilarity only

        static EmbeddingSkipStrategy maskSimilarity(float threshold) {
            return {Kind::maskSimilarity, threshold};
        }
        static EmbeddingSkipStrategy none() { return {}; }
        bool operator==(const EmbeddingSkipStrategy&) const = default;
    };

    struct Embedding {
        int batchSize = 32;  // windows per filter-bank batch and rows per PLDA batch
        bool excludeOverlap = true;
        double minSegmentDurationSeconds = 1.0;
        EmbeddingSkipStrategy skipStrategy = EmbeddingSkipStrategy::none();

        static Embedding defaultValue() { return {}; }
        bool operator==(const Embedding&) const = default;
    };

    struct Clustering {
        double threshold = 0.6;  // cosine similarity cut of the agglomerative clustering
        double warmStartFa = 0.07;
        double warmStartFb = 0.8;
        std::optional<int> minSpeakers;
        std::optional<int> maxSpeakers;
        std::optional<int> numSpeakers;  // exact count; wins over the bounds

        static Clustering defaultValue() { return {}; }
        bool operator==(const Clustering&) const = default;
    };

    struct VBx {
        int maxIterations = 20;
        double convergenceTolerance = 0.0001;  // absolute change of the bound between iterations

        static VBx defaultValue() { return {}; }
        bool operator==(const VBx&) const = default;
    };

    struct PostProcessing {
        double minGapDurationSeconds = 0.1;
        bool exclusiveSegments = true;

        static PostProcessing defaultValue() { return {}; }
        bool operator==(const PostProcessing&) const = default;
    };

    struct ZeroVoteReembed {
        bool enabled = false;
        double minDurationSeconds = 0.4;

        static ZeroVoteReembed defaultValue() { return {}; }
        bool operator==(const ZeroVoteReembed&) const = default;
    };

    struct Export {
        std::optional<std::string> embeddingsPath;  // file-system path of the JSON export

        static Export defaultValue() { return {}; }
        bool operator==(const Export&) const = default;
    };

    Segmentation segmentation = Segmentation::defaultValue();
    Embedding embedding;
    Clustering clustering;
    VBx vbx;
    PostProcessing postProcessing;
    ZeroVoteReembed zeroVoteReembed;
    Export exportSettings;  // the embeddings export
    bool exposeChunkEmbeddings = false;

    // A copy with the two bounds set and no exact count.
    OfflineDiarizerConfig withSpeakers(std::optional<int> min, std::optional<int> max) const;
    // A copy with the exact count set and no bounds.
    OfflineDiarizerConfig withSpeakerCount(int count) const;

    // Throws OfflineDiarizationError for the first rule that fails.
    void validate() const;

    bool operator==(const OfflineDiarizerConfig&) const = default;
};

}  // namespace Sonarith
