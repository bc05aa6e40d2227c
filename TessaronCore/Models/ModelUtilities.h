#pragma once

// Finding a stage's model in a model folder, as a compiled bundle ("<Stage>.mlmodelc") or a
// package ("<Stage>.mlpackage" with its model file inside), and reading the shapes of a loaded
// model's named inputs and outputs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ML {
class MLModel;
}

namespace TessaronCore {

struct ModelUtilities {
    // The compiled bundle of `named` in `folder`, unless only the package exists, in which case
    // the package's model file. Also the compiled bundle when neither exists: the caller
    // finds out when it loads it.
    static std::filesystem::path detectModelURL(const std::filesystem::path& folder,
                                                const std::string& named);
    // With `recursive`, the compiled bundle directly in `folder`, else the first bundle of that
    // name anywhere below it; never a package. Falls back to the direct bundle path.
    static std::filesystem::path detectModelURL(const std::filesystem::path& folder,
                                                const std::string& named, bool recursive);
    // The first compiled bundle among the folder's entries, else the first package's
    // model file, else absent. Throws std::filesystem::filesystem_error when the folder
    // cannot be listed.
    static std::optional<std::filesystem::path> detectModelURL(const std::filesystem::path& folder);

    // The shape of a multi-array input or output; absent without a model, for an unknown name,
    // or for a feature that is not a multi-array.
    static std::optional<std::vector<std::int64_t>> getModelInputShape(const ML::MLModel* model,
                                                                       const std::string& named);
    static std::optional<std::vector<std::int64_t>> getModelOutputShape(const ML::MLModel* model,
                                                                        const std::string& named);
    // One dimension of that shape; absent also when `position` is outside it.
    static std::optional<std::int64_t> getModelInputDimension(const ML::MLModel* model,
                                                              const std::string& named,
                                                              int position);
    static std::optional<std::int64_t> getModelOutputDimension(const ML::MLModel* model,
                                                               const std::string& named,
                                                               int position);
};

}  // namespace TessaronCore
