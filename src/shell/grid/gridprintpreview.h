// The print preview of a grid selection, the grid's only use of Qt Print
// Support. Tests and tools get it linked in (gridprintpreview.cpp); the
// program defines openGridPrintPreview itself and loads it, with Print
// Support, from a module when a preview is first asked for.
#pragma once

class QFont;
class QString;
class QWidget;

namespace tallyon {

/// Opens a non-modal print preview of html over window, in font: the dialog
/// "GridPrintPreview" with its document "GridPrintDocument", deleted when
/// closed. nullptr (after an error box) when the module cannot be loaded.
QWidget *openGridPrintPreview(QWidget *window, const QFont &font, const QString &html);

namespace gridprintpreview {
/// The module's file name in the program's library folder.
inline constexpr const char *kModuleName = "libtallyon-printpreview.so";
/// Its entry point: the function above under a C name.
inline constexpr const char *kOpen = "tallyon_open_grid_print_preview";
using OpenFn = QWidget *(*)(QWidget *, const QFont &, const QString &);
} // namespace gridprintpreview

} // namespace tallyon
