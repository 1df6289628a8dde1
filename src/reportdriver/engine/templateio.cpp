// The XML form of templates: a strict reader and an atomic writer.
#include "templateio.h"

#include "reporterror.h"
#include "value.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace tallyon::report {
namespace {

// Root element name: read() refuses a document whose first element has another name, and
// writeTemplate() opens with it.
const QString kRoot = QStringLiteral("tallyon-report");

// Gives "none" for a fully transparent colour, "#rrggbb" for an opaque one and "#aarrggbb"
// otherwise, the three forms Attrs::color reads back. Example: 0xff336699 gives "#336699" and
// 0x80336699 gives "#80336699". Any colour with alpha 0 gives "none", which reads back as 0, so
// its red, green and blue are not kept.
QString colorText(QRgb c)
{
    if (qAlpha(c) == 0)
        return QStringLiteral("none");
    // The low 24 bits are padded to six hex digits, so 0xff000a0b becomes "#000a0b" rather than
    // "#a0b".
    QString s = QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
    // Two-digit alpha, then six-digit RGB. The padding keeps the result at nine characters, the
    // length Attrs::color checks for this form.
    if (qAlpha(c) != 255)
        s = QStringLiteral("#%1%2").arg(qAlpha(c), 2, 16, QLatin1Char('0')).arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
    return s;
}

QString numberText(double v) { return QString::fromStdString(formatGeneral(v)); }
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The index in each table is the enum value. Attrs::choice returns the index, which the reader
// casts to HAlign, VAlign or LineStyle, and writeObject indexes the table by the enum. The order
// of each table must therefore follow its enum.
const char16_t *const kAlignH[] = {u"left", u"center", u"right"};
const char16_t *const kAlignV[] = {u"top", u"center", u"bottom"};
const char16_t *const kStyles[] = {u"solid", u"dash", u"dot", u"dash-dot", u"double"};

// Writes "none", "all", or the set sides joined by commas in the order left, top, right, bottom.
// For example FrameLeft | FrameBottom gives "left,bottom". Attrs::sides accepts the parts in any
// order.
QString sidesText(std::uint8_t sides)
{
    if (sides == FrameNone)
        return QStringLiteral("none");
    if (sides == FrameAll)
        return QStringLiteral("all");
    QStringList parts;
    if (sides & FrameLeft)
        parts << QStringLiteral("left");
    if (sides & FrameTop)
        parts << QStringLiteral("top");
    if (sides & FrameRight)
        parts << QStringLiteral("right");
    if (sides & FrameBottom)
        parts << QStringLiteral("bottom");
    return parts.join(QLatin1Char(','));
}

/// Reads the attributes of one element, refusing unknown ones and values out
/// of range; every message names the element and the line.
class Attrs {
public:
    // Copies the attributes and the line number at the element's start tag, so a later fail()
    // still names that line after the stream has moved into the children.
    Attrs(const QXmlStreamReader &xml, const QString &element)
        : m_attrs(xml.attributes()), m_element(element), m_line(xml.lineNumber())
    {
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw ReportError(QStringLiteral("模板格式错误（第 %1 行，<%2>）：%3").arg(m_line).arg(m_element, what));
    }

    /// Refuses attributes other than those named.
    void allowOnly(std::initializer_list<const char *> names) const
    {
        // An empty list, as in allowOnly({}), refuses every attribute. Names compare exactly, so
        // an attribute that differs only in letter case counts as unknown.
        for (const QXmlStreamAttribute &a : m_attrs) {
            bool known = false;
            for (const char *n : names) {
                if (a.name() == QLatin1String(n)) {
                    known = true;
                    break;
                }
            }
            if (!known)
                fail(QStringLiteral("未知的属性 %1").arg(a.name().toString()));
        }
    }

