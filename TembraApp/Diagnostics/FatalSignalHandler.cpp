#include "TembraApp/Diagnostics/FatalSignalHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "TembraCore/Files/PrivateFiles.h"

namespace TembraApp {

using namespace TembraCore;

namespace {

// What the handler writes but cannot compute safely once a signal has arrived. Never freed: a
// crash during static destruction must still find it intact.
struct HandlerState {
    std::string pendingPathPrefix;  // "<folder>/pending-crash-"
    std::string fixedFields;        // "{"appVersion":"…","buildSHA":"…","
};

std::atomic<HandlerState*> handlerState{nullptr};
std::atomic<bool> crashBeingWritten{false};

constexpr int maximumFrames = 128;

// Everything below runs inside the signal handler: no allocation, no locks, no stdio; only
// open, write, close, clock_gettime and getpid, plus backtrace after its warm-up at installation.

class SignalSafeWriter {
  public:
    explicit SignalSafeWriter(int descriptor) : descriptor_(descriptor) {}

    void append(std::string_view text) {
        for (const char character : text) {
            if (used_ == sizeof buffer_)
                flush();
            buffer_[used_++] = character;
        }
    }

    void appendNumber(std::uint64_t value) {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            append(std::string_view(&digits[--count], 1));
    }

    void flush() {
        size_t offset = 0;
        while (offset < used_) {
            const ssize_t written = ::write(descriptor_, buffer_ + offset, used_ - offset);
            if (written <= 0)
                break;
            offset += static_cast<size_t>(written);
        }
        used_ = 0;
    }

  private:
    int descriptor_;
    char buffer_[512];
    size_t used_ = 0;
};

// Formats "<prefix><pid>.json" into `path`; false when it does not fit.
bool pendingPath(const HandlerState& state, char* path, size_t capacity) {
    char digits[20];
    int count = 0;
    auto pid = static_cast<std::uint64_t>(::getpid());
    do {
        digits[count++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid != 0);
    const std::string_view suffix = FatalSignalHandler::pendingFileSuffix;
    const size_t length = state.pendingPathPrefix.size() + count + suffix.size();
    if (length + 1 > capacity)
        return false;
    char* end = std::copy(state.pendingPathPrefix.begin(), state.pendingPathPrefix.end(), path);
    while (count > 0)
        *end++ = digits[--count];
    end = std::copy(suffix.begin(), suffix.end(), end);
    *end = '\0';
    return true;
}

void writePendingCrash(const HandlerState& state, int signalNumber) {
    static char path[4096];
    if (!pendingPath(state, path, sizeof path))
        return;
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t milliseconds = now.tv_sec < 0
                                           ? 0
                                           : static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    void* frames[maximumFrames];
    const int frameCount = ::backtrace(frames, maximumFrames);

    SignalSafeWriter writer(descriptor);
    writer.append(state.fixedFields);
    writer.append("\"signal\":");
    writer.appendNumber(static_cast<std::uint64_t>(signalNumber));
    writer.append(",\"timeMs\":");
    writer.appendNumber(milliseconds);
    writer.append(",\"callStackTree\":{\"callStacks\":[{\"threadAttributed\":true,\"frames\":[");
    for (int index = 0; index < frameCount; ++index) {
        if (index > 0)
            writer.append(",");
        writer.append("{\"address\":");
        writer.appendNumber(reinterpret_cast<std::uintptr_t>(frames[index]));
        writer.append("}");
    }
    writer.append("]}]}}");
    writer.flush();
    ::close(descriptor);
}

void handleFatalSignal(int signalNumber, siginfo_t*, void*) {
    const HandlerState* state = handlerState.load();
    // Only the first crashing thread writes; the file has room for one crash.
    if (state != nullptr && !crashBeingWritten.exchange(true)) {
        writePendingCrash(*state, signalNumber);
    }
    // Let the signal end the process as it would have without us, so that the exit status and any
    // core dump stay the same.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
}

std::string jsonText(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The alternate signal stack lives as long as the process; holding its address here keeps it
// reachable, so leak checking does not take it for lost. A second installation reuses it.
char* alternateStack = nullptr;

void installAlternateStack() {
    const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
    if (alternateStack == nullptr)
        alternateStack = new char[size];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = size;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

}  // namespace

void FatalSignalHandler::install(const std::filesystem::path& pendingDirectory,
                                 std::string_view buildSHA, std::string_view appVersion) {
    try {
        createPrivateDirectories(pendingDirectory);
    } catch (const std::exception&) {
        // The handler still installs: a crash then leaves no file but ends the process as usual.
    }
    auto* state = new HandlerState{
        .pendingPathPrefix = (pendingDirectory / pendingFilePrefix).string(),
        .fixedFields =
            "{\"appVersion\":" + jsonText(appVersion) + ",\"buildSHA\":" + jsonText(buildSHA) + ",",
    };
    handlerState.store(state);

    // The first backtrace() loads the unwinder, which allocates; do it now, not in the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    installAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

bool FatalSignalHandler::isPendingCrashFileName(std::string_view fileName) {
    return fileName.size() > pendingFilePrefix.size() + pendingFileSuffix.size() &&
           fileName.starts_with(pendingFilePrefix) && fileName.ends_with(pendingFileSuffix);
}

}  // namespace TembraApp
