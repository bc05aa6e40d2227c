#include "Sonarith/Diarizer/Offline/VBxClustering.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "TessaronCore/Logging/Logging.h"

namespace Sonarith {

namespace vbx_clustering_detail {

constexpr double initialSmoothing = 7.0;
constexpr double varianceFloor = 1e-12;
constexpr double precisionGuard = 1e-12;
constexpr double weightFloor = 1e-8;
constexpr double logTwoPi = 1.8378770664093453;
constexpr int restarts = 10;
constexpr int kMeansIterations = 100;

struct CoreResult {
    std::vector<double> gamma;  // N × S, row-major
    std::vector<double> pi;
    std::vector<double> elbos;
};

class CoreFailure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Softmax of each row (after scaling), then a plain normalisation; rows that cannot be normalised
// become uniform.
void normaliseRows(std::vector<double>& gamma, std::size_t rows, std::size_t columns,
                   double smoothing) {
    const double uniform = 1.0 / static_cast<double>(columns);
    for (std::size_t i = 0; i < rows; ++i) {
        double* row = gamma.data() + i * columns;
        if (smoothing >= 0) {
            double largest = -std::numeric_limits<double>::infinity();
            for (std::size_t s = 0; s < columns; ++s)
                largest = std::max(largest, smoothing * row[s]);
            double sum = 0;
            for (std::size_t s = 0; s < columns; ++s) {
                row[s] = std::exp(smoothing * row[s] - largest);
                sum += row[s];
            }
            if (sum > 0 && std::isfinite(sum))
                for (std::size_t s = 0; s < columns; ++s)
                    row[s] /= sum;
            else
                std::fill(row, row + columns, uniform);
        }
        double sum = 0;
        for (std::size_t s = 0; s < columns; ++s)
            sum += row[s];
        if (sum > 0 && std::isfinite(sum))
            for (std::size_t s = 0; s < columns; ++s)
                row[s] /= sum;
        else
            std::fill(row, row + columns, uniform);
    }
}

CoreResult variationalBayes(const std::vector<double>& features, std::vector<double> gamma,
                            const std::vector<double>& psi, std::size_t frames,
                            std::size_t speakers, std::size_t dimension, double fa, double fb,
                            int maxIterations, double tolerance, double smoothing) {
    constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (frames > limit)
        throw CoreFailure("VBx frame count exceeds supported range");
    if (speakers > limit)
        throw CoreFailure("VBx speaker count exceeds supported range");
    if (dimension > limit)
        throw CoreFailure("VBx feature dimension exceeds supported range");
    const auto n = static_cast<int>(frames);
    const auto s = static_cast<int>(speakers);
    const auto d = static_cast<int>(dimension);

    normaliseRows(gamma, frames, speakers, smoothing);
    CoreResult result;
    result.pi.assign(speakers, 1.0 / static_cast<double>(speakers));

    std::vector<double> phi(dimension);
    for (std::size_t k = 0; k < dimension; ++k)
        phi[k] = std::max(psi[k], varianceFloor);
    std::vector<double> rho(frames * dimension);
    std::vector<double> frameConstant(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double squared = 0;
        for (std::size_t k = 0; k < dimension; ++k) {
            const double x = features[i * dimension + k];
            squared += x * x;
            rho[i * dimension + k] = x * std::sqrt(phi[k]);
        }
        frameConstant[i] = -0.5 * (squared + static_cast<double>(dimension) * logTwoPi);
    }

    const double ratio = fa / fb;
    const std::vector<double> ones(frames, 1.0);
    std::vector<double> counts(speakers);
    std::vector<double> inverseL(speakers * dimension);
    std::vector<double> alpha(speakers * dimension);
    std::vector<double> logLikelihood(frames * speakers);
    std::vector<double> penalty(speakers);
    std::vector<double> logEvidence(frames);
    double previous = 0;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        // N_s = γᵀ·1 and the statistics γᵀ·ρ.
        cblas_dgemv(CblasRowMajor, CblasTrans, n, s, 1.0, gamma.data(), s, ones.data(), 1, 0.0,
                    counts.data(), 1);
        cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, s, d, n, 1.0, gamma.data(), s,
                    rho.data(), d, 0.0, alpha.data(), d);
        for (std::size_t j = 0; j < speakers; ++j) {
            double term = 0;
            for (std::size_t k = 0; k < dimension; ++k) {
                const double denominator = 1 + ratio * counts[j] * phi[k];
                const double inverse = denominator > precisionGuard ? 1 / denominator : 1e12;
                inverseL[j * dimension + k] = inverse;
                double& a = alpha[j * dimension + k];
                a = ratio * inverse * a;
                term += (inverse + a * a) * phi[k];
            }
            penalty[j] = 0.5 * term;
        }
        // log p = Fa × (ρ·αᵀ − ½ Σ (invL + α²) Φ + G).
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, s, d, 1.0, rho.data(), d,
                    alpha.data(), d, 0.0, logLikelihood.data(), s);
        std::vector<double> logWeights(speakers);
        for (std::size_t j = 0; j < speakers; ++j)
            logWeights[j] = std::log(std::max(result.pi[j], weightFloor));
        const double uniform = 1.0 / static_cast<double>(speakers);
        for (std::size_t i = 0; i < frames; ++i) {
            double* row = logLikelihood.data() + i * speakers;
            double largest = -std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < speakers; ++j) {
                row[j] = fa * (row[j] - penalty[j] + frameConstant[i]) + logWeights[j];
                largest = std::max(largest, row[j]);
            }
            double sum = 0;
            for (std::size_t j = 0; j < speakers; ++j)
                sum += std::exp(row[j] - largest);
            double* responsibilities = gamma.data() + i * speakers;
            if (sum > 0 && std::isfinite(sum)) {
                for (std::size_t j = 0; j < speakers; ++j)
                    responsibilities[j] = std::exp(row[j] - largest) / sum;
                logEvidence[i] = largest + std::log(sum);
            } else {
                std::fill(responsibilities, responsibilities + speakers, uniform);
                logEvidence[i] = largest;
            }
        }
        cblas_dgemv(CblasRowMajor, CblasTrans, n, s, 1.0, gamma.data(), s, ones.data(), 1, 0.0,
                    counts.data(), 1);
        double total = 0;
        for (const double value : counts)
            total += value;
        for (std::size_t j = 0; j < speakers; ++j)
            result.pi[j] = total > 0 && std::isfinite(total) ? counts[j] / total : uniform;

        double evidence = 0;
        for (const double value : logEvidence)
            evidence += value;
        double logSum = 0, inverseSum = 0, alphaSquares = 0;
        for (std::size_t idx = 0; idx < inverseL.size(); ++idx) {
            logSum += std::log(inverseL[idx]);
            inverseSum += inverseL[idx];
            alphaSquares += alpha[idx] * alpha[idx];
        }
        const double elbo =
            evidence + fb * 0.5 *
                           (logSum - inverseSum - alphaSquares +
                            static_cast<double>(speakers) * static_cast<double>(dimension));
        result.elbos.push_back(elbo);
        if (iteration > 0 && std::fabs(elbo - previous) < tolerance)
            break;
        previous = elbo;
    }
    result.gamma = std::move(gamma);
    return result;
}

