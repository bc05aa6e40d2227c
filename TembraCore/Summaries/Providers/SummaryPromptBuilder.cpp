#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Summaries/Providers/PromptEmailGuard.h"

namespace TembraCore {

namespace summary_prompt_builder_detail {

// The reply templates are the summariser's behaviour: their wording and line breaks are fixed.
constexpr std::string_view meetingTemplate =
    R"tpl(Respond with ONLY a JSON object (no markdown, no code fences, no prose outside the JSON) matching:
{
  "summary": "<1-2 sentence plain-text abstract: the single most important outcome or purpose of the meeting>",
  "sections": [
    {
      "heading": "<a short topic label for this part of the meeting, e.g. \"Q3 goals alignment\">",
      "bullets": [
        {
          "text": "<one specific point — keep exact numbers, names, dates, and decisions verbatim>",
          "children": ["<a sub-point under this bullet>", ...]
        }
      ]
    }
  ],
  "key_topics": ["<short topic label>", ...],
  "action_items": [
    {
      "description": "<the task, imperative, concise>",
      "assignee_type": "speaker" | "team" | "unassigned",
      "assignee_name": "<the attendee label this is assigned to, or null>",
      "due_date": "<the calendar day this is due as yyyy-MM-dd, or null>"
    }
  ]
}

Write the "sections" outline as the heart of the summary — this is where the reader gets the real
content, so make it specific and complete:
- Group the discussion into 2-6 sections by topic, in the order they were discussed. Each "heading"
  names the topic (a few words, sentence case, no trailing punctuation).
- Under each heading, write concrete bullets. Preserve exact figures, dates, names, targets, and
  decisions VERBATIM (e.g. "PMA target: 4,462", not "a PMA target was set"). Never round, generalize,
  or drop a specific number or name that was stated.
- Use "children" only for genuine sub-points of a bullet (one level of nesting; a child is a plain
  string, never itself nested). Most bullets have no children.
- Capture decisions, disagreements, open questions, and who owns what — not just neutral facts.
- Do not pad. If a topic had little content, one bullet is fine. Omit filler.

Keep "summary" to 1-2 sentences (the abstract) — the detail belongs in "sections", not here.
Use the attendee labels provided for assignee_name; never invent names, and never abbreviate or
anonymize a name that was stated (write the attendee label as given, not initials). Use "unassigned"
when no specific owner is clear, and "team" for the whole group. Write in sentence case, no
exclamation marks, no emoji.

Give "due_date" only when the transcript states or clearly implies a specific day — resolve
"tomorrow", "by Friday", "end of next week" against the recorded date given above. Use null when no
day was stated or you are not sure. Never invent a date.)tpl";

constexpr std::string_view lectureTemplate =
    R"tpl(Respond with ONLY a JSON object (no markdown, no code fences, no prose outside the JSON) matching:
{
  "summary": "<1-2 sentence plain-text abstract: what this lecture covered and why it matters>",
  "sections": [
    {
      "heading": "<a short topic label for this part of the lecture, e.g. \"Binary search trees\">",
      "bullets": [
        {
          "text": "<one specific point — keep exact definitions, formulas, numbers, dates, and examples verbatim>",
          "children": ["<a sub-point under this bullet>", ...]
        }
      ]
    }
  ],
  "key_topics": ["<short topic label>", ...],
  "action_items": [
    {
      "description": "<the assignment, reading, or task, imperative, concise>",
      "assignee_type": "unassigned",
      "assignee_name": null,
      "due_date": "<the calendar day this is due as yyyy-MM-dd, or null>"
    }
  ]
}

Write the "sections" outline as study notes — this is what the student will revise from, so make it
specific and complete:
- Group the lecture into 2-6 sections by topic, in the order they were taught. Each "heading" names
  the concept (a few words, sentence case, no trailing punctuation).
- Under each heading, write concrete bullets. Preserve definitions, formulas, theorems, worked
  examples, dates, and figures VERBATIM (e.g. "O(log n) average case", not "efficient on average").
  Never round, generalize, or drop a specific the instructor stated.
- Use "children" only for genuine sub-points of a bullet (one level of nesting; a child is a plain
  string, never itself nested). Most bullets have no children.
- Capture what the instructor emphasized, common mistakes they warned about, and anything flagged as
  exam-relevant — not just neutral facts.
- Do not pad. If a topic had little content, one bullet is fine. Omit filler.

Keep "summary" to 1-2 sentences (the abstract) — the detail belongs in "sections", not here.
Put every assignment, reading, or deadline that was announced in "action_items"; give its "due_date"
as yyyy-MM-dd when the instructor stated or clearly implied the day (resolve relative wording against
the recorded date given above), else null. Never invent a date. Always use "unassigned" for
assignee_type and null for assignee_name. Write in sentence case, no exclamation marks, no emoji.)tpl";

