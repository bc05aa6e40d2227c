#include "TembraCore/Logging/RollingFileLogSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore {

namespace fs = std::filesystem;

RollingFileLogSink::RollingFileLogSink(fs::path directory, std::string baseName,
                                       CreateAttributes extraCreateAttributes)
    : directory_(std::move(directory)),
      baseName_(std::move(baseName)),
      extraCreateAttributes_(extraCreateAttributes) {}

RollingFileLogSink::~RollingFileLogSink() {
    closeHandle();
}

Async::Task<void> RollingFileLogSink::write(std::string line) {
    co_await enter();
    writeNow(line);
}

Async::Task<void> RollingFileLogSink::close() {
    co_await enter();
    closeHandle();
}

fs::path RollingFileLogSink::fileURL(int index) const {
    return directory_ / (baseName_ + "." + std::to_string(index) + ".log");
}

fs::path RollingFileLogSink::currentFileURL() const {
    return directory_ / (baseName_ + ".log");
}

void RollingFileLogSink::writeNow(const std::string& line) {
    std::string bytes = line;
    bytes.push_back('\n');
    openIfNeeded();
    if (handle_ < 0)
        return;
    if (currentByteCount_ + static_cast<std::int64_t>(bytes.size()) > maxBytes) {
        rotate();
        openIfNeeded();
        if (handle_ < 0)
            return;
    }
    if (::lseek(handle_, 0, SEEK_END) < 0)
        return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(handle_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // A short write still grew the file; count what is really there so rotation stays honest.
    currentByteCount_ += static_cast<std::int64_t>(written);
}

void RollingFileLogSink::openIfNeeded() {
    if (handle_ >= 0)
        return;
    try {
        createPrivateDirectories(directory_);
    } catch (const fs::filesystem_error&) {
        return;
    }
    const fs::path current = currentFileURL();
    const mode_t mode = extraCreateAttributes_.posixPermissions.value_or(0600);
    const int created = ::open(current.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (created >= 0) {
        // The process umask must not widen or narrow what was asked for.
        ::fchmod(created, mode);
        ::close(created);
    }
    handle_ = ::open(current.c_str(), O_WRONLY | O_CLOEXEC);
    if (handle_ < 0)
        return;
    struct stat info {};
    currentByteCount_ = ::fstat(handle_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

void RollingFileLogSink::rotate() {
    closeHandle();
    currentByteCount_ = 0;
    std::error_code ignored;
    fs::remove(fileURL(maxFiles - 1), ignored);
    for (int index = maxFiles - 2; index >= 1; --index) {
        if (!fs::exists(fileURL(index), ignored))
            continue;
        fs::remove(fileURL(index + 1), ignored);
        fs::rename(fileURL(index), fileURL(index + 1), ignored);
    }
    if (fs::exists(currentFileURL(), ignored)) {
        fs::remove(fileURL(1), ignored);
        fs::rename(currentFileURL(), fileURL(1), ignored);
    }
}

void RollingFileLogSink::closeHandle() {
    if (handle_ < 0)
        return;
    ::close(handle_);
    handle_ = -1;
}

}  // namespace TembraCore
