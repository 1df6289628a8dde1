// Module rasters of QR codes and 1-D barcodes for the renderer, through the
// shared zint binding.
#pragma once

#include "reporttemplate.h"

#include <QImage>
#include <QString>

namespace tallyon::report {

/// The symbol of text for a QR or barcode object: one pixel per module (a
/// barcode's raster as zint draws it, its text included when asked), in the
/// object's foreground and background colours. Throws ReportError with
/// zint's message when zint is missing or refuses the text.
QImage renderSymbol(const ReportObject &object, const QString &text);

} // namespace tallyon::report
