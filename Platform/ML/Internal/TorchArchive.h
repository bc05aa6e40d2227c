#pragma once

// The zip-and-pickle tensor archive of public checkpoints ("pytorch_model.bin"): a zip holding
// "<name>/data.pkl" (a pickled dictionary from parameter names to tensors) and one raw storage
// file per tensor storage under "<name>/data/". A pickle can call any function it names, so this
// reader runs none: it interprets only the opcodes that describe containers, numbers and texts,
// accepts only the globals that rebuild tensors from storages and ordered dictionaries, and
// refuses the whole archive at the first opcode or global outside that set, before any tensor is
// read.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ML::Internal {

class TorchArchive {
  public:
    // Reads and checks the whole archive; throws MLModelError (invalidCheckpoint) naming the fault.
    explicit TorchArchive(const std::string& path);

    bool contains(const std::string& name) const { return tensors_.contains(name); }
    std::vector<std::string> names() const;
    const std::vector<std::int64_t>& shape(const std::string& name) const;
    // The tensor widened to fp32 (float32, float16 and bfloat16 storages). Throws
    // invalidCheckpoint when it is missing or its shape is not `expectedShape`.
    std::vector<float> floats(const std::string& name,
                              const std::vector<std::int64_t>& expectedShape) const;

    enum class StorageType { float32, float16, bfloat16 };
    struct Tensor {
        std::string storageKey;
        StorageType type = StorageType::float32;
        std::int64_t storageElements = 0;
        std::int64_t offset = 0;
        std::vector<std::int64_t> shape;
        std::vector<std::int64_t> strides;
    };

  private:
    [[noreturn]] void fail(const std::string& fault) const;

    std::string path_;
    std::vector<char> data_;
    // Storage key → byte range of its file in the archive.
    std::map<std::string, std::pair<std::size_t, std::size_t>> storages_;
    std::map<std::string, Tensor> tensors_;
};

}  // namespace ML::Internal
