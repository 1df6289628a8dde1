// The prepared report: pages of drawing commands in millimetres, independent
// of the device. The renderer makes them, the painter draws them on a
// screen, a printer or a PDF.
#pragma once

#include "reporttemplate.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace tallyon::report {

/// One line of text drawn at a baseline origin; the renderer has already
/// broken, aligned and clipped it, so every device shows the same lines.
struct DisplayText {
    QPointF origin; ///< left end of the baseline, mm
    QString text;
    int font = 0;   ///< index into PreparedReport::fonts
    QRgb color = 0xff000000;
};

struct DisplayLine {
    QPointF from, to; ///< mm
    double width = 0.2;
    QRgb color = 0xff000000;
    LineStyle style = LineStyle::Solid;
};

enum class ShapeKind : std::uint8_t { Rectangle, RoundRectangle, Ellipse };

/// A filled and/or outlined shape (the fill of a text object's frame is a
/// rectangle without outline).
struct DisplayShape {
    ShapeKind kind = ShapeKind::Rectangle;
    QRectF rect; ///< mm
    double radius = 0;
    QRgb fill = 0;    ///< alpha 0: none
    QRgb outline = 0; ///< alpha 0: none
    double outlineWidth = 0.2;
    LineStyle outlineStyle = LineStyle::Solid;
};

/// A picture stretched into a rectangle. Barcodes and QR codes are module
/// rasters drawn without smoothing, so their edges stay sharp.
struct DisplayImage {
    QRectF rect; ///< mm
    std::shared_ptr<const QImage> image;
    bool smooth = true;
};

using DisplayCommand = std::variant<DisplayText, DisplayLine, DisplayShape, DisplayImage>;

struct PreparedPage {
    QSizeF size; ///< mm, as printed
    std::vector<DisplayCommand> commands;
};

struct PreparedReport {
    std::vector<FontSpec> fonts;
    std::vector<PreparedPage> pages;

    /// Index of a font in fonts, added when new.
    int fontIndex(const FontSpec &font);
    /// Approximate bytes held by the pages (for memory reports).
    std::size_t memoryUsage() const;
};

} // namespace tallyon::report
