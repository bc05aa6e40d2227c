#include "Platform/ML/Internal/ModelBundle.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/MLModel.h"

namespace ML::Internal {

namespace {

using nlohmann::json;

const std::map<std::string, MLMultiArrayDataType>& dataTypesByName() {
    static const std::map<std::string, MLMultiArrayDataType> types = {
        {"Float16", MLMultiArrayDataType::float16},
        {"Float32", MLMultiArrayDataType::float32},
        {"Int32", MLMultiArrayDataType::int32},
    };
    return types;
}

const std::map<std::string, MLFeatureType>& featureTypesByName() {
    static const std::map<std::string, MLFeatureType> types = {
        {"multiArray", MLFeatureType::multiArray}, {"int64", MLFeatureType::int64},
        {"double", MLFeatureType::double_},        {"string", MLFeatureType::string},
        {"image", MLFeatureType::image},           {"dictionary", MLFeatureType::dictionary},
    };
    return types;
}

template <class Value>
std::string nameOf(const std::map<std::string, Value>& names, Value value) {
    for (const auto& entry : names) {
        if (entry.second == value)
            return entry.first;
    }
    return "invalid";
}

std::vector<std::int64_t> readShape(const json& value) {
    std::vector<std::int64_t> shape;
    for (const auto& dimension : value) {
        const auto size = dimension.get<std::int64_t>();
        if (size < 1)
            throw std::invalid_argument("shape dimensions must be at least 1");
        shape.push_back(size);
    }
    return shape;
}

// Ranges must cover every dimension, hold the default size and stay positive.
std::vector<MLSizeRange> readRanges(const json& value, const std::vector<std::int64_t>& shape) {
    std::vector<MLSizeRange> ranges;
    for (const auto& pair : value) {
        if (!pair.is_array() || pair.size() != 2)
            throw std::invalid_argument("a size range is a pair of bounds");
        MLSizeRange range{pair[0].get<std::int64_t>(), pair[1].get<std::int64_t>()};
        if (range.lowerBound < 1 || range.upperBound < range.lowerBound)
            throw std::invalid_argument("size ranges must be positive and ordered");
        ranges.push_back(range);
    }
    if (ranges.size() != shape.size())
        throw std::invalid_argument("size ranges must match the shape's rank");
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] < ranges[i].lowerBound || shape[i] > ranges[i].upperBound)
            throw std::invalid_argument("the default shape lies outside its size ranges");
    }
    return ranges;
}

std::size_t byteCount(WeightType type, const std::vector<std::int64_t>& shape) {
    std::size_t count = 1;
    for (const auto dimension : shape) {
        if (count >
            std::numeric_limits<std::size_t>::max() / 8 / static_cast<std::size_t>(dimension))
            throw std::invalid_argument("tensor is too large");
        count *= static_cast<std::size_t>(dimension);
    }
    return count * (type == WeightType::float16 ? 2 : 4);
}

std::map<std::string, MLFeatureDescription> readFeatures(const json& list) {
    std::map<std::string, MLFeatureDescription> features;
    for (const auto& item : list) {
        MLFeatureDescription feature;
        feature.name = item.at("name").get<std::string>();
        const auto type = featureTypesByName().find(item.value("type", "multiArray"));
        if (type == featureTypesByName().end())
            throw std::invalid_argument("unknown feature type of " + feature.name);
        feature.type = type->second;
        feature.isOptional = item.value("optional", false);
        if (feature.type == MLFeatureType::multiArray) {
            const auto dataType = dataTypesByName().find(item.at("dataType").get<std::string>());
            if (dataType == dataTypesByName().end())
                throw std::invalid_argument("unknown element type of " + feature.name);
            feature.multiArrayConstraint =
                MLMultiArrayConstraint{readShape(item.at("shape")), dataType->second, {}};
            if (item.contains("shapeRange"))
                feature.multiArrayConstraint->sizeRangeForDimension =
                    readRanges(item.at("shapeRange"), feature.multiArrayConstraint->shape);
        }
        features.emplace(feature.name, std::move(feature));
    }
    return features;
}

