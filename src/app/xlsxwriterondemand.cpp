// libxlsxwriter, loaded on first use: the program links this file instead
// of the library (and the zip library behind it), which only saving a grid
// selection or the member list as a spreadsheet needs. Each function the
// program calls is defined here with the library's own prototype and
// forwards to it.
#include "ondemandlibrary.h"

#include <xlsxwriter.h>

namespace {

// The library's name with the major version of its ABI, as the package
// installs it.
constexpr char kLibrary[] = "libxlsxwriter.so.4";
using Library = tallyon::ondemand::Library<kLibrary>;

} // namespace

// Without the library no workbook is made: the caller gets null, as when
// the file cannot be created, and says the file could not be written.
extern "C" lxw_workbook *workbook_new(const char *filename)
{
    static const auto fn = Library::optional<decltype(&workbook_new)>("workbook_new");
    return fn ? fn(filename) : nullptr;
}

extern "C" lxw_workbook *workbook_new_opt(const char *filename, lxw_workbook_options *options)
{
    static const auto fn = Library::optional<decltype(&workbook_new_opt)>("workbook_new_opt");
    return fn ? fn(filename, options) : nullptr;
}

TALLYON_ONDEMAND_FORWARD(Library, lxw_worksheet *, workbook_add_worksheet, (lxw_workbook * wb, const char *sheetname),
                         (wb, sheetname))
TALLYON_ONDEMAND_FORWARD(Library, lxw_format *, workbook_add_format, (lxw_workbook * wb), (wb))
TALLYON_ONDEMAND_FORWARD(Library, lxw_error, workbook_close, (lxw_workbook * wb), (wb))
TALLYON_ONDEMAND_FORWARD(Library, void, format_set_bold, (lxw_format * format), (format))
TALLYON_ONDEMAND_FORWARD(Library, void, format_set_num_format, (lxw_format * format, const char *numFormat),
                         (format, numFormat))
TALLYON_ONDEMAND_FORWARD(Library, char *, lxw_strerror, (lxw_error error), (error))
TALLYON_ONDEMAND_FORWARD(Library, lxw_error, worksheet_set_column_pixels,
                         (lxw_worksheet * ws, lxw_col_t first, lxw_col_t last, uint32_t pixels, lxw_format *format),
                         (ws, first, last, pixels, format))
TALLYON_ONDEMAND_FORWARD(Library, lxw_error, worksheet_write_boolean,
                         (lxw_worksheet * ws, lxw_row_t row, lxw_col_t col, int value, lxw_format *format),
                         (ws, row, col, value, format))
TALLYON_ONDEMAND_FORWARD(Library, lxw_error, worksheet_write_datetime,
                         (lxw_worksheet * ws, lxw_row_t row, lxw_col_t col, lxw_datetime *when, lxw_format *format),
                         (ws, row, col, when, format))
TALLYON_ONDEMAND_FORWARD(Library, lxw_error, worksheet_write_number,
                         (lxw_worksheet * ws, lxw_row_t row, lxw_col_t col, double number, lxw_format *format),
                         (ws, row, col, number, format))
TALLYON_ONDEMAND_FORWARD(Library, lxw_error, worksheet_write_string,
                         (lxw_worksheet * ws, lxw_row_t row, lxw_col_t col, const char *text, lxw_format *format),
                         (ws, row, col, text, format))
