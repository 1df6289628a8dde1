// Widget-free rules of the report designer.
#include "designerrules.h"

#include "expression.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "templateio.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tallyon::designer {

// Rounds to the nearest multiple of step: 7.4 with step 2.5 gives round(2.96)=3, so 7.5, and
// halves round away from zero. A step of zero or less turns snapping off.
double snapToGrid(double value, double step)
{
    if (step <= 0)
        return value;
    return std::round(value / step) * step;
}

QPointF clampToBand(QPointF topLeft, QSizeF size, QSizeF bandSize)
{
    // An object larger than the band gets a maximum of 0 and is pinned at 0. Example: a band 100
    // wide and an object 30 wide at x 85 moves it to 70.
    const double maxX = std::max(0.0, bandSize.width() - size.width());
    const double maxY = std::max(0.0, bandSize.height() - size.height());
    return {std::clamp(topLeft.x(), 0.0, maxX), std::clamp(topLeft.y(), 0.0, maxY)};
}

double bandWidth(const ReportPage &page)
{
    // Never below 1, so a page whose margins eat its width still yields a positive band width.
    return std::max(1.0, page.pageSize().width() - page.usedMarginLeft() - page.usedMarginRight());
}

QString bandCaption(BandType type)
{
    switch (type) {
    case BandType::ReportTitle: return QStringLiteral("报表标题");
    case BandType::ReportSummary: return QStringLiteral("报表合计");
    case BandType::PageHeader: return QStringLiteral("页头");
    case BandType::PageFooter: return QStringLiteral("页脚");
    case BandType::ColumnHeader: return QStringLiteral("栏头");
    case BandType::ColumnFooter: return QStringLiteral("栏脚");
    case BandType::MasterHeader: return QStringLiteral("主项头");
    case BandType::MasterData: return QStringLiteral("主项数据");
    case BandType::MasterFooter: return QStringLiteral("主项脚");
    case BandType::GroupHeader: return QStringLiteral("分组头");
    case BandType::GroupFooter: return QStringLiteral("分组脚");
    }
    // A value not listed in the switch gets an empty caption.
    return {};
}

int bandRank(BandType type)
{
    // The rank is the top-to-bottom order the designer shows bands in, not the order stored in
    // page.bands.
    switch (type) {
    case BandType::PageHeader: return 0;
    case BandType::ReportTitle: return 1;
    case BandType::ColumnHeader: return 2;
    case BandType::MasterHeader: return 3;
    case BandType::GroupHeader: return 4;
    case BandType::MasterData: return 5;
    case BandType::GroupFooter: return 6;
    case BandType::MasterFooter: return 7;
    case BandType::ColumnFooter: return 8;
    case BandType::ReportSummary: return 9;
    case BandType::PageFooter: return 10;
    }
    // Values not listed sort after the page footer.
    return 11;
}

std::vector<int> bandsInDesignOrder(const ReportPage &page)
{
    std::vector<int> order(page.bands.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // stable_sort keeps equal-rank bands, such as several group headers, in their stored order, so
    // swapping them with bandSwapPartner changes the order shown.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return bandRank(page.bands[static_cast<std::size_t>(a)].type) < bandRank(page.bands[static_cast<std::size_t>(b)].type);
    });
    // Holds indices into page.bands, not the bands themselves.
    return order;
}

bool canAddBand(const ReportPage &page, BandType type)
{
    // Up to 32 group headers and 32 group footers; every other type at most once per page.
    if (type == BandType::GroupHeader || type == BandType::GroupFooter) {
        const auto count = std::count_if(page.bands.begin(), page.bands.end(), [&](const Band &b) { return b.type == type; });
        return count < 32;
    }
    return std::none_of(page.bands.begin(), page.bands.end(), [&](const Band &b) { return b.type == type; });
}

Band makeBand(const ReportPage &page, BandType type)
{
    Band band;
    band.type = type;
    // Master data bands start 7 high, all other bands 10.
    band.height = type == BandType::MasterData ? 7 : 10;
    // A new master data band is bound to the master data set.
    if (type == BandType::MasterData)
        band.dataSet = QString::fromUtf16(report::kMasterDataSet);
    // A name the band list shows: caption and a number when it repeats.
    int n = 1;
    for (const Band &b : page.bands)
        if (b.type == type)
            ++n;
    band.name = n == 1 ? bandCaption(type) : bandCaption(type) + QString::number(n);
    return band;
}

