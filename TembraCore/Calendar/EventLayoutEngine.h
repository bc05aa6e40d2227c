#pragma once

// Side-by-side columns for the timed events of one day column: each event gets the column it
// occupies and the number of columns of its group of overlapping events. No pixels, no minimum
// duration, no corrected ends.

#include <cstdint>
#include <string>
#include <vector>

namespace TembraCore::EventLayoutEngine {

struct Input {
    std::string id;
    std::int64_t start = 0;  // ms since 1970
    std::int64_t end = 0;    // ms since 1970, taken as given
    bool operator==(const Input&) const = default;
};

struct Placement {
    std::string id;
    int columnIndex = 0;
    int columnCount = 1;
    bool operator==(const Placement&) const = default;
};

// One placement per input, ordered by start then id; callers match them to events by id.
std::vector<Placement> layout(std::vector<Input> inputs);

}  // namespace TembraCore::EventLayoutEngine
