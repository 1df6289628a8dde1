// Laying out one band: texts, shapes, pictures and codes in place.
#include "reportlayout.h"

#include "evalcontext.h"
#include "reporterror.h"
#include "reportfonts.h"
#include "symbolraster.h"
#include "textformat.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tallyon::report::render {

// The point size is set here because reportFont leaves it to the caller; the Measurer measures
// this font on its 1200 dpi device.
QFont qfontOf(const FontSpec &f)
{
    QFont font = reportFont(f);
    font.setPointSizeF(f.size);
    return font;
}

void translate(DisplayCommand &c, double dx, double dy)
{
    // Texts move by their origin and lines by both ends; every other command kind is moved by its
    // rect.
    std::visit(
        [dx, dy](auto &cmd) {
            using T = std::decay_t<decltype(cmd)>;
            if constexpr (std::is_same_v<T, DisplayText>) {
                cmd.origin += QPointF(dx, dy);
            } else if constexpr (std::is_same_v<T, DisplayLine>) {
                cmd.from += QPointF(dx, dy);
                cmd.to += QPointF(dx, dy);
            } else {
                cmd.rect.translate(dx, dy);
            }
        },
        c);
}

// Objects are laid out in template order, so lb.objects[i] matches cb.objects[i]; shiftBelowGrown
// and the stretch loop below index both vectors in step and rely on that.
LaidBand BandLayout::layBand(const CompiledBand &cb)
{
    LaidBand lb;
    lb.height = cb.band->height;
    for (const CompiledObject &co : cb.objects) {
        LaidObject lo = layObject(co, *cb.band);
        lo.bandName = bandLabel(*cb.band);
        lb.objects.push_back(std::move(lo));
    }
    // Shifting happens before the needed height is measured, so the new bottom of a pushed object
    // counts toward the band's growth.
    shiftBelowGrown(lb, cb);
    double needed = lb.height;
    for (const LaidObject &lo : lb.objects)
        needed = std::max(needed, lo.rect.bottom());
    // Only a stretching band grows; a fixed band keeps its template height even when an object
    // reaches past it.
    if (cb.band->stretch && needed > lb.height) {
        // Stretching cells that reach the band's bottom grow with it, so
        // the frames of a table row stay one height.
        for (std::size_t i = 0; i < lb.objects.size(); ++i) {
            LaidObject &lo = lb.objects[i];
            const ReportObject &o = *cb.objects[i].object;
            // The 0.01 mm slack absorbs rounding in template coordinates: a cell at y 5 with
            // height 4.995 in a 10 mm band still counts as reaching the bottom.
            if (o.stretch && o.y + o.height >= lb.height - 0.01)
                lo.rect.setBottom(needed);
        }
        lb.height = needed;
    }
    return lb;
}

/// Objects below a text that grew move down by its growth (and the
/// growth of what pushed it), so stretched text never covers them.
void BandLayout::shiftBelowGrown(LaidBand &lb, const CompiledBand &cb)
{
    const std::size_t n = lb.objects.size();
    bool anyGrew = false;
    for (std::size_t i = 0; i < n; ++i)
        anyGrew = anyGrew || lb.objects[i].rect.height() > cb.objects[i].object->height + 1e-6;
    if (!anyGrew)
        return;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    // The stable sort keeps template order among objects at the same y, and going top-down means
    // every pusher above an object is settled before that object is placed.
    std::stable_sort(order.begin(), order.end(),
                     [&cb](std::size_t a, std::size_t b) { return cb.objects[a].object->y < cb.objects[b].object->y; });
    // Objects already placed that push what lies below them: their
    // original bottom and their shift plus growth.
    std::vector<std::pair<double, double>> pushers;
    for (const std::size_t i : order) {
        const ReportObject &o = *cb.objects[i].object;
        double shift = 0;
        for (const auto &[bottom, amount] : pushers) {
            // Only pushers whose template bottom is at or above this object's top count, so
            // objects beside a grown text stay put; the largest amount wins, not the sum, since
            // each amount already includes its own shift. Example: A (y 0, h 5) grows 3, B (y 5)
            // is shifted 3 and grows 2, giving pusher (10, 5); C at y 10 is then shifted max(3, 5)
            // = 5.
            if (bottom <= o.y + 0.01)
                shift = std::max(shift, amount);
        }
        LaidObject &lo = lb.objects[i];
        const double grow = lo.rect.height() - o.height;
        if (shift > 0) {
            lo.rect.translate(0, shift);
            for (TextLine &l : lo.lines) {
                l.baseline += shift;
                l.top += shift;
                l.bottom += shift;
            }
            for (DisplayCommand &c : lo.commands)
                translate(c, 0, shift);
        }
        // An object that moved or grew becomes a pusher, keyed by its template bottom and carrying
        // its total displacement.
        if (shift + std::max(0.0, grow) > 0)
            pushers.emplace_back(o.y + std::max(0.0, o.height), shift + std::max(0.0, grow));
    }
}

