#include "Platform/ML/Internal/TorchArchive.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <variant>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/MLModel.h"

namespace ML::Internal {

namespace torch_archive_detail {

// Bounds on what an archive may describe, far above any speech model's.
constexpr std::size_t maximumArchiveBytes = std::size_t{4} << 30;
constexpr std::size_t maximumEntries = 100000;
constexpr std::size_t maximumStackDepth = 1 << 20;
constexpr std::size_t maximumRank = 8;

std::uint32_t read32(const char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}
std::uint16_t read16(const char* p) {
    std::uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

struct Value;
using ValuePointer = std::shared_ptr<Value>;
struct Mark {};
struct None {};
struct Global {
    enum class Kind { orderedDict, rebuildTensor, storageType } kind;
    TorchArchive::StorageType storage = TorchArchive::StorageType::float32;
};
struct Storage {
    std::string key;
    TorchArchive::StorageType type;
    std::int64_t elements;
};
using Items = std::vector<ValuePointer>;
struct Tuple {
    Items items;
};
struct List {
    Items items;
};
struct Dict {
    std::vector<std::pair<ValuePointer, ValuePointer>> items;
};
struct Value {
    std::variant<Mark, None, bool, std::int64_t, double, std::string, Tuple, List, Dict, Global,
                 Storage, TorchArchive::Tensor>
        content;
};

// Interprets the pickle; `refuse` throws.
class Unpickler {
  public:
    Unpickler(const char* data, std::size_t size, std::function<void(const std::string&)> refuse)
        : data_(data), size_(size), refuse_(std::move(refuse)) {}

    ValuePointer run() {
        while (true) {
            const auto opcode = static_cast<unsigned char>(byte());
            switch (opcode) {
                case 0x80:  // PROTO
                    if (static_cast<unsigned char>(byte()) > 5)
                        refuse_("unsupported pickle protocol");
                    break;
                case 0x95:  // FRAME
                    bytes(8);
                    break;
                case '.':  // STOP
                    if (stack_.size() != 1)
                        refuse_("malformed pickle stack at its end");
                    return stack_.back();
                case '}':
                    push(Dict{});
                    break;
                case ']':
                    push(List{});
                    break;
                case ')':
                    push(Tuple{});
                    break;
                case '(':
                    push(Mark{});
                    break;
                case 'N':
                    push(None{});
                    break;
                case 0x88:
                    push(true);
                    break;
                case 0x89:
                    push(false);
                    break;
                case 'J': {
                    std::int32_t value;
                    std::memcpy(&value, bytes(4), 4);
                    push(static_cast<std::int64_t>(value));
                    break;
                }
                case 'K':
                    push(static_cast<std::int64_t>(static_cast<unsigned char>(byte())));
                    break;
                case 'M':
                    push(static_cast<std::int64_t>(read16(bytes(2))));
                    break;
                case 0x8a: {  // LONG1
                    const auto length = static_cast<unsigned char>(byte());
                    if (length > 8)
                        refuse_("integer too large in pickle");
                    const char* p = bytes(length);
                    std::uint64_t value = 0;
                    for (std::size_t i = 0; i < length; ++i)
                        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]))
                                 << (8 * i);
                    if (length > 0 && length < 8 && (p[length - 1] & 0x80))
                        value |= ~std::uint64_t{0} << (8 * length);
                    push(static_cast<std::int64_t>(value));
                    break;
                }
                case 'G': {  // BINFLOAT, big-endian
                    const char* p = bytes(8);
                    std::uint64_t bits = 0;
                    for (int i = 0; i < 8; ++i)
                        bits = (bits << 8) | static_cast<unsigned char>(p[i]);
                    double value;
                    std::memcpy(&value, &bits, 8);
                    push(value);
                    break;
                }
                case 'X': {
                    const std::size_t length = read32(bytes(4));
                    push(std::string(bytes(length), length));
                    break;
                }
                case 0x8c: {  // SHORT_BINUNICODE
                    const auto length = static_cast<unsigned char>(byte());
                    push(std::string(bytes(length), length));
                    break;
                }
                case 'q':
                    memo(static_cast<unsigned char>(byte()));
                    break;
                case 'r':
                    memo(read32(bytes(4)));
                    break;
                case 0x94:  // MEMOIZE
                    memo(memo_.size());
                    break;
                case 'h':
                    recall(static_cast<unsigned char>(byte()));
                    break;
                case 'j':
                    recall(read32(bytes(4)));
                    break;
                case 't': {
                    Tuple tuple{popToMark()};
                    push(std::move(tuple));
                    break;
                }
                case 0x85:
                case 0x86:
                case 0x87: {
                    const std::size_t count = opcode - 0x84u;
                    Tuple tuple;
                    for (std::size_t i = 0; i < count; ++i)
                        tuple.items.insert(tuple.items.begin(), pop());
                    push(std::move(tuple));
                    break;
                }
                case 's': {
                    auto value = pop();
                    auto key = pop();
                    dictOnTop().items.emplace_back(std::move(key), std::move(value));
                    break;
                }
                case 'u': {
                    auto items = popToMark();
                    if (items.size() % 2 != 0)
                        refuse_("odd number of dictionary items in pickle");
                    auto& dict = dictOnTop();
                    for (std::size_t i = 0; i < items.size(); i += 2)
                        dict.items.emplace_back(items[i], items[i + 1]);
                    break;
                }
                case 'a': {
                    auto value = pop();
                    listOnTop().items.push_back(std::move(value));
                    break;
                }
                case 'e': {
                    auto items = popToMark();
                    auto& list = listOnTop();
                    list.items.insert(list.items.end(), items.begin(), items.end());
                    break;
                }
                case 'c':
                    global();
                    break;
                case 'Q':
                    persistentStorage();
                    break;
                case 'R':
                    reduce();
                    break;
                case 'b': {
                    // Only an ordered dictionary's attributes (its "_metadata") are set this
                    // way in a state dictionary; they are dropped.
                    pop();
                    if (!std::holds_alternative<Dict>(top()->content))
                        refuse_("pickle sets attributes on something other than a dictionary");
                    break;
                }
                default:
                    refuse_("pickle opcode " + std::to_string(opcode) + " is not allowed");
            }
        }
    }