json writeFeatures(const std::map<std::string, MLFeatureDescription>& features) {
    json list = json::array();
    for (const auto& [name, feature] : features) {
        json item = {{"name", name},
                     {"type", nameOf(featureTypesByName(), feature.type)},
                     {"optional", feature.isOptional}};
        if (feature.multiArrayConstraint) {
            item["dataType"] = nameOf(dataTypesByName(), feature.multiArrayConstraint->dataType);
            item["shape"] = feature.multiArrayConstraint->shape;
            if (!feature.multiArrayConstraint->sizeRangeForDimension.empty()) {
                json ranges = json::array();
                for (const auto& range : feature.multiArrayConstraint->sizeRangeForDimension)
                    ranges.push_back({range.lowerBound, range.upperBound});
                item["shapeRange"] = std::move(ranges);
            }
        }
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

std::int64_t FloatTensor::count() const {
    std::int64_t count = 1;
    for (const auto dimension : shape)
        count *= dimension;
    return count;
}

std::shared_ptr<const ModelBundle> ModelBundle::open(const std::string& bundlePath) {
    std::shared_ptr<ModelBundle> bundle(new ModelBundle());
    bundle->path_ = bundlePath;
    namespace fs = std::filesystem;
    std::error_code error;
    // A compiled bundle is a folder; a model package names its description file, with the weights
    // beside it.
    const bool isPackageFile = fs::is_regular_file(bundlePath, error);
    if (!isPackageFile && !fs::is_directory(bundlePath, error))
        bundle->fail("no model bundle folder");
    const fs::path folder =
        isPackageFile ? fs::path(bundlePath).parent_path() : fs::path(bundlePath);
    const fs::path descriptionPath =
        isPackageFile ? fs::path(bundlePath) : folder / descriptionFileName;

    std::ifstream descriptionFile(descriptionPath);
    if (!descriptionFile)
        bundle->fail(std::string("missing ") + descriptionFileName);
    json document;
    try {
        document = json::parse(descriptionFile);
        bundle->kind_ = document.at("kind").get<std::string>();
        bundle->description_.inputDescriptionsByName = readFeatures(document.at("inputs"));
        bundle->description_.outputDescriptionsByName = readFeatures(document.at("outputs"));
        const json metadata = document.value("metadata", json::object());
        for (const auto& [key, value] : metadata.items()) {
            bundle->rawMetadata_[key] = value.dump();
            bundle->description_.metadata[key] =
                value.is_string() ? value.get<std::string>() : value.dump();
        }
        for (const auto& item : document.at("weights").at("tensors")) {
            TensorEntry entry;
            const auto type = item.at("dtype").get<std::string>();
            if (type != "F16" && type != "F32")
                throw std::invalid_argument("unsupported weight type " + type);
            entry.type = type == "F16" ? WeightType::float16 : WeightType::float32;
            entry.shape = readShape(item.at("shape"));
            entry.offset = item.at("offset").get<std::size_t>();
            if (entry.offset % weightAlignment != 0)
                throw std::invalid_argument("misaligned weight offset");
            bundle->tensors_.emplace(item.at("name").get<std::string>(), std::move(entry));
        }
    } catch (const std::exception& exception) {
        bundle->fail(std::string("malformed ") + descriptionFileName + ": " + exception.what());
    }

    const auto weightsPath = (folder / weightsFileName).string();
    const int descriptor = ::open(weightsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        bundle->fail(std::string("missing ") + weightsFileName);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        bundle->fail(std::string("unreadable ") + weightsFileName);
    }
    bundle->mappedSize_ = static_cast<std::size_t>(status.st_size);
    if (bundle->mappedSize_ > 0) {
        void* mapped = ::mmap(nullptr, bundle->mappedSize_, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapped == MAP_FAILED) {
            ::close(descriptor);
            bundle->mappedSize_ = 0;
            bundle->fail(std::string("cannot map ") + weightsFileName);
        }
        bundle->mapped_ = static_cast<const std::byte*>(mapped);
    }
    ::close(descriptor);

    for (const auto& [name, entry] : bundle->tensors_) {
        std::size_t bytes = 0;
        try {
            bytes = byteCount(entry.type, entry.shape);
        } catch (const std::exception& exception) {
            bundle->fail("weight " + name + ": " + exception.what());
        }
        if (entry.offset > bundle->mappedSize_ || bytes > bundle->mappedSize_ - entry.offset)
            bundle->fail("weight " + name + " lies outside " + weightsFileName);
    }
    return bundle;
}

ModelBundle::~ModelBundle() {
    if (mapped_ != nullptr)
        ::munmap(const_cast<std::byte*>(mapped_), mappedSize_);
}

void ModelBundle::fail(const std::string& fault) const {
    throw MLModelError(MLModelError::Reason::invalidBundle,
                       "Invalid model bundle at " + path_ + ": " + fault);
}

bool ModelBundle::hasMetadata(const std::string& key) const {
    return rawMetadata_.contains(key);
}

std::int64_t ModelBundle::integer(const std::string& key) const {
    const auto found = rawMetadata_.find(key);
    if (found == rawMetadata_.end())
        fail("missing metadata " + key);
    const auto value = json::parse(found->second, nullptr, false);
    if (!value.is_number_integer())
        fail("metadata " + key + " is not a whole number");
    return value.get<std::int64_t>();
}

std::vector<std::pair<std::int64_t, std::int64_t>> ModelBundle::integerPairs(
    const std::string& key) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    const auto found = rawMetadata_.find(key);
    if (found == rawMetadata_.end())
        return pairs;
    const auto value = json::parse(found->second, nullptr, false);
    if (!value.is_array())
        fail("metadata " + key + " is not a list");
    for (const auto& pair : value) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
            !pair[1].is_number_integer())
            fail("metadata " + key + " must hold pairs of whole numbers");
        pairs.emplace_back(pair[0].get<std::int64_t>(), pair[1].get<std::int64_t>());
    }
    return pairs;
}

