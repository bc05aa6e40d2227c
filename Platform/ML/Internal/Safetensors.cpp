#include "Platform/ML/Internal/Safetensors.h"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/MLModel.h"

namespace ML::Internal {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& fault) {
    throw MLModelError(MLModelError::Reason::invalidCheckpoint,
                       "Invalid checkpoint weights " + path + ": " + fault);
}

std::size_t elementBytes(const std::string& dtype) {
    if (dtype == "F32")
        return 4;
    if (dtype == "F16" || dtype == "BF16")
        return 2;
    return 0;
}

}  // namespace

SafetensorsFile::SafetensorsFile(const std::string& path) : path_(path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        fail(path, "cannot open the file");
    const auto size = static_cast<std::size_t>(file.tellg());
    file.seekg(0);
    data_.resize(size);
    if (!file.read(data_.data(), static_cast<std::streamsize>(size)))
        fail(path, "cannot read the file");
    if (size < 8)
        fail(path, "shorter than its header length");
    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i)
        headerLength = (headerLength << 8) | static_cast<unsigned char>(data_[i]);
    if (headerLength > size - 8)
        fail(path, "header runs past the end of the file");
    dataStart_ = 8 + static_cast<std::size_t>(headerLength);
    const std::size_t dataSize = size - dataStart_;
    try {
        const auto header = nlohmann::json::parse(
            data_.begin() + 8, data_.begin() + 8 + static_cast<long>(headerLength));
        for (const auto& [name, value] : header.items()) {
            if (name == "__metadata__")
                continue;
            Entry entry;
            entry.dtype = value.at("dtype").get<std::string>();
            entry.shape = value.at("shape").get<std::vector<std::int64_t>>();
            const auto offsets = value.at("data_offsets").get<std::vector<std::size_t>>();
            if (offsets.size() != 2 || offsets[0] > offsets[1] || offsets[1] > dataSize)
                fail(path, "tensor " + name + " lies outside the data");
            entry.begin = offsets[0];
            entry.end = offsets[1];
            tensors_.emplace(name, std::move(entry));
        }
    } catch (const nlohmann::json::exception& exception) {
        fail(path, std::string("malformed header: ") + exception.what());
    }
}

const SafetensorsFile::Entry& SafetensorsFile::entry(const std::string& name) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end())
        fail(path_, "missing tensor " + name);
    return found->second;
}

const std::vector<std::int64_t>& SafetensorsFile::shape(const std::string& name) const {
    return entry(name).shape;
}

std::vector<float> SafetensorsFile::floats(const std::string& name,
                                           const std::vector<std::int64_t>& expectedShape) const {
    const Entry& tensor = entry(name);
    if (tensor.shape != expectedShape)
        fail(path_, "tensor " + name + " has an unexpected shape");
    const std::size_t bytes = elementBytes(tensor.dtype);
    if (bytes == 0)
        fail(path_, "tensor " + name + " has the unsupported element type " + tensor.dtype);
    std::size_t count = 1;
    for (const auto dimension : tensor.shape) {
        if (dimension < 0)
            fail(path_, "tensor " + name + " has a negative dimension");
        count *= static_cast<std::size_t>(dimension);
    }
    if (count * bytes != tensor.end - tensor.begin)
        fail(path_, "tensor " + name + " byte range does not match its shape");
    std::vector<float> values(count);
    const char* source = data_.data() + dataStart_ + tensor.begin;
    if (tensor.dtype == "F32") {
        std::memcpy(values.data(), source, count * 4);
    } else if (tensor.dtype == "F16") {
        std::vector<Float16> halves(count);
        std::memcpy(halves.data(), source, count * 2);
        halfToFloat(halves.data(), values.data(), count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t upper = 0;
            std::memcpy(&upper, source + 2 * i, 2);
            const std::uint32_t bits = static_cast<std::uint32_t>(upper) << 16;
            std::memcpy(&values[i], &bits, 4);
        }
    }
    return values;
}

void writeSafetensors(const std::string& path, const std::vector<SafetensorsTensor>& tensors,
                      bool float16) {
    nlohmann::json header = nlohmann::json::object();
    std::size_t offset = 0;
    const std::size_t bytes = float16 ? 2 : 4;
    for (const auto& tensor : tensors) {
        const std::size_t size = tensor.values.size() * bytes;
        header[tensor.name] = {{"dtype", float16 ? "F16" : "F32"},
                               {"shape", tensor.shape},
                               {"data_offsets", {offset, offset + size}}};
        offset += size;
    }
    std::string text = header.dump();
    // The data that follows starts 8-byte aligned, as the format's writers keep it.
    text.append((8 - text.size() % 8) % 8, ' ');
    std::ofstream file(path, std::ios::binary);
    std::uint64_t length = text.size();
    char prefix[8];
    for (int i = 0; i < 8; ++i)
        prefix[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    file.write(prefix, 8);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    for (const auto& tensor : tensors) {
        if (!float16) {
            file.write(reinterpret_cast<const char*>(tensor.values.data()),
                       static_cast<std::streamsize>(tensor.values.size() * 4));
            continue;
        }
        std::vector<Float16> halves(tensor.values.size());
        floatToHalf(tensor.values.data(), halves.data(), halves.size());
        file.write(reinterpret_cast<const char*>(halves.data()),
                   static_cast<std::streamsize>(halves.size() * 2));
    }
    file.close();
    if (!file)
        fail(path, "cannot write the file");
}

}  // namespace ML::Internal