LaidObject BandLayout::layObject(const CompiledObject &co, const Band &band)
{
    const ReportObject &o = *co.object;
    LaidObject lo;
    lo.rect = QRectF(o.x, o.y, o.width, o.height);
    lo.fill = o.fill;
    lo.frame = o.frame;
    // noFrame clears the frame sides here; for lines and shapes below it also removes the line or
    // outline.
    if (co.noFrame)
        lo.frame.sides = FrameNone;
    // Marked only when the compiled object asks for it and deferring is switched on; deferred
    // points at co, so the compiled object must outlive the laid one.
    if (co.deferTotals && m_deferTotals)
        lo.deferred = &co;
    switch (o.type) {
    case ObjectType::Text:
        layText(co, band, lo);
        break;
    // A line runs from (x, y) to (x + width, y + height), so a zero height gives a horizontal
    // line; the object's own frame and fill are cleared so only the line is drawn.
    case ObjectType::Line: {
        lo.frame.sides = FrameNone;
        lo.fill = 0;
        if (!co.noFrame)
            lo.commands.push_back(DisplayLine{QPointF(o.x, o.y), QPointF(o.x + o.width, o.y + o.height), o.frame.width,
                                              o.frame.color, o.frame.style});
        break;
    }
    case ObjectType::Rectangle:
    case ObjectType::RoundRectangle:
    case ObjectType::Ellipse: {
        DisplayShape s;
        s.kind = o.type == ObjectType::Rectangle        ? ShapeKind::Rectangle
                 : o.type == ObjectType::RoundRectangle ? ShapeKind::RoundRectangle
                                                        : ShapeKind::Ellipse;
        s.rect = lo.rect;
        s.radius = o.cornerRadius;
        s.fill = o.fill;
        s.outline = co.noFrame ? 0 : o.frame.color;
        s.outlineWidth = o.frame.width;
        s.outlineStyle = o.frame.style;
        lo.commands.push_back(s);
        // The shape command carries fill and outline itself, so the object's fill and frame are
        // cleared to avoid drawing them twice.
        lo.fill = 0;
        lo.frame.sides = FrameNone;
        break;
    }
    case ObjectType::Picture: {
        if (co.picture) {
            QRectF r = lo.rect;
            // With keepAspect the picture is scaled to fit inside the rect and centred: a 200x100
            // image in a 40x40 mm rect becomes 40x20 mm, 10 mm down. An image with a zero side is
            // stretched to the rect.
            if (o.keepAspect && co.picture->width() > 0 && co.picture->height() > 0) {
                const QSizeF s = QSizeF(co.picture->size()).scaled(r.size(), Qt::KeepAspectRatio);
                r = QRectF(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(),
                           s.height());
            }
            // An object without a loaded picture gets no image command, leaving only its fill and
            // frame.
            lo.commands.push_back(DisplayImage{r, co.picture, true});
        }
        break;
    }
    case ObjectType::Barcode:
    case ObjectType::QrCode:
        laySymbol(co, lo);
        break;
    }
    return lo;
}

