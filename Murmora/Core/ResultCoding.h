#pragma once

// JSON values of the result records. Internal: include from .cpp files only.

#include "Murmora/Core/JSONCoding.h"
#include "Murmora/Core/TranscriptionResult.h"
#include "Murmora/Core/TranscriptionTimings.h"

namespace Murmora::JSONCoding {

Json encode(const TranscriptionTimings& timings);
TranscriptionTimings decodeTimings(const Json& object);
Json encode(const WordTiming& word);
WordTiming decodeWordTiming(const Json& object);
Json encode(const TranscriptionSegment& segment);
TranscriptionSegment decodeSegment(const Json& object);
Json encode(const TranscriptionResult& result);

}  // namespace Murmora::JSONCoding
