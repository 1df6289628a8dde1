// The one painter of prepared pages.
#include "reportpainter.h"

#include "reporterror.h"
#include "reportfonts.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace tallyon::report {
namespace {

// Double maps to a solid line because drawOther strokes a double line as two solid lines. The
// final return covers values outside the enum.
Qt::PenStyle penStyle(LineStyle s)
{
    switch (s) {
    case LineStyle::Dash: return Qt::DashLine;
    case LineStyle::Dot: return Qt::DotLine;
    case LineStyle::DashDot: return Qt::DashDotLine;
    case LineStyle::Solid:
    case LineStyle::Double: return Qt::SolidLine;
    }
    return Qt::SolidLine;
}

QPen makePen(QRgb color, double widthMm, LineStyle style, double ppm)
{
    QPen pen(QColor::fromRgba(color));
    // The width in mm is turned into device pixels, with a floor of half a pixel. For example, 0.1
    // mm at 96 dpi (3.78 px/mm) is 0.378, which rises to 0.5. Flat caps and miter joins end lines
    // exactly at their endpoints.
    pen.setWidthF(std::max(widthMm * ppm, 0.5));
    pen.setStyle(penStyle(style));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

class PagePainter {
public:
    PagePainter(QPainter &p, const PreparedReport &report, double ppm) : m_p(p), m_report(report), m_ppm(ppm)
    {
        // Font sizes are given in points of this device, so that text is
        // as large as the renderer measured it whatever the device's dpi.
        const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
        // Example: a 96 dpi screen at zoom 2 has ppm = 7.56, so 7.56·25.4/96 = 2, and a 10 pt font
        // is set as 20 device points. A missing device or a dpi of 0 or less counts as 96.
        m_fontScale = ppm * 25.4 / (dpi > 0 ? dpi : 96);
        m_fonts.reserve(report.fonts.size());
        // A PDF maps the glyphs of its text back to characters through the
        // font; the bold CJK family shares the glyphs of common characters
        // (金, 行) with radicals of lower code, so copied text would come out
        // as those radicals. There the bold face is drawn as shapes and the
        // text itself laid under it, invisibly, in the report's own family.
        const bool pdf = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf;
        for (const FontSpec &f : report.fonts) {
            QFont font = reportFont(f);
            font.setPointSizeF(f.size * m_fontScale);
            m_fonts.push_back(font);
            // The em is taken in mm from points: 12 pt is 12·25.4/72 ≈ 4.233 mm.
            m_sizesMm.push_back(f.size * 25.4 / 72);
            // A font counts as substituted only on a PDF engine, and only when the resolved family
            // differs from the requested one. m_textUnder and m_underFonts stay parallel to
            // m_fonts by index; unsubstituted fonts get an empty QFont placeholder.
            const bool substituted = pdf && font.family() != f.family;
            m_textUnder.push_back(substituted);
            if (substituted) {
                FontSpec plain = f;
                plain.bold = false;
                QFont under = reportFont(plain);
                under.setPointSizeF(f.size * m_fontScale);
                m_underFonts.push_back(under);
            } else {
                m_underFonts.push_back(QFont());
            }
        }
    }

    void draw(const PreparedPage &page)
    {
        // Each page resets the painter's pen and brush and the cached keys, so the cache matches
        // the painter. currentFont −1 forces setFont on the first text.
        int currentFont = -1;
        m_p.setPen(QPen(Qt::black));
        m_pen = PenKey{0xff000000, -1, LineStyle::Solid};
        m_p.setBrush(Qt::NoBrush);
        m_brush = 0;
        for (const DisplayCommand &c : page.commands) {
            if (const auto *t = std::get_if<DisplayText>(&c)) {
                // An out-of-range font index keeps whatever font is already set.
                if (t->font != currentFont && t->font >= 0 && t->font < static_cast<int>(m_fonts.size())) {
                    m_p.setFont(m_fonts[static_cast<std::size_t>(t->font)]);
                    currentFont = t->font;
                }
                // Text needs only the pen's colour: a frame pen of that
                // colour serves as well, which saves a state change per cell.
                if (m_pen.color != t->color)
                    setPen(t->color, -1, LineStyle::Solid);
                // Display coordinates are in mm; this scales them to device pixels.
                const QPointF at(t->origin.x() * m_ppm, t->origin.y() * m_ppm);
                if (currentFont >= 0 && m_textUnder[static_cast<std::size_t>(currentFont)]) {
                    drawShapedText(at, *t, currentFont);
                    continue;
                }
                m_p.drawText(at, t->text);
                continue;
            }
            // Non-text commands go to the drawOther overloads. The DisplayText overload does
            // nothing, since text is handled above.
            std::visit([this](const auto &cmd) { drawOther(cmd); }, c);
        }
    }

private:
    /// The bold face as filled shapes, over the same text in the report's
    /// family with a transparent pen (selectable and copyable as itself).
    void drawShapedText(QPointF at, const DisplayText &t, int font)
    {
        const std::size_t i = static_cast<std::size_t>(font);
        // save and restore bring the painter's pen and font back afterwards, so they still match
        // m_pen and currentFont in draw.
        m_p.save();
        m_p.setFont(m_underFonts[i]);
        // With a fully transparent pen the text is invisible but still present in the PDF to
        // select and copy.
        m_p.setPen(QColor(0, 0, 0, 0));
        m_p.drawText(at, t.text);
        // The shapes at a pixel size of 1000 (free of any resolution), then
        // scaled to the text's size on this device.
        QFont big = m_fonts[i];
        big.setPixelSize(1000);
        QPainterPath shape;
        shape.addText(QPointF(0, 0), big, t.text);
        // Example: 12 pt is 4.233 mm. At 1200 dpi (47.24 px/mm) that is 200 px, so the scale is
        // 0.2. The path is scaled about its baseline origin, then moved to at.
        const double scale = m_sizesMm[i] * m_ppm / 1000;
        m_p.setPen(Qt::NoPen);
        m_p.fillPath(QTransform::fromTranslate(at.x(), at.y()).scale(scale, scale).map(shape), QColor::fromRgba(t.color));
        m_p.restore();
    }

    struct PenKey {
        QRgb color;
        double width; ///< mm; -1: any (text)
        LineStyle style;
    };

    void setPen(QRgb color, double widthMm, LineStyle style)
    {
        // A pen of width −1 is the plain text pen. Because draw compares colour only, a frame pen
        // of the text's colour is reused for text.
        if (m_pen.color == color && m_pen.width == widthMm && m_pen.style == style)
            return;
        m_p.setPen(widthMm < 0 ? QPen(QColor::fromRgba(color)) : makePen(color, widthMm, style, m_ppm));
        m_pen = PenKey{color, widthMm, style};
    }
    void setNoPen()
    {
        // The key {0, 0} marks "no pen", so repeated calls cost nothing.
        if (m_pen.color == 0 && m_pen.width == 0)
            return;
        m_p.setPen(Qt::NoPen);
        m_pen = PenKey{0, 0, LineStyle::Solid};
    }
    void setBrush(QRgb fill)
    {
        if (m_brush == fill)
            return;
        // A fill with alpha 0 clears the brush.
        m_p.setBrush(qAlpha(fill) ? QBrush(QColor::fromRgba(fill)) : QBrush(Qt::NoBrush));
        m_brush = fill;
    }

    void drawOther(const DisplayText &) {}

    void drawOther(const DisplayLine &l)
    {
        const QPointF a = l.from * m_ppm, b = l.to * m_ppm;
        if (l.style == LineStyle::Double) {
            // Example: width 0.6 mm gives two 0.2 mm strokes centred 0.3 mm on either side of the
            // line. A zero-length line draws nothing.
            setPen(l.color, l.width / 3, LineStyle::Solid);
            const QPointF d = b - a;
            const double len = std::hypot(d.x(), d.y());
            if (len <= 0)
                return;
            const QPointF n(-d.y() / len * l.width * m_ppm / 2, d.x() / len * l.width * m_ppm / 2);
            m_p.drawLine(a + n, b + n);
            m_p.drawLine(a - n, b - n);
            return;
        }
        setPen(l.color, l.width, l.style);
        m_p.drawLine(a, b);
    }

    void drawOther(const DisplayShape &s)
    {
        const QRectF r(s.rect.x() * m_ppm, s.rect.y() * m_ppm, s.rect.width() * m_ppm, s.rect.height() * m_ppm);
        setBrush(s.fill);
        // A transparent outline means no pen, so the shape shows only its fill.
        if (qAlpha(s.outline))
            setPen(s.outline, s.outlineWidth, s.outlineStyle);
        else
            setNoPen();
        switch (s.kind) {
        case ShapeKind::Rectangle: m_p.drawRect(r); break;
        case ShapeKind::RoundRectangle: m_p.drawRoundedRect(r, s.radius * m_ppm, s.radius * m_ppm); break;
        case ShapeKind::Ellipse: m_p.drawEllipse(r); break;
        }
    }

    void drawOther(const DisplayImage &i)
    {
        if (!i.image || i.image->isNull())
            return;
        const QRectF r(i.rect.x() * m_ppm, i.rect.y() * m_ppm, i.rect.width() * m_ppm, i.rect.height() * m_ppm);
        // Smoothing is set per image, following the command.
        m_p.setRenderHint(QPainter::SmoothPixmapTransform, i.smooth);
        m_p.drawImage(r, *i.image);
    }

    QPainter &m_p;
    const PreparedReport &m_report;
    double m_ppm;
    double m_fontScale = 1;
    std::vector<QFont> m_fonts;
    std::vector<QFont> m_underFonts; ///< by font index: the text's own family (PDF bold only)
    std::vector<bool> m_textUnder;   ///< by font index: drawn by drawShapedText
    std::vector<double> m_sizesMm;   ///< by font index: the em in mm
    PenKey m_pen{0xff000000, -1, LineStyle::Solid};
    QRgb m_brush = 0;
};

} // namespace

void paintPage(QPainter &painter, const PreparedReport &report, int pageIndex, double pixelsPerMm)
{
    // An out-of-range index draws nothing. save and restore keep the render hints from reaching
    // the caller's painter. Each call builds a fresh PagePainter, and with it the fonts, for the
    // page.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(report.pages.size()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    PagePainter(painter, report, pixelsPerMm).draw(report.pages[static_cast<std::size_t>(pageIndex)]);
    painter.restore();
}

QImage renderPageImage(const PreparedReport &report, int pageIndex, double dpi)
{
    if (pageIndex < 0 || pageIndex >= static_cast<int>(report.pages.size()))
        return {};
    const QSizeF mm = report.pages[static_cast<std::size_t>(pageIndex)].size;
    const double ppm = dpi / 25.4;
    // Each side is the page in mm times px/mm, rounded up, with a minimum of 1. An A4 width of 210
    // mm at 96 dpi is 793.7, which becomes 794.
    QImage image(std::max(1, static_cast<int>(std::ceil(mm.width() * ppm))),
                 std::max(1, static_cast<int>(std::ceil(mm.height() * ppm))), QImage::Format_ARGB32_Premultiplied);
    // Dots per metre are dpi/0.0254; 96 dpi gives 3780.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter p(&image);
    paintPage(p, report, pageIndex, ppm);
    p.end();
    return image;
}

void writePdf(const PreparedReport &report, const QString &path, const QString &title)
{
    if (report.pages.empty())
        throw ReportError(QStringLiteral("报表没有页，无法写出 PDF"));
    QPdfWriter writer(path);
    // At 1200 dpi, ppm is 1200/25.4 ≈ 47.24 px/mm.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Tallyon"));
    if (!title.isEmpty())
        writer.setTitle(title);
    auto layoutOf = [](const PreparedPage &page) {
        return QPageLayout(QPageSize(page.size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
    };
    // The first page's size must be set before begin. Later pages set theirs before newPage, so
    // each page keeps its own size.
    writer.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    // Failing to begin or to end the painter throws.
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("无法写入 PDF 文件 %1").arg(path));
    const double ppm = writer.resolution() / 25.4;
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutOf(report.pages[i]));
            writer.newPage();
        }
        paintPage(painter, report, static_cast<int>(i), ppm);
    }
    if (!painter.end())
        throw ReportError(QStringLiteral("无法写入 PDF 文件 %1").arg(path));
}

void printReport(const PreparedReport &report, QPrinter &printer, int fromPage, int toPage)
{
    if (report.pages.empty())
        return;
    const int count = static_cast<int>(report.pages.size());
    // Both ends are clamped to the page count. Example: 10 pages, from 3 to 0 prints 3–10, and
    // from 12 prints page 10 only. If from ends above to, the loop prints nothing.
    const int first = fromPage > 0 ? std::min(fromPage, count) : 1;
    const int last = toPage > 0 ? std::min(toPage, count) : count;
    auto layoutOf = [](const PreparedPage &page) {
        return QPageLayout(QPageSize(page.size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
    };
    // Full-page mode puts the origin at the paper's corner, which matches the zero-margin layouts.
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report.pages[static_cast<std::size_t>(first - 1)]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("无法开始打印（打印机 %1）").arg(printer.printerName()));
    const double ppm = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            printer.setPageLayout(layoutOf(report.pages[static_cast<std::size_t>(i - 1)]));
            printer.newPage();
        }
        paintPage(painter, report, i - 1, ppm);
    }
    painter.end();
}

} // namespace tallyon::report
