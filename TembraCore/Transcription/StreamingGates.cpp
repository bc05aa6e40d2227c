#include "TembraCore/Transcription/StreamingGates.h"

#include <algorithm>

#include "TembraCore/Transcription/StreamingConstants.h"

namespace TembraCore {

namespace StreamingSilenceGate {

Decision decide(std::optional<double> loudestDBFS, bool hasPendingWords) {
    const bool silent = loudestDBFS && *loudestDBFS < audibleFloorDBFS;
    return silent && !hasPendingWords ? Decision::skipAndAdvance : Decision::decode;
}

double skipTargetSeconds(std::optional<double> firstAudibleStart, double durationSeconds) {
    return firstAudibleStart.value_or(durationSeconds) - leadInSeconds;
}

double decodeEndSeconds(std::optional<double> lastAudibleEnd, double durationSeconds) {
    if (lastAudibleEnd && *lastAudibleEnd + tailSeconds < durationSeconds)
        return *lastAudibleEnd + tailSeconds;
    return durationSeconds;
}

}  // namespace StreamingSilenceGate

namespace StreamingSpeechGate {

Verdict verdict(std::optional<double> noSpeechProbability, double threshold) {
    return noSpeechProbability && *noSpeechProbability >= threshold ? Verdict::noSpeech
                                                                    : Verdict::speech;
}

Verdict verdict(std::optional<double> noSpeechProbability, long long wordCount,
                std::optional<double> avgLogprob, double threshold) {
    const bool confident =
        wordCount >= rescueMinimumWords && avgLogprob && *avgLogprob >= rescueMinimumAvgLogprob;
    return confident ? Verdict::speech : verdict(noSpeechProbability, threshold);
}

double discardHorizonSeconds(double bufferEndSeconds, double keepSeconds, double commitSeconds) {
    return std::max(bufferEndSeconds - keepSeconds, commitSeconds);
}

}  // namespace StreamingSpeechGate

}  // namespace TembraCore
