#pragma once

// The failure of reading a serialised engine record: a missing key, a value of the wrong kind or
// malformed JSON. Nothing partial is produced.

#include <stdexcept>
#include <string>

namespace Murmora {

class CodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace Murmora
