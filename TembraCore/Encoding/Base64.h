#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64 of RFC 4648, in both alphabets. Bytes travel in std::string.

namespace TembraCore::Base64 {

// Standard Base64 (section 4): whole groups of four characters, "=" only as the padding of the
// last group; white space or any other character outside the alphabet makes the text undecodable.
std::optional<std::string> decode(std::string_view text);
// Padded with "=", no line breaks.
std::string encode(std::string_view bytes);

}  // namespace TembraCore::Base64

namespace TembraCore::Base64URL {

// Unpadded URL-safe Base64 (RFC 4648 section 5) as identity tokens and published keys carry it.
// "=" padding is tolerated; white space, line breaks or any other character outside the alphabet
// make the text undecodable.
std::optional<std::string> decode(std::string_view text);
// No "=" and no line breaks.
std::string encode(std::string_view bytes);

}  // namespace TembraCore::Base64URL
