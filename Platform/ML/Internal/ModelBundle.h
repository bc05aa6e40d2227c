#pragma once

// Our compiled model bundle: a folder holding "model.json" (the stage kind, its named inputs and
// outputs, metadata and the table of weight tensors) and "weights.bin" (the tensors, fp16 or fp32,
// each at a 64-byte aligned offset), which is memory-mapped read-only. A model package holds the
// same two files in its data folder, the description under the package's model file name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModelDescription.h"

namespace ML::Internal {

enum class WeightType { float16, float32 };

// A weight tensor widened to fp32: fp32 tensors point into the mapped file, fp16 ones own a copy.
struct FloatTensor {
    const float* data = nullptr;
    std::vector<std::int64_t> shape;
    std::shared_ptr<const std::vector<float>> owned;
    std::int64_t count() const;
};

class ModelBundle {
  public:
    static constexpr const char* descriptionFileName = "model.json";
    static constexpr const char* weightsFileName = "weights.bin";
    static constexpr std::size_t weightAlignment = 64;

    // Throws MLModelError (invalidBundle) naming the path and the fault.
    static std::shared_ptr<const ModelBundle> open(const std::string& bundlePath);
    ~ModelBundle();
    ModelBundle(const ModelBundle&) = delete;
    ModelBundle& operator=(const ModelBundle&) = delete;

    const std::string& path() const { return path_; }
    const std::string& kind() const { return kind_; }
    const MLModelDescription& description() const { return description_; }

    bool hasMetadata(const std::string& key) const;
    // A whole-number metadata entry; throws invalidBundle when missing or not a number.
    std::int64_t integer(const std::string& key) const;
    // Pairs of whole numbers (for example the alignment heads), empty when missing.
    std::vector<std::pair<std::int64_t, std::int64_t>> integerPairs(const std::string& key) const;

    bool hasTensor(const std::string& name) const;
    // The tensor as stored in fp16, pointing into the mapped file; null when it is stored as fp32.
    // Throws invalidBundle when missing or when its shape is not `shape`.
    const Float16* halfTensor(const std::string& name,
                              const std::vector<std::int64_t>& shape) const;
    // Throws invalidBundle when missing or when its shape is not `shape`.
    FloatTensor tensor(const std::string& name, const std::vector<std::int64_t>& shape) const;

  private:
    struct TensorEntry {
        WeightType type = WeightType::float32;
        std::vector<std::int64_t> shape;
        std::size_t offset = 0;
    };
    ModelBundle() = default;
    const TensorEntry& entry(const std::string& name, const std::vector<std::int64_t>& shape) const;
    [[noreturn]] void fail(const std::string& fault) const;

    std::string path_;
    std::string kind_;
    MLModelDescription description_;
    std::map<std::string, std::string> rawMetadata_;
    std::map<std::string, TensorEntry> tensors_;
    const std::byte* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

// Writes a bundle folder: call `addTensor` for every weight, then `write`.
class ModelBundleWriter {
  public:
    ModelBundleWriter(std::string kind, MLModelDescription description);
    // Metadata value as JSON text (a number, a quoted string or an array).
    void setMetadata(const std::string& key, const std::string& jsonValue);
    void addTensor(const std::string& name, const std::vector<std::int64_t>& shape,
                   const std::vector<float>& values, WeightType type);
    // Replaces any bundle at the path. Throws MLModelError (invalidCheckpoint) when writing fails.
    void write(const std::string& bundlePath) const;

  private:
    struct Entry {
        std::string name;
        WeightType type;
        std::vector<std::int64_t> shape;
        std::size_t offset;
    };
    std::string kind_;
    MLModelDescription description_;
    std::map<std::string, std::string> metadata_;
    std::vector<Entry> entries_;
    std::vector<std::byte> weights_;
};

}  // namespace ML::Internal