  private:
    char byte() { return *bytes(1); }
    const char* bytes(std::size_t count) {
        if (count > size_ - position_)
            refuse_("truncated pickle");
        const char* p = data_ + position_;
        position_ += count;
        return p;
    }
    std::string line() {
        std::string text;
        while (true) {
            const char c = byte();
            if (c == '\n')
                return text;
            if (text.size() > 256)
                refuse_("overlong global name in pickle");
            text += c;
        }
    }
    template <class T>
    void push(T value) {
        if (stack_.size() >= maximumStackDepth)
            refuse_("pickle stack too deep");
        stack_.push_back(std::make_shared<Value>(Value{std::move(value)}));
    }
    void pushPointer(ValuePointer value) {
        if (stack_.size() >= maximumStackDepth)
            refuse_("pickle stack too deep");
        stack_.push_back(std::move(value));
    }
    ValuePointer pop() {
        if (stack_.empty() || std::holds_alternative<Mark>(stack_.back()->content))
            refuse_("pickle stack underflow");
        auto value = std::move(stack_.back());
        stack_.pop_back();
        return value;
    }
    const ValuePointer& top() {
        if (stack_.empty())
            refuse_("pickle stack underflow");
        return stack_.back();
    }
    Items popToMark() {
        Items items;
        while (true) {
            if (stack_.empty())
                refuse_("pickle mark missing");
            auto value = std::move(stack_.back());
            stack_.pop_back();
            if (std::holds_alternative<Mark>(value->content))
                break;
            items.insert(items.begin(), std::move(value));
        }
        return items;
    }
    Dict& dictOnTop() {
        auto* dict = std::get_if<Dict>(&top()->content);
        if (dict == nullptr)
            refuse_("pickle sets an item on something other than a dictionary");
        return *dict;
    }
    List& listOnTop() {
        auto* list = std::get_if<List>(&top()->content);
        if (list == nullptr)
            refuse_("pickle appends to something other than a list");
        return *list;
    }
    void memo(std::size_t index) {
        if (index > maximumStackDepth)
            refuse_("pickle memo index too large");
        if (memo_.size() <= index)
            memo_.resize(index + 1);
        memo_[index] = top();
    }
    void recall(std::size_t index) {
        if (index >= memo_.size() || !memo_[index])
            refuse_("pickle recalls an unknown memo entry");
        pushPointer(memo_[index]);
    }

