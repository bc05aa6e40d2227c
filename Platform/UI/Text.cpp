#include "Platform/UI/Text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "Platform/UI/LaidOutNode.h"
#include "Platform/UI/Painting.h"
#include "Platform/UI/View.h"

namespace UI {

namespace {

const char* const interFolder = "/usr/share/fonts/opentype/inter/";
const char* const monoFolder = "/usr/share/fonts/truetype/jetbrains-mono/";

// Layout sizes are in points of the layer, which are device-independent pixels; Qt sizes fonts in
// typographic points at the device's logical DPI.
double pointsPerPixel() {
    static const double factor = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
        return 72.0 / (dpi > 0 ? dpi : 96.0);
    }();
    return factor;
}

QFont::Weight qtWeight(int weight) {
    if (weight >= 700) {
        return QFont::Bold;
    }
    if (weight >= 600) {
        return QFont::DemiBold;
    }
    if (weight >= 500) {
        return QFont::Medium;
    }
    return QFont::Normal;
}

struct LaidOut {
    std::vector<std::pair<QString, QPointF>> lines;  // text of each line and its origin
    Size size;
};

// Lays out `text` in lines no wider than `width`, at most `lineLimit` lines, cutting the last with
// an ellipsis when text remains.
LaidOut layOutUncached(const QString& text, const QFont& qfont, std::optional<double> width,
                       std::optional<int> lineLimit, TextTruncation truncation,
                       double lineSpacing) {
    LaidOut result;
    const QFontMetricsF metrics(qfont);
    const double lineHeight = std::ceil(metrics.height());
    if (text.isEmpty()) {
        result.size = {0, lineHeight};
        return result;
    }
    QTextLayout layout(text, qfont);
    QTextOption option;
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    int count = 0;
    bool truncated = false;
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width ? std::max(0.0, *width) : 1e7);
        if (lineLimit && count == *lineLimit) {
            truncated = true;
            break;
        }
        lastStart = line.textStart();
        QString piece = text.mid(line.textStart(), line.textLength());
        if (count > 0) {
            y += lineSpacing;
        }
        line.setPosition(QPointF(0, y));
        widest = std::max(widest, line.naturalTextWidth());
        result.lines.push_back({piece, QPointF(0, y + metrics.ascent())});
        y += lineHeight;
        ++count;
    }
    layout.endLayout();
    const bool tooWide = width && widest > *width + 0.01;
    if ((truncated || tooWide) && !result.lines.empty()) {
        auto& last = result.lines.back();
        const QString rest = text.mid(lastStart);
        const Qt::TextElideMode mode = truncation == TextTruncation::head     ? Qt::ElideLeft
                                       : truncation == TextTruncation::middle ? Qt::ElideMiddle
                                                                              : Qt::ElideRight;
        // The rest reads as one line: its runs of white space, line breaks included, become one
        // space each. A leading space stays: the text may go on from another run on its line.
        static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"));
        QString oneLine = rest;
        oneLine.replace(whiteSpaceRun, QStringLiteral(" "));
        last.first = metrics.elidedText(oneLine, mode, width.value_or(widest));
        if (width) {
            widest = std::min(std::max(widest, metrics.horizontalAdvance(last.first)), *width);
        }
    }
    result.size = {std::ceil(widest * 100) / 100, y};
    return result;
}

// Views are rebuilt and measured under several proposals at every layout, while their texts
// rarely change: each thread keeps the latest layouts, keyed by everything that shapes them.
LaidOut layOut(const QString& text, const QFont& qfont, std::optional<double> width,
               std::optional<int> lineLimit, TextTruncation truncation, double lineSpacing = 0) {
    constexpr std::size_t capacity = 4096;  // layouts; the table is emptied when it is full
    thread_local std::unordered_map<QString, LaidOut> cache;
    QString key = qfont.toString();
    key += QChar(0x1f);
    key += width ? QString::number(*width, 'g', 17) : QStringLiteral("-");
    key += QChar(0x1f);
    key += lineLimit ? QString::number(*lineLimit) : QStringLiteral("-");
    key += QChar(0x1f);
    key += QString::number(static_cast<int>(truncation));
    key += QChar(0x1f);
    key += QString::number(lineSpacing, 'g', 17);
    key += QChar(0x1f);
    key += text;
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    if (cache.size() >= capacity) {
        cache.clear();
    }
    LaidOut laid = layOutUncached(text, qfont, width, lineLimit, truncation, lineSpacing);
    cache.emplace(std::move(key), laid);
    return laid;
}

