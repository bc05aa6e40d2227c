#pragma once

// The public checkpoint weight file: an 8-byte little-endian header length, a JSON header naming
// each tensor's element type, shape and byte range, then the raw little-endian data.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ML::Internal {

class SafetensorsFile {
  public:
    // Reads the whole file; throws MLModelError (invalidCheckpoint) for an unreadable or malformed
    // file.
    explicit SafetensorsFile(const std::string& path);

    bool contains(const std::string& name) const { return tensors_.contains(name); }
    const std::vector<std::int64_t>& shape(const std::string& name) const;
    // The tensor widened to fp32 (F32, F16 and BF16 are read). Throws invalidCheckpoint when it is
    // missing, of another element type, or when `expectedShape` is given and differs.
    std::vector<float> floats(const std::string& name,
                              const std::vector<std::int64_t>& expectedShape) const;

  private:
    struct Entry {
        std::string dtype;
        std::vector<std::int64_t> shape;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    const Entry& entry(const std::string& name) const;

    std::string path_;
    std::vector<char> data_;
    std::size_t dataStart_ = 0;
    std::map<std::string, Entry> tensors_;
};

struct SafetensorsTensor {
    std::string name;
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// Writes the tensors as F32 or, when `float16`, F16. Throws invalidCheckpoint on a write failure.
void writeSafetensors(const std::string& path, const std::vector<SafetensorsTensor>& tensors,
                      bool float16);

}  // namespace ML::Internal
