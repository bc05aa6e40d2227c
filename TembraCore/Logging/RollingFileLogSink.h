#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Async/Actor.h"

namespace TembraCore {

// Appends lines to "<baseName>.log" in a folder and rotates it before a line would take it past
// 1 MiB, keeping "<baseName>.1.log" (newest) to "<baseName>.9.log". File errors are swallowed: a
// line that cannot be written is lost, and the next write tries to open the file again.
class RollingFileLogSink : public Async::Actor {
  public:
    static constexpr std::int64_t maxBytes = 1'048'576;
    static constexpr int maxFiles = 10;

    // Attributes of a newly created current file beyond the default owner-only mode.
    struct CreateAttributes {
        std::optional<mode_t> posixPermissions;
    };

    RollingFileLogSink(std::filesystem::path directory, std::string baseName,
                       CreateAttributes extraCreateAttributes = {});
    ~RollingFileLogSink() override;

    // Writes one line (without its line end); never fails.
    Async::Task<void> write(std::string line);
    // Closes the file; a later write reopens it.
    Async::Task<void> close();

    std::filesystem::path fileURL(int index) const;
    std::filesystem::path currentFileURL() const;

  private:
    void writeNow(const std::string& line);
    void openIfNeeded();
    void rotate();
    void closeHandle();

    const std::filesystem::path directory_;
    const std::string baseName_;
    const CreateAttributes extraCreateAttributes_;
    int handle_ = -1;
    std::int64_t currentByteCount_ = 0;
};

}  // namespace TembraCore