    void global() {
        const std::string module = line();
        const std::string name = line();
        const std::string qualified = module + "." + name;
        static const std::map<std::string, Global> allowed = {
            {"collections.OrderedDict", {Global::Kind::orderedDict}},
            {"torch._utils._rebuild_tensor_v2", {Global::Kind::rebuildTensor}},
            {"torch.FloatStorage", {Global::Kind::storageType, TorchArchive::StorageType::float32}},
            {"torch.HalfStorage", {Global::Kind::storageType, TorchArchive::StorageType::float16}},
            {"torch.BFloat16Storage",
             {Global::Kind::storageType, TorchArchive::StorageType::bfloat16}},
        };
        const auto found = allowed.find(qualified);
        if (found == allowed.end())
            refuse_("pickle names \"" + qualified + "\", which is not tensor data");
        push(found->second);
    }

    static const std::string* text(const ValuePointer& value) {
        return std::get_if<std::string>(&value->content);
    }
    static const std::int64_t* integer(const ValuePointer& value) {
        return std::get_if<std::int64_t>(&value->content);
    }

    void persistentStorage() {
        const auto id = pop();
        const auto* tuple = std::get_if<Tuple>(&id->content);
        if (tuple == nullptr || tuple->items.size() != 5 || !text(tuple->items[0]) ||
            *text(tuple->items[0]) != "storage")
            refuse_("pickle refers to something other than a tensor storage");
        const auto* type = std::get_if<Global>(&tuple->items[1]->content);
        const auto* key = text(tuple->items[2]);
        const auto* elements = integer(tuple->items[4]);
        if (type == nullptr || type->kind != Global::Kind::storageType || key == nullptr ||
            elements == nullptr || *elements < 0)
            refuse_("malformed tensor storage reference in pickle");
        push(Storage{*key, type->storage, *elements});
    }

    std::vector<std::int64_t> sizes(const ValuePointer& value) {
        const auto* tuple = std::get_if<Tuple>(&value->content);
        if (tuple == nullptr || tuple->items.size() > maximumRank)
            refuse_("malformed tensor size in pickle");
        std::vector<std::int64_t> result;
        for (const auto& item : tuple->items) {
            const auto* size = integer(item);
            if (size == nullptr || *size < 0)
                refuse_("malformed tensor size in pickle");
            result.push_back(*size);
        }
        return result;
    }

