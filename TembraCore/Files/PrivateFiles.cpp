#include "TembraCore/Files/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

namespace TembraCore {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

fs::path temporarySibling(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".tmp-" + uniqueFileTag());
}

void writeAll(int descriptor, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("write", path);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

std::string uniqueFileTag() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = std::random_device{}();
    return std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
           std::to_string(counter.fetch_add(1));
}

void createPrivateDirectories(const fs::path& directory) {
    if (directory.empty())
        return;
    std::error_code error;
    if (fs::is_directory(directory, error))
        return;
    const fs::path parent = directory.parent_path();
    if (parent != directory)
        createPrivateDirectories(parent);
    if (::mkdir(directory.c_str(), 0700) == 0)
        return;
    if (errno == EEXIST && fs::is_directory(directory, error))
        return;
    throwErrno("mkdir", directory);
}

void writeFileAtomically(const fs::path& file, std::string_view bytes) {
    const fs::path temporary = temporarySibling(file);
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        throwErrno("open", temporary);
    try {
        writeAll(descriptor, bytes, temporary);
    } catch (...) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(descriptor) != 0) {
        const int closeError = errno;
        ::unlink(temporary.c_str());
        errno = closeError;
        throwErrno("close", temporary);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        errno = renameError;
        throwErrno("rename", file);
    }
}

std::optional<std::string> readWholeFile(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(descriptor);
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(count));
    }
    ::close(descriptor);
    return content;
}

}  // namespace TembraCore
