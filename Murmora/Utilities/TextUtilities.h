#pragma once

// Compression ratios that detect a decoder repeating itself: repetitive output compresses well.

#include <string>
#include <string_view>
#include <vector>

namespace Murmora::TextUtilities {

// UTF-8 bytes over their raw-DEFLATE size; positive infinity for an empty text or a failure.
float compressionRatio(std::string_view text);
// The ids as little-endian 32-bit integers over their raw-DEFLATE size.
float compressionRatio(const std::vector<int>& tokens);

// The value with two decimals ("%.2f"), as the engine's log lines and timestamps print times.
std::string twoDecimals(double value);

}  // namespace Murmora::TextUtilities
