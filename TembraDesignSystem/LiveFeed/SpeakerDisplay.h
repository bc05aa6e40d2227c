#pragma once

// The one set of rules naming a speaker of a recording: the words, the avatar letters and the
// avatar tint. Every live and stored-transcript view goes through these so one voice reads the
// same everywhere. Pure functions, safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "TembraCore/Transcription/TranscriptionSession.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct SpeakerDisplay {
    SpeakerDisplay() = delete;

    // Where the name is shown; only the wording of an unnamed, unnumbered far-side voice differs.
    enum class Surface { feed, transcript };

    static DisplayText displayName(TembraCore::Speaker speaker, Surface surface,
                                   const std::optional<std::string>& resolvedName,
                                   std::optional<std::int64_t> ordinal, bool pending);
    static std::string initials(TembraCore::Speaker speaker,
                                const std::optional<std::string>& resolvedName,
                                std::optional<std::int64_t> ordinal);
    // The first character of each of the first two space-separated words, upper-cased; none when
    // the name has no words.
    static std::optional<std::string> initials(const std::optional<std::string>& name);
    // Only an assigned far-side voice is tinted, by the person's stable slot in the data colours.
    static std::optional<TokenColor> tint(TembraCore::Speaker speaker,
                                          const std::optional<std::string>& assignedPersonId,
                                          const Palette& palette);
};

}  // namespace TembraDesignSystem
