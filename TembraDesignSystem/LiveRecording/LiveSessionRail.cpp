#include "TembraDesignSystem/LiveRecording/LiveSessionRail.h"

#include <vector>

#include <QString>

#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraIconButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveRecording/LiveBentoPane.h"
#include "TembraDesignSystem/LiveRecording/LiveDot.h"
#include "TembraDesignSystem/LiveRecording/LiveSessionElapsedClock.h"
#include "TembraDesignSystem/Student/CodeEyebrow.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace live_session_rail_detail {

UI::View statusRow(const Theme& theme, const LiveSessionRailSession& session) {
    UI::Font statusFont = theme.font(10, TembraWeight::regular);
    statusFont.tracking = 0.6;
    const std::string word =
        Strings::localized({session.isPaused ? "live.paused" : "live.status.recording", {}});
    std::vector<UI::View> row{
        UI::View(LiveMarkIndicator(session.isPaused, 20)).tag("railMark"),
        UI::Text(QString::fromStdString(word).toUpper().toStdString())
            .font(statusFont)
            .foregroundColor(toColor(theme.palette.inkTertiary))
            .tag("railStatus"),
    };
    if (session.onClose) {
        row.push_back(UI::Spacer(0));
        row.push_back(UI::View(TembraIconButton(IconName::close, {"common.close", {}},
                                                TembraButton::Size::md, false, session.onClose))
                          .tag("railClose"));
    }
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(row));
}

// The lecture's time words, else the calendar facts' line; none when neither has text.
struct MetaLine {
    std::string text;
    std::optional<TembraCore::EventHue> hue;
};

std::optional<MetaLine> metaLine(const LiveSessionRailSession& session) {
    if (const auto& lecture = session.lectureIdentity;
        lecture && lecture->whenText && !lecture->whenText->empty()) {
        return MetaLine{*lecture->whenText, lecture->hue};
    }
    if (session.facts) {
        if (auto text = session.facts->metaLine()) {
            return MetaLine{std::move(*text), session.facts->hue};
        }
    }
    return std::nullopt;
}

UI::View metaLineView(const Theme& theme, const MetaLine& line) {
    std::vector<UI::View> row;
    if (line.hue) {
        row.push_back(UI::Circle(toColor(theme.palette.eventColors(*line.hue).ink))
                          .frame(6, 6)
                          .tag("railMetaDot"));
    }
    row.push_back(UI::Text(line.text)
                      .font(theme.tabularFont(11, TembraWeight::regular))
                      .foregroundColor(toColor(theme.palette.inkTertiary))
                      .lineLimit(1)
                      .truncation(UI::TextTruncation::middle)
                      .tag("railMetaText"));
    return UI::HStack(UI::VerticalAlignment::center, 6, std::move(row))
        .padding(UI::EdgeInsets{3, 0, 0, 0})
        .tag("railMeta");
}

UI::View controlsRow(const LiveSessionRailSession& session) {
    std::vector<UI::View> row;
    if (session.onPauseResume) {
        const auto control = LiveSessionRailHeader::pauseControl(session.isPaused);
        row.push_back(UI::View(TembraButton(LocalizedKey{control.titleKey, {}},
                                            TembraButton::Role::secondary, TembraButton::Size::sm,
                                            control.icon, false, false, session.onPauseResume))
                          .fixedSize()
                          .tag("railPauseResume"));
    }
    row.push_back(
        UI::View(TembraButton(LocalizedKey{"live.action.stop", {}}, TembraButton::Role::danger,
                              TembraButton::Size::sm, IconName::stop, false, false, session.onStop))
            .fixedSize()
            .tag("railStop"));
    if (session.onPopOut) {
        row.push_back(UI::View(TembraIconButton(IconName::popout, {"live.action.popOut", {}},
                                                TembraButton::Size::md, false, session.onPopOut))
                          .tag("railPopOut"));
    }
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(row))
        .padding(UI::EdgeInsets{12, 0, 8, 0})
        .tag("railControls");
}

}  // namespace live_session_rail_detail

LiveSessionRailHeader::PauseControl LiveSessionRailHeader::pauseControl(bool isPaused) {
    return isPaused ? PauseControl{"live.action.resume", IconName::play}
                    : PauseControl{"live.action.pause", IconName::pause};
}

UI::View LiveSessionRailHeader::body(UI::Context& context) const {
    namespace D = live_session_rail_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> block{D::statusRow(theme, session)};
    const auto& lecture = session.lectureIdentity;
    const bool showsEyebrow = lecture && lecture->code && !lecture->code->empty();
    if (showsEyebrow) {
        block.push_back(UI::View(CodeEyebrow(*lecture->code,
                                             lecture->hue.value_or(TembraCore::EventHue::graphite)))
                            .padding(UI::EdgeInsets{12, 0, 0, 0}));
    }
    block.push_back(UI::Text(session.title)
                        .font(theme.font(15, TembraWeight::semibold))
                        .foregroundColor(toColor(theme.palette.ink))
                        .lineLimit(2)
                        .truncation(UI::TextTruncation::tail)
                        .padding(UI::EdgeInsets{showsEyebrow ? 2.0 : 8.0, 0, 0, 0})
                        .tag("railTitle"));
    if (const auto line = D::metaLine(session)) {
        block.push_back(D::metaLineView(theme, *line));
    }
    block.push_back(UI::View(LiveSessionElapsedClock(session.clock, session.isPaused)));
    block.push_back(D::controlsRow(session));

    return UI::VStack(UI::HorizontalAlignment::leading, 0,
                      {UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(block))
                           .padding(UI::EdgeInsets{8, 8, 0, 8})
                           .tag("railSession"),
                       UI::View(LiveSessionCautionBlock(session.clock, session.onOpenSettingsRoute,
                                                        session.onDismissEchoHint))})
        .tag("railHeader");
}

UI::View LiveSessionRail::body(UI::Context&) const {
    const LiveSessionRailSession top = session;
    return UI::View(LiveBentoPane(feedModel, interimModel, assignment, showsActionsCard,
                                  showsLectureEndsCard, speakersFootnoteKey, actionsCollapsed,
                                  speakersCollapsed, endsCollapsed,
                                  [&top] { return UI::View(LiveSessionRailHeader(top)); }))
        .tag("liveSessionRail");
}

}  // namespace TembraDesignSystem
