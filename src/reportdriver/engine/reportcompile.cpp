// Compiling a template's bands for a run.
#include "reportcompile.h"

#include "functionregistry.h"
#include "reporterror.h"

namespace tallyon::report::render {
namespace {

// Used once per compileReport call: run fills m_out page by page and then moves it out, so a
// second run on the same object would start from an emptied result.
class Compiler {
public:
    Compiler(const FunctionRegistry &functions, bool hideLines) : m_registry(functions), m_hideLines(hideLines) {}

    CompiledReport run(const ReportTemplate &tpl)
    {
        for (const ReportPage &page : tpl.pages) {
            CompiledPage cp;
            cp.page = &page;
            cp.bands.reserve(page.bands.size());
            // Every band is compiled before any role pointer is taken; cp.bands does not grow
            // afterwards, and moving cp into m_out.pages carries the vector's buffer along, so the
            // pointers into it stay valid.
            for (const Band &band : page.bands)
                cp.bands.push_back(compileBand(band));
            std::vector<const CompiledBand *> footers;
            for (const CompiledBand &b : cp.bands) {
                switch (b.band->type) {
                case BandType::ReportTitle:
                    // For each single-role kind the first band wins; later bands of that kind stay
                    // in cp.bands but get no role.
                    cp.title = cp.title ? cp.title : &b;
                    break;
                case BandType::ReportSummary:
                    cp.summary = cp.summary ? cp.summary : &b;
                    break;
                case BandType::PageHeader:
                    cp.pageHeader = cp.pageHeader ? cp.pageHeader : &b;
                    break;
                case BandType::PageFooter:
                    cp.pageFooter = cp.pageFooter ? cp.pageFooter : &b;
                    break;
                case BandType::ColumnHeader:
                    cp.columnHeader = cp.columnHeader ? cp.columnHeader : &b;
                    break;
                case BandType::ColumnFooter:
                    cp.columnFooter = cp.columnFooter ? cp.columnFooter : &b;
                    break;
                case BandType::MasterHeader:
                    cp.masterHeader = cp.masterHeader ? cp.masterHeader : &b;
                    break;
                case BandType::MasterData:
                    cp.masterData = cp.masterData ? cp.masterData : &b;
                    break;
                case BandType::MasterFooter:
                    cp.masterFooter = cp.masterFooter ? cp.masterFooter : &b;
                    break;
                case BandType::GroupHeader:
                    cp.groupHeaders.push_back(&b);
                    break;
                case BandType::GroupFooter:
                    footers.push_back(&b);
                    break;
                }
            }
            // The first footer in the file closes the innermost group.
            cp.groupFooters.assign(cp.groupHeaders.size(), nullptr);
            // Footers are paired from the innermost header outward: with headers G1, G2, G3 and
            // footers F1, F2, G3 gets F1, G2 gets F2 and G1 keeps nullptr; footers beyond the
            // number of headers are dropped.
            for (std::size_t i = 0; i < footers.size() && i < cp.groupHeaders.size(); ++i)
                cp.groupFooters[cp.groupHeaders.size() - 1 - i] = footers[i];
            m_out.pages.push_back(std::move(cp));
        }
        return std::move(m_out);
    }

private:
    CompiledBand compileBand(const Band &band)
    {
        CompiledBand cb;
        cb.band = &band;
        // Only group headers carry a condition; a compile error is rethrown as a ReportError with
        // the first 60 characters of the condition and a 1-based position.
        if (band.type == BandType::GroupHeader) {
            try {
                cb.condition = std::make_shared<Expression>(Expression::compile(band.condition, m_registry));
            } catch (const ExpressionError &e) {
                throw ReportError(QStringLiteral("分组条件 \"%1\" 有错（第 %2 个字符）：%3")
                                      .arg(band.condition.left(60))
                                      .arg(e.position() + 1)
                                      .arg(e.message()));
            }
            // A condition that shows TOTALPAGES always forces two runs, because grouping decides
            // where bands fall and so changes the layout.
            m_out.usesTotalPages = m_out.usesTotalPages || cb.condition->usesTotalPages();
            m_out.totalsAffectLayout = m_out.totalsAffectLayout || cb.condition->usesTotalPages();
        }
        for (const ReportObject &o : band.objects) {
            // Invisible objects, and with hideLines the objects tagged to vanish, are left out of
            // the compiled band entirely, so later stages never see them.
            if (!o.visible)
                continue;
            if (m_hideLines && o.tag == QStringView(kTagHideWhenNoLines))
                continue;
            CompiledObject co;
            co.object = &o;
            co.band = &band;
            co.noFrame = m_hideLines && o.tag == QStringView(kTagNoFrameWhenNoLines);
            // Only text, QR code and barcode objects have expression content; other kinds keep an
            // empty template.
            if (o.type == ObjectType::Text || o.type == ObjectType::QrCode || o.type == ObjectType::Barcode) {
                try {
                    co.content = TextTemplate::compile(o.text, m_registry);
                } catch (const ExpressionError &e) {
                    // A QR code or barcode whose content does not compile gets an empty template
                    // and the report goes on; a text object's fault stops compilation, naming the
                    // object or, when it has no name, its band.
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
                    m_out.usesTotalPages = true;
                    // Page headers and footers never split or move, so a text
                    // there that does not stretch can be drawn again once the
                    // page count is known; anywhere else the count may change
                    // the layout and the report runs twice.
                    const bool pageBand = band.type == BandType::PageHeader || band.type == BandType::PageFooter;
                    co.deferTotals = pageBand && o.type == ObjectType::Text && !o.stretch;
                    m_out.totalsAffectLayout = m_out.totalsAffectLayout || !co.deferTotals;
                }
            }
            // A picture is decoded once per run and shared; data that does not decode leaves the
            // picture null.
            if (o.type == ObjectType::Picture && !o.picture.isEmpty()) {
                auto img = std::make_shared<QImage>(QImage::fromData(o.picture));
                if (!img->isNull())
                    co.picture = std::move(img);
            }
            cb.objects.push_back(std::move(co));
        }
        return cb;
    }

    const FunctionRegistry &m_registry;
    bool m_hideLines;
    CompiledReport m_out;
};

} // namespace

QString bandLabel(const Band &b)
{
    return b.name.isEmpty() ? bandTypeName(b.type) : b.name;
}

CompiledReport compileReport(const ReportTemplate &tpl, const FunctionRegistry &functions, bool hideLines)
{
    return Compiler(functions, hideLines).run(tpl);
}

} // namespace tallyon::report::render