    bool has(const char *name) const { return m_attrs.hasAttribute(QLatin1String(name)); }
    // An absent attribute gives def, but a present empty one gives the empty string, not def.
    QString text(const char *name, const QString &def = {}) const
    {
        return has(name) ? m_attrs.value(QLatin1String(name)).toString() : def;
    }
    // An absent attribute returns def without any range check. A present one must parse, be finite
    // and lie in lo..hi inclusive. Example: x = "5001" against -5000..5000 fails, and a parsed
    // infinity fails the isfinite test.
    double number(const char *name, double def, double lo, double hi) const
    {
        if (!has(name))
            return def;
        bool ok = false;
        const double v = m_attrs.value(QLatin1String(name)).toDouble(&ok);
        // The echoed value is cut to 40 characters, so a long attribute cannot flood the message.
        if (!ok || !std::isfinite(v) || v < lo || v > hi)
            fail(QStringLiteral("属性 %1 的值 \"%2\" 无效（应在 %3 到 %4 之间）")
                     .arg(QLatin1String(name), text(name).left(40), numberText(lo), numberText(hi)));
        return v;
    }
    // The range check runs in number(), then any fractional part is refused: "3" gives 3 and "2.5"
    // fails. Since v lies within the int bounds lo..hi, the cast stays in range.
    int integer(const char *name, int def, int lo, int hi) const
    {
        const double v = number(name, def, lo, hi);
        if (v != std::floor(v))
            fail(QStringLiteral("属性 %1 应为整数").arg(QLatin1String(name)));
        return static_cast<int>(v);
    }
    // Only the exact lowercase words are accepted; "1", "yes" or "True" fail.
    bool boolean(const char *name, bool def) const
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        if (v == QLatin1String("true"))
            return true;
        if (v == QLatin1String("false"))
            return false;
        fail(QStringLiteral("属性 %1 应为 true 或 false").arg(QLatin1String(name)));
    }
    // "none" gives 0. "#rrggbb" gets alpha ff, so "#336699" gives 0xff336699, and "#aarrggbb" is
    // taken as it stands. Any other length, or digits that are not hex, fail.
    QRgb color(const char *name, QRgb def) const
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        if (v == QLatin1String("none"))
            return 0;
        bool ok = false;
        if (v.size() == 7 && v.startsWith(QLatin1Char('#'))) {
            const uint rgb = v.mid(1).toUInt(&ok, 16);
            if (ok)
                return 0xff000000u | rgb;
        }
        if (v.size() == 9 && v.startsWith(QLatin1Char('#'))) {
            const uint argb = v.mid(1).toUInt(&ok, 16);
            if (ok)
                return argb;
        }
        fail(QStringLiteral("属性 %1 的颜色 \"%2\" 无效（应为 #rrggbb 或 none）").arg(QLatin1String(name), v.left(20)));
    }
    // Returns the position of the value in names, or def when the attribute is absent. The match
    // is exact and case-sensitive.
    template <std::size_t N>
    int choice(const char *name, const char16_t *const (&names)[N], int def) const
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        for (std::size_t i = 0; i < N; ++i) {
            if (v == QStringView(names[i]))
                return static_cast<int>(i);
        }
        fail(QStringLiteral("属性 %1 的值 \"%2\" 无效").arg(QLatin1String(name), v.left(40)));
    }
    // Besides "none" and "all", takes comma-separated side names, trimming blanks around each and
    // merging repeats: "left, top" gives FrameLeft | FrameTop. An empty value, or an empty part as
    // in "left,,top", fails.
    std::uint8_t sides(const char *name) const
    {
        if (!has(name))
            return FrameNone;
        const QString v = text(name);
        if (v == QLatin1String("none"))
            return FrameNone;
        if (v == QLatin1String("all"))
            return FrameAll;
        std::uint8_t s = 0;
        for (const QString &part : v.split(QLatin1Char(','))) {
            const QString p = part.trimmed();
            if (p == QLatin1String("left"))
                s |= FrameLeft;
            else if (p == QLatin1String("top"))
                s |= FrameTop;
            else if (p == QLatin1String("right"))
                s |= FrameRight;
            else if (p == QLatin1String("bottom"))
                s |= FrameBottom;
            else
                fail(QStringLiteral("边框 \"%1\" 无效").arg(p.left(20)));
        }
        return s;
    }
    // An absent or empty attribute gives an invalid QDateTime, which writeTemplate then leaves
    // out. Any other text must parse as an ISO date-time.
    QDateTime dateTime(const char *name) const
    {
        if (!has(name) || text(name).isEmpty())
            return {};
        const QDateTime dt = QDateTime::fromString(text(name), Qt::ISODate);
        if (!dt.isValid())
            fail(QStringLiteral("属性 %1 不是日期时间").arg(QLatin1String(name)));
        return dt;
    }

private:
    // A copy, kept because the stream reader's own attributes change as soon as it advances past
    // the start tag.
    QXmlStreamAttributes m_attrs;
    QString m_element;
    qint64 m_line;
};

