#include "TembraDesignSystem/Icons/IconPathParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace TembraDesignSystem {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == ',' || c == '\n' || c == '\t';
}
bool isNumberStart(char c) {
    return c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

class Parser {
  public:
    explicit Parser(std::string_view data) : data_(data) {}

    UI::Path run() {
        std::optional<char> command;
        while (true) {
            skipSeparators();
            if (pos_ >= data_.size()) {
                break;
            }
            const char c = data_[pos_];
            if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
                command = c;
                ++pos_;
            } else if (isNumberStart(c)) {
                if (!command) {
                    break;
                }
            } else {
                break;
            }
            const std::size_t before = pos_;
            execute(*command);
            if (*command == 'M') {
                command = 'L';
            } else if (*command == 'm') {
                command = 'l';
            }
            // A close reads no numbers: a number after it would repeat it forever, so stop.
            if ((*command == 'Z' || *command == 'z') && pos_ == before) {
                skipSeparators();
                if (pos_ < data_.size() && !std::isalpha(static_cast<unsigned char>(data_[pos_]))) {
                    break;
                }
            }
        }
        return path_;
    }

  private:
    void skipSeparators() {
        while (pos_ < data_.size() && isSeparator(data_[pos_])) {
            ++pos_;
        }
    }

    std::optional<double> number() {
        skipSeparators();
        const std::size_t start = pos_;
        if (pos_ < data_.size() && (data_[pos_] == '+' || data_[pos_] == '-')) {
            ++pos_;
        }
        bool dot = false;
        while (pos_ < data_.size()) {
            const char c = data_[pos_];
            if (c == '.' && !dot) {
                dot = true;
            } else if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
                break;
            }
            ++pos_;
        }
        std::string token(data_.substr(start, pos_ - start));
        if (!token.empty() && token.front() == '+') {
            token.erase(0, 1);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (token.empty() || error != std::errc() || end != token.data() + token.size()) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<bool> flag() {
        skipSeparators();
        if (pos_ < data_.size() && (data_[pos_] == '0' || data_[pos_] == '1')) {
            return data_[pos_++] == '1';
        }
        return std::nullopt;
    }

    std::optional<UI::Point> point(bool relative, UI::Point origin) {
        const auto x = number();
        if (!x) {
            return std::nullopt;
        }
        const auto y = number();
        if (!y) {
            return std::nullopt;
        }
        return relative ? UI::Point{origin.x + *x, origin.y + *y} : UI::Point{*x, *y};
    }

    void execute(char command) {
        const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
        const UI::Point origin = current_;
        switch (std::toupper(static_cast<unsigned char>(command))) {
            case 'M':
                if (auto p = point(relative, origin)) {
                    current_ = start_ = *p;
                    path_.moveTo(*p);
                    lastControl_.reset();
                }
                return;
            case 'L':
                if (auto p = point(relative, origin)) {
                    current_ = *p;
                    path_.lineTo(*p);
                    lastControl_.reset();
                }
                return;
            case 'H':
                if (auto x = number()) {
                    current_.x = relative ? current_.x + *x : *x;
                    path_.lineTo(current_);
                    lastControl_.reset();
                }
                return;
            case 'V':
                if (auto y = number()) {
                    current_.y = relative ? current_.y + *y : *y;
                    path_.lineTo(current_);
                    lastControl_.reset();
                }
                return;
            case 'C': {
                const auto c1 = point(relative, origin);
                const auto c2 = c1 ? point(relative, origin) : std::nullopt;
                const auto end = c2 ? point(relative, origin) : std::nullopt;
                if (!end) {
                    lastControl_.reset();
                    return;
                }
                path_.cubicTo(*c1, *c2, *end);
                current_ = *end;
                lastControl_ = *c2;
                return;
            }
            case 'S': {
                const auto c2 = point(relative, origin);
                const auto end = c2 ? point(relative, origin) : std::nullopt;
                if (!end) {
                    lastControl_.reset();
                    return;
                }
                const UI::Point c1 = lastControl_ ? UI::Point{2 * current_.x - lastControl_->x,
                                                              2 * current_.y - lastControl_->y}
                                                  : current_;
                path_.cubicTo(c1, *c2, *end);
                current_ = *end;
                lastControl_ = *c2;
                return;
            }
            case 'A':
                arcCommand(relative, origin);
                return;
            case 'Z':
                path_.closeSubpath();
                current_ = start_;
                lastControl_.reset();
                return;
            default:
                // Not a command of the icon data: one number is read and dropped.
                number();
                return;
        }
    }

    void arcCommand(bool relative, UI::Point origin) {
        const auto rx = number();
        const auto ry = rx ? number() : std::nullopt;
        const auto rotation = ry ? number() : std::nullopt;
        const auto large = rotation ? flag() : std::nullopt;
        const auto sweep = large ? flag() : std::nullopt;
        const auto end = sweep ? point(relative, origin) : std::nullopt;
        lastControl_.reset();
        if (!end) {
            return;
        }
        arc(*rx, *ry, *rotation * std::numbers::pi / 180, *large, *sweep, *end);
        current_ = *end;
    }

    void arc(double rx, double ry, double phi, bool largeArc, bool sweep, UI::Point end) {
        const UI::Point p1 = current_;
        if (rx == 0 || ry == 0 || (end.x == p1.x && end.y == p1.y)) {
            path_.lineTo(end);
            return;
        }
        const double cosPhi = std::cos(phi);
        const double sinPhi = std::sin(phi);
        const double dx = (p1.x - end.x) / 2;
        const double dy = (p1.y - end.y) / 2;
        const double x1p = cosPhi * dx + sinPhi * dy;
        const double y1p = -sinPhi * dx + cosPhi * dy;
        const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
        if (lambda > 1) {
            rx = std::abs(rx) * std::sqrt(lambda);
            ry = std::abs(ry) * std::sqrt(lambda);
        } else {
            rx = std::abs(rx);
            ry = std::abs(ry);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
        const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        double k = den == 0 ? 0 : std::sqrt(std::max(num, 0.0) / den);
        if (largeArc == sweep) {
            k = -k;
        }
        const double cxp = k * rx * y1p / ry;
        const double cyp = -k * ry * x1p / rx;
        const double cx = cosPhi * cxp - sinPhi * cyp + (p1.x + end.x) / 2;
        const double cy = sinPhi * cxp + cosPhi * cyp + (p1.y + end.y) / 2;
        const double ux = (x1p - cxp) / rx;
        const double uy = (y1p - cyp) / ry;
        const double vx = (-x1p - cxp) / rx;
        const double vy = (-y1p - cyp) / ry;
        const double uLength = std::hypot(ux, uy);
        const double vLength = std::hypot(vx, vy);
        double theta1 = std::acos(std::clamp(ux / uLength, -1.0, 1.0));
        if (uy < 0) {
            theta1 = -theta1;
        }
        double delta = std::acos(std::clamp((ux * vx + uy * vy) / (uLength * vLength), -1.0, 1.0));
        if (ux * vy - uy * vx < 0) {
            delta = -delta;
        }
        if (!sweep && delta > 0) {
            delta -= 2 * std::numbers::pi;
        } else if (sweep && delta < 0) {
            delta += 2 * std::numbers::pi;
        }
        const int segments =
            std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2))));
        const double step = delta / segments;
        const double t = 4.0 / 3.0 * std::tan(step / 4);
        auto pointAt = [&](double a) {
            return UI::Point{cx + cosPhi * rx * std::cos(a) - sinPhi * ry * std::sin(a),
                             cy + sinPhi * rx * std::cos(a) + cosPhi * ry * std::sin(a)};
        };
        auto derivative = [&](double a) {
            return UI::Point{-cosPhi * rx * std::sin(a) - sinPhi * ry * std::cos(a),
                             -sinPhi * rx * std::sin(a) + cosPhi * ry * std::cos(a)};
        };
        double theta = theta1;
        for (int i = 0; i < segments; ++i) {
            const UI::Point a = pointAt(theta);
            const UI::Point da = derivative(theta);
            const UI::Point b = pointAt(theta + step);
            const UI::Point db = derivative(theta + step);
            const UI::Point c1{a.x + t * da.x, a.y + t * da.y};
            const UI::Point c2{b.x - t * db.x, b.y - t * db.y};
            for (double v : {c1.x, c1.y, c2.x, c2.y, b.x, b.y}) {
                if (!std::isfinite(v)) {
                    path_.lineTo(end);
                    return;
                }
            }
            path_.cubicTo(c1, c2, b);
            theta += step;
        }
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    UI::Path path_;
    UI::Point current_;
    UI::Point start_;
    std::optional<UI::Point> lastControl_;
};

}  // namespace

UI::Path parseIconPathData(std::string_view data) {
    return Parser(data).run();
}

}  // namespace TembraDesignSystem
