// ReportTemplate: the banded report model. A template has report properties,
// a dictionary of variables, and pages of bands holding objects. Lengths are
// millimetres; font sizes points. docs/report-template.md describes the file
// form (templateio.h reads and writes it).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace tallyon::report {

/// Name of the one dataset templates refer to (master data bands bind to it).
inline constexpr char16_t kMasterDataSet[] = u"frdbMaster";
/// Variables with a meaning to the engine and the driver.
inline constexpr char16_t kSortFieldVariable[] = u"排序字段";
inline constexpr char16_t kHideLinesVariable[] = u"不打印表线";
inline constexpr char16_t kDirectPrintVariable[] = u"直接打印";
/// Heading under which the caller's variables are filed (leading blank).
inline constexpr char16_t kUserVariablesHeading[] = u" 用户变量";
/// What a QR object shows where its content is not evaluated (the designer
/// draws an "[expression]" content as this code).
inline constexpr char16_t kQrPlaceholder[] = u"20260101";
/// Object tags of the table-line rule: not printed / printed without frame.
inline constexpr char16_t kTagHideWhenNoLines[] = u"99";
inline constexpr char16_t kTagNoFrameWhenNoLines[] = u"98";

enum class BandType : std::uint8_t {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    ColumnHeader,
    ColumnFooter,
    MasterHeader,
    MasterData,
    MasterFooter,
    GroupHeader,
    GroupFooter,
};

enum class ObjectType : std::uint8_t { Text, Line, Rectangle, RoundRectangle, Ellipse, Picture, Barcode, QrCode };

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };
enum class LineStyle : std::uint8_t { Solid, Dash, Dot, DashDot, Double };
enum class Orientation : std::uint8_t { Portrait, Landscape };

/// Frame sides, combined as bits.
enum FrameSide : std::uint8_t { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct Frame {
    std::uint8_t sides = FrameNone; ///< FrameSide bits
    double width = 0.2;             ///< mm
    QRgb color = 0xff000000;
    LineStyle style = LineStyle::Solid;
    bool operator==(const Frame &) const = default;
};

struct FontSpec {
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    double size = 10; ///< points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const FontSpec &) const = default;
};

/// One object of a band. One type for every kind so that an inspector can
/// edit shared properties of a mixed selection; fields that do not apply to
/// a kind are ignored by it. Geometry is relative to the band's top left.
struct ReportObject {
    ObjectType type = ObjectType::Text;
    QString name;
    double x = 0, y = 0, width = 20, height = 5; ///< mm
    QString tag;
    bool visible = true;
    Frame frame;
    QRgb fill = 0; ///< alpha 0: no fill

    // Text: the content holds literal text and [expression] parts; also
    // the content (an expression in brackets, or literal data) of barcodes
    // and QR codes.
    QString text;
    FontSpec font;
    QRgb textColor = 0xff000000;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    /// The object grows downward to fit its text (and its band with it,
    /// when the band stretches).
    bool stretch = false;
    /// Applied to the values of [..] parts: a number pattern such as
    /// "#,##0.00" or a date pattern such as "yyyy-mm-dd hh:nn" (see
    /// docs/report-template.md); empty: the value's plain text.
    QString displayFormat;
    double padding = 0.5; ///< mm between frame and text

    // Line: from (x, y) to (x + width, y + height); width or height 0 for
    // horizontal or vertical lines. The pen is the frame's width/colour/style.
    // Rounded rectangle: the corner radius.
    double cornerRadius = 2;

    // Picture: the encoded image (PNG, JPEG...) as stored.
    QByteArray picture;
    bool keepAspect = true;

    // Barcode: zint's symbology name ("code128", "ean13", "code39"...).
    QString barcodeType = QStringLiteral("code128");
    bool showBarcodeText = true;

    // QR code: colours and error-correction level (0: zint's default,
    // 1..4: L, M, Q, H).
    QRgb foreground = 0xff000000;
    QRgb background = 0xffffffff;
    int eccLevel = 0;