// Walks the document once, top-down, with one read function per element. Each function consumes
// its element up to and including the end tag, so the caller's childElement resumes at the next
// sibling. Every failure throws ReportError, so no partial template is returned.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_xml(bytes) {}

    // Order of checks: the first element must be the root, then a version from 1 to
    // kTemplateFormatVersion, then the children, then nothing but blanks after the root, then at
    // least one page.
    ReportTemplate read()
    {
        if (!nextElement())
            fail(QStringLiteral("文件中没有内容"));
        // A foreign root element gets its own message rather than a format error, since the file
        // is likely not a template at all.
        if (m_xml.name() != kRoot)
            throw ReportError(QStringLiteral("这不是本程序的报表模板（根元素为 <%1>）").arg(m_xml.name().toString().left(40)));
        Attrs root(m_xml, kRoot);
        root.allowOnly({"version"});
        if (!root.has("version"))
            root.fail(QStringLiteral("缺少格式版本 version"));
        bool ok = false;
        // toInt accepts only whole numbers, so "1.0" or "v1" fail the ok test.
        const int version = root.text("version").toInt(&ok);
        if (!ok || version < 1)
            root.fail(QStringLiteral("格式版本 \"%1\" 无效").arg(root.text("version").left(20)));
        // A newer format is refused outright rather than read in part, and the message asks the
        // user to upgrade.
        if (version > kTemplateFormatVersion)
            throw ReportError(QStringLiteral("模板的格式版本 %1 比本程序能读的版本 %2 新，请升级程序")
                                  .arg(version)
                                  .arg(kTemplateFormatVersion));
        ReportTemplate tpl;
        // properties and variables may each appear once; a second one falls through to
        // unexpected(). Pages may repeat up to kMaxPages.
        bool sawProperties = false, sawVariables = false;
        while (childElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("properties") && !sawProperties) {
                sawProperties = true;
                readProperties(tpl.properties);
            } else if (name == QLatin1String("variables") && !sawVariables) {
                sawVariables = true;
                readVariables(tpl);
            } else if (name == QLatin1String("page")) {
                // Checked before reading the page, so the count never goes past kMaxPages.
                if (static_cast<int>(tpl.pages.size()) >= kMaxPages)
                    fail(QStringLiteral("模板页数超过 %1").arg(kMaxPages));
                tpl.pages.push_back(readPage());
            } else {
                unexpected();
            }
        }
        // Nothing may follow the root element.
        while (!m_xml.atEnd()) {
            // Only another element or non-blank text is refused here; comments and processing
            // instructions after the root are skipped.
            const auto t = m_xml.readNext();
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::Characters) {
                if (t == QXmlStreamReader::Characters && m_xml.isWhitespace())
                    continue;
                fail(QStringLiteral("根元素之后还有内容"));
            }
        }
        // Surfaces parser errors met while scanning the tail, such as broken markup after the
        // root.
        checkXml();
        // The empty-template check comes after the XML check, so a broken file reports its XML
        // error first.
        if (tpl.pages.empty())
            fail(QStringLiteral("模板中没有页"));
        return tpl;
    }

