#include "TembraApp/LiveMeeting/MemoryPressureWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

std::unique_ptr<MemoryPressureWatcher> MemoryPressureWatcher::start(
    std::function<void()> onPressure, const std::string& path) {
    const TembraCore::TembraLogger log("transcription");
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        log.info("memory pressure: no stall trigger available — idle release only");
        return nullptr;
    }
    const std::string trigger =
        "some " + std::to_string(stallMicroseconds) + " " + std::to_string(windowMicroseconds);
    if (::write(fd, trigger.c_str(), trigger.size() + 1) < 0) {
        ::close(fd);
        log.info("memory pressure: no stall trigger available — idle release only");
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<MemoryPressureWatcher>(
        new MemoryPressureWatcher(fd, wake, std::move(onPressure)));
}

MemoryPressureWatcher::MemoryPressureWatcher(int pressureFd, int wakeFd,
                                             std::function<void()> onPressure)
    : pressureFd_(pressureFd), wakeFd_(wakeFd), onPressure_(std::move(onPressure)) {
    thread_ = std::thread([this] { run(); });
}

MemoryPressureWatcher::~MemoryPressureWatcher() {
    cancel();
    if (thread_.joinable())
        thread_.join();
    ::close(pressureFd_);
    ::close(wakeFd_);
}

void MemoryPressureWatcher::cancel() {
    if (cancelled_.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void MemoryPressureWatcher::run() {
    pollfd fds[2] = {{pressureFd_, POLLPRI, 0}, {wakeFd_, POLLIN, 0}};
    while (!cancelled_.load()) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (cancelled_.load() || (fds[1].revents & POLLIN))
            return;
        if (fds[0].revents & POLLERR)
            return;
        if (fds[0].revents & POLLPRI) {
            Async::MainActor::executor().post([handler = onPressure_] { handler(); });
        }
    }
}

}  // namespace TembraApp
