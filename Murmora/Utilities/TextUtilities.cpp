#include "Murmora/Utilities/TextUtilities.h"

#include <cstdio>

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <string>

#include "TessaronCore/Logging/Logging.h"

namespace Murmora::TextUtilities {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Raw DEFLATE (no zlib header or checksum) at level 5, in one call.
float ratioOfBytes(const unsigned char* bytes, std::size_t size) {
    z_stream stream{};
    if (deflateInit2(&stream, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        TessaronCore::Logging::debug("Compression error: " + std::string("deflate init failed"));
        return infinity;
    }
    std::string output(deflateBound(&stream, static_cast<uLong>(size)) + 16, '\0');
    stream.next_in = const_cast<unsigned char*>(bytes);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<unsigned char*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto compressed = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END || compressed == 0) {
        TessaronCore::Logging::debug("Compression error: " + std::string("deflate failed"));
        return infinity;
    }
    return static_cast<float>(size) / static_cast<float>(compressed);
}

}  // namespace

float compressionRatio(std::string_view text) {
    if (text.empty())
        return infinity;
    return ratioOfBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

float compressionRatio(const std::vector<int>& tokens) {
    std::vector<unsigned char> bytes;
    bytes.reserve(tokens.size() * 4);
    for (int token : tokens) {
        const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(token));
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
    return ratioOfBytes(bytes.data(), bytes.size());
}

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace Murmora::TextUtilities