std::vector<int> hardLabels(const std::vector<std::vector<double>>& gamma) {
    std::vector<int> labels;
    labels.reserve(gamma.size());
    for (const auto& row : gamma) {
        int best = 0;
        for (std::size_t j = 1; j < row.size(); ++j)
            if (row[j] > row[static_cast<std::size_t>(best)])
                best = static_cast<int>(j);
        labels.push_back(best);
    }
    return labels;
}

std::string describeHistogram(const std::map<int, int>& histogram) {
    std::string text = "[";
    bool first = true;
    for (const auto& [label, count] : histogram) {
        if (!first)
            text += ", ";
        first = false;
        text += std::to_string(label) + ": " + std::to_string(count);
    }
    return text + "]";
}

}  // namespace vbx_clustering_detail

VBxClustering::VBxClustering(OfflineDiarizerConfig config, std::vector<double> psi)
    : config_(std::move(config)),
      psi_(std::move(psi)),
      logger_(AppLogger::defaultSubsystem(), "OfflineVBx") {}

VBxOutput VBxClustering::refine(const std::vector<std::vector<double>>& rho,
                                const std::vector<int>& initialLabels) const {
    using namespace vbx_clustering_detail;
    const std::size_t frames = rho.size();
    if (frames == 0)
        return {};
    const std::size_t dimension = rho.front().size();
    if (dimension == 0) {
        logger_.error("VBx received empty feature vectors");
        return {};
    }

    std::map<int, int> histogram;
    for (const int label : initialLabels)
        ++histogram[label];
    const std::size_t speakers = std::max<std::size_t>(histogram.size(), 1);
    logger_.debug("VBx warm start clusters: " + std::to_string(speakers) +
                  " histogram: " + describeHistogram(histogram));

    std::vector<double> features(frames * dimension);
    for (std::size_t i = 0; i < frames; ++i) {
        if (rho[i].size() != dimension) {
            logger_.error("VBx received rho vectors of unequal lengths");
            return {};
        }
        std::copy(rho[i].begin(), rho[i].end(),
                  features.begin() + static_cast<std::ptrdiff_t>(i * dimension));
    }
    std::vector<double> oneHot(frames * speakers, 0.0);
    if (initialLabels.empty()) {
        std::fill(oneHot.begin(), oneHot.end(), 1.0 / static_cast<double>(speakers));
    } else {
        const auto highest = static_cast<int>(speakers) - 1;
        for (std::size_t i = 0; i < std::min(frames, initialLabels.size()); ++i)
            oneHot[i * speakers +
                   static_cast<std::size_t>(std::clamp(initialLabels[i], 0, highest))] = 1.0;
    }

    CoreResult core;
    try {
        // A psi that does not match the rho vectors means the PLDA parameters are not the ones
        // the projection was made with; identity variances would cluster in the wrong space.
        if (psi_.size() != dimension)
            throw CoreFailure("PLDA psi dimension (" + std::to_string(psi_.size()) +
                              ") mismatches rho dimension (" + std::to_string(dimension) + ")");
        core = variationalBayes(features, oneHot, psi_, frames, speakers, dimension,
                                config_.clustering.warmStartFa, config_.clustering.warmStartFb,
                                config_.vbx.maxIterations, config_.vbx.convergenceTolerance,
                                initialSmoothing);
    } catch (const CoreFailure& failure) {
        logger_.error(std::string("VBx failed to prepare BLAS arguments: ") + failure.what());
        core.gamma = oneHot;
        core.pi.assign(speakers, 1.0 / static_cast<double>(speakers));
        core.elbos.clear();
    }

    VBxOutput output;
    output.gamma.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        output.gamma[i].assign(
            core.gamma.begin() + static_cast<std::ptrdiff_t>(i * speakers),
            core.gamma.begin() + static_cast<std::ptrdiff_t>((i + 1) * speakers));
    output.pi = std::move(core.pi);
    output.hardClusters = {hardLabels(output.gamma)};
    output.numClusters = static_cast<int>(speakers);
    output.elbos = std::move(core.elbos);
    if (output.pi.empty()) {
        logger_.debug("VBx mixture weights unavailable");
    } else {
        const auto [low, high] = std::minmax_element(output.pi.begin(), output.pi.end());
        logger_.debug("VBx mixture weights – min: " + TessaronCore::Logging::describe(*low) +
                      ", max: " + TessaronCore::Logging::describe(*high) +
                      ", count: " + std::to_string(speakers));
    }
    return output;
}

