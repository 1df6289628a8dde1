// ReportPainter: draws prepared pages on any paint device: a widget, an
// image, a QPrinter or a QPdfWriter. Preview, print and PDF share this code,
// so what is seen is what is printed.
#pragma once

#include "displaylist.h"

#include <QImage>
#include <QString>

class QPainter;
class QPrinter;

namespace tallyon::report {

/// Draws page with its top left at the painter's origin, scale pixels per
/// millimetre of the painter's device (zoom included). Fonts are sized for
/// the device, with hinting off so the renderer's line breaks hold.
void paintPage(QPainter &painter, const PreparedReport &report, int pageIndex, double pixelsPerMm);

/// The page as an image at dpi dots per inch on white.
QImage renderPageImage(const PreparedReport &report, int pageIndex, double dpi);

/// Writes every page to a PDF file (fonts embedded, texts selectable), each
/// page in its own size. Throws ReportError when the file cannot be written
/// or there are no pages.
void writePdf(const PreparedReport &report, const QString &path, const QString &title = {});

/// Prints pages [from, to] (1-based, inclusive; 0 and 0: all) on a printer
/// set up by the caller (copies, collation, printer name). Throws
/// ReportError when the printer cannot be started.
void printReport(const PreparedReport &report, QPrinter &printer, int fromPage = 0, int toPage = 0);

} // namespace tallyon::report
