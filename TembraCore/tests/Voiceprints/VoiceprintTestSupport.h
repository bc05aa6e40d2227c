#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/AccountStateSettings.h"
#include "TembraCore/Voiceprints/VoiceprintPolicy.h"
#include "TembraCore/Voiceprints/VoiceprintService.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore::Testing {

// A 256-value voice pointing along `axis`.
inline std::vector<float> voiceAlong(std::size_t axis) {
    std::vector<float> vector(VoiceprintEncoding::dimension, 0.0f);
    vector[axis] = 1.0f;
    return vector;
}

// A unit voice in the plane of `axis` and `axis + 1` whose float cosine distance to
// voiceAlong(axis) is 1 − `cosine` exactly: the second value is picked so that the float sum of
// squares is exactly 1.
inline std::vector<float> voiceAtCosine(float cosine, std::size_t axis = 0) {
    auto vector = voiceAlong(axis);
    vector[axis] = cosine;
    const float start = static_cast<float>(std::sqrt(1.0 - double(cosine) * double(cosine)));
    for (float down = start, up = start; down > 0;
         down = std::nextafter(down, 0.0f), up = std::nextafter(up, 2.0f)) {
        for (const float candidate : {down, up}) {
            if (cosine * cosine + candidate * candidate == 1.0f) {
                vector[axis + 1] = candidate;
                return vector;
            }
        }
    }
    vector[axis + 1] = start;
    return vector;
}

// A voice at roughly `distance` from voiceAlong(axis).
inline std::vector<float> voiceNear(float distance, std::size_t axis = 0) {
    return voiceAtCosine(1.0f - distance, axis);
}

// A migrated account with the voiceprint service's repositories and the consent switch.
struct VoiceprintStore : PeopleStore {
    std::shared_ptr<KnownSpeakerRepository> known =
        std::make_shared<KnownSpeakerRepository>(database.pool, testIdentity());
    std::shared_ptr<AccountStateRepository> accountState = std::make_shared<AccountStateRepository>(
        database.pool, testIdentity(), policy, database.telemetry());
    std::shared_ptr<AccountStateSettings> settings =
        std::make_shared<AccountStateSettings>(accountState);
    VoiceprintService service{known, persons, settings};

    VoiceprintStore() { settings->setEnrollsVoiceprints(true); }

    Person named(const std::string& name, const std::optional<std::string>& email = std::nullopt) {
        auto value = Person::make(email, 1);
        value.displayName = name;
        return persons->insert(value);
    }

    KnownSpeaker storedVoice(const std::optional<std::string>& personId,
                             const std::vector<float>& vector, const std::string& name = "voice") {
        return known->insert(KnownSpeaker("", name, VoiceprintEncoding::encode(vector), personId));
    }

    std::vector<float> vectorOf(const std::string& rowId) {
        return *VoiceprintEncoding::decode(known->fetch(rowId)->embedding);
    }
};

}  // namespace TembraCore::Testing
