#pragma once

// Writers that save a transcription result as JSON, SubRip or WebVTT into one output folder.
// Files are written to a temporary file in the folder and renamed over the target, so a failed
// write never leaves a partial file. File names must be plain names: a name with a path
// separator or ".." is rejected.
//
// Subtitle cues hold only words: the decoder's special tokens are dropped, blank lines inside a
// text are left out so that they never split a cue, a cue left without words is not written, an
// end before its start is raised to the start, and WebVTT text is escaped ("&", "<", ">"). A
// result with a time that is not finite is refused, as no reader could place its cue.

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "Murmora/Core/TranscriptionResult.h"

namespace Murmora {

struct ResultWriteError {
    std::string message;
    bool operator==(const ResultWriteError&) const = default;
};

// The written file's absolute file URL, or the error that stopped the write.
using ResultWriteOutcome = std::variant<std::string, ResultWriteError>;

class ResultWriting {
  public:
    virtual ~ResultWriting() = default;

    virtual const std::string& outputDir() const = 0;
    // `to` is the file name without extension; `options` is not read by the built-in writers.
    virtual ResultWriteOutcome write(const TranscriptionResult& result, std::string_view to,
                                     const std::map<std::string, std::string>& options = {}) = 0;

    // "HH:MM:SS<marker>mmm", hours left out unless forced or non-zero. The time is taken as a
    // rounded count of milliseconds, so 2.3 s reads 00:00:02,300; non-finite or negative times
    // read as 0.
    static std::string formatTime(float seconds, bool alwaysIncludeHours,
                                  std::string_view decimalMarker);

  protected:
    // Writes `contents` to outputDir/<to><extension> through a temporary file.
    ResultWriteOutcome writeFile(std::string_view to, std::string_view extension,
                                 const std::string& contents) const;
};

class WriteJSON : public ResultWriting {
  public:
    explicit WriteJSON(std::string outputDir) : outputDir_(std::move(outputDir)) {}
    const std::string& outputDir() const override { return outputDir_; }
    ResultWriteOutcome write(const TranscriptionResult& result, std::string_view to,
                             const std::map<std::string, std::string>& options = {}) override;

  private:
    std::string outputDir_;
};

class WriteSRT : public ResultWriting {
  public:
    explicit WriteSRT(std::string outputDir) : outputDir_(std::move(outputDir)) {}
    const std::string& outputDir() const override { return outputDir_; }
    ResultWriteOutcome write(const TranscriptionResult& result, std::string_view to,
                             const std::map<std::string, std::string>& options = {}) override;

    static std::string formatSegment(int index, float start, float end, std::string_view text);

  private:
    std::string outputDir_;
};

class WriteVTT : public ResultWriting {
  public:
    explicit WriteVTT(std::string outputDir) : outputDir_(std::move(outputDir)) {}
    const std::string& outputDir() const override { return outputDir_; }
    ResultWriteOutcome write(const TranscriptionResult& result, std::string_view to,
                             const std::map<std::string, std::string>& options = {}) override;

    static std::string formatTiming(float start, float end, std::string_view text);

  private:
    std::string outputDir_;
};

}  // namespace Murmora