constexpr std::string_view overviewInstruction =
    "Summarize this calendar event description into 2-3 short overview bullets. Put each bullet as "
    "a string in \"key_topics\", a one-line gist in \"summary\", and leave both \"sections\" and "
    "\"action_items\" as empty arrays. Use the JSON object below.";

std::string_view roleSentence(SummaryPromptRegister promptRegister) {
    return promptRegister == SummaryPromptRegister::lecture
               ? "You are a lecture-notes assistant."
               : "You are a meeting-summary assistant.";
}

std::string_view replyTemplate(SummaryPromptRegister promptRegister) {
    return promptRegister == SummaryPromptRegister::lecture ? lectureTemplate : meetingTemplate;
}

std::string_view meetingInstruction(SummaryChunk::Role role) {
    switch (role) {
        case SummaryChunk::Role::singlePass:
            return "Summarize this meeting transcript into the JSON object below — a 1-2 sentence "
                   "\"summary\", a specific \"sections\" outline, \"key_topics\", and "
                   "\"action_items\".";
        case SummaryChunk::Role::map:
            return "Summarize this PART of a longer meeting transcript into the JSON object below. "
                   "It is one chunk; capture only the topics, specifics, and action items it "
                   "contains — as \"sections\" with concrete bullets. Do not summarize the whole "
                   "meeting.";
        case SummaryChunk::Role::reduce:
            return "Merge these partial meeting summaries into ONE JSON object below. Concatenate "
                   "the sections in order, merging any that share a heading (keep every distinct "
                   "bullet and its specifics — never drop a number, name, or decision). "
                   "De-duplicate \"key_topics\" and \"action_items\". Write one coherent 1-2 "
                   "sentence \"summary\" for the whole meeting.";
        case SummaryChunk::Role::overview:
            return overviewInstruction;
    }
    return overviewInstruction;
}

std::string_view lectureInstruction(SummaryChunk::Role role) {
    switch (role) {
        case SummaryChunk::Role::singlePass:
            return "Turn this class-lecture transcript into structured study notes — the JSON "
                   "object below: a 1-2 sentence \"summary\", a specific \"sections\" outline, "
                   "\"key_topics\", and \"action_items\" for any assignments or deadlines that "
                   "were announced.";
        case SummaryChunk::Role::map:
            return "Turn this PART of a longer class-lecture transcript into the JSON object "
                   "below. It is one chunk; capture only the topics, specifics, and announced "
                   "assignments it contains — as \"sections\" with concrete bullets. Do not "
                   "summarize the whole lecture.";
        case SummaryChunk::Role::reduce:
            return "Merge these partial lecture notes into ONE JSON object below. Concatenate the "
                   "sections in order, merging any that share a heading (keep every distinct "
                   "bullet and its specifics — never drop a definition, formula, or date). "
                   "De-duplicate \"key_topics\" and \"action_items\". Write one coherent 1-2 "
                   "sentence \"summary\" for the whole lecture.";
        case SummaryChunk::Role::overview:
            return overviewInstruction;
    }
    return overviewInstruction;
}

std::string userText(const SummaryRequest& request) {
    std::string labels;
    for (const auto& attendee : request.attendees) {
        if (attendee.label.empty())
            continue;
        if (!labels.empty())
            labels += ", ";
        labels += attendee.label;
    }
    std::string text = "Attendees: " + (labels.empty() ? std::string("(none identified)") : labels);
    if (request.chunk.role != SummaryChunk::Role::overview && request.occurrence)
        text += "\n" + request.occurrence->promptLine();
    text += "\n\nTranscript:\n";
    text += request.chunk.scrubbedText;
    return text;
}

}  // namespace summary_prompt_builder_detail

namespace SummaryPromptBuilder {

std::string_view instruction(SummaryChunk::Role role, SummaryPromptRegister promptRegister) {
    return promptRegister == SummaryPromptRegister::lecture
               ? summary_prompt_builder_detail::lectureInstruction(role)
               : summary_prompt_builder_detail::meetingInstruction(role);
}

AssembledPrompt build(const SummaryRequest& request) {
    using namespace summary_prompt_builder_detail;
    std::string system(roleSentence(request.register_));
    system += ' ';
    system += instruction(request.chunk.role, request.register_);
    system += '\n';
    system += replyTemplate(request.register_);
    return AssembledPrompt{PromptEmailGuard::strip(system, "system"),
                           PromptEmailGuard::strip(userText(request), "user")};
}

std::string attendeeLabel(const std::optional<std::string>& displayName,
                          const std::optional<std::string>& email) {
    if (displayName) {
        std::string trimmed = trimmingWhitespaceAndNewlines(*displayName);
        if (!trimmed.empty())
            return trimmed;
    }
    if (!email)
        return {};
    const std::size_t start = email->find_first_not_of('@');
    if (start == std::string::npos)
        return {};
    return email->substr(start, email->find('@', start) - start);
}

}  // namespace SummaryPromptBuilder

}  // namespace TembraCore
