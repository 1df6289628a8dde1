// Helpers of the template model.
#include "reporttemplate.h"

#include <array>

namespace tallyon::report {
namespace {

// A paper that the page setup knows by code, with its portrait width and height in millimetres.
struct PaperEntry {
    int code;
    double width, height;
};
// paperSizeOfCode scans this table in order. A code that is not listed here, such as 256 for a
// custom size, has no fixed size.
constexpr std::array<PaperEntry, 9> kPapers{{
    {1, 215.9, 279.4}, // Letter
    {5, 215.9, 355.6}, // Legal
    {8, 297, 420},     // A3
    {9, 210, 297},     // A4
    {11, 148, 210},    // A5
    {13, 182, 257},    // B5 (JIS)
    {70, 105, 148},    // A6
    {12, 257, 364},    // B4 (JIS)
    {7, 184.15, 266.7}, // Executive
}};

// These are the band type names as the template file stores them. bandTypeName and
// bandTypeFromName both scan this one table, so a name changed here changes both directions.
constexpr std::array<std::pair<BandType, const char16_t *>, 11> kBandNames{{
    {BandType::ReportTitle, u"report-title"},
    {BandType::ReportSummary, u"report-summary"},
    {BandType::PageHeader, u"page-header"},
    {BandType::PageFooter, u"page-footer"},
    {BandType::ColumnHeader, u"column-header"},
    {BandType::ColumnFooter, u"column-footer"},
    {BandType::MasterHeader, u"master-header"},
    {BandType::MasterData, u"master-data"},
    {BandType::MasterFooter, u"master-footer"},
    {BandType::GroupHeader, u"group-header"},
    {BandType::GroupFooter, u"group-footer"},
}};

// Object type names as the file stores them, read in both directions in the same way as
// kBandNames.
constexpr std::array<std::pair<ObjectType, const char16_t *>, 8> kObjectNames{{
    {ObjectType::Text, u"text"},
    {ObjectType::Line, u"line"},
    {ObjectType::Rectangle, u"rectangle"},
    {ObjectType::RoundRectangle, u"round-rectangle"},
    {ObjectType::Ellipse, u"ellipse"},
    {ObjectType::Picture, u"picture"},
    {ObjectType::Barcode, u"barcode"},
    {ObjectType::QrCode, u"qrcode"},
}};

// Removes one pair of q only when both ends are q and the text has at least two characters.
// "'a;b'" gives "a;b", while a lone "'" or "'a" stays as it is.
QString unquoteOnce(QString s, QChar q)
{
    if (s.size() >= 2 && s.front() == q && s.back() == q)
        return s.mid(1, s.size() - 2);
    return s;
}

} // namespace

QSizeF ReportPage::pageSize() const
{
    // Landscape swaps the stored portrait size, so A4 (210 × 297) prints as 297 × 210.
    return orientation == Orientation::Landscape ? QSizeF(paperHeight, paperWidth) : QSizeF(paperWidth, paperHeight);
}

std::optional<QSizeF> paperSizeOfCode(int code)
{
    for (const PaperEntry &p : kPapers) {
        if (p.code == code)
            return QSizeF(p.width, p.height);
    }
    return std::nullopt;
}

const Variable *ReportTemplate::findVariable(QStringView name) const
{
    for (const Variable &v : variables) {
        // Letter case is ignored and the first match wins, so of two names that differ only in
        // case, the later one is never found.
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

void ReportTemplate::setVariable(const QString &name, const QString &value)
{
    for (Variable &v : variables) {
        // The first match, ignoring case, keeps its own spelling of the name and takes only the
        // new value. Only when nothing matches is the variable appended at the end.
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.value = value;
            return;
        }
    }
    variables.push_back({name, value});
}

std::optional<bool> hideLinesSwitch(const ReportTemplate &tpl)
{
    const Variable *v = tpl.findVariable(kHideLinesVariable);
    // An absent variable gives nullopt, so a caller can tell "not set" apart from a value other
    // than "是", which gives false.
    if (!v)
        return std::nullopt;
    return v->value.trimmed() == QStringLiteral("是");
}

QString sortFieldList(const ReportTemplate &tpl)
{
    const Variable *v = tpl.findVariable(kSortFieldVariable);
    if (!v)
        return {};
    // Single quotes are stripped before double quotes, so '"a;b"' becomes a;b, but double quotes
    // around single quotes leave the inner single quotes. Trimming happens only once, before both
    // steps.
    return unquoteOnce(unquoteOnce(v->value.trimmed(), QLatin1Char('\'')), QLatin1Char('"'));
}

QString bandTypeName(BandType type)
{
    for (const auto &[t, n] : kBandNames) {
        if (t == type)
            return QString::fromUtf16(n);
    }
    // A type value that is missing from kBandNames gives an empty name.
    return {};
}

std::optional<BandType> bandTypeFromName(QStringView name)
{
    for (const auto &[t, n] : kBandNames) {
        // The match is exact and case-sensitive, so "Master-Data" is not recognised.
        if (name == QStringView(n))
            return t;
    }
    return std::nullopt;
}

QString objectTypeName(ObjectType type)
{
    for (const auto &[t, n] : kObjectNames) {
        if (t == type)
            return QString::fromUtf16(n);
    }
    return {};
}

std::optional<ObjectType> objectTypeFromName(QStringView name)
{
    for (const auto &[t, n] : kObjectNames) {
        if (name == QStringView(n))
            return t;
    }
    return std::nullopt;
}

} // namespace tallyon::report
