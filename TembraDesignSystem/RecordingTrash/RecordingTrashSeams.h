#pragma once

// The readers of the two recordings trashes, meetings and lectures. The trash screen's own work
// gives the reader its operations.

#include <memory>

namespace TembraDesignSystem {

class RecordingTrashReading {
  public:
    virtual ~RecordingTrashReading() = default;
};

struct RecordingTrashSeams {
    std::shared_ptr<RecordingTrashReading> meetings;
    std::shared_ptr<RecordingTrashReading> lectures;
};

}  // namespace TembraDesignSystem