    bool operator==(const ReportObject &) const = default;
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double height = 10; ///< mm
    /// The band grows to hold its stretching objects.
    bool stretch = false;
    bool newPageAfter = false;
    /// The band is moved whole to the next page (or column) when it does
    /// not fit; off: a stretched band is split at line boundaries.
    bool keepTogether = true;
    /// Master data: the dataset it runs over (kMasterDataSet).
    QString dataSet;
    /// Group header: the expression whose change starts a new group.
    QString condition;
    std::vector<ReportObject> objects;
    bool operator==(const Band &) const = default;
};

/// Paper codes as page setup stores them (the printer's paper numbers):
/// 9 A4, 8 A3, 11 A5, 13 B5, 1 Letter, 5 Legal; 256 a custom size.
inline constexpr int kPaperCustom = 256;

struct ReportPage {
    int paperCode = 9;
    /// The paper's width and height in portrait sense (mm). Kept for every
    /// code; for a known code they are its size.
    double paperWidth = 210, paperHeight = 297;
    Orientation orientation = Orientation::Portrait;
    int bin = 0; ///< paper source code; 0: the printer's default
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    /// Off: the margins are ignored and the whole sheet is used.
    bool useMargins = true;
    int columns = 1;
    double columnGap = 0;
    /// The page continues on the last page of the previous template page.
    bool printToPreviousPage = false;
    std::vector<Band> bands;

    /// The sheet as printed (landscape swaps width and height).
    QSizeF pageSize() const;
    /// Left/top/right/bottom actually used (0 when useMargins is off).
    double usedMarginLeft() const { return useMargins ? marginLeft : 0; }
    double usedMarginTop() const { return useMargins ? marginTop : 0; }
    double usedMarginRight() const { return useMargins ? marginRight : 0; }
    double usedMarginBottom() const { return useMargins ? marginBottom : 0; }
    bool operator==(const ReportPage &) const = default;
};

/// The paper size of a known code (portrait, mm), nullopt for others.
std::optional<QSizeF> paperSizeOfCode(int code);

struct ReportProperties {
    QString name;
    QString author;
    QString versionMajor, versionMinor, versionRelease, versionBuild;
    QString comment;
    QDateTime created;
    QDateTime modified;
    QString printerName;
    bool printToDefault = true;
    bool twoPass = false;
    bool operator==(const ReportProperties &) const = default;
};

/// A dictionary entry: names beginning with a blank are category headings
/// (their value is unused); the value of others is an expression text.
struct Variable {
    QString name;
    QString value;
    bool isCategory() const { return name.startsWith(QLatin1Char(' ')); }
    bool operator==(const Variable &) const = default;
};

struct ReportTemplate {
    ReportProperties properties;
    std::vector<Variable> variables;
    std::vector<ReportPage> pages;

    /// The variable of that name (letter case ignored; headings are not
    /// found by the name without the blank), or nullptr.
    const Variable *findVariable(QStringView name) const;
    /// Replaces the value of an existing variable or appends a new one.
    void setVariable(const QString &name, const QString &value);
    bool operator==(const ReportTemplate &) const = default;
};

/// The table-line switch a template asks for: nullopt when it lacks the
/// variable "不打印表线", otherwise whether its value, trimmed, is "是".
std::optional<bool> hideLinesSwitch(const ReportTemplate &tpl);

/// The field list of the variable "排序字段": the value trimmed, one level
/// of enclosing single quotes and then of double quotes removed; "" when
/// the variable is absent or empty. Fields are separated by ";".
QString sortFieldList(const ReportTemplate &tpl);

/// Display name of a band type as the file stores it ("master-data"...).
QString bandTypeName(BandType type);
std::optional<BandType> bandTypeFromName(QStringView name);
QString objectTypeName(ObjectType type);
std::optional<ObjectType> objectTypeFromName(QStringView name);

} // namespace tallyon::report
