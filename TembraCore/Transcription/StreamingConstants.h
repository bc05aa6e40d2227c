#pragma once

// The two constants every streaming policy shares.

namespace TembraCore {

// A word counts as at or after the commit horizon when it starts no more than this before it.
inline constexpr double boundarySlackSeconds = 0.5;
// A measured loudness below this (dBFS) is inaudible.
inline constexpr double audibleFloorDBFS = -50.0;

}  // namespace TembraCore
