#pragma once

// Copies a meeting's summary to the desktop clipboard as plain text.

#include "TembraDesignSystem/Meetings/MeetingDetail.h"

namespace TembraDesignSystem::SummaryClipboard {

// Replaces whatever the clipboard held (every type another application put there) with the
// summary's plain text. Main thread only.
void copy(const MeetingDetail& detail);

}  // namespace TembraDesignSystem::SummaryClipboard
