#pragma once

// Keeps the streaming provider from decoding silence (before a hop) and from committing text the
// decoder hallucinated over no speech (after it).

#include <optional>

namespace TembraCore {

namespace StreamingSilenceGate {
enum class Decision { decode, skipAndAdvance };

inline constexpr double analysisWindowSeconds = 0.5;
inline constexpr double leadInSeconds = 1.0;
inline constexpr double tailSeconds = 1.5;

// Skips only a measured level below the audible floor with no pending words.
Decision decide(std::optional<double> loudestDBFS, bool hasPendingWords);
// Both arguments and the result are relative to the start of the scanned samples.
double skipTargetSeconds(std::optional<double> firstAudibleStart, double durationSeconds);
double decodeEndSeconds(std::optional<double> lastAudibleEnd, double durationSeconds);
}  // namespace StreamingSilenceGate

namespace StreamingSpeechGate {
enum class Verdict { speech, noSpeech };

inline constexpr double defaultNoSpeechThreshold = 0.6;
inline constexpr int rescueMinimumWords = 3;
inline constexpr double rescueMinimumAvgLogprob = -1.0;

// An absent probability (no no-speech token) always means speech.
Verdict verdict(std::optional<double> noSpeechProbability, double threshold);
// A confident decode is speech whatever its no-speech probability.
Verdict verdict(std::optional<double> noSpeechProbability, long long wordCount,
                std::optional<double> avgLogprob, double threshold);
double discardHorizonSeconds(double bufferEndSeconds, double keepSeconds, double commitSeconds);
}  // namespace StreamingSpeechGate

}  // namespace TembraCore
