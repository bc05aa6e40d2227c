#include "TembraDesignSystem/Icons/IconGeometry.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "TembraDesignSystem/Icons/IconPathParser.h"

namespace TembraDesignSystem {

namespace {

using namespace IconGeometry;
using E = std::vector<Element>;

constexpr std::string_view starPath =
    "M11.38 5.66C11.7933 4.7533 12.2067 4.7533 12.62 5.66L14.41 9.58L18.69 10.07"
    "C19.6833 10.1833 19.81 10.58 19.07 11.26L15.9 14.17L16.76 18.39"
    "C16.9533 19.37 16.6167 19.6133 15.75 19.12L12 17L8.25 19.12"
    "C7.3833 19.6133 7.0467 19.37 7.24 18.39L8.1 14.17L4.93 11.26"
    "C4.19 10.58 4.3167 10.1833 5.31 10.07L9.59 9.58Z";
constexpr std::string_view sparklePath =
    "M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z";
constexpr std::string_view eyePath = "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7-10-7-10-7z";
constexpr std::string_view shieldPath = "M12 3.2 5 6v6c0 4.4 3 7.4 7 8.8 4-1.4 7-4.4 7-8.8V6z";
constexpr std::string_view externalPath =
    "M14 4h6v6M20 4l-9 9M18 14v4.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 "
    "1 "
    "5.5 6H10";

const std::map<IconName, E>& iconTable() {
    using N = IconName;
    static const std::map<IconName, E> icons{
        {N::home,
         {PathData{
             "M4.5 10.8 12 4.5l7.5 6.3V19a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1zM9.8 20v-5.5h4.4V20"}}},
        {N::calendar, {RoundedRect{4, 5, 16, 15, 2.5}, PathData{"M4 9.5h16M8.5 3v4M15.5 3v4"}}},
        {N::live, {PathData{"M12 3v18M7 7v10M17 7v10M3 10.5v3M21 10.5v3"}}},
        {N::tasks, {RoundedRect{4, 4, 16, 16, 2.5}, PathData{"M8.5 12l2.5 2.5 4.5-5"}}},
        {N::meetings, {RoundedRect{3, 6, 13, 12, 2}, PathData{"M16 10.5l5-3v9l-5-3"}}},
        {N::transcripts, {RoundedRect{5, 3, 14, 18, 2}, PathData{"M8.5 8h7M8.5 12h7M8.5 16h4"}}},
        {N::insights, {PathData{"M5 19v-6M10 19V6M15 19v-9M20 19V4"}}},
        {N::brief,
         {RoundedRect{4, 3, 16, 18, 2}, PathData{"M8 8h8M8 12h8M8 16h4"},
          CircleShape{17.5, 16.5, 3.5}}},
        {N::consent, {PathData{shieldPath}, PathData{"M9.5 12.5h5"}}},
        {N::tags,
         {PathData{"M4 4.8A.8.8 0 0 1 4.8 4h6.4a1 1 0 0 1 .7.3l8 8a1 1 0 0 1 0 1.4l-6.2 6.2a1 1 0 "
                   "0 1-1.4 0l-8-8a1 1 0 0 1-.3-.7z"},
          CircleShape{8.4, 8.4, 1.2}}},
        {N::wiki,
         {PathData{"M4 5.5A1.5 1.5 0 0 1 5.5 4H11v16H5.5A1.5 1.5 0 0 1 4 18.5zM20 5.5A1.5 1.5 0 0 "
                   "0 18.5 4H13v16h5.5a1.5 1.5 0 0 0 1.5-1.5z"}}},
        {N::people,
         {CircleShape{9, 8, 3.2}, PathData{"M3.5 19c.6-3.2 2.8-5 5.5-5s4.9 1.8 5.5 5"},
          CircleShape{17, 9, 2.4}, PathData{"M16 14.2c2.3 0 4 1.5 4.5 4.3"}}},
        {N::settings,
         {CircleShape{12, 12, 3.2},
          PathData{"M12 3.5v2.4M12 18.1v2.4M20.5 12h-2.4M5.9 12H3.5M18 6l-1.7 1.7M7.7 16.3 6 18M18 "
                   "18l-1.7-1.7M7.7 7.7 6 6"}}},
        {N::search, {CircleShape{11, 11, 6}, PathData{"M15.5 15.5 20 20"}}},
        {N::bell,
         {PathData{"M18 8a6 6 0 10-12 0c0 7-3 9-3 9h18s-3-2-3-9"},
          PathData{"M13.7 21a2 2 0 01-3.4 0"}}},
        {N::sun,
         {CircleShape{12, 12, 4}, PathData{"M12 3v2M12 19v2M3 12h2M19 12h2M5.6 5.6l1.4 1.4M17 "
                                           "17l1.4 1.4M5.6 18.4 7 17M17 7l1.4-1.4"}}},
        {N::moon, {PathData{"M21 12.8A9 9 0 1111.2 3a7 7 0 009.8 9.8z"}}},
        {N::more, {CircleShape{5, 12, 1.6}, CircleShape{12, 12, 1.6}, CircleShape{19, 12, 1.6}}},
        {N::eye, {PathData{eyePath}, CircleShape{12, 12, 3}}},
        {N::eyeoff, {PathData{eyePath}, PathData{"M4 4l16 16"}}},
        {N::plus, {PathData{"M12 5v14M5 12h14"}}},
        {N::check, {PathData{"M5 12.5l4.5 4.5L19 7.5"}}},
        {N::arrowright, {PathData{"M5 12h14M13 6l6 6-6 6"}}},
        {N::arrowleft, {PathData{"M19 12H5M11 6l-6 6 6 6"}}},
        {N::chevright, {PathData{"M9 6l6 6-6 6"}}},
        {N::chevleft, {PathData{"M15 6l-6 6 6 6"}}},
        {N::chevdown, {PathData{"M6 9l6 6 6-6"}}},
        {N::chevup, {PathData{"M6 15l6-6 6 6"}}},
        {N::chevupdown, {PathData{"M8 9.5l4-4 4 4M8 14.5l4 4 4-4"}}},
        {N::close, {PathData{"M6 6l12 12M18 6L6 18"}}},
        {N::panelleft, {RoundedRect{3.5, 4.5, 17, 15, 2}, PathData{"M9.5 4.5v15"}}},
        {N::mic, {RoundedRect{9, 3, 6, 11, 3}, PathData{"M6 11a6 6 0 0 0 12 0M12 17v4"}}},
        {N::micoff,
         {RoundedRect{9, 3, 6, 11, 3}, PathData{"M6 11a6 6 0 0 0 12 0M12 17v4M4 4l16 16"}}},
        {N::play, {PathData{"M7 4.5v15l12-7.5z"}}},
        {N::stop, {RoundedRect{6, 6, 12, 12, 2}}},
        {N::pause, {PathData{"M8 5v14M16 5v14"}}},
        {N::download, {PathData{"M12 4v11M7 10l5 5 5-5M5 20h14"}}},
        {N::upload, {PathData{"M12 16V5M7 10l5-5 5 5M5 20h14"}}},
        {N::link,
         {PathData{"M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 "
                   "4 0 0 0 5.7 5.7l1-1"}}},
        {N::copy,
         {RoundedRect{8, 8, 12, 12, 2},
          PathData{
              "M16 8V5.5A1.5 1.5 0 0 0 14.5 4h-9A1.5 1.5 0 0 0 4 5.5v9A1.5 1.5 0 0 0 5.5 16H8"}}},
        {N::clock, {CircleShape{12, 12, 8.5}, PathData{"M12 7.5V12l3 2"}}},
        {N::mappin,
         {PathData{"M12 21s-6.5-5.6-6.5-11a6.5 6.5 0 0 1 13 0c0 5.4-6.5 11-6.5 11z"},
          CircleShape{12, 10, 2.3}}},
        {N::pin, {PathData{"M9 3h6l-1 7 4 3v2H6v-2l4-3z"}, PathData{"M12 15v6"}}},
        {N::video, {RoundedRect{3, 6, 13, 12, 2}, PathData{"M16 10l5-3v10l-5-3"}}},
        {N::user, {CircleShape{12, 8, 3.5}, PathData{"M5 20c.8-3.8 3.6-6 7-6s6.2 2.2 7 6"}}},
        {N::merge, {PathData{"M7 4v5c0 3 5 4 5 7v4M17 4v5c0 3-5 4-5 7"}}},
        {N::filter, {PathData{"M4 5h16l-6 7.5V19l-4 1.5v-8z"}}},
        {N::sort, {PathData{"M7 4v16M4 17l3 3 3-3M17 20V4M14 7l3-3 3 3"}}},
        {N::signout,
         {PathData{
             "M14 4h4.5A1.5 1.5 0 0 1 20 5.5v13a1.5 1.5 0 0 1-1.5 1.5H14M10 16l-4-4 4-4M6 12h10"}}},
        {N::warn, {PathData{"M12 4 2.8 19.5h18.4zM12 10v4.5M12 17.2v.1"}}},
        {N::info, {CircleShape{12, 12, 8.5}, PathData{"M12 11v5.5M12 7.8v.1"}}},
        {N::shield, {PathData{shieldPath}, PathData{"m9.3 12 1.9 1.9 3.6-3.9"}}},
        {N::sparkle, {PathData{sparklePath}}},
        {N::refresh,
         {PathData{"M20 11a8 8 0 0 0-14.3-4.3L4 8.5M4 4v4.5h4.5M4 13a8 8 0 0 0 14.3 4.3L20 15.5M20 "
                   "20v-4.5h-4.5"}}},
        {N::trash,
         {PathData{"M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13a1.5 1.5 0 0 0 1.5 1.4h6a1.5 1.5 0 0 0 "
                   "1.5-1.4l1-13M10 10.5v6M14 10.5v6"}}},
        {N::key, {CircleShape{8, 15, 4}, PathData{"M11 12l8-8M16 7l2.5 2.5M14 9l2 2"}}},
        {N::grip,
         {CircleShape{9, 6, 1.3}, CircleShape{15, 6, 1.3}, CircleShape{9, 12, 1.3},
          CircleShape{15, 12, 1.3}, CircleShape{9, 18, 1.3}, CircleShape{15, 18, 1.3}}},
        {N::mail, {RoundedRect{3.5, 5.5, 17, 13, 2}, PathData{"M4 7l8 6 8-6"}}},
        {N::courses,
         {RoundedRect{4, 15.9, 16, 3.6, 1}, RoundedRect{6, 12.3, 13, 3.6, 1},
          RoundedRect{5, 8.7, 14.5, 3.6, 1},
          PathData{"M8 8.7V5.6a1 1 0 0 1 1-1h6.5a1 1 0 0 1 1 1v3.1"}}},
        {N::book,
         {PathData{"M5 4.5A1.5 1.5 0 0 1 6.5 3H19v15H6.5A1.5 1.5 0 0 0 5 19.5zM5 19.5A1.5 1.5 0 0 "
                   "0 6.5 21H19"}}},
        {N::notebook, {RoundedRect{5, 3, 14, 18, 2}, PathData{"M9 3v18M12 7.5h4"}}},
        {N::note,
         {PathData{"M6 3.5h8l4.5 4.5V19a1.5 1.5 0 0 1-1.5 1.5H6A1.5 1.5 0 0 1 4.5 19V5A1.5 1.5 0 0 "
                   "1 6 3.5zM14 3.5V8h4.5"}}},
        {N::pencil, {PathData{"M4 20l1-4.5L15.5 5a2 2 0 0 1 2.8 0l.7.7a2 2 0 0 1 0 2.8L8.5 19z"}}},
        {N::undo,
         {PathData{"M9 4l-5 5 5 5"},
          PathData{"M4 9h10.5a5.5 5.5 0 015.5 5.5a5.5 5.5 0 01-5.5 5.5H11"}}},
        {N::redo,
         {PathData{"M15 4l5 5-5 5"},
          PathData{"M20 9H9.5A5.5 5.5 0 0 0 4 14.5a5.5 5.5 0 0 0 5.5 5.5H13"}}},
        {N::pinFilled, {PathData{"M9 3h6l-1 7 4 3v2h-4.5v6h-3v-6H6v-2l4-3z"}}},
        {N::sparkleFilled, {PathData{sparklePath}}},
        {N::star, {PathData{starPath}}},
        {N::starFilled, {PathData{starPath}}},
        {N::highlighter, {PathData{"M9 14l-4 4v2h5l3-3M9 14l7-9 4 3-7 9zM4 21h16"}}},
        {N::image,
         {RoundedRect{3.5, 4.5, 17, 15, 2}, CircleShape{9, 9.5, 1.8},
          PathData{"M4 17l4.5-4.5 3.5 3.5 3-3 5 5"}}},
        {N::stack, {PathData{"M12 3 3 7.5 12 12l9-4.5zM3 12l9 4.5 9-4.5M3 16.5 12 21l9-4.5"}}},
        {N::restore, {PathData{"M4 12a8 8 0 1 0 2.4-5.7L4 8.5M4 4v4.5h4.5M12 8v4l3 2"}}},
        {N::list,
         {PathData{"M9 6h11M9 12h11M9 18h11"}, CircleShape{5, 6, 1.2}, CircleShape{5, 12, 1.2},
          CircleShape{5, 18, 1.2}}},
        {N::popout, {RoundedRect{4, 9, 11, 11, 2}, PathData{"M13 4h7v7M20 4l-8 8"}}},
        {N::popin, {RoundedRect{4, 9, 11, 11, 2}, PathData{"M20 4l-7 7M13 6v5h5"}}},
        {N::panel, {RoundedRect{3.5, 4.5, 17, 15, 2}, PathData{"M14.5 4.5v15"}}},
        {N::google,
         {PathData{
             "M12 10.3H22.36A10.5 10.5 0 1 1 19.42 4.58L16.24 7.76A6 6 0 1 0 17.75 13.7H12z"}}},
        {N::apple,
         {PathData{"M16.5 12.8c0-2.4 2-3.6 2.1-3.7-1.1-1.7-2.9-1.9-3.5-1.9-1.5-.2-2.9.9-3.7.9-.8 "
                   "0-1.9-.8-3.2-.8-1.6 0-3.1 1-4 2.4-1.7 3-.4 7.4 1.2 9.8.8 1.2 1.8 2.5 3 2.4 1.2 "
                   "0 1.7-.8 3.1-.8 1.5 0 1.9.8 3.2.8 1.3 0 2.1-1.2 2.9-2.4.9-1.4 1.3-2.7 "
                   "1.3-2.8-.1 0-2.5-1-2.4-3.9z"},
          PathData{"M14.1 5.6c.7-.8 1.1-1.9 1-3-.9 0-2.1.6-2.8 1.4-.6.7-1.2 1.8-1 2.9 1.1.1 2.1-.5 "
                   "2.8-1.3z"}}},
        {N::grid,
         {RoundedRect{4, 4, 7, 7, 1.6}, RoundedRect{13, 4, 7, 7, 1.6},
          RoundedRect{4, 13, 7, 7, 1.6}, RoundedRect{13, 13, 7, 7, 1.6}}},
        {N::lock, {RoundedRect{5, 10.5, 14, 10, 2}, PathData{"M8 10.5V8a4 4 0 0 1 8 0v2.5"}}},
        {N::cloud, {PathData{"M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9z"}}},
        {N::database,
         {PathData{"M5 6.5a7 3 0 1 0 14 0a7 3 0 1 0-14 0"},
          PathData{"M5 6.5v11c0 1.7 3.1 3 7 3s7-1.3 7-3v-11M5 12c0 1.7 3.1 3 7 3s7-1.3 7-3"}}},
        {N::monitor, {RoundedRect{3, 4, 18, 12, 2}, PathData{"M9 20h6M12 16v4"}}},
        {N::external, {PathData{externalPath}}},
    };
    return icons;
}

#define TEMBRA_ICON_NAME(name) #name,
constexpr std::string_view names[] = {TEMBRA_ICON_NAMES(TEMBRA_ICON_NAME)};
#undef TEMBRA_ICON_NAME

}  // namespace

const std::vector<IconName>& allIconNames() {
    static const std::vector<IconName> all = [] {
        std::vector<IconName> v;
        for (std::size_t i = 0; i < std::size(names); ++i) {
            v.push_back(static_cast<IconName>(i));
        }
        return v;
    }();
    return all;
}

std::string_view rawValue(IconName name) {
    return names[static_cast<std::size_t>(name)];
}

std::optional<IconName> iconNameFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == raw) {
            return static_cast<IconName>(i);
        }
    }
    return std::nullopt;
}