std::optional<int> bandSwapPartner(const ReportPage &page, int band, int direction)
{
    // Only steps of -1 or +1 from a valid index are accepted.
    if (band < 0 || band >= static_cast<int>(page.bands.size()) || (direction != -1 && direction != 1))
        return std::nullopt;
    const BandType type = page.bands[static_cast<std::size_t>(band)].type;
    // Only group headers and footers have a swap partner.
    if (type != BandType::GroupHeader && type != BandType::GroupFooter)
        return std::nullopt;
    // Skips bands of other types to reach the nearest band of the same type in that direction.
    // With group headers at 2 and 5, band 5 moving up gives 2; none before the list's end gives
    // nullopt.
    for (int i = band + direction; i >= 0 && i < static_cast<int>(page.bands.size()); i += direction)
        if (page.bands[static_cast<std::size_t>(i)].type == type)
            return i;
    return std::nullopt;
}

QString objectNamePrefix(ObjectType type)
{
    switch (type) {
    case ObjectType::Text: return QStringLiteral("text");
    case ObjectType::Line: return QStringLiteral("line");
    case ObjectType::Rectangle: return QStringLiteral("rect");
    case ObjectType::RoundRectangle: return QStringLiteral("roundrect");
    case ObjectType::Ellipse: return QStringLiteral("ellipse");
    case ObjectType::Picture: return QStringLiteral("picture");
    case ObjectType::Barcode: return QStringLiteral("barcode");
    case ObjectType::QrCode: return QStringLiteral("qrcode");
    }
    // Fallback prefix for values not listed in the switch.
    return QStringLiteral("object");
}

namespace {

QSet<QString> objectNames(const ReportTemplate &tpl)
{
    // Names are lower-cased, so uniqueness is case-insensitive and spans all pages.
    QSet<QString> names;
    for (const ReportPage &p : tpl.pages)
        for (const Band &b : p.bands)
            for (const ReportObject &o : b.objects)
                names.insert(o.name.toLower());
    return names;
}

QString uniqueName(const QSet<QString> &taken, const QString &prefix)
{
    // Tries prefix1, prefix2 and so on, returning the first whose lower-cased form is not taken.
    // taken must hold lower-case names; since it is finite, the loop ends.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!taken.contains(name.toLower()))
            return name;
    }
}

} // namespace

QString uniqueObjectName(const ReportTemplate &tpl, const QString &prefix)
{
    return uniqueName(objectNames(tpl), prefix);
}

ReportObject makeObject(const ReportTemplate &tpl, ObjectType type, QPointF topLeft)
{
    ReportObject o;
    o.type = type;
    // The name is the type prefix plus the first free number in the whole template, e.g. text1
    // then text2.
    o.name = uniqueObjectName(tpl, objectNamePrefix(type));
    o.x = topLeft.x();
    o.y = topLeft.y();
    // Default sizes per type. A line is 0 high with a 0.3 frame width, and rectangles and ellipses
    // get all frame sides.
    switch (type) {
    case ObjectType::Text:
        o.width = 30;
        o.height = 5;
        o.text = QStringLiteral("文本");
        break;
    case ObjectType::Line:
        o.width = 30;
        o.height = 0;
        o.frame.width = 0.3;
        break;
    case ObjectType::Rectangle:
    case ObjectType::RoundRectangle:
    case ObjectType::Ellipse:
        o.width = 20;
        o.height = 10;
        o.frame.sides = report::FrameAll;
        break;
    case ObjectType::Picture:
        o.width = 20;
        o.height = 20;
        break;
    case ObjectType::Barcode:
        o.width = 40;
        o.height = 12;
        o.text = QStringLiteral("1234567890");
        break;
    case ObjectType::QrCode:
        o.width = 25;
        o.height = 25;
        o.text = QString::fromUtf16(report::kQrPlaceholder);
        break;
    }
    return o;
}