    void reduce() {
        const auto arguments = pop();
        const auto callable = pop();
        const auto* function = std::get_if<Global>(&callable->content);
        const auto* tuple = std::get_if<Tuple>(&arguments->content);
        if (function == nullptr || tuple == nullptr)
            refuse_("pickle calls something other than a tensor rebuild");
        if (function->kind == Global::Kind::orderedDict) {
            if (!tuple->items.empty())
                refuse_("ordered dictionary built with arguments in pickle");
            push(Dict{});
            return;
        }
        if (function->kind != Global::Kind::rebuildTensor || tuple->items.size() < 4)
            refuse_("pickle calls something other than a tensor rebuild");
        const auto* storage = std::get_if<Storage>(&tuple->items[0]->content);
        const auto* offset = integer(tuple->items[1]);
        if (storage == nullptr || offset == nullptr || *offset < 0)
            refuse_("malformed tensor rebuild in pickle");
        TorchArchive::Tensor tensor;
        tensor.storageKey = storage->key;
        tensor.type = storage->type;
        tensor.storageElements = storage->elements;
        tensor.offset = *offset;
        tensor.shape = sizes(tuple->items[2]);
        tensor.strides = sizes(tuple->items[3]);
        if (tensor.shape.size() != tensor.strides.size())
            refuse_("tensor size and stride ranks differ in pickle");
        push(std::move(tensor));
    }

    const char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::function<void(const std::string&)> refuse_;
    std::vector<ValuePointer> stack_;
    std::vector<ValuePointer> memo_;
};

std::size_t elementBytes(TorchArchive::StorageType type) {
    return type == TorchArchive::StorageType::float32 ? 4 : 2;
}

}  // namespace torch_archive_detail

using namespace torch_archive_detail;

TorchArchive::TorchArchive(const std::string& path) : path_(path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        fail("cannot open the archive");
    const auto size = static_cast<std::size_t>(file.tellg());
    if (size < 22 || size > maximumArchiveBytes)
        fail("not a zip archive of a usable size");
    data_.resize(size);
    file.seekg(0);
    file.read(data_.data(), static_cast<std::streamsize>(size));
    if (!file)
        fail("cannot read the archive");

    // The end-of-directory record lies in the last 64 KiB + 22 bytes.
    std::size_t end = std::string::npos;
    const std::size_t earliest = size > 65557 ? size - 65557 : 0;
    for (std::size_t at = size - 22 + 1; at-- > earliest;) {
        if (read32(data_.data() + at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos)
        fail("no zip directory");
    const std::size_t entries = read16(data_.data() + end + 10);
    const std::size_t directorySize = read32(data_.data() + end + 12);
    std::size_t at = read32(data_.data() + end + 16);
    if (entries > maximumEntries || at > end || directorySize > end - at)
        fail("zip directory out of bounds");

    std::map<std::string, std::pair<std::size_t, std::size_t>> files;
    for (std::size_t i = 0; i < entries; ++i) {
        if (at + 46 > end || read32(data_.data() + at) != 0x02014b50)
            fail("malformed zip directory");
        const char* entry = data_.data() + at;
        const std::uint16_t method = read16(entry + 10);
        const std::size_t compressed = read32(entry + 20);
        const std::size_t uncompressed = read32(entry + 24);
        const std::size_t nameLength = read16(entry + 28);
        const std::size_t extra = read16(entry + 30);
        const std::size_t comment = read16(entry + 32);
        const std::size_t local = read32(entry + 42);
        if (at + 46 + nameLength > end)
            fail("malformed zip directory");
        const std::string name(entry + 46, nameLength);
        at += 46 + nameLength + extra + comment;
        if (method != 0 || compressed != uncompressed)
            fail("zip entry " + name + " is compressed; tensor archives store their files");
        if (local > size - 30 || read32(data_.data() + local) != 0x04034b50)
            fail("malformed zip entry " + name);
        const std::size_t begin =
            local + 30 + read16(data_.data() + local + 26) + read16(data_.data() + local + 28);
        if (begin > size || compressed > size - begin)
            fail("zip entry " + name + " lies outside the archive");
        files[name] = {begin, compressed};
    }

    std::string prefix;
    for (const auto& [name, range] : files) {
        const auto slash = name.find('/');
        if (slash != std::string::npos && name.substr(slash + 1) == "data.pkl")
            prefix = name.substr(0, slash + 1);
    }
    const auto pickle = files.find(prefix + "data.pkl");
    if (pickle == files.end())
        fail("no data.pkl in the archive");
    for (const auto& [name, range] : files) {
        const std::string folder = prefix + "data/";
        if (name.compare(0, folder.size(), folder) == 0)
            storages_[name.substr(folder.size())] = range;
    }

    Unpickler unpickler(data_.data() + pickle->second.first, pickle->second.second,
                        [this](const std::string& fault) { fail(fault); });
    const auto root = unpickler.run();
    const auto* dict = std::get_if<Dict>(&root->content);
    if (dict == nullptr)
        fail("the pickle holds no dictionary of tensors");
    for (const auto& [key, value] : dict->items) {
        const auto* name = std::get_if<std::string>(&key->content);
        const auto* tensor = std::get_if<Tensor>(&value->content);
        if (name == nullptr || tensor == nullptr)
            continue;
        // Every element the tensor addresses must lie inside its storage, and the storage inside
        // its file.
        const auto storage = storages_.find(tensor->storageKey);
        if (storage == storages_.end())
            fail("tensor " + *name + " names a missing storage");
        const auto bytes = static_cast<std::size_t>(tensor->storageElements);
        if (bytes > storage->second.second / elementBytes(tensor->type))
            fail("tensor " + *name + "'s storage is larger than its file");
        std::int64_t last = tensor->offset;
        bool empty = false;
        for (std::size_t d = 0; d < tensor->shape.size(); ++d) {
            if (tensor->shape[d] == 0)
                empty = true;
            else if (tensor->strides[d] >
                     (std::numeric_limits<std::int64_t>::max() - last) / tensor->shape[d])
                fail("tensor " + *name + " overflows its storage");
            else
                last += (tensor->shape[d] - 1) * tensor->strides[d];
        }
        if (!empty && last >= tensor->storageElements)
            fail("tensor " + *name + " reaches past its storage");
        tensors_[*name] = *tensor;
    }
}

void TorchArchive::fail(const std::string& fault) const {
    throw MLModelError(MLModelError::Reason::invalidCheckpoint,
                       "Cannot read the tensor archive " + path_ + ": " + fault);
}

std::vector<std::string> TorchArchive::names() const {
    std::vector<std::string> result;
    for (const auto& entry : tensors_)
        result.push_back(entry.first);
    return result;
}

const std::vector<std::int64_t>& TorchArchive::shape(const std::string& name) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end())
        fail("missing tensor " + name);
    return found->second.shape;
}