private:
    // Uses the reader's current line, whereas Attrs::fail keeps the line of the element's start
    // tag.
    [[noreturn]] void fail(const QString &what)
    {
        throw ReportError(QStringLiteral("模板格式错误（第 %1 行）：%2").arg(m_xml.lineNumber()).arg(what));
    }
    // Does nothing when the parser has no error. A truncated document gets its own message; any
    // other error quotes the parser's text.
    void checkXml()
    {
        if (m_xml.hasError()) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                throw ReportError(QStringLiteral("模板文件不完整（在第 %1 行中断）").arg(m_xml.lineNumber()));
            throw ReportError(QStringLiteral("模板不是有效的 XML（第 %1 行）：%2").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
        }
    }
    // The element name is cut to 40 characters.
    [[noreturn]] void unexpected() { fail(QStringLiteral("此处不应有 <%1>").arg(m_xml.name().toString().left(40))); }

    /// Moves to the first element of the document.
    bool nextElement()
    {
        // The XML declaration, comments and processing instructions fall to default and are
        // skipped.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement: return true;
            // A DTD is refused wherever it appears before the root.
            case QXmlStreamReader::DTD: fail(QStringLiteral("模板中不允许 DTD"));
            // Non-blank text before the root means the bytes are not this kind of XML, for example
            // a binary file.
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    throw ReportError(QStringLiteral("这不是本程序的报表模板（可能是旧格式的二进制模板或其它文件）"));
                break;
            // A premature end at character offset 0 means nothing was parsed, which is reported as
            // an empty file. Any other parse error before the first element is reported as a
            // foreign file.
            case QXmlStreamReader::Invalid:
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_xml.characterOffset() == 0)
                    throw ReportError(QStringLiteral("模板文件是空的"));
                throw ReportError(QStringLiteral("这不是本程序的报表模板（可能是旧格式的二进制模板或其它文件）"));
            default: break;
            }
        }
        // At end of input with no element, a parser error is raised if there is one; otherwise
        // read() gets false and reports that there is no content.
        checkXml();
        return false;
    }
    /// Moves to the next child element of the current one; false at its end.
    /// Text between elements must be blank.
    bool childElement()
    {
        // Returns false at the first EndElement. That is the current element's own end only if
        // every earlier child was consumed to its end tag, so callers read each child fully (a
        // read function, elementText or noChildren) before calling again.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement: return true;
            case QXmlStreamReader::EndElement: return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("元素之间不应有文字"));
                break;
            // DTDs and entity references are refused inside the body as well.
            case QXmlStreamReader::DTD: fail(QStringLiteral("模板中不允许 DTD"));
            case QXmlStreamReader::EntityReference: fail(QStringLiteral("模板中不允许实体引用"));
            default: break;
            }
        }
        // Input ended inside an open element: a parser error is raised if there is one, otherwise
        // a generic early-end failure, so this function never returns past the loop.
        checkXml();
        fail(QStringLiteral("文件提前结束"));
    }
    /// The text of an element without child elements.
    QString elementText()
    {
        // With ErrorOnUnexpectedElement, a child element inside the text sets a parser error,
        // which checkXml raises. The reader is left on the end tag, so the caller's childElement
        // continues with the next sibling.
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkXml();
        return t;
    }
    // Consumes the end tag of an element that must be empty; any child element fails.
    void noChildren()
    {
        if (childElement())
            unexpected();
    }

    // Missing attributes give empty strings and invalid dates. print-to-default defaults to true
    // and two-pass to false.
    void readProperties(ReportProperties &p)
    {
        Attrs a(m_xml, QStringLiteral("properties"));
        a.allowOnly({"name", "author", "version-major", "version-minor", "version-release", "version-build", "created",
                     "modified", "printer", "print-to-default", "two-pass"});
        p.name = a.text("name");
        p.author = a.text("author");
        p.versionMajor = a.text("version-major");
        p.versionMinor = a.text("version-minor");
        p.versionRelease = a.text("version-release");
        p.versionBuild = a.text("version-build");
        p.created = a.dateTime("created");
        p.modified = a.dateTime("modified");
        p.printerName = a.text("printer");
        p.printToDefault = a.boolean("print-to-default", true);
        p.twoPass = a.boolean("two-pass", false);
        // Only comment children are allowed. If several appear, each one replaces the last, so the
        // final one is kept.
        while (childElement()) {
            if (m_xml.name() != QLatin1String("comment"))
                unexpected();
            Attrs(m_xml, QStringLiteral("comment")).allowOnly({});
            p.comment = elementText();
        }
    }

    // Each variable needs a name that is not blank; a missing value reads as empty. Names are
    // stored as written, not trimmed, and duplicates are not checked here.
    void readVariables(ReportTemplate &tpl)
    {
        Attrs(m_xml, QStringLiteral("variables")).allowOnly({});
        while (childElement()) {
            if (m_xml.name() != QLatin1String("variable"))
                unexpected();
            Attrs a(m_xml, QStringLiteral("variable"));
            a.allowOnly({"name", "value"});
            if (!a.has("name") || a.text("name").trimmed().isEmpty())
                a.fail(QStringLiteral("变量缺少名称"));
            // Checked before the push, so the list never exceeds kMaxVariables.
            if (static_cast<int>(tpl.variables.size()) >= kMaxVariables)
                a.fail(QStringLiteral("变量超过 %1 个").arg(kMaxVariables));
            tpl.variables.push_back({a.text("name"), a.text("value")});
            noChildren();
        }
    }

    ReportPage readPage()
    {
        Attrs a(m_xml, QStringLiteral("page"));
        a.allowOnly({"paper", "width", "height", "orientation", "bin", "margin-left", "margin-top", "margin-right",
                     "margin-bottom", "use-margins", "columns", "column-gap", "print-to-previous-page"});
        ReportPage page;
        // Paper code from 1 to 100000, default 9; paperSizeOfCode then gives the default width and
        // height when it knows the code.
        page.paperCode = a.integer("paper", 9, 1, 100000);
        const auto known = paperSizeOfCode(page.paperCode);
        page.paperWidth = a.number("width", known ? known->width() : 210, 10, 5000);
        page.paperHeight = a.number("height", known ? known->height() : 297, 10, 5000);
        // For a known code other than kPaperCustom, the file's width and height are replaced by
        // the known size. Only custom or unknown codes keep the stored values, and an unknown code
        // without them falls back to 210 by 297.
        if (page.paperCode != kPaperCustom && known) {
            page.paperWidth = known->width();
            page.paperHeight = known->height();
        }
        // Any value other than "landscape" first gives portrait; the next check then refuses any
        // value that is neither word.
        page.orientation = a.text("orientation", QStringLiteral("portrait")) == QLatin1String("landscape")
                               ? Orientation::Landscape
                               : Orientation::Portrait;
        if (a.has("orientation") && a.text("orientation") != QLatin1String("landscape")
            && a.text("orientation") != QLatin1String("portrait"))
            a.fail(QStringLiteral("orientation 应为 portrait 或 landscape"));
        page.bin = a.integer("bin", 0, 0, 100000);
        page.marginLeft = a.number("margin-left", 10, 0, 1000);
        page.marginTop = a.number("margin-top", 10, 0, 1000);
        page.marginRight = a.number("margin-right", 10, 0, 1000);
        page.marginBottom = a.number("margin-bottom", 10, 0, 1000);
        page.useMargins = a.boolean("use-margins", true);
        page.columns = a.integer("columns", 1, 1, 20);
        page.columnGap = a.number("column-gap", 0, 0, 1000);
        page.printToPreviousPage = a.boolean("print-to-previous-page", false);
        const QSizeF size = page.pageSize();
        // The check runs after every attribute is read, so it sees the final size, orientation and
        // use-margins. It uses the usedMargin values, and the printable area must be positive both
        // ways: on a 210 wide page, left 100 and right 110 give 210 >= 210 and fail.
        if (page.usedMarginLeft() + page.usedMarginRight() >= size.width()
            || page.usedMarginTop() + page.usedMarginBottom() >= size.height())
            a.fail(QStringLiteral("页边距大于纸张"));
        // Counts GroupHeader bands on this page. The header after the first kMaxGroupLevels fails.
        int groups = 0;
        while (childElement()) {
            if (m_xml.name() != QLatin1String("band"))
                unexpected();
            if (static_cast<int>(page.bands.size()) >= kMaxBandsPerPage)
                fail(QStringLiteral("一页中的区域超过 %1 个").arg(kMaxBandsPerPage));
            page.bands.push_back(readBand());
            // ++groups runs only for a GroupHeader, because && stops early for other band types.
            if (page.bands.back().type == BandType::GroupHeader && ++groups > kMaxGroupLevels)
                fail(QStringLiteral("分组超过 %1 层").arg(kMaxGroupLevels));
        }
        return page;
    }

    Band readBand()
    {
        Attrs a(m_xml, QStringLiteral("band"));
        a.allowOnly({"type", "name", "height", "stretch", "new-page-after", "keep-together", "dataset", "condition"});
        Band band;
        // type is required and must be a name bandTypeFromName knows.
        const auto type = bandTypeFromName(a.text("type"));
        if (!type)
            a.fail(QStringLiteral("区域类型 \"%1\" 无效").arg(a.text("type").left(40)));
        band.type = *type;
        band.name = a.text("name");
        band.height = a.number("height", 10, 0, 5000);
        band.stretch = a.boolean("stretch", false);
        band.newPageAfter = a.boolean("new-page-after", false);
        band.keepTogether = a.boolean("keep-together", true);
        band.dataSet = a.text("dataset");
        band.condition = a.text("condition");
        // A group header must have a non-blank condition; other band types may leave it empty.
        if (band.type == BandType::GroupHeader && band.condition.trimmed().isEmpty())
            a.fail(QStringLiteral("分组头缺少条件 condition"));
        while (childElement()) {
            if (m_xml.name() != QLatin1String("object"))
                unexpected();
            // m_objects counts objects across the whole template, not per band, so kMaxObjects
            // limits the total.
            if (++m_objects > kMaxObjects)
                fail(QStringLiteral("对象超过 %1 个").arg(kMaxObjects));
            band.objects.push_back(readObject());
        }
        return band;
    }

    // Font family and barcode type default to what a new ReportObject holds. All other defaults
    // are set on the lines below.
    ReportObject readObject()
    {
        Attrs a(m_xml, QStringLiteral("object"));
        a.allowOnly({"type", "name", "x", "y", "width", "height", "tag", "visible", "fill", "frame", "frame-width",
                     "frame-color", "frame-style", "font-family", "font-size", "bold", "italic", "underline",
                     "strikeout", "color", "h-align", "v-align", "word-wrap", "stretch", "format", "padding", "radius",
                     "keep-aspect", "barcode-type", "barcode-text", "foreground", "background", "ecc"});
        ReportObject o;
        const auto type = objectTypeFromName(a.text("type"));
        if (!type)
            a.fail(QStringLiteral("对象类型 \"%1\" 无效").arg(a.text("type").left(40)));
        o.type = *type;
        o.name = a.text("name");
        o.x = a.number("x", 0, -5000, 5000);
        o.y = a.number("y", 0, -5000, 5000);
        o.width = a.number("width", 20, -5000, 5000);
        o.height = a.number("height", 5, -5000, 5000);
        // Only a Line may have a negative width or height. For every other type a negative value
        // fails, while zero is allowed.
        if (o.type != ObjectType::Line && (o.width < 0 || o.height < 0))
            a.fail(QStringLiteral("宽度和高度不能为负"));
        o.tag = a.text("tag");
        o.visible = a.boolean("visible", true);
        o.fill = a.color("fill", 0);
        o.frame.sides = a.sides("frame");
        o.frame.width = a.number("frame-width", 0.2, 0, 20);
        o.frame.color = a.color("frame-color", 0xff000000);
        // Frame style and both alignments are positions in kStyles, kAlignH and kAlignV, cast
        // straight to their enums.
        o.frame.style = static_cast<LineStyle>(a.choice("frame-style", kStyles, 0));
        o.font.family = a.text("font-family", o.font.family);
        o.font.size = a.number("font-size", 10, 1, 500);
        o.font.bold = a.boolean("bold", false);
        o.font.italic = a.boolean("italic", false);
        o.font.underline = a.boolean("underline", false);
        o.font.strikeOut = a.boolean("strikeout", false);
        o.textColor = a.color("color", 0xff000000);
        o.hAlign = static_cast<HAlign>(a.choice("h-align", kAlignH, 0));
        o.vAlign = static_cast<VAlign>(a.choice("v-align", kAlignV, 0));
        o.wordWrap = a.boolean("word-wrap", true);
        o.stretch = a.boolean("stretch", false);
        o.displayFormat = a.text("format");
        o.padding = a.number("padding", 0.5, 0, 100);
        o.cornerRadius = a.number("radius", 2, 0, 1000);
        o.keepAspect = a.boolean("keep-aspect", true);
        o.barcodeType = a.text("barcode-type", o.barcodeType);
        o.showBarcodeText = a.boolean("barcode-text", true);
        o.foreground = a.color("foreground", 0xff000000);
        o.background = a.color("background", 0xffffffff);
        o.eccLevel = a.integer("ecc", 0, 0, 4);
        // content and picture may each appear once, in either order. A repeat or any other child
        // fails through unexpected().
        bool sawContent = false, sawPicture = false;
        while (childElement()) {
            if (m_xml.name() == QLatin1String("content") && !sawContent) {
                sawContent = true;
                Attrs(m_xml, QStringLiteral("content")).allowOnly({});
                o.text = elementText();
            } else if (m_xml.name() == QLatin1String("picture") && !sawPicture) {
                sawPicture = true;
                Attrs(m_xml, QStringLiteral("picture")).allowOnly({});
                // toLatin1 turns characters outside Latin-1 into '?', which the strict decoding
                // below then refuses.
                const QByteArray b64 = elementText().toLatin1();
                // AbortOnBase64DecodingErrors makes an invalid character fail the decode instead
                // of being skipped.
                auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    fail(QStringLiteral("图片数据不是有效的 base64"));
                o.picture = *decoded;
            } else {
                unexpected();
            }
        }
        return o;
    }

    QXmlStreamReader m_xml;
    // Running total of objects over all pages and bands, checked against kMaxObjects.
    int m_objects = 0;
};

