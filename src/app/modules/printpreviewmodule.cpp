// The module of the grid's print preview: its code and Qt Print Support,
// loaded by the program when a preview is first asked for.
#include "gridprintpreview.h"

#include <QtGlobal>

#include <type_traits>

extern "C" Q_DECL_EXPORT QWidget *tallyon_open_grid_print_preview(QWidget *window, const QFont &font,
                                                                 const QString &html)
{
    return tallyon::openGridPrintPreview(window, font, html);
}

// The program calls the entry through this type.
static_assert(std::is_same_v<decltype(&tallyon_open_grid_print_preview), tallyon::gridprintpreview::OpenFn>);
