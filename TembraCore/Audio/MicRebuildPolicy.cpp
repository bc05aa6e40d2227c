#include "TembraCore/Audio/MicRebuildPolicy.h"

namespace TembraCore::MicRebuildPolicy {

MicRebuildDecision decide(const MicBindingObservation& o) {
    if (o.kind == MicBindingObservation::Kind::osDefault) {
        return o.previousDeviceID != o.currentDeviceID ? MicRebuildDecision::deviceChanged
                                                       : MicRebuildDecision::none;
    }
    if (o.resolvedDeviceID != o.boundDeviceID)
        return MicRebuildDecision::deviceChanged;
    if (!o.boundDeviceID || !o.engineDeviceID || o.engineDeviceID == o.boundDeviceID)
        return MicRebuildDecision::none;
    return MicRebuildDecision::engineLeftChosenDevice;
}

}  // namespace TembraCore::MicRebuildPolicy
