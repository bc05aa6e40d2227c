#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TembraCore::Base64URL {

// Unpadded URL-safe Base64 (RFC 4648 section 5) as identity tokens and published keys carry it.
// "=" padding is tolerated; white space, line breaks or any other character outside the alphabet
// make the text undecodable. Bytes travel in std::string.
std::optional<std::string> decode(std::string_view text);
// No "=" and no line breaks.
std::string encode(std::string_view bytes);

}  // namespace TembraCore::Base64URL
