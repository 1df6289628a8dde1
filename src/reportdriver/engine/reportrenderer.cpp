// The banded renderer: runs the template's bands over the data and lays
// them out on pages as display lists.
#include "reportrenderer.h"

#include "clientdataset.h"
#include "dataerror.h"
#include "evalcontext.h"
#include "expression.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "reportfonts.h"
#include "symbolraster.h"
#include "textformat.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextLayout>

#include <array>
#include <cmath>

namespace tallyon::report {
namespace {

/// Text is measured at a fine resolution; lengths come back in millimetres.
constexpr double kMeasureDpi = 1200;
constexpr double kPxToMm = 25.4 / kMeasureDpi;

QFont qfontOf(const FontSpec &f)
{
    QFont font = reportFont(f);
    font.setPointSizeF(f.size);
    return font;
}

/// Fonts and their metrics at the measuring resolution, by font index.
class Measurer {
public:
    Measurer()
        : m_device(1, 1, QImage::Format_ARGB32)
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

struct CompiledObject;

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

struct CompiledObject {
    const ReportObject *object = nullptr;
    const Band *band = nullptr;
    TextTemplate content;
    bool noFrame = false;
    bool deferTotals = false;
    std::shared_ptr<const QImage> picture;
    int font = 0;
};

struct CompiledBand {
    const Band *band = nullptr;
    std::vector<CompiledObject> objects;
    std::shared_ptr<Expression> condition;
};

struct CompiledPage {
    const ReportPage *page = nullptr;
    const CompiledBand *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr,
                       *columnHeader = nullptr, *columnFooter = nullptr, *masterHeader = nullptr, *masterData = nullptr,
                       *masterFooter = nullptr;
    std::vector<const CompiledBand *> groupHeaders; ///< outer to inner
    std::vector<const CompiledBand *> groupFooters; ///< outer to inner (nullptr where none)
    std::vector<CompiledBand> bands;
};

QString bandLabel(const Band &b) { return b.name.isEmpty() ? bandTypeName(b.type) : b.name; }

void translate(DisplayCommand &c, double dx, double dy)
{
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

class Renderer final : public EvalContext {
public:
    Renderer(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables, const RenderOptions &options)
        : m_tpl(tpl), m_data(data), m_options(options),
          m_registry(options.registry ? *options.registry : FunctionRegistry::global())
    {
        m_hideLines = options.hideTableLines.value_or(hideLinesSwitch(tpl).value_or(false));
        m_now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
        for (int i = 0; i < m_data.fieldCount(); ++i)
            m_fieldIndex.insert(QString::fromStdString(m_data.field(i).name).toLower(), i);
        for (const Variable &v : tpl.variables) {
            if (!v.isCategory())
                m_variables.insert(v.name.toLower(), {v.name, v.value});
        }
        QSet<QString> seen;
        for (const auto &[name, value] : variables) {
            const QString key = name.trimmed().toLower();
            if (key.isEmpty() || seen.contains(key))
                continue; // the first line of a name counts
            seen.insert(key);
            m_variables.insert(key, {name.trimmed(), value});
        }
    }

    PreparedReport run()
    {
        applySort();
        compile();
        for (const VariableEntry &v : std::as_const(m_variables)) {
            if (v.value.contains(QStringLiteral("TOTALPAGES"), Qt::CaseInsensitive)) {
                m_usesTotalPages = true;
                m_totalsAffectLayout = true;
            }
        }
        const bool twoPass = m_tpl.properties.twoPass || m_usesTotalPages;
        if (twoPass && !m_totalsAffectLayout) {
            // The page count changes no layout: lay out once, then draw the
            // texts that show it again. Progress of a two-pass report comes
            // as percentages once the count is known.
            m_emit = true;
            m_final = true;
            m_twoPass = m_tpl.properties.twoPass;
            m_deferTotals = true;
            pass();
            m_totalPages = static_cast<int>(m_out.pages.size());
            applyFixups();
            if (m_twoPass && m_options.progress) {
                for (int n = 1; n <= m_totalPages; ++n)
                    m_options.progress(static_cast<int>(static_cast<std::int64_t>(n) * 100 / m_totalPages));
            }
            return std::move(m_out);
        }
        if (twoPass) {
            m_emit = false;
            m_final = false;
            pass();
            m_totalPages = static_cast<int>(m_out.pages.size());
            m_out.pages.clear(); // fonts stay: the measurer knows them by index
        }
        m_emit = true;
        m_final = true;
        m_twoPass = m_tpl.properties.twoPass; // progress follows what the template asks
        pass();
        return std::move(m_out);
    }

    // --- EvalContext -------------------------------------------------------
    ReportValue valueOf(QStringView name) override
    {
        const QString key = name.toString().toLower();
        if (const auto it = m_fieldIndex.constFind(key); it != m_fieldIndex.constEnd())
            return fieldAt(it.value());
        if (auto it = m_variables.find(key); it != m_variables.end())
            return variableValue(it.value());
        throw ReportError(QStringLiteral("未知的字段或变量 \"%1\"").arg(name.toString().left(60)));
    }

    ReportValue fieldValue(QStringView dataSet, QStringView field) override
    {
        if (dataSet.compare(QStringView(kMasterDataSet), Qt::CaseInsensitive) != 0)
            throw ReportError(QStringLiteral("未知的数据集 \"%1\"").arg(dataSet.toString().left(60)));
        const auto it = m_fieldIndex.constFind(field.toString().toLower());
        if (it == m_fieldIndex.constEnd())
            throw ReportError(QStringLiteral("数据中没有字段 \"%1\"").arg(field.toString().left(60)));
        return fieldAt(it.value());
    }

    int fieldCount() const override { return m_data.isActive() ? m_data.fieldCount() : 0; }
    QString fieldName(int i) const override
    {
        return i >= 0 && i < fieldCount() ? QString::fromStdString(m_data.field(i).name) : QString();
    }
    ReportValue fieldValueAt(int i) override { return i >= 0 && i < fieldCount() ? fieldAt(i) : ReportValue(); }

    int pageNumber() const override { return m_pageNo; }
    int totalPages() const override { return m_totalPages; }
    int lineNumber() const override { return m_row + 1; }
    QDateTime now() const override { return m_now; }

    /// Running totals: a data band asks for the same aggregate over one
    /// more row each time; the rows already counted are not counted again.
    ReportValue aggregate(AggregateKind kind, const void *key, const std::function<ReportValue()> &perRow) override
    {
        Running &run = m_running[key];
        if (!run.acc || run.begin != m_aggBegin || run.end > m_aggEnd || run.kind != kind) {
            run.acc = std::make_shared<AggregateAccumulator>(kind);
            run.kind = kind;
            run.begin = m_aggBegin;
            run.end = m_aggBegin;
        }
        const int saved = m_row;
        try {
            for (; run.end < m_aggEnd; ++run.end) {
                m_row = run.end;
                if (perRow)
                    run.acc->add(perRow());
                else
                    run.acc->addRow();
            }
        } catch (...) {
            m_row = saved;
            run.acc.reset();
            throw;
        }
        m_row = saved;
        return run.acc->result();
    }

    ReportValue aggregate(AggregateKind kind, const std::function<ReportValue()> &perRow) override
    {
        AggregateAccumulator acc(kind);
        const int saved = m_row;
        for (int r = m_aggBegin; r < m_aggEnd; ++r) {
            m_row = r;
            if (perRow)
                acc.add(perRow());
            else
                acc.addRow();
        }
        m_row = saved;
        return acc.result();
    }

private:
    struct VariableEntry {
        QString name;
        QString value;
        std::shared_ptr<Expression> compiled;
        bool compileFailed = false;
        bool busy = false;
    };

    ReportValue fieldAt(int field) const
    {
        if (m_row < 0 || m_row >= m_data.recordCount())
            return {};
        return ReportValue::fromCell(m_data.valueAt(m_row, field), m_data.field(field).type);
    }

    ReportValue variableValue(VariableEntry &v)
    {
        if (v.busy)
            throw ReportError(QStringLiteral("变量 \"%1\" 循环引用了自己").arg(v.name));
        const QString trimmed = v.value.trimmed();
        if (trimmed.isEmpty())
            return ReportValue::text(QString());
        // A bare word that names nothing (是, an unquoted shop name) is its
        // text: page setup and older templates store such values.
        static const QRegularExpression bareWord(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
        if (bareWord.match(trimmed).hasMatch() && !m_fieldIndex.contains(trimmed.toLower())
            && !m_variables.contains(trimmed.toLower()) && !m_registry.find(trimmed)) {
            static const QStringList keywords = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("null")};
            if (!keywords.contains(trimmed.toLower()))
                return ReportValue::text(trimmed);
        }
        if (!v.compiled && !v.compileFailed) {
            try {
                v.compiled = std::make_shared<Expression>(Expression::compile(v.value, m_registry));
            } catch (const ExpressionError &) {
                // A value that is no expression (a bare word such as 是) is its text.
                v.compileFailed = true;
            }
        }
        if (v.compileFailed)
            return ReportValue::text(v.value);
        // A long chain of variables naming each other would exhaust the stack.
        if (m_variableDepth >= 256)
            throw ReportError(QStringLiteral("变量 \"%1\" 引用的变量层次过深（最多 256 层）").arg(v.name));
        v.busy = true;
        ++m_variableDepth;
        try {
            ReportValue r = v.compiled->evaluate(*this);
            v.busy = false;
            --m_variableDepth;
            return r;
        } catch (...) {
            v.busy = false;
            --m_variableDepth;
            throw;
        }
    }

    void applySort()
    {
        if (!m_options.applySortField)
            return;
        const QString fields = sortFieldList(m_tpl);
        if (fields.isEmpty())
            return;
        try {
            m_data.addIndex("px", fields.toStdString(), true);
            m_data.setIndexName("px");
        } catch (const DataError &e) {
            throw ReportError(QStringLiteral("排序字段 \"%1\" 无法使用：%2").arg(fields, QString::fromStdString(e.what())));
        }
    }

    // --- compiling -----------------------------------------------------------
    void compile()
    {
        for (const ReportPage &page : m_tpl.pages) {
            CompiledPage cp;
            cp.page = &page;
            cp.bands.reserve(page.bands.size());
            for (const Band &band : page.bands)
                cp.bands.push_back(compileBand(band));
            std::vector<const CompiledBand *> footers;
            for (const CompiledBand &b : cp.bands) {
                switch (b.band->type) {
                case BandType::ReportTitle: cp.title = cp.title ? cp.title : &b; break;
                case BandType::ReportSummary: cp.summary = cp.summary ? cp.summary : &b; break;
                case BandType::PageHeader: cp.pageHeader = cp.pageHeader ? cp.pageHeader : &b; break;
                case BandType::PageFooter: cp.pageFooter = cp.pageFooter ? cp.pageFooter : &b; break;
                case BandType::ColumnHeader: cp.columnHeader = cp.columnHeader ? cp.columnHeader : &b; break;
                case BandType::ColumnFooter: cp.columnFooter = cp.columnFooter ? cp.columnFooter : &b; break;
                case BandType::MasterHeader: cp.masterHeader = cp.masterHeader ? cp.masterHeader : &b; break;
                case BandType::MasterData: cp.masterData = cp.masterData ? cp.masterData : &b; break;
                case BandType::MasterFooter: cp.masterFooter = cp.masterFooter ? cp.masterFooter : &b; break;
                case BandType::GroupHeader: cp.groupHeaders.push_back(&b); break;
                case BandType::GroupFooter: footers.push_back(&b); break;
                }
            }
            // The first footer in the file closes the innermost group.
            cp.groupFooters.assign(cp.groupHeaders.size(), nullptr);
            for (std::size_t i = 0; i < footers.size() && i < cp.groupHeaders.size(); ++i)
                cp.groupFooters[cp.groupHeaders.size() - 1 - i] = footers[i];
            m_pages.push_back(std::move(cp));
        }
    }

    CompiledBand compileBand(const Band &band)
    {
        CompiledBand cb;
        cb.band = &band;
        if (band.type == BandType::GroupHeader) {
            try {
                cb.condition = std::make_shared<Expression>(Expression::compile(band.condition, m_registry));
            } catch (const ExpressionError &e) {
                throw ReportError(QStringLiteral("分组条件 \"%1\" 有错（第 %2 个字符）：%3")
                                      .arg(band.condition.left(60))
                                      .arg(e.position() + 1)
                                      .arg(e.message()));
            }
            m_usesTotalPages = m_usesTotalPages || cb.condition->usesTotalPages();
            m_totalsAffectLayout = m_totalsAffectLayout || cb.condition->usesTotalPages();
        }
        for (const ReportObject &o : band.objects) {
            if (!o.visible)
                continue;
            if (m_hideLines && o.tag == QStringView(kTagHideWhenNoLines))
                continue;
            CompiledObject co;
            co.object = &o;
            co.band = &band;
            co.noFrame = m_hideLines && o.tag == QStringView(kTagNoFrameWhenNoLines);
            if (o.type == ObjectType::Text || o.type == ObjectType::QrCode || o.type == ObjectType::Barcode) {
                try {
                    co.content = TextTemplate::compile(o.text, m_registry);
                } catch (const ExpressionError &e) {
                    if (o.type != ObjectType::Text) {
                        co.content = TextTemplate(); // shown as an error box
                        co.picture = nullptr;
                    } else {
                        throw ReportError(QStringLiteral("对象 %1 的表达式有错（第 %2 个字符）：%3")
                                              .arg(o.name.isEmpty() ? bandLabel(band) : o.name)
                                              .arg(e.position() + 1)
                                              .arg(e.message()));
                    }
                }
                if (co.content.usesTotalPages()) {
                    m_usesTotalPages = true;
                    // Page headers and footers never split or move, so a text
                    // there that does not stretch can be drawn again once the
                    // page count is known; anywhere else the count may change
                    // the layout and the report runs twice.
                    const bool pageBand = band.type == BandType::PageHeader || band.type == BandType::PageFooter;
                    co.deferTotals = pageBand && o.type == ObjectType::Text && !o.stretch;
                    m_totalsAffectLayout = m_totalsAffectLayout || !co.deferTotals;
                }
            }
            if (o.type == ObjectType::Picture && !o.picture.isEmpty()) {
                auto img = std::make_shared<QImage>(QImage::fromData(o.picture));
                if (!img->isNull())
                    co.picture = std::move(img);
            }
            cb.objects.push_back(std::move(co));
        }
        return cb;
    }

    int fontOf(const FontSpec &spec) { return m_out.fontIndex(spec); }

    // --- layout of one band ----------------------------------------------------
    LaidBand layBand(const CompiledBand &cb)
    {
        LaidBand lb;
        lb.height = cb.band->height;
        for (const CompiledObject &co : cb.objects) {
            LaidObject lo = layObject(co, *cb.band);
            lo.bandName = bandLabel(*cb.band);
            lb.objects.push_back(std::move(lo));
        }
        shiftBelowGrown(lb, cb);
        double needed = lb.height;
        for (const LaidObject &lo : lb.objects)
            needed = std::max(needed, lo.rect.bottom());
        if (cb.band->stretch && needed > lb.height) {
            // Stretching cells that reach the band's bottom grow with it, so
            // the frames of a table row stay one height.
            for (std::size_t i = 0; i < lb.objects.size(); ++i) {
                LaidObject &lo = lb.objects[i];
                const ReportObject &o = *cb.objects[i].object;
                if (o.stretch && o.y + o.height >= lb.height - 0.01)
                    lo.rect.setBottom(needed);
            }
            lb.height = needed;
        }
        return lb;
    }

    /// Objects below a text that grew move down by its growth (and the
    /// growth of what pushed it), so stretched text never covers them.
    static void shiftBelowGrown(LaidBand &lb, const CompiledBand &cb)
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
        std::stable_sort(order.begin(), order.end(), [&cb](std::size_t a, std::size_t b) {
            return cb.objects[a].object->y < cb.objects[b].object->y;
        });
        // Objects already placed that push what lies below them: their
        // original bottom and their shift plus growth.
        std::vector<std::pair<double, double>> pushers;
        for (const std::size_t i : order) {
            const ReportObject &o = *cb.objects[i].object;
            double shift = 0;
            for (const auto &[bottom, amount] : pushers) {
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
            if (shift + std::max(0.0, grow) > 0)
                pushers.emplace_back(o.y + std::max(0.0, o.height), shift + std::max(0.0, grow));
        }
    }

    LaidObject layObject(const CompiledObject &co, const Band &band)
    {
        const ReportObject &o = *co.object;
        LaidObject lo;
        lo.rect = QRectF(o.x, o.y, o.width, o.height);
        lo.fill = o.fill;
        lo.frame = o.frame;
        if (co.noFrame)
            lo.frame.sides = FrameNone;
        if (co.deferTotals && m_deferTotals)
            lo.deferred = &co;
        switch (o.type) {
        case ObjectType::Text: layText(co, band, lo); break;
        case ObjectType::Line: {
            lo.frame.sides = FrameNone;
            lo.fill = 0;
            if (!co.noFrame)
                lo.commands.push_back(DisplayLine{QPointF(o.x, o.y), QPointF(o.x + o.width, o.y + o.height),
                                                  o.frame.width, o.frame.color, o.frame.style});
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
            lo.fill = 0;
            lo.frame.sides = FrameNone;
            break;
        }
        case ObjectType::Picture: {
            if (co.picture) {
                QRectF r = lo.rect;
                if (o.keepAspect && co.picture->width() > 0 && co.picture->height() > 0) {
                    const QSizeF s = QSizeF(co.picture->size()).scaled(r.size(), Qt::KeepAspectRatio);
                    r = QRectF(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(),
                               s.height());
                }
                lo.commands.push_back(DisplayImage{r, co.picture, true});
            }
            break;
        }
        case ObjectType::Barcode:
        case ObjectType::QrCode: laySymbol(co, lo); break;
        }
        return lo;
    }

    void laySymbol(const CompiledObject &co, LaidObject &lo)
    {
        const ReportObject &o = *co.object;
        QString data;
        QString error;
        if (co.content.parts().empty()) {
            error = o.text.trimmed().isEmpty() ? QStringLiteral("无内容") : QStringLiteral("表达式有错");
        } else {
            try {
                data = co.content.evaluate(*this);
                data.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                data.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
                if (data.isEmpty())
                    error = QStringLiteral("无内容");
            } catch (const ReportError &e) {
                error = QStringLiteral("表达式有错");
            }
        }
        if (error.isEmpty() && m_emit) {
            try {
                auto image = std::make_shared<QImage>(renderSymbol(o, data));
                QRectF r = lo.rect;
                if (o.type == ObjectType::QrCode) {
                    // Square modules: the largest square centred in the rectangle.
                    const double side = std::min(r.width(), r.height());
                    r = QRectF(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
                }
                if (qAlpha(o.background) != 0)
                    lo.commands.push_back(DisplayShape{ShapeKind::Rectangle, lo.rect, 0, o.background, 0, 0, LineStyle::Solid});
                if (o.type == ObjectType::Barcode && o.showBarcodeText) {
                    // The readable text under the bars, in the report's own font.
                    FontSpec f;
                    f.size = std::clamp(r.height() / 4 * 72 / 25.4, 4.0, 10.0);
                    const int fi = fontOf(f);
                    const auto &m = m_measurer.entry(fi, f);
                    const double textH = m.ascent + m.descent;
                    if (r.height() > 2 * textH) {
                        r.setHeight(r.height() - textH);
                        const double w = m_measurer.width(m, data);
                        lo.commands.push_back(DisplayText{QPointF(r.x() + (r.width() - w) / 2, r.bottom() + m.ascent),
                                                          data, fi, o.foreground});
                    }
                }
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
        f.size = std::clamp(r.height() / 6 * 72 / 25.4, 4.0, 9.0);
        const int fi = fontOf(f);
        const auto &m = m_measurer.entry(fi, f);
        const QString label = o.type == ObjectType::QrCode ? QStringLiteral("二维码：") + error : QStringLiteral("条码：") + error;
        const double w = m_measurer.width(m, label);
        lo.commands.push_back(DisplayText{QPointF(r.x() + std::max(0.0, (r.width() - w) / 2), r.center().y() + m.ascent / 2),
                                          label, fi, 0xffcc0000});
    }

    QString fitWidth(const Measurer::Entry &m, const QString &text, double width)
    {
        if (m_measurer.width(m, text) <= width)
            return text;
        int lo = 0, hi = static_cast<int>(text.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (m_measurer.width(m, text.left(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return text.left(lo);
    }

    void layText(const CompiledObject &co, const Band &band, LaidObject &lo)
    {
        const ReportObject &o = *co.object;
        lo.isText = true;
        lo.color = o.textColor;
        lo.padding = o.padding;
        lo.font = fontOf(o.font);
        QString text;
        const QString &format = o.displayFormat;
        if (co.content.isConstant()) {
            text = o.text;
        } else {
            try {
                text = format.isEmpty() ? co.content.evaluate(*this)
                                        : co.content.evaluate(*this, [&format](const ReportValue &v) {
                                              return formatDisplay(format, v);
                                          });
            } catch (const ReportError &e) {
                throw ReportError(QStringLiteral("对象 %1 的表达式无法计算：%2")
                                      .arg(o.name.isEmpty() ? bandLabel(band) : o.name, e.message()));
            }
        }
        if (text.isEmpty())
            return;
        const Measurer::Entry &m = m_measurer.entry(lo.font, o.font);
        const double innerW = std::max(0.0, o.width - 2 * o.padding);

        // Break into lines.
        std::vector<std::pair<QString, double>> lines; // text, width
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        for (const QString &para : paragraphs) {
            const double w = m_measurer.width(m, para);
            if (w <= innerW || !o.wordWrap) {
                const QString fitted = o.wordWrap ? para : fitWidth(m, para, innerW);
                lines.emplace_back(fitted, fitted.size() == para.size() ? w : m_measurer.width(m, fitted));
                continue;
            }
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
                while (piece.endsWith(QLatin1Char(' ')))
                    piece.chop(1);
                lines.emplace_back(piece, m_measurer.width(m, piece));
            }
            layout.endLayout();
        }

        const double lineH = m.lineSpacing;
        const double needed = 2 * o.padding + lineH * static_cast<double>(lines.size());
        double height = o.height;
        if (o.stretch && needed > height)
            height = needed;
        if (o.stretch && !band.stretch)
            height = std::max(o.height, std::min(height, band.height - o.y));
        lo.rect.setHeight(height);

        double top = o.y + o.padding;
        const double block = lineH * static_cast<double>(lines.size());
        const double room = height - 2 * o.padding;
        if (block < room) {
            if (o.vAlign == VAlign::Center)
                top += (room - block) / 2;
            else if (o.vAlign == VAlign::Bottom)
                top += room - block;
        }
        const double limit = o.y + height - o.padding + 0.01;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double lt = top + lineH * static_cast<double>(i);
            if (lt + m.ascent + m.descent > limit && i > 0)
                break; // lines beyond the object are clipped
            const auto &[piece, w] = lines[i];
            double x = o.x + o.padding;
            if (o.hAlign == HAlign::Center)
                x += (innerW - w) / 2;
            else if (o.hAlign == HAlign::Right)
                x += innerW - w;
            lo.lines.push_back({x, lt + m.ascent, lt, lt + m.ascent + m.descent, piece});
        }
    }

    // --- emitting ----------------------------------------------------------------
    void emitObject(const LaidObject &lo, double dx, double dy)
    {
        if (!m_emit)
            return;
        auto &cmds = m_out.pages.back().commands;
        const std::size_t begin = cmds.size();
        emitObjectTo(lo, dx, dy, cmds);
        if (lo.deferred) {
            m_fixups.push_back({m_out.pages.size() - 1, begin, cmds.size(), lo.deferred, dx, dy, m_row, m_aggBegin,
                                m_aggEnd, m_pageNo});
        }
    }

    /// Draws the deferred texts again with the page count known.
    void applyFixups()
    {
        // From the last, so that earlier command positions stay valid.
        for (auto it = m_fixups.rbegin(); it != m_fixups.rend(); ++it) {
            const Fixup &f = *it;
            std::vector<DisplayCommand> fresh;
            inScope(f.aggBegin, f.aggEnd, f.row, [&] {
                const int page = m_pageNo;
                m_pageNo = f.pageNo;
                LaidObject lo = layObject(*f.object, *f.object->band);
                lo.deferred = nullptr;
                emitObjectTo(lo, f.dx, f.dy, fresh);
                m_pageNo = page;
            });
            auto &cmds = m_out.pages[f.page].commands;
            cmds.erase(cmds.begin() + static_cast<std::ptrdiff_t>(f.begin), cmds.begin() + static_cast<std::ptrdiff_t>(f.end));
            cmds.insert(cmds.begin() + static_cast<std::ptrdiff_t>(f.begin), std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
        }
        m_fixups.clear();
    }

    void emitObjectTo(const LaidObject &lo, double dx, double dy, std::vector<DisplayCommand> &cmds)
    {
        const QRectF r = lo.rect.translated(dx, dy);
        if (qAlpha(lo.fill) != 0)
            cmds.push_back(DisplayShape{ShapeKind::Rectangle, r, 0, lo.fill, 0, 0, LineStyle::Solid});
        for (const TextLine &l : lo.lines)
            cmds.push_back(DisplayText{QPointF(l.x + dx, l.baseline + dy), l.text, lo.font, lo.color});
        for (DisplayCommand c : lo.commands) {
            translate(c, dx, dy);
            cmds.push_back(std::move(c));
        }
        const Frame &f = lo.frame;
        if (f.sides == FrameNone)
            return;
        auto side = [&](QPointF a, QPointF b) { cmds.push_back(DisplayLine{a, b, f.width, f.color, f.style}); };
        if (f.sides == FrameAll && f.style != LineStyle::Double) {
            cmds.push_back(DisplayShape{ShapeKind::Rectangle, r, 0, 0, f.color, f.width, f.style});
            return;
        }
        if (f.sides & FrameLeft)
            side(r.topLeft(), r.bottomLeft());
        if (f.sides & FrameTop)
            side(r.topLeft(), r.topRight());
        if (f.sides & FrameRight)
            side(r.topRight(), r.bottomRight());
        if (f.sides & FrameBottom)
            side(r.bottomLeft(), r.bottomRight());
    }

    void emitBand(const LaidBand &lb, double x, double y)
    {
        for (const LaidObject &lo : lb.objects)
            emitObject(lo, x, y);
    }

    /// Cuts a band at height h: what fits stays in `head`, the rest moves to
    /// the returned remainder (positions relative to the remainder's top).
    LaidBand splitBand(LaidBand &band, double h, bool &progressed)
    {
        LaidBand rest;
        std::vector<LaidObject> head;
        progressed = false;
        for (LaidObject &lo : band.objects) {
            if (lo.rect.bottom() <= h + 1e-6) {
                head.push_back(std::move(lo));
                progressed = true;
                continue;
            }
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
            if (!top.lines.empty())
                progressed = true;
            head.push_back(std::move(top));
            if (!bottom.lines.empty()) {
                bottom.rect = QRectF(lo.rect.x(), std::max(0.0, lo.rect.top() - shift), lo.rect.width(),
                                     lo.rect.bottom() - std::max(shift, lo.rect.top()));
                rest.objects.push_back(std::move(bottom));
            }
        }
        band.objects = std::move(head);
        for (const LaidObject &lo : rest.objects)
            rest.height = std::max(rest.height, lo.rect.bottom());
        band.height = h;
        return rest;
    }

    // --- pages and columns ---------------------------------------------------
    double columnWidth() const
    {
        const ReportPage &p = *m_cp->page;
        const double inner = p.pageSize().width() - p.usedMarginLeft() - p.usedMarginRight();
        const int n = std::max(1, p.columns);
        return (inner - p.columnGap * (n - 1)) / n;
    }
    double columnX() const
    {
        const ReportPage &p = *m_cp->page;
        return p.usedMarginLeft() + m_col * (columnWidth() + p.columnGap);
    }

    /// Runs fn with the aggregate range and current row given, restoring both.
    template <typename F>
    void inScope(int begin, int end, int row, F fn)
    {
        const int b = m_aggBegin, e = m_aggEnd, r = m_row;
        m_aggBegin = begin;
        m_aggEnd = end;
        m_row = row;
        try {
            fn();
        } catch (...) {
            m_aggBegin = b;
            m_aggEnd = e;
            m_row = r;
            throw;
        }
        m_aggBegin = b;
        m_aggEnd = e;
        m_row = r;
    }

    void startPage()
    {
        if (m_pageNo >= m_options.maxPages)
            throw ReportError(QStringLiteral("报表超过 %1 页，已停止准备（请缩小数据范围）").arg(m_options.maxPages));
        ++m_pageNo;
        const ReportPage &p = *m_cp->page;
        m_out.pages.push_back(PreparedPage{p.pageSize(), {}});
        if (m_final && m_options.progress) {
            if (!m_twoPass)
                m_options.progress(m_pageNo);
            else if (m_totalPages > 0)
                m_options.progress(static_cast<int>(static_cast<std::int64_t>(m_pageNo) * 100 / m_totalPages));
        }
        m_pageOpen = true;
        m_col = 0;
        m_y = p.usedMarginTop();
        m_bottom = p.pageSize().height() - p.usedMarginBottom();
        if (m_cp->pageFooter)
            m_bottom -= m_cp->pageFooter->band->height;
        if (m_cp->columnFooter)
            m_bottom -= m_cp->columnFooter->band->height;
        m_pageFirstRow = m_rowsDone;
        if (m_cp->pageHeader) {
            inScope(m_pageFirstRow, m_pageFirstRow, m_row, [&] {
                const LaidBand lb = layBand(*m_cp->pageHeader);
                emitBand(lb, p.usedMarginLeft(), m_y);
                m_y += lb.height;
            });
        }
        m_columnTop = m_y;
        placeColumnHeader();
        if (m_bottom - m_columnTop < 1)
            throw ReportError(QStringLiteral("页眉和页脚占满了整页，没有地方打印数据"));
    }

    void placeColumnHeader()
    {
        if (!m_cp->columnHeader)
            return;
        inScope(m_pageFirstRow, m_pageFirstRow, m_row, [&] {
            const LaidBand lb = layBand(*m_cp->columnHeader);
            emitBand(lb, columnX(), m_y);
            m_y += lb.height;
        });
        m_columnTop = m_y;
    }

    void endColumn()
    {
        if (!m_cp->columnFooter)
            return;
        inScope(m_pageFirstRow, m_rowsDone, m_rowsDone > 0 ? lastRow() : m_row, [&] {
            const LaidBand lb = layBand(*m_cp->columnFooter);
            emitBand(lb, columnX(), m_y);
        });
    }

    void finishPage()
    {
        endColumn();
        const ReportPage &p = *m_cp->page;
        if (m_cp->pageFooter) {
            inScope(m_pageFirstRow, m_rowsDone, m_rowsDone > 0 ? lastRow() : m_row, [&] {
                const LaidBand lb = layBand(*m_cp->pageFooter);
                emitBand(lb, p.usedMarginLeft(), p.pageSize().height() - p.usedMarginBottom() - lb.height);
            });
        }
        m_pageOpen = false;
    }

    /// The row last printed by the data band (in the current order).
    int lastRow() const { return m_bound ? m_rowsDone - 1 : m_row; }

    void nextColumn()
    {
        const ReportPage &p = *m_cp->page;
        if (m_col + 1 < std::max(1, p.columns)) {
            endColumn();
            ++m_col;
            m_y = m_columnTop;
            placeColumnHeader();
            return;
        }
        finishPage();
        startPage();
    }

    bool freshColumn() const { return m_y <= m_columnTop + 1e-6; }

    void place(const CompiledBand *cb, int aggBegin, int aggEnd)
    {
        if (!cb)
            return;
        inScope(aggBegin, aggEnd, m_row, [&] {
            if (m_pendingNewPage) {
                m_pendingNewPage = false;
                finishPage();
                startPage();
            }
            LaidBand lb = layBand(*cb);
            flow(lb, *cb);
        });
        if (cb->band->newPageAfter)
            m_pendingNewPage = true;
    }

    void flow(LaidBand &lb, const CompiledBand &cb)
    {
        constexpr double eps = 1e-6;
        if (lb.height <= m_bottom - m_y + eps) {
            emitBand(lb, columnX(), m_y);
            m_y += lb.height;
            return;
        }
        const double full = m_bottom - m_columnTop;
        if (cb.band->keepTogether && lb.height <= full + eps) {
            nextColumn();
            lb = layBand(cb); // page numbers may have changed
            emitBand(lb, columnX(), m_y);
            m_y += lb.height;
            return;
        }
        // Taller than a page (or allowed to split): fill the rest of the
        // page, continue on the next.
        for (;;) {
            const double avail = m_bottom - m_y;
            if (lb.height <= avail + eps) {
                emitBand(lb, columnX(), m_y);
                m_y += lb.height;
                return;
            }
            const bool fresh = freshColumn();
            bool progressed = false;
            LaidBand rest = splitBand(lb, avail, progressed);
            if (progressed) {
                emitBand(lb, columnX(), m_y);
            } else if (fresh) {
                throw ReportError(QStringLiteral("区域 %1 的内容高于页面可打印的高度（%2 mm），无法打印")
                                      .arg(bandLabel(*cb.band))
                                      .arg(std::round(full * 10) / 10));
            }
            nextColumn();
            lb = std::move(rest);
        }
    }

    void pass()
    {
        m_running.clear();
        m_pageNo = 0;
        m_row = -1;
        m_rowsDone = 0;
        m_pageOpen = false;
        m_pendingNewPage = false;
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            const bool continueOnPrevious = i > 0 && m_pages[i].page->printToPreviousPage && m_pageOpen;
            if (m_pageOpen && !continueOnPrevious)
                finishPage();
            m_cp = &m_pages[i];
            if (!continueOnPrevious)
                startPage();
            runPage(m_pages[i]);
        }
        if (m_pageOpen)
            finishPage();
    }

    void runPage(const CompiledPage &cp)
    {
        const int count = m_data.isActive() ? m_data.recordCount() : 0;
        m_bound = cp.masterData && !cp.masterData->band->dataSet.trimmed().isEmpty();
        if (m_bound && cp.masterData->band->dataSet.trimmed().compare(QStringView(kMasterDataSet), Qt::CaseInsensitive) != 0)
            throw ReportError(QStringLiteral("数据区域绑定的数据集 \"%1\" 不存在（应为 %2）")
                                  .arg(cp.masterData->band->dataSet, QString::fromUtf16(kMasterDataSet)));
        const int rows = m_bound ? count : (cp.masterData ? 1 : 0);
        auto rowOf = [&](int r) { return m_bound ? r : (count > 0 ? 0 : -1); };
        m_rowsDone = 0;
        m_pageFirstRow = 0;
        m_row = rowOf(0);
        const int allEnd = m_bound ? count : 0;
        place(cp.title, 0, allEnd);
        place(cp.masterHeader, 0, allEnd);

        const std::size_t n = m_bound ? cp.groupHeaders.size() : 0;
        std::vector<ReportValue> keys(n), previous(n);
        std::vector<int> groupStart(n, 0);
        for (int r = 0; r < rows; ++r) {
            m_row = rowOf(r);
            std::size_t changed = n;
            for (std::size_t j = 0; j < n; ++j) {
                try {
                    keys[j] = cp.groupHeaders[j]->condition->evaluate(*this);
                } catch (const ReportError &e) {
                    throw ReportError(QStringLiteral("分组条件 \"%1\" 无法计算：%2")
                                          .arg(cp.groupHeaders[j]->band->condition.left(60), e.message()));
                }
                if (changed == n && (r == 0 || compareValues(keys[j], previous[j]) != 0))
                    changed = j;
            }
            if (r > 0) {
                for (std::size_t j = n; j-- > changed;) {
                    m_row = rowOf(r - 1);
                    place(cp.groupFooters[j], groupStart[j], r);
                }
            }
            m_row = rowOf(r);
            if (changed < n) {
                // Keep a group header with its first data row.
                double need = cp.masterData->band->height;
                for (std::size_t j = changed; j < n; ++j)
                    need += cp.groupHeaders[j]->band->height;
                if (!m_pendingNewPage && need <= m_bottom - m_columnTop && m_y + need > m_bottom && !freshColumn())
                    nextColumn();
            }
            for (std::size_t j = changed; j < n; ++j) {
                groupStart[j] = r;
                place(cp.groupHeaders[j], r, r);
            }
            previous = keys;
            const int scopeBegin = n > 0 ? groupStart[n - 1] : 0;
            place(cp.masterData, m_bound ? scopeBegin : 0, m_bound ? r + 1 : 0);
            if (m_bound)
                m_rowsDone = r + 1;
        }
        if (rows > 0 && m_bound) {
            m_row = rows - 1;
            for (std::size_t j = n; j-- > 0;)
                place(cp.groupFooters[j], groupStart[j], rows);
        }
        place(cp.masterFooter, 0, allEnd);
        place(cp.summary, 0, allEnd);
    }

    Renderer &operator=(const Renderer &) = delete;

    const ReportTemplate &m_tpl;
    ClientDataSet &m_data;
    RenderOptions m_options;
    const FunctionRegistry &m_registry;
    bool m_hideLines = false;
    QDateTime m_now;
    QHash<QString, int> m_fieldIndex;
    QHash<QString, VariableEntry> m_variables;
    std::vector<CompiledPage> m_pages;
    bool m_usesTotalPages = false;
    int m_variableDepth = 0;
    struct Running {
        std::shared_ptr<AggregateAccumulator> acc;
        AggregateKind kind = AggregateKind::Sum;
        int begin = 0, end = 0;
    };
    std::unordered_map<const void *, Running> m_running;
    bool m_totalsAffectLayout = false;
    bool m_deferTotals = false;
    struct Fixup {
        std::size_t page, begin, end;
        const CompiledObject *object;
        double dx, dy;
        int row, aggBegin, aggEnd, pageNo;
    };
    std::vector<Fixup> m_fixups;
    Measurer m_measurer;
    PreparedReport m_out;
    bool m_emit = true;
    bool m_final = true;
    bool m_twoPass = false;
    const CompiledPage *m_cp = nullptr;
    bool m_pageOpen = false;
    bool m_pendingNewPage = false;
    bool m_bound = false;
    int m_col = 0;
    double m_y = 0, m_bottom = 0, m_columnTop = 0;
    int m_pageFirstRow = 0;
    int m_rowsDone = 0;
    int m_row = -1;
    int m_aggBegin = 0, m_aggEnd = 0;
    int m_pageNo = 0;
    int m_totalPages = 0;
};

} // namespace

PreparedReport prepareReport(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables,
                             const RenderOptions &options)
{
    if (tpl.pages.empty())
        throw ReportError(QStringLiteral("模板中没有页"));
    Renderer renderer(tpl, data, variables, options);
    return renderer.run();
}

} // namespace tallyon::report
