// Rules of the report designer that need no widget: grid snapping, keeping
// objects on their band, band order and which bands a page may hold, align
// and same-size, the clipboard form, expression checks and the variable
// dictionary. The designer's widgets only wire controls to these.
#pragma once

#include "reporttemplate.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::designer {

using report::Band;
using report::BandType;
using report::ObjectType;
using report::ReportObject;
using report::ReportPage;
using report::ReportTemplate;
using report::Variable;

/// An object addressed by page, band and position in the band (its z-order).
struct ObjectRef {
    int page = 0;
    int band = 0;
    int object = 0;
    auto operator<=>(const ObjectRef &) const = default;
};

/// The millimetre grid objects snap to.
inline constexpr double kGridStep = 1.0;
/// Smallest width/height a resized box may get (lines may be 0 one way).
inline constexpr double kMinObjectSize = 1.0;

/// value rounded to the nearest multiple of step (step <= 0: unchanged).
double snapToGrid(double value, double step = kGridStep);

/// The top left that keeps a box of size inside a band of bandSize: a box
/// larger than the band sits at 0. Keeps dragged objects from leaving the page.
QPointF clampToBand(QPointF topLeft, QSizeF size, QSizeF bandSize);

/// The width of the page's printable area (the bands' width), mm.
double bandWidth(const ReportPage &page);

/// The caption of a band type ("主项数据"...).
QString bandCaption(BandType type);
/// The order bands take on the design page and in print, top to bottom.
int bandRank(BandType type);
/// Indexes of page.bands in design order (by rank, file order within a rank).
std::vector<int> bandsInDesignOrder(const ReportPage &page);
/// Whether a page may hold another band of that type: group headers and
/// footers repeat, every other type exists once.
bool canAddBand(const ReportPage &page, BandType type);
/// A new band of that type with sensible defaults (master data bound to
/// frdbMaster, a group header with an empty condition).
Band makeBand(const ReportPage &page, BandType type);
/// Whether the band may move up (-1) or down (+1): only group headers among
/// group headers and group footers among group footers, whose file order is
/// their nesting. Returns the index it swaps with, or nullopt.
std::optional<int> bandSwapPartner(const ReportPage &page, int band, int direction);

/// A name of the form prefix + number not used by any object of tpl.
QString uniqueObjectName(const ReportTemplate &tpl, const QString &prefix);
/// A new object of a type at a place in its band, with its default size and
/// a unique name.
ReportObject makeObject(const ReportTemplate &tpl, ObjectType type, QPointF topLeft);
/// The name prefix of an object type ("text", "qrcode"...).
QString objectNamePrefix(ObjectType type);

enum class Alignment { Left, Right, Top, Bottom, HorizontalCenter, VerticalCenter };
enum class SameSize { Width, Height, Both };

/// objects[1..] aligned to objects[0] (the first one selected).
void alignObjects(std::vector<ReportObject> &objects, Alignment how);
/// objects[1..] given the width and/or height of objects[0].
void makeSameSize(std::vector<ReportObject> &objects, SameSize how);

/// The clipboard's format name for copied objects.
inline constexpr char kClipboardMime[] = "application/x-tallyon-report-objects";
/// Copied objects as clipboard bytes (the template file form, so every
/// property survives).
QByteArray encodeClipboard(const std::vector<ReportObject> &objects);
/// The objects of clipboard bytes; empty for bytes that are not a
/// designer clipboard (never throws).
std::vector<ReportObject> decodeClipboard(const QByteArray &bytes);
/// Objects ready to paste into band of tpl: names made unique, and when an
/// object would land exactly on one of the band, all are moved by a grid
/// step; all kept inside the band.
std::vector<ReportObject> preparePaste(const ReportTemplate &tpl, const ReportPage &page, const Band &band,
                                       std::vector<ReportObject> objects);

/// A fault in an object's content: message and 0-based position.
struct ContentError {
    QString message;
    int position = 0;
};
/// Compiles an object's content (literal text with [expression] parts) with
/// the registry; the fault and where it is, or nullopt when it compiles.
std::optional<ContentError> checkContent(const QString &content, const report::FunctionRegistry &registry);
/// The user's message for a fault: "第 N 个字符：message".
QString contentErrorText(const ContentError &error);
/// What inserting token (a field, variable or function call) at position
/// of content writes: the bare token inside an open [..] part, otherwise the
/// token in brackets.
QString insertionText(const QString &content, int position, const QString &token);

/// The variable dictionary as the designer edits it: a flat list in which
/// names beginning with a blank head the variables after them.
namespace dictionary {
/// Whether a name may be used for a new variable or category of vars
/// (not empty, no brackets, not taken in any letter case); otherwise the
/// reason.
std::optional<QString> nameProblem(const std::vector<Variable> &vars, const QString &name, int ignoreIndex = -1);
/// Index of the category heading of that name (without the blank), or -1.
int findCategory(const std::vector<Variable> &vars, const QString &name);
/// Appends a category heading; returns its index. Throws nothing; the
/// caller checks nameProblem first.
int addCategory(std::vector<Variable> &vars, const QString &name);
/// Inserts a variable at the end of category's block (category -1: before
/// the first heading); returns its index.
int addVariable(std::vector<Variable> &vars, int category, const QString &name, const QString &value);
/// Renames the entry at index (a heading keeps its leading blank).
void rename(std::vector<Variable> &vars, int index, const QString &name);
/// Removes the entry at index; a heading goes with the variables under it.
void remove(std::vector<Variable> &vars, int index);
/// The heading index a variable at index belongs to, or -1.
int categoryOf(const std::vector<Variable> &vars, int index);
} // namespace dictionary

} // namespace tallyon::designer