bool ModelBundle::hasTensor(const std::string& name) const {
    return tensors_.contains(name);
}

const ModelBundle::TensorEntry& ModelBundle::entry(const std::string& name,
                                                   const std::vector<std::int64_t>& shape) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end())
        fail("missing weight " + name);
    if (found->second.shape != shape)
        fail("weight " + name + " has an unexpected shape");
    return found->second;
}

const Float16* ModelBundle::halfTensor(const std::string& name,
                                       const std::vector<std::int64_t>& shape) const {
    const TensorEntry& found = entry(name, shape);
    if (found.type != WeightType::float16)
        return nullptr;
    return reinterpret_cast<const Float16*>(mapped_ + found.offset);
}

FloatTensor ModelBundle::tensor(const std::string& name,
                                const std::vector<std::int64_t>& shape) const {
    const TensorEntry& entry = this->entry(name, shape);
    FloatTensor tensor;
    tensor.shape = entry.shape;
    const std::byte* bytes = mapped_ + entry.offset;
    if (entry.type == WeightType::float32) {
        tensor.data = reinterpret_cast<const float*>(bytes);
        return tensor;
    }
    auto owned = std::make_shared<std::vector<float>>(static_cast<std::size_t>(tensor.count()));
    halfToFloat(reinterpret_cast<const Float16*>(bytes), owned->data(), owned->size());
    tensor.data = owned->data();
    tensor.owned = std::move(owned);
    return tensor;
}

ModelBundleWriter::ModelBundleWriter(std::string kind, MLModelDescription description)
    : kind_(std::move(kind)), description_(std::move(description)) {}

void ModelBundleWriter::setMetadata(const std::string& key, const std::string& jsonValue) {
    metadata_[key] = jsonValue;
}

void ModelBundleWriter::addTensor(const std::string& name, const std::vector<std::int64_t>& shape,
                                  const std::vector<float>& values, WeightType type) {
    const std::size_t offset = (weights_.size() + ModelBundle::weightAlignment - 1) /
                               ModelBundle::weightAlignment * ModelBundle::weightAlignment;
    const std::size_t bytes = byteCount(type, shape);
    weights_.resize(offset + bytes);
    if (type == WeightType::float32) {
        std::memcpy(weights_.data() + offset, values.data(), bytes);
    } else {
        floatToHalf(values.data(), reinterpret_cast<Float16*>(weights_.data() + offset),
                    values.size());
    }
    entries_.push_back({name, type, shape, offset});
}

void ModelBundleWriter::write(const std::string& bundlePath) const {
    namespace fs = std::filesystem;
    json tensors = json::array();
    for (const auto& entry : entries_) {
        tensors.push_back({{"name", entry.name},
                           {"dtype", entry.type == WeightType::float16 ? "F16" : "F32"},
                           {"shape", entry.shape},
                           {"offset", entry.offset}});
    }
    json metadata = json::object();
    for (const auto& [key, value] : metadata_)
        metadata[key] = json::parse(value);
    const json document = {
        {"format_version", 1},
        {"kind", kind_},
        {"inputs", writeFeatures(description_.inputDescriptionsByName)},
        {"outputs", writeFeatures(description_.outputDescriptionsByName)},
        {"metadata", metadata},
        {"weights", {{"file", ModelBundle::weightsFileName}, {"tensors", tensors}}}};

    std::error_code error;
    fs::remove_all(bundlePath, error);
    fs::create_directories(bundlePath, error);
    std::ofstream descriptionFile(fs::path(bundlePath) / ModelBundle::descriptionFileName);
    descriptionFile << document.dump(2) << '\n';
    std::ofstream weightsFile(fs::path(bundlePath) / ModelBundle::weightsFileName,
                              std::ios::binary);
    weightsFile.write(reinterpret_cast<const char*>(weights_.data()),
                      static_cast<std::streamsize>(weights_.size()));
    descriptionFile.close();
    weightsFile.close();
    if (!descriptionFile || !weightsFile)
        throw MLModelError(MLModelError::Reason::invalidCheckpoint,
                           "Cannot write the model bundle at " + bundlePath);
}

}  // namespace ML::Internal