// Always writes type, position and size. Most other attributes are written only when they differ
// from readObject's default or belong to the object's type. Anything left out reads back as the
// reader's default.
void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    w.writeStartElement(QStringLiteral("object"));
    w.writeAttribute(QStringLiteral("type"), objectTypeName(o.type));
    if (!o.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("x"), numberText(o.x));
    w.writeAttribute(QStringLiteral("y"), numberText(o.y));
    w.writeAttribute(QStringLiteral("width"), numberText(o.width));
    w.writeAttribute(QStringLiteral("height"), numberText(o.height));
    if (!o.tag.isEmpty())
        w.writeAttribute(QStringLiteral("tag"), o.tag);
    if (!o.visible)
        w.writeAttribute(QStringLiteral("visible"), boolText(false));
    if (qAlpha(o.fill) != 0)
        w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
    // The frame group is written for any framed object and for every shape type even without
    // sides, so a shape's line width, colour and style are kept.
    if (o.frame.sides != FrameNone || o.type == ObjectType::Line || o.type == ObjectType::Rectangle
        || o.type == ObjectType::RoundRectangle || o.type == ObjectType::Ellipse) {
        if (o.frame.sides != FrameNone)
            w.writeAttribute(QStringLiteral("frame"), sidesText(o.frame.sides));
        w.writeAttribute(QStringLiteral("frame-width"), numberText(o.frame.width));
        w.writeAttribute(QStringLiteral("frame-color"), colorText(o.frame.color));
        if (o.frame.style != LineStyle::Solid)
            w.writeAttribute(QStringLiteral("frame-style"), QString::fromUtf16(kStyles[static_cast<int>(o.frame.style)]));
    }
    if (o.type == ObjectType::Text) {
        // A default FontSpec gives the family to compare against, the same starting value
        // readObject uses.
        const FontSpec def;
        if (o.font.family != def.family)
            w.writeAttribute(QStringLiteral("font-family"), o.font.family);
        // For text, font-size is always written, even when it equals the reader's default of 10.
        w.writeAttribute(QStringLiteral("font-size"), numberText(o.font.size));
        if (o.font.bold)
            w.writeAttribute(QStringLiteral("bold"), boolText(true));
        if (o.font.italic)
            w.writeAttribute(QStringLiteral("italic"), boolText(true));
        if (o.font.underline)
            w.writeAttribute(QStringLiteral("underline"), boolText(true));
        if (o.font.strikeOut)
            w.writeAttribute(QStringLiteral("strikeout"), boolText(true));
        // Opaque black is the reader's default text colour, so it is left out.
        if (o.textColor != 0xff000000)
            w.writeAttribute(QStringLiteral("color"), colorText(o.textColor));
        if (o.hAlign != HAlign::Left)
            w.writeAttribute(QStringLiteral("h-align"), QString::fromUtf16(kAlignH[static_cast<int>(o.hAlign)]));
        if (o.vAlign != VAlign::Top)
            w.writeAttribute(QStringLiteral("v-align"), QString::fromUtf16(kAlignV[static_cast<int>(o.vAlign)]));
        if (!o.wordWrap)
            w.writeAttribute(QStringLiteral("word-wrap"), boolText(false));
        if (o.stretch)
            w.writeAttribute(QStringLiteral("stretch"), boolText(true));
        if (!o.displayFormat.isEmpty())
            w.writeAttribute(QStringLiteral("format"), o.displayFormat);
        if (o.padding != 0.5)
            w.writeAttribute(QStringLiteral("padding"), numberText(o.padding));
    }
    // The corner radius is always written for round rectangles, even when it equals the reader's
    // default of 2.
    if (o.type == ObjectType::RoundRectangle)
        w.writeAttribute(QStringLiteral("radius"), numberText(o.cornerRadius));
    if (o.type == ObjectType::Picture && !o.keepAspect)
        w.writeAttribute(QStringLiteral("keep-aspect"), boolText(false));
    if (o.type == ObjectType::Barcode) {
        w.writeAttribute(QStringLiteral("barcode-type"), o.barcodeType);
        if (!o.showBarcodeText)
            w.writeAttribute(QStringLiteral("barcode-text"), boolText(false));
    }
    // Both colours are always written for barcodes and QR codes. ecc is written only for a QR code
    // with a nonzero level, matching the reader's default of 0.
    if (o.type == ObjectType::QrCode || o.type == ObjectType::Barcode) {
        w.writeAttribute(QStringLiteral("foreground"), colorText(o.foreground));
        w.writeAttribute(QStringLiteral("background"), colorText(o.background));
        if (o.type == ObjectType::QrCode && o.eccLevel != 0)
            w.writeAttribute(QStringLiteral("ecc"), QString::number(o.eccLevel));
    }
    // Content and picture become child elements after all attributes. The picture is base64, which
    // readObject decodes strictly.
    if (!o.text.isEmpty())
        w.writeTextElement(QStringLiteral("content"), o.text);
    if (!o.picture.isEmpty())
        w.writeTextElement(QStringLiteral("picture"), QString::fromLatin1(o.picture.toBase64()));
    w.writeEndElement();
}

} // namespace