void alignObjects(std::vector<ReportObject> &objects, Alignment how)
{
    // The first object is the reference; with fewer than two there is nothing to align.
    if (objects.size() < 2)
        return;
    // Copied so the reference values stay fixed while the others move.
    const ReportObject ref = objects.front();
    for (std::size_t i = 1; i < objects.size(); ++i) {
        ReportObject &o = objects[i];
        switch (how) {
        case Alignment::Left: o.x = ref.x; break;
        // Right edges meet: a reference at x 10 and width 40 puts an object 20 wide at x 30.
        case Alignment::Right: o.x = ref.x + ref.width - o.width; break;
        case Alignment::Top: o.y = ref.y; break;
        case Alignment::Bottom: o.y = ref.y + ref.height - o.height; break;
        // Centres meet: with the same numbers, x = 10 + (40-20)/2 = 20.
        case Alignment::HorizontalCenter: o.x = ref.x + (ref.width - o.width) / 2; break;
        case Alignment::VerticalCenter: o.y = ref.y + (ref.height - o.height) / 2; break;
        }
    }
}

void makeSameSize(std::vector<ReportObject> &objects, SameSize how)
{
    if (objects.size() < 2)
        return;
    const ReportObject ref = objects.front();
    for (std::size_t i = 1; i < objects.size(); ++i) {
        // Width sets only widths, Height only heights, and any other value sets both.
        if (how != SameSize::Height)
            objects[i].width = ref.width;
        if (how != SameSize::Width)
            objects[i].height = ref.height;
    }
}

QByteArray encodeClipboard(const std::vector<ReportObject> &objects)
{
    ReportTemplate tpl;
    ReportPage page;
    Band band;
    band.name = QStringLiteral("clipboard");
    // The height is at least 1 and reaches the lowest object's bottom: an object at y 3 of height
    // 5 makes it 8.
    band.height = 1;
    for (const ReportObject &o : objects)
        band.height = std::max(band.height, o.y + o.height);
    band.objects = objects;
    page.bands.push_back(std::move(band));
    tpl.pages.push_back(std::move(page));
    // The clipboard holds ordinary template text with one page and one band, so decodeClipboard
    // can read it back with readTemplate.
    return report::writeTemplate(tpl);
}

std::vector<ReportObject> decodeClipboard(const QByteArray &bytes)
{
    try {
        const ReportTemplate tpl = report::readTemplate(bytes);
        // Any other shape than one page with one band is not treated as a clipboard and yields no
        // objects.
        if (tpl.pages.size() != 1 || tpl.pages.front().bands.size() != 1)
            return {};
        return tpl.pages.front().bands.front().objects;
    } catch (const report::ReportError &) {
        // Anything that is not our own clipboard form pastes nothing.
        return {};
    }
}

std::vector<ReportObject> preparePaste(const ReportTemplate &tpl, const ReportPage &page, const Band &band,
                                       std::vector<ReportObject> objects)
{
    // taken starts with every name in the template and grows with each pasted name, so pasted
    // objects also avoid each other's names.
    QSet<QString> taken = objectNames(tpl);
    bool onTop = false;
    // If any pasted object has exactly the geometry of an object already in the target band, every
    // pasted object is shifted, so the copy does not land on top of the original.
    for (const ReportObject &o : objects)
        for (const ReportObject &e : band.objects)
            if (e.x == o.x && e.y == o.y && e.width == o.width && e.height == o.height)
                onTop = true;
    const QSizeF bandSize(bandWidth(page), band.height);
    for (ReportObject &o : objects) {
        if (taken.contains(o.name.toLower()) || o.name.isEmpty()) {
            // A clash keeps the old name as a prefix: a taken "text1" becomes "text1_1", or
            // "text1_2" if that is taken too. An empty name falls back to the type prefix.
            QString prefix = o.name.isEmpty() ? objectNamePrefix(o.type) : o.name + QLatin1Char('_');
            o.name = uniqueName(taken, prefix);
        }
        taken.insert(o.name.toLower());
        QPointF at(o.x, o.y);
        // Two grid steps right and down, then each object is clamped into the band, so near the
        // edge the shift can shrink.
        if (onTop)
            at += QPointF(2 * kGridStep, 2 * kGridStep);
        at = clampToBand(at, QSizeF(o.width, o.height), bandSize);
        o.x = at.x();
        o.y = at.y();
    }
    return objects;
}

std::optional<ContentError> checkContent(const QString &content, const report::FunctionRegistry &registry)
{
    try {
        // Compiling serves only as a check; the compiled template is discarded.
        report::TextTemplate::compile(content, registry);
        return std::nullopt;
    } catch (const report::ExpressionError &e) {
        return ContentError{e.message(), e.position()};
    } catch (const report::ReportError &e) {
        return ContentError{e.message(), 0};
    }
}

