#pragma once

// The records the whole-recording diarizer's stages hand to each other. Index names: c counts
// windows from 0, f frames within a window, s the local speaker slots of a window (three), k the
// segmentation model's powerset classes.

#include <optional>
#include <vector>

namespace Sonarith {

struct SegmentationOutput {
    std::vector<std::vector<std::vector<float>>>
        logProbs;  // [c][f][k], normalised log-probabilities
    std::vector<std::vector<std::vector<float>>> speakerWeights;  // [c][f][s], 0 or 1
    int numChunks = 0;
    int numFrames = 0;                 // frames per window
    int numSpeakers = 0;               // local speaker slots per window
    std::vector<double> chunkOffsets;  // [c], window starts in seconds
    double frameDuration = 0;          // seconds per frame
    bool operator==(const SegmentationOutput&) const = default;
};

struct SegmentationChunk {
    int chunkIndex = 0;
    double chunkOffsetSeconds = 0;
    double frameDuration = 0;                        // seconds per frame
    std::vector<std::vector<float>> logProbs;        // [f][k]
    std::vector<std::vector<float>> speakerWeights;  // [f][s]
    bool operator==(const SegmentationChunk&) const = default;
};

struct TimedEmbedding {
    int chunkIndex = 0;
    int speakerIndex = 0;             // local slot within the window
    int startFrame = 0;               // first frame whose mask weight is above 0.001
    int endFrame = 0;                 // last such frame, inclusive
    std::vector<float> frameWeights;  // [f], the mask that weighted the embedding
    double startTime = 0;             // seconds
    double endTime = 0;               // seconds
    std::vector<float> embedding256;
    std::vector<double> rho128;
    bool operator==(const TimedEmbedding&) const = default;
};

struct VBxOutput {
    std::vector<std::vector<double>> gamma;      // [t][j], N rows of S responsibilities
    std::vector<double> pi;                      // [j], S mixture weights
    std::vector<std::vector<int>> hardClusters;  // one list of N hard labels
    std::vector<std::vector<double>> centroids;  // embedding space; only after an adjustment
    int numClusters = 0;
    std::vector<double> elbos;  // the bound after each iteration run
    bool wasAdjusted = false;
    std::optional<int> originalClusterCount;
    bool operator==(const VBxOutput&) const = default;
};

}  // namespace Sonarith
