#pragma once

// The port through which a speaker of a recording is assigned to a person. The speaker-assignment
// work gives it its operations.

#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

class SpeakerAssigning {
  public:
    virtual ~SpeakerAssigning() = default;
};

// One object that reads transcripts and assigns their speakers; the screens hold it so.
class TranscriptReadingAssigning : public TranscriptReading, public SpeakerAssigning {};

}  // namespace TembraDesignSystem
