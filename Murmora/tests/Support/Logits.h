#pragma once

// fp16 logits of shape [1, 1, V] for the filter and sampler tests.

#include <cmath>
#include <set>
#include <vector>

#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora::Testing {

inline TessaronCore::MLMultiArray makeLogits(const std::vector<float>& values) {
    TessaronCore::MLMultiArray logits({1, 1, static_cast<std::int64_t>(values.size())},
                                      TessaronCore::MLMultiArrayDataType::float16);
    auto* data = logits.data<TessaronCore::Float16>();
    for (std::size_t i = 0; i < values.size(); ++i)
        data[i] = static_cast<TessaronCore::Float16>(values[i]);
    return logits;
}

// The ids whose logit is negative infinity.
inline std::set<int> forbiddenIds(const TessaronCore::MLMultiArray& logits) {
    std::set<int> ids;
    const std::vector<float> values = logits.toFloatArray();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::isinf(values[i]) && values[i] < 0)
            ids.insert(static_cast<int>(i));
    }
    return ids;
}

inline std::set<int> idRange(int lower, int upper) {
    std::set<int> ids;
    for (int id = lower; id < upper; ++id)
        ids.insert(id);
    return ids;
}

inline std::set<int> unite(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace Murmora::Testing
