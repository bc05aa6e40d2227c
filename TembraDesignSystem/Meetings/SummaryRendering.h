#pragma once

// A meeting's summary as it leaves the application: plain text for the clipboard and the plain
// body of an e-mail, and an HTML fragment for the rich body. Both forms hold the same parts in the
// same order (title, overview, sections with bullets and children, key topics, action items).

#include <string>

#include "TembraDesignSystem/Meetings/MeetingDetail.h"

namespace TembraDesignSystem::SummaryRendering {

// Lines joined by single line feeds, with none after the last.
std::string plainText(const MeetingDetail& detail);
// Block elements one per line, every text from the meeting escaped; no document wrapper.
std::string html(const MeetingDetail& detail);
// " — name, due" from the present, non-empty assignee name and due text; empty when neither.
std::string actionItemSuffix(const MeetingActionItemRow& item);
// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string escape(const std::string& text);

}  // namespace TembraDesignSystem::SummaryRendering
