#include "TembraCore/Transcription/SessionSpeakerSupervision.h"

#include <map>

namespace TembraCore::SessionSpeakerSupervision {

std::vector<DiarizedTurn> relabel(std::vector<DiarizedTurn> turns,
                                  const std::vector<Merge>& merges) {
    std::map<std::string, std::string> survivorOf;
    for (const Merge& merge : merges) {
        for (const std::string& absorbed : merge.absorbed)
            survivorOf[absorbed] = merge.survivor;
    }
    for (DiarizedTurn& turn : turns) {
        const auto found = survivorOf.find(turn.subSpeakerId);
        if (found != survivorOf.end())
            turn.subSpeakerId = found->second;
    }
    return turns;
}

}  // namespace TembraCore::SessionSpeakerSupervision
