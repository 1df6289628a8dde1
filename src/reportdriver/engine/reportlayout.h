// Laying out one band for a run: texts evaluated, measured, broken into
// lines and aligned; shapes, pictures and codes placed; what grew pushing
// what lies below; and a band cut where a page ends. Positions are relative
// to the band's top left. Part of the renderer (reportrenderer.h).
#pragma once

#include "displaylist.h"
#include "reportcompile.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>
#include <unordered_map>
#include <vector>

namespace tallyon::report {

class EvalContext;

namespace render {

/// Text is measured at a fine resolution; lengths come back in millimetres.
inline constexpr double kMeasureDpi = 1200;
inline constexpr double kPxToMm = 25.4 / kMeasureDpi;

/// The drawing font of a spec at its size.
QFont qfontOf(const FontSpec &f);

/// Fonts and their metrics at the measuring resolution, by font index.
class Measurer {
public:
    Measurer() : m_device(1, 1, QImage::Format_ARGB32)
    {
        const int dpm = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        m_device.setDotsPerMeterX(dpm);
        m_device.setDotsPerMeterY(dpm);
    }
    struct Entry {
        QFont font;
        QFontMetricsF metrics;
        double ascent, descent, lineSpacing;
        mutable QHash<QString, double> widths;
        mutable std::array<double, 128> charWidths;
    };
    const Entry &entry(int fontIndex, const FontSpec &spec)
    {
        auto it = m_entries.find(fontIndex);
        if (it == m_entries.end()) {
            QFont f = qfontOf(spec);
            QFontMetricsF m(f, &m_device);
            Entry e{f, m, m.ascent() * kPxToMm, m.descent() * kPxToMm, m.lineSpacing() * kPxToMm, {}, {}};
            e.charWidths.fill(-1);
            it = m_entries.emplace(fontIndex, std::move(e)).first;
        }
        return it->second;
    }
    /// Width of text in mm. Texts repeat a lot in reports (names, classes,
    /// items), so widths are kept; texts of digits and separators (dates,
    /// amounts, numbers) add up the widths of their characters, which such
    /// fonts do not kern.
    double width(const Entry &e, const QString &text)
    {
        bool simple = text.size() <= 64;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (!((u >= '0' && u <= '9') || u == '-' || u == ':' || u == ' ' || u == '.' || u == ',' || u == '/')) {
                simple = false;
                break;
            }
        }
        if (simple) {
            double w = 0;
            for (const QChar c : text) {
                double &slot = e.charWidths[c.unicode() & 0x7f];
                if (slot < 0)
                    slot = e.metrics.horizontalAdvance(c) * kPxToMm;
                w += slot;
            }
            return w;
        }
        auto it = e.widths.constFind(text);
        if (it != e.widths.constEnd())
            return it.value();
        const double w = e.metrics.horizontalAdvance(text) * kPxToMm;
        if (e.widths.size() < 100000)
            e.widths.insert(text, w);
        return w;
    }
    QPaintDevice *device() { return &m_device; }

private:
    QImage m_device;
    std::unordered_map<int, Entry> m_entries;
};

struct TextLine {
    double x;        ///< band-relative
    double baseline; ///< band-relative
    double top, bottom;
    QString text;
};

/// One object laid out in its band, positions relative to the band's top left.
struct LaidObject {
    QRectF rect;
    QRgb fill = 0;
    Frame frame;
    bool isText = false;
    int font = 0;
    QRgb color = 0;
    double padding = 0;
    std::vector<TextLine> lines;
    std::vector<DisplayCommand> commands; ///< non-text content, band-relative
    QString bandName;
    /// Set for a page header/footer text that shows TOTALPAGES: drawn again
    /// once the page count is known.
    const CompiledObject *deferred = nullptr;
};

struct LaidBand {
    double height = 0;
    std::vector<LaidObject> objects;
};

/// Moves a command by dx, dy.
void translate(DisplayCommand &c, double dx, double dy);

/// Lays out bands in one run. Texts are evaluated in context; fonts are
/// numbered in out's font list.
class BandLayout {
public:
    BandLayout(EvalContext &context, PreparedReport &out) : m_context(context), m_out(out) {}

    /// In a pass that draws nothing (the first of two), codes are not made.
    void setEmitting(bool on) { m_emit = on; }
    /// Page header/footer texts showing TOTALPAGES are marked deferred.
    void setDeferTotals(bool defer) { m_deferTotals = defer; }

    LaidBand layBand(const CompiledBand &cb);
    LaidObject layObject(const CompiledObject &co, const Band &band);
    /// Cuts a band at height h: what fits stays in `band`, the rest moves to
    /// the returned remainder (positions relative to the remainder's top).
    static LaidBand splitBand(LaidBand &band, double h, bool &progressed);

private:
    static void shiftBelowGrown(LaidBand &lb, const CompiledBand &cb);
    void laySymbol(const CompiledObject &co, LaidObject &lo);
    QString fitWidth(const Measurer::Entry &m, const QString &text, double width);
    void layText(const CompiledObject &co, const Band &band, LaidObject &lo);
    int fontOf(const FontSpec &spec) { return m_out.fontIndex(spec); }

    EvalContext &m_context;
    PreparedReport &m_out;
    Measurer m_measurer;
    bool m_emit = true;
    bool m_deferTotals = false;
};

} // namespace render
} // namespace tallyon::report