void BandLayout::laySymbol(const CompiledObject &co, LaidObject &lo)
{
    const ReportObject &o = *co.object;
    QString data;
    QString error;
    // An empty part list leaves nothing to evaluate: blank text gets the no-content message, any
    // other text the expression-error message.
    if (co.content.parts().empty()) {
        error = o.text.trimmed().isEmpty() ? QStringLiteral("无内容") : QStringLiteral("表达式有错");
    } else {
        try {
            data = co.content.evaluate(m_context);
            // Breaks are normalised to CRLF in two steps; turning CRLF into LF first keeps the
            // second replace from making an existing CRLF into CR CR LF.
            data.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            data.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            if (data.isEmpty())
                error = QStringLiteral("无内容");
        } catch (const ReportError &e) {
            error = QStringLiteral("表达式有错");
        }
    }
    // When not emitting, valid data produces no commands; an error box is still drawn in either
    // pass.
    if (error.isEmpty() && m_emit) {
        try {
            // A ReportError from renderSymbol is caught below and shown in the error box instead
            // of ending the run.
            auto image = std::make_shared<QImage>(renderSymbol(o, data));
            QRectF r = lo.rect;
            if (o.type == ObjectType::QrCode) {
                // Square modules: the largest square centred in the rectangle.
                const double side = std::min(r.width(), r.height());
                r = QRectF(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
            }
            // The background covers the whole object rect, not the squared or shortened symbol
            // area.
            if (qAlpha(o.background) != 0)
                lo.commands.push_back(
                    DisplayShape{ShapeKind::Rectangle, lo.rect, 0, o.background, 0, 0, LineStyle::Solid});
            if (o.type == ObjectType::Barcode && o.showBarcodeText) {
                // The readable text under the bars, in the report's own font.
                FontSpec f;
                // A quarter of the symbol height, converted from mm to points (×72/25.4) and
                // clamped to 4–10 pt: a 20 mm tall barcode gives 5 mm ≈ 14.2 pt, clamped to 10.
                f.size = std::clamp(r.height() / 4 * 72 / 25.4, 4.0, 10.0);
                const int fi = fontOf(f);
                const auto &m = m_measurer.entry(fi, f);
                const double textH = m.ascent + m.descent;
                // The text is added only if the bars keep more than half the height; otherwise the
                // bars keep the whole rect and no text is shown.
                if (r.height() > 2 * textH) {
                    r.setHeight(r.height() - textH);
                    const double w = m_measurer.width(m, data);
                    lo.commands.push_back(DisplayText{QPointF(r.x() + (r.width() - w) / 2, r.bottom() + m.ascent), data,
                                                      fi, o.foreground});
                }
            }
            // QR codes are drawn into the centred square, barcodes into the rect minus any text
            // line.
            lo.commands.push_back(DisplayImage{r, std::move(image), false});
            return;
        } catch (const ReportError &e) {
            error = e.message();
        }
    }
    if (error.isEmpty())
        return; // first pass: nothing is drawn
    // A visible error box instead of a scannable wrong code.
    const QRectF r = lo.rect;
    lo.commands.push_back(DisplayShape{ShapeKind::Rectangle, r, 0, 0xffffe8e8, 0xffcc0000, 0.4, LineStyle::Solid});
    lo.commands.push_back(DisplayLine{r.topLeft(), r.bottomRight(), 0.3, 0xffcc0000, LineStyle::Solid});
    lo.commands.push_back(DisplayLine{r.topRight(), r.bottomLeft(), 0.3, 0xffcc0000, LineStyle::Solid});
    FontSpec f;
    // A sixth of the box height in points, clamped to 4–9 pt; the label is centred, and starts at
    // the left edge when it is wider than the box.
    f.size = std::clamp(r.height() / 6 * 72 / 25.4, 4.0, 9.0);
    const int fi = fontOf(f);
    const auto &m = m_measurer.entry(fi, f);
    const QString label =
        o.type == ObjectType::QrCode ? QStringLiteral("二维码：") + error : QStringLiteral("条码：") + error;
    const double w = m_measurer.width(m, label);
    lo.commands.push_back(DisplayText{
        QPointF(r.x() + std::max(0.0, (r.width() - w) / 2), r.center().y() + m.ascent / 2), label, fi, 0xffcc0000});
}

// Binary search on the prefix length finds the longest prefix that fits; the result is empty when
// not even one character fits.
QString BandLayout::fitWidth(const Measurer::Entry &m, const QString &text, double width)
{
    if (m_measurer.width(m, text) <= width)
        return text;
    int lo = 0, hi = static_cast<int>(text.size());
    while (lo < hi) {
        // Rounding mid up keeps lo advancing when hi is lo + 1, so the loop always ends.
        const int mid = (lo + hi + 1) / 2;
        if (m_measurer.width(m, text.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.left(lo);
}

void BandLayout::layText(const CompiledObject &co, const Band &band, LaidObject &lo)
{
    const ReportObject &o = *co.object;
    lo.isText = true;
    lo.color = o.textColor;
    lo.padding = o.padding;
    lo.font = fontOf(o.font);
    QString text;
    const QString &format = o.displayFormat;
    // Constant content is used as the template text stands, with no display format applied.
    if (co.content.isConstant()) {
        text = o.text;
    } else {
        try {
            // The display format, when set, is passed to evaluate as a formatter of each
            // ReportValue rather than applied to the finished text.
            text = format.isEmpty() ? co.content.evaluate(m_context)
                                    : co.content.evaluate(m_context, [&format](const ReportValue &v) {
                                          return formatDisplay(format, v);
                                      });
        } catch (const ReportError &e) {
            // The message is rethrown with the object's name, or its band's label when unnamed,
            // and the layout of this band stops there.
            throw ReportError(QStringLiteral("对象 %1 的表达式无法计算：%2")
                                  .arg(o.name.isEmpty() ? bandLabel(band) : o.name, e.message()));
        }
    }
    // An empty text leaves the object with no lines, so only its fill and frame are drawn.
    if (text.isEmpty())
        return;
    const Measurer::Entry &m = m_measurer.entry(lo.font, o.font);
    // Padding applies on both sides; padding wider than half the object gives an inner width of 0,
    // never negative.
    const double innerW = std::max(0.0, o.width - 2 * o.padding);

    // Break into lines.
    std::vector<std::pair<QString, double>> lines; // text, width
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        const double w = m_measurer.width(m, para);
        // A paragraph that fits stays one line; without word wrap an over-wide paragraph is cut to
        // its longest fitting prefix, and the width is measured again only if it was cut.
        if (w <= innerW || !o.wordWrap) {
            const QString fitted = o.wordWrap ? para : fitWidth(m, para, innerW);
            lines.emplace_back(fitted, fitted.size() == para.size() ? w : m_measurer.width(m, fitted));
            continue;
        }
        // QTextLayout works in pixels of the 1200 dpi measuring device, so the inner width is
        // converted from mm; breaks prefer word boundaries and fall back to any character.
        QTextLayout layout(para, m.font, m_measurer.device());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        const double innerPx = innerW / kPxToMm;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(innerPx);
            QString piece = para.mid(line.textStart(), line.textLength());
            // Trailing spaces at a break are dropped so they do not pull right- or centre-aligned
            // lines leftward.
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            lines.emplace_back(piece, m_measurer.width(m, piece));
        }
        layout.endLayout();
    }

    const double lineH = m.lineSpacing;
    const double needed = 2 * o.padding + lineH * static_cast<double>(lines.size());
    double height = o.height;
    // A stretching text grows to hold every line plus padding and never shrinks below its template
    // height.
    if (o.stretch && needed > height)
        height = needed;
    // In a band that cannot stretch, the growth is capped at the band's bottom but never below the
    // template height: y 8, height 4, band 10, needing 9 gives max(4, min(9, 2)) = 4.
    if (o.stretch && !band.stretch)
        height = std::max(o.height, std::min(height, band.height - o.y));
    lo.rect.setHeight(height);

    double top = o.y + o.padding;
    const double block = lineH * static_cast<double>(lines.size());
    const double room = height - 2 * o.padding;
    // Vertical alignment applies only when the lines fit; a block that overflows starts at the
    // top.
    if (block < room) {
        if (o.vAlign == VAlign::Center)
            top += (room - block) / 2;
        else if (o.vAlign == VAlign::Bottom)
            top += room - block;
    }
    const double limit = o.y + height - o.padding + 0.01;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double lt = top + lineH * static_cast<double>(i);
        // Lines whose full height passes the inner bottom are dropped, but the first line is kept
        // even if it overflows.
        if (lt + m.ascent + m.descent > limit && i > 0)
            break; // lines beyond the object are clipped
        const auto &[piece, w] = lines[i];
        double x = o.x + o.padding;
        if (o.hAlign == HAlign::Center)
            x += (innerW - w) / 2;
        else if (o.hAlign == HAlign::Right)
            x += innerW - w;
        // Each line stores x, baseline, top and bottom in band coordinates; splitBand uses bottom
        // and top to decide which lines stay and how far the rest move.
        lo.lines.push_back({x, lt + m.ascent, lt, lt + m.ascent + m.descent, piece});
    }
}

/// Cuts a band at height h: what fits stays in `head`, the rest moves to
/// the returned remainder (positions relative to the remainder's top).
LaidBand BandLayout::splitBand(LaidBand &band, double h, bool &progressed)
{
    LaidBand rest;
    std::vector<LaidObject> head;
    progressed = false;
    for (LaidObject &lo : band.objects) {
        // Objects ending at or above the cut, with 1e-6 mm slack, stay whole on this side.
        if (lo.rect.bottom() <= h + 1e-6) {
            head.push_back(std::move(lo));
            progressed = true;
            continue;
        }
        // The shift is min(top, h): an object starting below the cut keeps its distance from the
        // cut, and a shape crossing it starts at the remainder's top. Moving a whole object does
        // not set progressed.
        if (lo.rect.top() >= h - 1e-6 || !lo.isText || lo.lines.empty()) {
            // Shapes and pictures are not cut: they move whole.
            LaidObject moved = std::move(lo);
            const double shift = std::min(moved.rect.top(), h);
            moved.rect.translate(0, -shift);
            for (TextLine &l : moved.lines) {
                l.baseline -= shift;
                l.top -= shift;
                l.bottom -= shift;
            }
            for (DisplayCommand &c : moved.commands)
                translate(c, 0, -shift);
            rest.objects.push_back(std::move(moved));
            continue;
        }
        // A text crossing the cut: whole lines above it stay, the rest
        // moves on with the object's frame.
        LaidObject top = lo;
        LaidObject bottom = lo;
        top.lines.clear();
        bottom.lines.clear();
        top.rect.setBottom(h);
        double shift = -1;
        for (const TextLine &l : lo.lines) {
            if (l.bottom <= h + 1e-6) {
                top.lines.push_back(l);
                continue;
            }
            if (shift < 0)
                shift = l.top - lo.padding;
            bottom.lines.push_back({l.x, l.baseline - shift, l.top - shift, l.bottom - shift, l.text});
        }
        // progressed is set only when some object or text line stays above the cut.
        if (!top.lines.empty())
            progressed = true;
        // The upper part is kept even with no lines, so its frame and fill still reach down to the
        // cut.
        head.push_back(std::move(top));
        if (!bottom.lines.empty()) {
            // The remainder starts at max(0, top − shift) with height bottom − max(shift, top): a
            // rect from 20 to 40 with shift 22 becomes 0 to 18.
            bottom.rect = QRectF(lo.rect.x(), std::max(0.0, lo.rect.top() - shift), lo.rect.width(),
                                 lo.rect.bottom() - std::max(shift, lo.rect.top()));
            rest.objects.push_back(std::move(bottom));
        }
    }
    band.objects = std::move(head);
    // The remainder is as tall as its lowest object; the head band becomes exactly h tall.
    for (const LaidObject &lo : rest.objects)
        rest.height = std::max(rest.height, lo.rect.bottom());
    band.height = h;
    return rest;
}

} // namespace tallyon::report::render