bool isBrandMark(IconName name) {
    return name == IconName::google || name == IconName::apple;
}

bool isFilled(IconName name) {
    return isBrandMark(name) || name == IconName::pinFilled || name == IconName::sparkleFilled ||
           name == IconName::starFilled;
}

namespace IconGeometry {

const std::vector<Element>& elements(IconName name) {
    static const std::vector<Element> none;
    const auto found = iconTable().find(name);
    return found != iconTable().end() ? found->second : none;
}

UI::Path path(IconName name) {
    UI::Path result;
    for (const auto& element : elements(name)) {
        if (const auto* data = std::get_if<PathData>(&element)) {
            result.addPath(parseIconPathData(data->data));
        } else if (const auto* rect = std::get_if<RoundedRect>(&element)) {
            result.addRoundedRect({rect->x, rect->y, rect->width, rect->height}, rect->rx);
        } else {
            const auto& c = std::get<CircleShape>(element);
            result.addEllipse({c.cx - c.r, c.cy - c.r, 2 * c.r, 2 * c.r});
        }
    }
    return result;
}

const UI::Path& cachedPath(IconName name) {
    static std::mutex lock;
    static std::map<IconName, UI::Path> cache;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(name);
    if (found == cache.end()) {
        found = cache.emplace(name, path(name)).first;
    }
    return found->second;
}

UI::Path path(IconName name, double width, double height) {
    return cachedPath(name).scaled(std::min(width, height) / 24);
}

}  // namespace IconGeometry

}  // namespace TembraDesignSystem