VBxOutput VBxClustering::cluster(const std::vector<std::vector<double>>& rho,
                                 const std::vector<std::vector<double>>& embeddings,
                                 const std::vector<int>& initialLabels,
                                 const std::optional<SpeakerCountConstraints>& constraints) const {
    using namespace vbx_clustering_detail;
    VBxOutput output = refine(rho, initialLabels);
    if (!constraints)
        return output;
    // The bounds hold for what the caller sees: the speakers left after refinement, which can
    // be fewer than the clusters refinement started from.
    std::vector<int> distinct =
        output.hardClusters.empty() ? std::vector<int>{} : output.hardClusters.front();
    std::ranges::sort(distinct);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const int found = static_cast<int>(distinct.size());
    if (constraints->minSpeakers <= found && found <= constraints->maxSpeakers)
        return output;
    const int target =
        found < constraints->minSpeakers ? constraints->minSpeakers : constraints->maxSpeakers;
    logger_.info("Speaker count " + std::to_string(found) + " outside bounds [" +
                 std::to_string(constraints->minSpeakers) + ", " +
                 std::to_string(constraints->maxSpeakers) + "]; re-clustering to " +
                 std::to_string(target));

    KMeansClustering::Result best;
    if (static_cast<std::size_t>(target) < embeddings.size()) {
        constexpr double worst = std::numeric_limits<double>::max();
        double bestInertia = worst;
        bool chosen = false;
        for (int seed = 0; seed < restarts; ++seed) {
            auto run = KMeansClustering::cluster(embeddings, target, kMeansIterations,
                                                 static_cast<std::uint64_t>(seed));
            double inertia = 0;
            for (std::size_t i = 0; i < embeddings.size() && i < run.labels.size(); ++i) {
                const auto label = static_cast<std::size_t>(run.labels[i]);
                if (run.labels[i] < 0 || label >= run.centroids.size())
                    continue;
                const auto& centroid = run.centroids[label];
                const auto& vector = embeddings[i];
                if (centroid.size() != vector.size()) {
                    inertia = worst;
                    break;
                }
                double squared = 0;
                for (const double value : vector)
                    squared += value * value;
                const double scale = squared > 0 ? 1 / std::sqrt(squared) : 1;
                for (std::size_t k = 0; k < vector.size(); ++k) {
                    const double difference = vector[k] * scale - centroid[k];
                    inertia += difference * difference;
                }
            }
            if (inertia < bestInertia) {
                bestInertia = inertia;
                best = std::move(run);
                chosen = true;
            }
        }
        if (!chosen)
            best = KMeansClustering::cluster(embeddings, target, kMeansIterations, 0);
    } else {
        best = KMeansClustering::cluster(embeddings, target, kMeansIterations, 0);
    }

    output.hardClusters = {std::move(best.labels)};
    output.centroids = std::move(best.centroids);
    output.numClusters = target;
    output.wasAdjusted = true;
    output.originalClusterCount = found;
    return output;
}

std::vector<ChunkEmbedding> VBxClustering::makeChunkEmbeddings(
    const std::vector<TimedEmbedding>& timedEmbeddings, const std::vector<int>& assignments) {
    std::vector<ChunkEmbedding> chunks;
    const std::size_t count = std::min(timedEmbeddings.size(), assignments.size());
    chunks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& timed = timedEmbeddings[i];
        chunks.push_back({"S" + std::to_string(assignments[i] + 1), timed.chunkIndex,
                          timed.speakerIndex, timed.startTime, timed.endTime, timed.embedding256,
                          timed.rho128});
    }
    return chunks;
}

}  // namespace Sonarith