QString contentErrorText(const ContentError &error)
{
    // Positions are zero-based; the message shows them counted from 1.
    return QStringLiteral("第 %1 个字符：%2").arg(error.position + 1).arg(error.message);
}

QString insertionText(const QString &content, int position, const QString &token)
{
    // Inside a part when the last "[" before the cursor is not yet closed;
    // quoted texts inside a part may hold brackets, so quotes are tracked.
    int depth = 0;
    bool quoted = false;
    // The cursor is clamped into 0..size, so a position past the end scans the whole text.
    const int end = std::clamp(position, 0, static_cast<int>(content.size()));
    for (int i = 0; i < end; ++i) {
        const QChar c = content.at(i);
        // Quotes toggle only inside a part, so an apostrophe in plain text does not hide a later
        // "[".
        if (depth > 0 && c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('['))
            ++depth;
        else if (!quoted && c == QLatin1Char(']') && depth > 0)
            --depth;
    }
    // In "[abc" with the cursor at 4 the part is still open, so the token goes in bare; in "abc"
    // it is wrapped as "[token]".
    return depth > 0 ? token : QLatin1Char('[') + token + QLatin1Char(']');
}

namespace dictionary {

std::optional<QString> nameProblem(const std::vector<Variable> &vars, const QString &name, int ignoreIndex)
{
    // Names are compared trimmed and without regard to case.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("名称不能为空");
    if (n.contains(QLatin1Char('[')) || n.contains(QLatin1Char(']')) || n.contains(QLatin1Char('=')))
        return QStringLiteral("名称不能含有 [ ] =");
    // ignoreIndex skips the entry being renamed so it does not clash with itself; an index outside
    // the list skips nothing.
    for (std::size_t i = 0; i < vars.size(); ++i) {
        if (static_cast<int>(i) == ignoreIndex)
            continue;
        // Headings are compared too once their leading space is trimmed, so a variable cannot take
        // a heading's name.
        if (vars[i].name.trimmed().compare(n, Qt::CaseInsensitive) == 0)
            return QStringLiteral("名称“%1”已经存在").arg(n);
    }
    return std::nullopt;
}

int findCategory(const std::vector<Variable> &vars, const QString &name)
{
    for (std::size_t i = 0; i < vars.size(); ++i)
        if (vars[i].isCategory() && vars[i].name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int addCategory(std::vector<Variable> &vars, const QString &name)
{
    // A heading is stored with a leading space and an empty value, the form rename keeps. It is
    // appended at the end, so its block starts empty.
    vars.push_back(Variable{QLatin1Char(' ') + name.trimmed(), QString()});
    return static_cast<int>(vars.size()) - 1;
}

int addVariable(std::vector<Variable> &vars, int category, const QString &name, const QString &value)
{
    // The end of the block: the next heading after category (or the first
    // heading when category is -1), or the end of the list.
    std::size_t at = category < 0 ? 0 : static_cast<std::size_t>(category) + 1;
    while (at < vars.size() && !vars[at].isCategory())
        ++at;
    vars.insert(vars.begin() + static_cast<std::ptrdiff_t>(at), Variable{name.trimmed(), value});
    return static_cast<int>(at);
}

void rename(std::vector<Variable> &vars, int index, const QString &name)
{
    if (index < 0 || index >= static_cast<int>(vars.size()))
        return;
    Variable &v = vars[static_cast<std::size_t>(index)];
    // A heading keeps its leading space when renamed; an index outside the list is ignored.
    v.name = v.isCategory() ? QLatin1Char(' ') + name.trimmed() : name.trimmed();
}

void remove(std::vector<Variable> &vars, int index)
{
    if (index < 0 || index >= static_cast<int>(vars.size()))
        return;
    auto first = vars.begin() + index;
    auto last = first + 1;
    // Removing a heading also removes every variable up to the next heading; a plain variable is
    // removed alone.
    if (first->isCategory())
        while (last != vars.end() && !last->isCategory())
            ++last;
    vars.erase(first, last);
}

int categoryOf(const std::vector<Variable> &vars, int index)
{
    // An index past the end starts from the last entry, and an empty list gives -1 at once. A
    // heading is its own category, and -1 means no heading at or before index.
    for (int i = std::min(index, static_cast<int>(vars.size()) - 1); i >= 0; --i)
        if (vars[static_cast<std::size_t>(i)].isCategory())
            return i;
    return -1;
}

} // namespace dictionary

} // namespace tallyon::designer
