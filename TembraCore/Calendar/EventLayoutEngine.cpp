#include "TembraCore/Calendar/EventLayoutEngine.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_map>

namespace TembraCore::EventLayoutEngine {

std::vector<Placement> layout(std::vector<Input> inputs) {
    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.id < b.id;
    });

    constexpr std::int64_t noEnd = std::numeric_limits<std::int64_t>::min();
    std::vector<std::int64_t> columnEnds;
    std::vector<const std::string*> group;
    std::int64_t groupEnd = noEnd;
    int groupColumns = 0;
    std::unordered_map<std::string, int> columnOf;
    std::unordered_map<std::string, int> countOf;

    auto closeGroup = [&] {
        for (const std::string* id : group)
            countOf[*id] = groupColumns;
        group.clear();
        columnEnds.clear();
        groupColumns = 0;
        groupEnd = noEnd;
    };

    for (const Input& input : inputs) {
        if (input.start >= groupEnd && !group.empty())
            closeGroup();
        std::size_t column = 0;
        while (column < columnEnds.size() && columnEnds[column] > input.start)
            ++column;
        if (column == columnEnds.size())
            columnEnds.push_back(input.end);
        else
            columnEnds[column] = input.end;
        columnOf[input.id] = static_cast<int>(column);
        group.push_back(&input.id);
        groupEnd = std::max(groupEnd, input.end);
        groupColumns = std::max(groupColumns, static_cast<int>(columnEnds.size()));
    }
    if (!group.empty())
        closeGroup();

    std::vector<Placement> placements;
    placements.reserve(inputs.size());
    for (const Input& input : inputs) {
        const auto column = columnOf.find(input.id);
        const auto count = countOf.find(input.id);
        placements.push_back(Placement{input.id, column == columnOf.end() ? 0 : column->second,
                                       count == countOf.end() ? 1 : std::max(1, count->second)});
    }
    return placements;
}

}  // namespace TembraCore::EventLayoutEngine
