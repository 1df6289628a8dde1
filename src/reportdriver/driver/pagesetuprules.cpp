// The page setup rules: reading, checking and writing the dialog's values.
#include "pagesetuprules.h"

#include "templatefile.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <cmath>

namespace tallyon::pagewell {

namespace {

// A switch counts as on only when the template has the variable and its value, trimmed of blanks,
// is exactly "是". A missing variable or any other text reads as off, which matches what
// applyPageSetup writes: "是" or an empty value.
bool switchOn(const report::ReportTemplate &tpl, const char16_t *name)
{
    const report::Variable *v = tpl.findVariable(QString::fromUtf16(name));
    return v && v->value.trimmed() == QStringLiteral("是");
}

/// Codes of the papers that have one (the numbers page setup stores).
struct KnownPaper {
    QPageSize::PageSizeId id;
    int code;
};
// Each paper size id maps to the code stored in a page, e.g. A4 to 9. The table's order is also
// the order of the fallback list in paperChoices, so A4 comes first there.
constexpr KnownPaper kKnownPapers[] = {
    {QPageSize::A4, 9},        {QPageSize::A3, 8},     {QPageSize::A5, 11},
    {QPageSize::A6, 70},       {QPageSize::JisB5, 13}, {QPageSize::JisB4, 12},
    {QPageSize::Letter, 1},    {QPageSize::Legal, 5},  {QPageSize::Executive, 7},
};

// Linear search of kKnownPapers. A size id that is not in the table gets report::kPaperCustom, so
// paperChoiceIndex matches such a choice by its size rather than by its code.
int codeOfPageSize(QPageSize::PageSizeId id)
{
    for (const KnownPaper &k : kKnownPapers) {
        if (k.id == id)
            return k.code;
    }
    return report::kPaperCustom;
}

// The size is taken in millimetres from the page size's own definition, so it can be compared with
// a page's stored paper width and height.
PaperChoice choiceOf(const QPageSize &size)
{
    return {size.name(), codeOfPageSize(size.id()), size.size(QPageSize::Millimeter)};
}

// Returns nothing when the text parses and lies within [min, max], both ends included. An
// unreadable text and an out-of-range value get the same message, which names the bounds through
// formatMillimetres, e.g. "0" and "500" for a margin.
std::optional<FieldProblem> checkLength(const QString &control, const QString &label, const QString &text, double min,
                                        double max)
{
    const std::optional<double> v = parseMillimetres(text);
    if (v && *v >= min && *v <= max)
        return std::nullopt;
    return FieldProblem{control, QStringLiteral("%1必须是 %2 到 %3 之间的毫米数（小数点可用 , 或 .）")
                                     .arg(label, formatMillimetres(min), formatMillimetres(max))};
}

} // namespace

// Report-wide values come from tpl.properties. Without pages, every per-page field keeps
// PageSetupValues' defaults: portrait, code 9 and empty texts.
PageSetupValues readPageSetup(const report::ReportTemplate &tpl)
{
    PageSetupValues v;
    const report::ReportProperties &p = tpl.properties;
    v.printerName = p.printerName;
    // ownPrinter is the inverse of printToDefault, and applyPageSetup inverts it back.
    v.ownPrinter = !p.printToDefault;
    v.twoPass = p.twoPass;
    v.directPrint = switchOn(tpl, report::kDirectPrintVariable);
    v.noTableLines = switchOn(tpl, report::kHideLinesVariable);
    v.name = p.name;
    v.author = p.author;
    v.versionMajor = p.versionMajor;
    v.versionMinor = p.versionMinor;
    v.versionRelease = p.versionRelease;
    v.versionBuild = p.versionBuild;
    v.comment = p.comment;
    v.created = p.created;
    v.modified = p.modified;
    if (tpl.pages.empty())
        return v;
    const report::ReportPage &page = tpl.pages.front();
    v.portrait = page.orientation == report::Orientation::Portrait;
    v.paperCode = page.paperCode;
    // Width and height texts are filled only for a custom paper. For a known code they stay empty,
    // and validatePageSetup does not check them then.
    if (page.paperCode == report::kPaperCustom) {
        v.widthText = formatMillimetres(page.paperWidth);
        v.heightText = formatMillimetres(page.paperHeight);
    }
    v.bin = page.bin;
    v.marginLeftText = formatMillimetres(page.marginLeft);
    v.marginTopText = formatMillimetres(page.marginTop);
    v.marginRightText = formatMillimetres(page.marginRight);
    v.marginBottomText = formatMillimetres(page.marginBottom);
    // The dialog shows "stretch to print area", which is the inverse of the page's useMargins.
    v.stretchToPrintArea = !page.useMargins;
    v.printToPrevious = page.printToPreviousPage;
    // The column count is shown as a plain integer. Gap and margins go through formatMillimetres,
    // so 10.0 shows as "10".
    v.columnsText = QString::number(page.columns);
    v.gapText = formatMillimetres(page.columnGap);
    return v;
}

std::optional<double> parseMillimetres(const QString &text)
{
    // Accepts "12", "12.", "12,5" and ",5". Rejects signs, exponents, inner blanks and an empty
    // text, since neither alternative matches nothing.
    static const QRegularExpression shape(QStringLiteral("^[0-9]+([.,][0-9]*)?$|^[.,][0-9]+$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    QString n = t;
    n.replace(QLatin1Char(','), QLatin1Char('.'));
    if (n.startsWith(QLatin1Char('.')))
        n.prepend(QLatin1Char('0'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    // The shape limits which characters may appear but not how many. Any conversion failure or
    // non-finite result is still refused here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatMillimetres(double mm)
{
    // Uses 'g' with 4 significant digits: 210 gives "210", 0.5 gives "0.5", 12.345 gives "12.35"
    // and 1234.5 gives "1235".
    return QString::number(mm, 'g', 4);
}

std::vector<FieldProblem> validatePageSetup(const PageSetupValues &v, const report::ReportTemplate *tpl)
{
    // Problems collect in the dialog's order. Each field is judged alone, so several fields can be
    // reported at once.
    std::vector<FieldProblem> out;
    auto add = [&out](std::optional<FieldProblem> p) {
        if (p)
            out.push_back(std::move(*p));
    };
    if (v.paperCode == report::kPaperCustom) {
        add(checkLength(QStringLiteral("E1"), QStringLiteral("宽度"), v.widthText, kMinPaperMm, kMaxPaperMm));
        add(checkLength(QStringLiteral("E2"), QStringLiteral("高度"), v.heightText, kMinPaperMm, kMaxPaperMm));
    }
    add(checkLength(QStringLiteral("E3"), QStringLiteral("左边界"), v.marginLeftText, 0, kMaxMarginMm));
    add(checkLength(QStringLiteral("E4"), QStringLiteral("顶边界"), v.marginTopText, 0, kMaxMarginMm));
    add(checkLength(QStringLiteral("E5"), QStringLiteral("右边界"), v.marginRightText, 0, kMaxMarginMm));
    add(checkLength(QStringLiteral("E6"), QStringLiteral("底边界"), v.marginBottomText, 0, kMaxMarginMm));
    // Columns must be one or two digits after trimming, then within kMinColumns..kMaxColumns. "25"
    // passes the digits but fails the range; "0", "+3" and "003" are refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}$"));
    const QString cols = v.columnsText.trimmed();
    if (!digits.match(cols).hasMatch() || cols.toInt() < kMinColumns || cols.toInt() > kMaxColumns)
        out.push_back({QStringLiteral("Edit1"), QStringLiteral("栏数必须是 %1 到 %2 之间的整数").arg(kMinColumns).arg(kMaxColumns)});
    add(checkLength(QStringLiteral("E7"), QStringLiteral("栏间隔"), v.gapText, 0, kMaxMarginMm));
    // The page-fit check runs only when every field passed on its own and a template was given.
    // Otherwise the field problems, possibly none, are returned as they are.
    if (!out.empty() || !tpl)
        return out;

    // The fields are each fine: the page they make must leave room to print.
    report::ReportTemplate applied = *tpl;
    // The values go into a copy, so the caller's template is not changed. The null time is fine
    // here because only page geometry is checked.
    applyPageSetup(applied, v, QDateTime());
    // Only the first page that does not fit is reported: the loop breaks after it, and its message
    // is attached to both controls that decide it.
    for (std::size_t i = 0; i < applied.pages.size(); ++i) {
        const std::optional<report::PageFitProblem> p = report::checkPageFit(applied.pages[i]);
        if (!p)
            continue;
        using K = report::PageFitProblem::Kind;
        QString fields;
        QStringList controls;
        switch (p->kind) {
        case K::NoWidth:
        case K::TooNarrow:
            fields = QStringLiteral("左边界、右边界");
            controls = {QStringLiteral("E3"), QStringLiteral("E5")};
            break;
        case K::NoHeight:
        case K::TooLow:
            fields = QStringLiteral("顶边界、底边界");
            controls = {QStringLiteral("E4"), QStringLiteral("E6")};
            break;
        case K::ColumnTooNarrow:
            fields = QStringLiteral("栏数、栏间隔");
            controls = {QStringLiteral("Edit1"), QStringLiteral("E7")};
            break;
        }
        QString message = QStringLiteral("%1不合适：%2").arg(fields, report::pageFitMessage(*p));
        // A page number is prefixed only when the template has several pages, counting from 1: i =
        // 2 reads "第 3 页".
        if (applied.pages.size() > 1)
            message = QStringLiteral("第 %1 页").arg(i + 1) + message;
        message += QStringLiteral("。请改小边界或选更大的纸张，设置没有保存。");
        for (const QString &c : controls)
            out.push_back({c, message});
        break;
    }
    return out;
}

void applyPageSetup(report::ReportTemplate &tpl, const PageSetupValues &v, const QDateTime &now)
{
    report::ReportProperties &p = tpl.properties;
    p.printToDefault = !v.ownPrinter;
    p.twoPass = v.twoPass;
    // An empty printer name keeps the template's stored printer instead of clearing it.
    if (!v.printerName.isEmpty())
        p.printerName = v.printerName;
    p.comment = v.comment;
    p.name = v.name;
    p.author = v.author;
    p.versionMajor = v.versionMajor;
    p.versionMinor = v.versionMinor;
    p.versionRelease = v.versionRelease;
    p.versionBuild = v.versionBuild;
    p.modified = now;
    const QString yes = QStringLiteral("是");
    // Off writes an empty value rather than dropping the variable; switchOn reads that as off.
    tpl.setVariable(QString::fromUtf16(report::kDirectPrintVariable), v.directPrint ? yes : QString());
    tpl.setVariable(QString::fromUtf16(report::kHideLinesVariable), v.noTableLines ? yes : QString());

    // An unreadable text becomes 0. Under the precondition that validation found nothing, every
    // text here parses.
    auto mm = [](const QString &t) { return parseMillimetres(t).value_or(0); };
    QSizeF paper;
    // A known code takes its size from paperSizeOfCode, or 210×297 when that yields none. The
    // custom code takes the typed width and height.
    if (v.paperCode == report::kPaperCustom)
        paper = QSizeF(mm(v.widthText), mm(v.heightText));
    else
        paper = report::paperSizeOfCode(v.paperCode).value_or(QSizeF(210, 297));
    const int columns = v.columnsText.trimmed().toInt();
    // Paper, orientation, bin and column count go to every page. Margins, margin use, print to
    // previous page and column gap below go to the first page only.
    for (report::ReportPage &page : tpl.pages) {
        page.paperCode = v.paperCode;
        page.paperWidth = paper.width();
        page.paperHeight = paper.height();
        page.orientation = v.portrait ? report::Orientation::Portrait : report::Orientation::Landscape;
        page.bin = v.bin;
        page.columns = columns;
    }
    if (tpl.pages.empty())
        return;
    report::ReportPage &first = tpl.pages.front();
    first.printToPreviousPage = v.printToPrevious;
    first.useMargins = !v.stretchToPrintArea;
    first.marginLeft = mm(v.marginLeftText);
    first.marginTop = mm(v.marginTopText);
    first.marginRight = mm(v.marginRightText);
    first.marginBottom = mm(v.marginBottomText);
    first.columnGap = mm(v.gapText);
}

std::vector<PaperChoice> paperChoices(const QString &printerName)
{
    std::vector<PaperChoice> out;
    // With no name, or a name that is not installed, info is null and the size list stays empty.
    // The list then falls back to kKnownPapers.
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(printerName);
    const QList<QPageSize> sizes = info.isNull() ? QList<QPageSize>() : info.supportedPageSizes();
    if (sizes.isEmpty()) {
        for (const KnownPaper &k : kKnownPapers)
            out.push_back(choiceOf(QPageSize(k.id)));
    } else {
        for (const QPageSize &s : sizes)
            out.push_back(choiceOf(s));
    }
    // The custom entry is always appended last, and paperChoiceIndex treats the last index as
    // custom.
    out.push_back({QStringLiteral("自定义"), report::kPaperCustom, QSizeF()});
    return out;
}

int paperChoiceIndex(const std::vector<PaperChoice> &choices, int code, QSizeF size)
{
    const int custom = static_cast<int>(choices.size()) - 1;
    // Only entries before the custom one are compared.
    for (int i = 0; i < custom; ++i) {
        const PaperChoice &c = choices[static_cast<std::size_t>(i)];
        if (code != report::kPaperCustom && c.code == code)
            return i;
        // For the custom code, a printer size without a code of its own matches when both sides
        // differ by less than 0.5 mm: a stored 100×150 matches 100.2×149.7.
        if (code == report::kPaperCustom && c.code == report::kPaperCustom
            && std::abs(c.size.width() - size.width()) < 0.5 && std::abs(c.size.height() - size.height()) < 0.5)
            return i;
    }
    return custom;
}

std::vector<BinChoice> binChoices(const QString &printerName, int keepCode)
{
    std::vector<BinChoice> out{{QStringLiteral("默认"), 0}};
    // Qt does not report a CUPS queue's input slots, so an installed printer
    // offers the sources QPrinter can ask CUPS for (the paper source codes
    // of page setup: 7 automatic, 1 upper, 2 lower, 4 manual feed).
    if (!printerName.isEmpty() && !QPrinterInfo::printerInfo(printerName).isNull()) {
        out.push_back({QStringLiteral("自动选择"), 7});
        out.push_back({QStringLiteral("上层纸盒"), 1});
        out.push_back({QStringLiteral("下层纸盒"), 2});
        out.push_back({QStringLiteral("手动进纸"), 4});
    }
    // A template bin that the list lacks gets its own entry. On an installed printer, keepCode 3
    // is not among 0, 7, 1, 2 and 4, so "纸盒 3" is added and the stored bin survives the dialog
    // unchanged.
    bool kept = false;
    for (const BinChoice &b : out)
        kept = kept || b.code == keepCode;
    if (!kept)
        out.push_back({QStringLiteral("纸盒 %1").arg(keepCode), keepCode});
    return out;
}

} // namespace tallyon::pagewell