std::vector<float> TorchArchive::floats(const std::string& name,
                                        const std::vector<std::int64_t>& expectedShape) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end())
        fail("missing tensor " + name);
    const Tensor& tensor = found->second;
    if (tensor.shape != expectedShape)
        fail("tensor " + name + " has an unexpected shape");
    std::size_t count = 1;
    for (const auto size : tensor.shape)
        count *= static_cast<std::size_t>(size);
    std::vector<float> values(count);
    const char* storage = data_.data() + storages_.at(tensor.storageKey).first;
    std::vector<std::int64_t> index(tensor.shape.size(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t element = tensor.offset;
        for (std::size_t d = 0; d < index.size(); ++d)
            element += index[d] * tensor.strides[d];
        const char* at = storage + static_cast<std::size_t>(element) * elementBytes(tensor.type);
        if (tensor.type == StorageType::float32) {
            std::memcpy(&values[i], at, 4);
        } else if (tensor.type == StorageType::float16) {
            Float16 half;
            std::memcpy(&half, at, 2);
            values[i] = static_cast<float>(half);
        } else {
            std::uint32_t bits = static_cast<std::uint32_t>(read16(at)) << 16;
            std::memcpy(&values[i], &bits, 4);
        }
        for (std::size_t d = index.size(); d-- > 0;) {
            if (++index[d] < tensor.shape[d])
                break;
            index[d] = 0;
        }
    }
    return values;
}

}  // namespace ML::Internal
