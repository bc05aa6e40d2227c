#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Platform/ML/Internal/TorchArchive.h"
#include "Platform/ML/MLModel.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace torch_archive_test {

using ML::Internal::TorchArchive;
using TembraCore::Testing::TemporaryFolder;

std::string text(const std::string& value) {
    std::string encoded = "X";
    const auto length = static_cast<std::uint32_t>(value.size());
    encoded.append(reinterpret_cast<const char*>(&length), 4);
    return encoded + value;
}

std::string small(int value) {
    return std::string("K") + static_cast<char>(value);
}

struct PickleParts {
    std::string rebuild = "ctorch._utils\n_rebuild_tensor_v2\n";
    int storageElements = 4;
    int size = 4;
    std::string afterProtocol;
    bool stop = true;
};

// A state dictionary {"w": tensor of `size` floats over storage "0"}, as the standard saver
// pickles it.
std::string statePickle(const PickleParts& parts) {
    std::string pickle = "\x80\x02" + parts.afterProtocol + "}(" + text("w") + parts.rebuild +
                         "((" + text("storage") + "ctorch\nFloatStorage\n" + text("0") +
                         text("cpu") + small(parts.storageElements) + "tQ" + small(0) +
                         small(parts.size) + "\x85" + small(1) + "\x85\x89" +
                         "ccollections\nOrderedDict\n)RtRu";
    return parts.stop ? pickle + "." : pickle;
}

void put16(std::string& out, std::uint16_t value) {
    out.append(reinterpret_cast<const char*>(&value), 2);
}
void put32(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), 4);
}

// A zip of stored (or, with `method` 8, claimed-compressed) files.
std::string zip(const std::vector<std::pair<std::string, std::string>>& files,
                std::uint16_t method = 0) {
    std::string out;
    std::string directory;
    for (const auto& [name, data] : files) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put32(out, 0);
        put32(out, 0);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, static_cast<std::uint32_t>(data.size()));
        put16(out, static_cast<std::uint16_t>(name.size()));
        put16(out, 0);
        out += name + data;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put16(directory, static_cast<std::uint16_t>(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(files.size()));
    put16(out, static_cast<std::uint16_t>(files.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

std::string storage() {
    const float values[4] = {1.5f, -2.0f, 0.25f, 8.0f};
    return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

std::string writeArchive(const TemporaryFolder& folder, const std::string& bytes) {
    const auto path = (folder.path() / "pytorch_model.bin").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(TorchArchive, ReadsTheTensorsOfAStateDictionary) {
    TemporaryFolder folder;
    const TorchArchive archive(writeArchive(
        folder, zip({{"archive/data.pkl", statePickle({})}, {"archive/data/0", storage()}})));
    EXPECT_EQ(archive.names(), std::vector<std::string>{"w"});
    EXPECT_EQ(archive.floats("w", {4}), (std::vector<float>{1.5f, -2.0f, 0.25f, 8.0f}));
    EXPECT_THROW(archive.floats("w", {2, 2}), ML::MLModelError);
}

TEST(TorchArchive, RefusesAnythingButStoredTensorData) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a global that runs code",
         zip({{"archive/data.pkl", statePickle({.rebuild = "cbuiltins\neval\n"})},
              {"archive/data/0", storage()}})},
        {"an opcode that builds objects",
         zip({{"archive/data.pkl", statePickle({.afterProtocol = "(ios\nsystem\n"})},
              {"archive/data/0", storage()}})},
        {"a tensor reaching past its storage",
         zip({{"archive/data.pkl", statePickle({.size = 5})}, {"archive/data/0", storage()}})},
        {"a storage larger than its file",
         zip({{"archive/data.pkl", statePickle({.storageElements = 8, .size = 8})},
              {"archive/data/0", storage()}})},
        {"a truncated pickle",
         zip({{"archive/data.pkl", statePickle({.stop = false})}, {"archive/data/0", storage()}})},
        {"a compressed entry",
         zip({{"archive/data.pkl", statePickle({})}, {"archive/data/0", storage()}}, 8)},
        {"a missing storage", zip({{"archive/data.pkl", statePickle({})}})},
        {"no zip at all", std::string(200, 'x')},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        try {
            TorchArchive archive(writeArchive(folder, c.bytes));
            ADD_FAILURE() << "accepted " << c.what;
        } catch (const ML::MLModelError& error) {
            EXPECT_EQ(error.reason(), ML::MLModelError::Reason::invalidCheckpoint) << c.what;
        }
    }
}

}  // namespace torch_archive_test