// Refuses input over kMaxTemplateBytes before parsing, and input that is empty or only whitespace,
// then hands the bytes to one Reader. The limit in the message is whole megabytes, by integer
// division.
ReportTemplate readTemplate(const QByteArray &bytes)
{
    if (bytes.size() > kMaxTemplateBytes)
        throw ReportError(QStringLiteral("模板文件过大（超过 %1 MB）").arg(kMaxTemplateBytes / (1024 * 1024)));
    if (bytes.trimmed().isEmpty())
        throw ReportError(QStringLiteral("模板文件是空的"));
    return Reader(bytes).read();
}

// Checks the file size before readAll, so a file over the limit is never loaded into memory.
// readTemplate then checks the bytes again.
ReportTemplate readTemplateFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("无法打开模板文件 %1：%2").arg(path, f.errorString()));
    if (f.size() > kMaxTemplateBytes)
        throw ReportError(QStringLiteral("模板文件过大（超过 %1 MB）").arg(kMaxTemplateBytes / (1024 * 1024)));
    return readTemplate(f.readAll());
}

// Builds the whole document in memory: the root with the current format version, one properties
// element, one variables element (written even when there are no variables), then each page with
// its bands and objects in order. Auto-formatting indents by one space.
QByteArray writeTemplate(const ReportTemplate &tpl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kTemplateFormatVersion));

    const ReportProperties &p = tpl.properties;
    w.writeStartElement(QStringLiteral("properties"));
    // Writes an attribute only when its value is non-empty; readProperties reads a missing one as
    // empty, so the round trip gives the same string.
    auto optional = [&w](const char *name, const QString &v) {
        if (!v.isEmpty())
            w.writeAttribute(QLatin1String(name), v);
    };
    optional("name", p.name);
    optional("author", p.author);
    optional("version-major", p.versionMajor);
    optional("version-minor", p.versionMinor);
    optional("version-release", p.versionRelease);
    optional("version-build", p.versionBuild);
    // Invalid dates are left out, and the reader turns a missing date back into an invalid one.
    if (p.created.isValid())
        w.writeAttribute(QStringLiteral("created"), p.created.toString(Qt::ISODate));
    if (p.modified.isValid())
        w.writeAttribute(QStringLiteral("modified"), p.modified.toString(Qt::ISODate));
    optional("printer", p.printerName);
    // Both flags are always written, whatever their value.
    w.writeAttribute(QStringLiteral("print-to-default"), boolText(p.printToDefault));
    w.writeAttribute(QStringLiteral("two-pass"), boolText(p.twoPass));
    if (!p.comment.isEmpty())
        w.writeTextElement(QStringLiteral("comment"), p.comment);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("variables"));
    for (const Variable &v : tpl.variables) {
        w.writeStartElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), v.name);
        // The value is written only when isCategory() is false; otherwise the reader gives an
        // empty value.
        if (!v.isCategory())
            w.writeAttribute(QStringLiteral("value"), v.value);
        w.writeEndElement();
    }
    w.writeEndElement();

    for (const ReportPage &page : tpl.pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("paper"), QString::number(page.paperCode));
        w.writeAttribute(QStringLiteral("width"), numberText(page.paperWidth));
        w.writeAttribute(QStringLiteral("height"), numberText(page.paperHeight));
        w.writeAttribute(QStringLiteral("orientation"), page.orientation == Orientation::Landscape
                                                             ? QStringLiteral("landscape")
                                                             : QStringLiteral("portrait"));
        // bin, columns, column-gap and the flags are left out at the reader's defaults. Paper,
        // size, orientation and all four margins are always written.
        if (page.bin != 0)
            w.writeAttribute(QStringLiteral("bin"), QString::number(page.bin));
        w.writeAttribute(QStringLiteral("margin-left"), numberText(page.marginLeft));
        w.writeAttribute(QStringLiteral("margin-top"), numberText(page.marginTop));
        w.writeAttribute(QStringLiteral("margin-right"), numberText(page.marginRight));
        w.writeAttribute(QStringLiteral("margin-bottom"), numberText(page.marginBottom));
        if (!page.useMargins)
            w.writeAttribute(QStringLiteral("use-margins"), boolText(false));
        if (page.columns != 1)
            w.writeAttribute(QStringLiteral("columns"), QString::number(page.columns));
        if (page.columnGap != 0)
            w.writeAttribute(QStringLiteral("column-gap"), numberText(page.columnGap));
        if (page.printToPreviousPage)
            w.writeAttribute(QStringLiteral("print-to-previous-page"), boolText(true));
        for (const Band &b : page.bands) {
            w.writeStartElement(QStringLiteral("band"));
            w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
            if (!b.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), b.name);
            w.writeAttribute(QStringLiteral("height"), numberText(b.height));
            if (b.stretch)
                w.writeAttribute(QStringLiteral("stretch"), boolText(true));
            if (b.newPageAfter)
                w.writeAttribute(QStringLiteral("new-page-after"), boolText(true));
            if (!b.keepTogether)
                w.writeAttribute(QStringLiteral("keep-together"), boolText(false));
            if (!b.dataSet.isEmpty())
                w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
            if (!b.condition.isEmpty())
                w.writeAttribute(QStringLiteral("condition"), b.condition);
            for (const ReportObject &o : b.objects)
                writeObject(w, o);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// QSaveFile writes to a temporary file, and only commit() replaces path. On any failure the
// previous file stays as it was, and the unfinished temporary file is discarded when f goes out of
// scope.
void saveTemplateFile(const ReportTemplate &tpl, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入模板文件 %1：%2").arg(path, f.errorString()));
    const QByteArray bytes = writeTemplate(tpl);
    // A short write and a failed commit both throw, with QSaveFile's error text in the message.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw ReportError(QStringLiteral("无法写入模板文件 %1：%2").arg(path, f.errorString()));
}

} // namespace tallyon::report
