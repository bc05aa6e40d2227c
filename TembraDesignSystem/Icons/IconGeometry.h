#pragma once

// The design system's icon family: 85 named glyphs on a 24-unit grid, held as path data, rounded
// rectangles and circles, turned into paths once and cached for the process.

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/UI/Path.h"

namespace TembraDesignSystem {

// clang-format off
#define TEMBRA_ICON_NAMES(X) \
    X(home) X(calendar) X(live) X(tasks) X(meetings) X(transcripts) X(insights) X(brief) \
    X(consent) X(tags) X(wiki) X(people) X(settings) X(search) X(bell) X(sun) X(moon) X(more) \
    X(eye) X(eyeoff) X(plus) X(check) X(arrowright) X(arrowleft) X(chevright) X(chevleft) \
    X(chevdown) X(chevup) X(chevupdown) X(close) X(panelleft) X(mic) X(micoff) X(play) X(stop) \
    X(pause) X(download) X(upload) X(link) X(copy) X(clock) X(mappin) X(pin) X(video) X(user) \
    X(merge) X(filter) X(sort) X(signout) X(warn) X(info) X(shield) X(sparkle) X(refresh) \
    X(trash) X(key) X(grip) X(mail) X(courses) X(book) X(notebook) X(note) X(pencil) X(undo) \
    X(redo) X(pinFilled) X(sparkleFilled) X(star) X(starFilled) X(highlighter) X(image) X(stack) \
    X(restore) X(list) X(popout) X(popin) X(panel) X(google) X(apple) X(grid) X(lock) X(cloud) \
    X(database) X(monitor) X(external)
// clang-format on

#define TEMBRA_ICON_CASE(name) name,
enum class IconName { TEMBRA_ICON_NAMES(TEMBRA_ICON_CASE) };
#undef TEMBRA_ICON_CASE

const std::vector<IconName>& allIconNames();
std::string_view rawValue(IconName name);
std::optional<IconName> iconNameFromRawValue(std::string_view raw);
bool isBrandMark(IconName name);
bool isFilled(IconName name);

namespace IconGeometry {

struct PathData {
    std::string_view data;
};
struct RoundedRect {
    double x, y, width, height, rx;
};
struct CircleShape {
    double cx, cy, r;
};
using Element = std::variant<PathData, RoundedRect, CircleShape>;

const std::vector<Element>& elements(IconName name);
UI::Path path(IconName name);
// Built on first use under a lock, then shared.
const UI::Path& cachedPath(IconName name);
// The cached path scaled to a rect: by min(width, height) / 24, anchored at the rect's origin.
UI::Path path(IconName name, double width, double height);

}  // namespace IconGeometry

}  // namespace TembraDesignSystem