class TextNode final : public Node {
  public:
    explicit TextNode(std::string text) : text_(std::move(text)) {}
    std::string kind() const override { return "Text"; }
    Size sizeThatFits(const ProposedSize& p) override {
        std::optional<double> width = p.width;
        if (width && std::isinf(*width)) {
            width.reset();
        }
        const LaidOut ideal =
            layOut(qtext(), qfont(), std::nullopt, std::nullopt, truncation(), lineSpacing());
        // A width arrived at by sums and differences may miss the ideal by rounding noise.
        if (!width || *width >= ideal.size.width - 0.01) {
            return ideal.size;
        }
        return layOut(qtext(), qfont(), width, environment.get<LineLimitKey>(), truncation(),
                      lineSpacing())
            .size;
    }
    void paint(QPainter& painter) const override {
        const double idealWidth =
            layOut(qtext(), qfont(), std::nullopt, std::nullopt, truncation()).size.width;
        const std::optional<double> width =
            frame.width + 0.01 < idealWidth ? std::optional<double>(frame.width) : std::nullopt;
        const LaidOut laid = layOut(qtext(), qfont(), width, environment.get<LineLimitKey>(),
                                    truncation(), lineSpacing());
        painter.save();
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(qfont());
        painter.setPen(toQColor(environment.get<ForegroundColorKey>()));
        const auto alignment = environment.get<MultilineAlignmentKey>();
        const QFontMetricsF metrics(qfont());
        for (const auto& [line, origin] : laid.lines) {
            double dx = 0;
            const double lineWidth = metrics.horizontalAdvance(line);
            if (alignment == HorizontalAlignment::center) {
                dx = (frame.width - lineWidth) / 2;
            } else if (alignment == HorizontalAlignment::trailing) {
                dx = frame.width - lineWidth;
            }
            painter.drawText(QPointF(frame.x + dx + origin.x(), frame.y + origin.y()), line);
        }
        painter.restore();
    }
    void describe(LaidOutNode& out) const override {
        out.text = text_;
        out.font = environment.get<FontKey>();
        out.foreground = environment.get<ForegroundColorKey>();
    }

  private:
    QString qtext() const { return QString::fromStdString(text_); }
    QFont qfont() const { return toQFont(environment.get<FontKey>()); }
    TextTruncation truncation() const { return environment.get<TruncationKey>(); }
    double lineSpacing() const { return environment.get<LineSpacingKey>(); }
    std::string text_;
};

struct TextView final : ViewBase {
    std::string text;
    void makeNodes(BuildScope& scope, NodeList& out) const override {
        out.push_back(scope.makeNode<TextNode>(typeid(TextNode), text));
    }
};

}  // namespace

void loadBundledFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* file :
             {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"}) {
            QFontDatabase::addApplicationFont(QString(interFolder) + file);
        }
        for (const char* file : {"JetBrainsMono-Regular.ttf", "JetBrainsMono-Medium.ttf",
                                 "JetBrainsMono-SemiBold.ttf", "JetBrainsMono-Bold.ttf"}) {
            QFontDatabase::addApplicationFont(QString(monoFolder) + file);
        }
    });
}

QColor toQColor(const Color& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.opacity));
}

QPainterPath toQPainterPath(const Path& path) {
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    for (const auto& e : path.elements()) {
        switch (e.kind) {
            case PathElement::Kind::move:
                out.moveTo(e.point.x, e.point.y);
                break;
            case PathElement::Kind::line:
                out.lineTo(e.point.x, e.point.y);
                break;
            case PathElement::Kind::cubic:
                out.cubicTo(e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x,
                            e.point.y);
                break;
            case PathElement::Kind::close:
                out.closeSubpath();
                break;
        }
    }
    return out;
}

QFont toQFont(const Font& font) {
    loadBundledFonts();
    QFont q(font.design == Font::Design::monospaced ? "JetBrains Mono" : "Inter");
    q.setPointSizeF(font.size * pointsPerPixel());
    q.setWeight(qtWeight(font.weight));
    q.setHintingPreference(QFont::PreferNoHinting);
    if (font.tracking != 0) {
        q.setLetterSpacing(QFont::AbsoluteSpacing, font.tracking);
    }
    q.setUnderline(font.underline);
    q.setItalic(font.italic);
    q.setStrikeOut(font.strikethrough);
    return q;
}

FontMetrics fontMetrics(const Font& font) {
    const QFontMetricsF metrics(toQFont(font));
    return {metrics.ascent(), metrics.descent(), metrics.leading(), metrics.xHeight()};
}

Size measureText(const std::string& text, const Font& font, std::optional<double> width,
                 std::optional<int> lineLimit) {
    return layOut(QString::fromStdString(text), toQFont(font), width, lineLimit,
                  TextTruncation::tail)
        .size;
}

View Text(std::string text) {
    TextView view;
    view.text = std::move(text);
    return View(std::move(view));
}

}  // namespace UI
