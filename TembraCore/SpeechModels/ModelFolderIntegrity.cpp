#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

#include "TembraCore/SpeechModels/ModelCatalog.h"

namespace TembraCore {

namespace fs = std::filesystem;

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext newSha256() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
    return context;
}

std::string finishHex(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int index = 0; index < length; ++index) {
        text += hex[digest[index] >> 4];
        text += hex[digest[index] & 0x0F];
    }
    return text;
}

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

}  // namespace

namespace Sha256Verifier {

std::vector<FileEntry> regularFiles(const fs::path& folder) {
    const fs::path root = folder.lexically_normal();
    std::error_code error;
    const auto rootStatus = fs::symlink_status(root, error);
    if (error || !fs::exists(rootStatus))
        return {};
    if (fs::is_symlink(rootStatus))
        throw UnsafeModelEntryError(".");
    std::vector<FileEntry> entries;
    fs::recursive_directory_iterator walker(root, fs::directory_options::none, error);
    if (error)
        return {};
    for (; walker != fs::recursive_directory_iterator(); walker.increment(error)) {
        if (error)
            throw fs::filesystem_error("cannot walk model folder", root, error);
        const fs::path& path = walker->path();
        if (isHidden(path)) {
            if (walker->is_directory(error) && !walker->is_symlink(error))
                walker.disable_recursion_pending();
            continue;
        }
        const auto status = walker->symlink_status();
        const std::string relative =
            path.lexically_normal().lexically_relative(root).generic_string();
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status))
            throw UnsafeModelEntryError(relative);
        entries.push_back(FileEntry{path.lexically_normal(), relative});
    }
    if (error)
        throw fs::filesystem_error("cannot walk model folder", root, error);
    return entries;
}

std::string digest(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        throwErrno("cannot open file", file);
    auto context = newSha256();
    std::vector<unsigned char> chunk(chunkSize);
    while (true) {
        const ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int failure = errno;
            ::close(descriptor);
            errno = failure;
            throwErrno("cannot read file", file);
        }
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return finishHex(context.get());
}

std::string digestOfFolder(const fs::path& folder) {
    auto files = regularFiles(folder);
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
        return a.relativePath < b.relativePath;
    });
    auto context = newSha256();
    for (const auto& file : files) {
        const std::string line = file.relativePath + "\n" + digest(file.url) + "\n";
        EVP_DigestUpdate(context.get(), line.data(), line.size());
    }
    return finishHex(context.get());
}

bool verify(const fs::path& file, std::string_view expected) {
    return constantTimeEquals(digest(file), expected);
}

bool verifyFolder(const fs::path& folder, std::string_view expected) {
    return constantTimeEquals(digestOfFolder(folder), expected);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char accumulator = 0;
    for (std::size_t index = 0; index < a.size(); ++index) {
        const auto left =
            static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[index])));
        const auto right =
            static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[index])));
        accumulator |= static_cast<unsigned char>(left ^ right);
    }
    return accumulator == 0;
}

}  // namespace Sha256Verifier

FolderFingerprint FolderFingerprint::capture(const fs::path& folder) {
    FolderFingerprint fingerprint;
    for (const auto& file : Sha256Verifier::regularFiles(folder)) {
        struct stat status {};
        if (::lstat(file.url.c_str(), &status) != 0)
            throwErrno("cannot read file attributes", file.url);
        if (!S_ISREG(status.st_mode))
            throw UnsafeModelEntryError(file.relativePath);
        fingerprint.entries.push_back(Entry{
            file.relativePath, static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(status.st_ino)});
    }
    std::sort(fingerprint.entries.begin(), fingerprint.entries.end(),
              [](const Entry& a, const Entry& b) { return a.relativePath < b.relativePath; });
    return fingerprint;
}

namespace BundledModelLocator {

std::optional<fs::path> diarizerModelsFolder(const std::optional<fs::path>& resources) {
    if (!resources)
        return std::nullopt;
    const fs::path candidate = *resources / "DiarizerModels";
    for (const auto& file : DiarizerModelFacts::requiredFiles()) {
        std::error_code error;
        if (!fs::is_regular_file(candidate / file, error))
            return std::nullopt;
    }
    return candidate;
}

}  // namespace BundledModelLocator

}  // namespace TembraCore
