// mdbtools' libmdb, loaded on first use: the program links this file
// instead of the library, which only the import of an older installation's
// Access file needs. Each function the program calls is defined here with
// the library's own prototype and forwards to it.
#include "ondemandlibrary.h"

// glib, which mdbtools.h includes inside extern "C", includes this when
// compiled as C++: included first, it is not read again there.
#include <type_traits>

#include <mdbtools.h>

namespace {

constexpr char kLibrary[] = "libmdb.so.3";
using Library = tallyon::ondemand::Library<kLibrary>;

} // namespace

// Without the library no file is opened: the caller gets null, as for a
// file that is not an Access database, and says so.
extern "C" MdbHandle *mdb_open(const char *filename, MdbFileFlags flags)
{
    static const auto fn = Library::optional<decltype(&mdb_open)>("mdb_open");
    return fn ? fn(filename, flags) : nullptr;
}

TALLYON_ONDEMAND_FORWARD(Library, void, mdb_close, (MdbHandle * mdb), (mdb))
TALLYON_ONDEMAND_FORWARD(Library, ssize_t, mdb_read_pg, (MdbHandle * mdb, unsigned long pg), (mdb, pg))
TALLYON_ONDEMAND_FORWARD(Library, GPtrArray *, mdb_read_catalog, (MdbHandle * mdb, int objType), (mdb, objType))
TALLYON_ONDEMAND_FORWARD(Library, void, mdb_free_tabledef, (MdbTableDef * table), (table))
TALLYON_ONDEMAND_FORWARD(Library, MdbTableDef *, mdb_read_table, (MdbCatalogEntry * entry), (entry))
TALLYON_ONDEMAND_FORWARD(Library, GPtrArray *, mdb_read_columns, (MdbTableDef * table), (table))
TALLYON_ONDEMAND_FORWARD(Library, int, mdb_is_user_table, (MdbCatalogEntry * entry), (entry))
TALLYON_ONDEMAND_FORWARD(Library, int, mdb_rewind_table, (MdbTableDef * table), (table))
TALLYON_ONDEMAND_FORWARD(Library, int, mdb_fetch_row, (MdbTableDef * table), (table))
TALLYON_ONDEMAND_FORWARD(Library, char *, mdb_col_to_string,
                         (MdbHandle * mdb, void *buf, int start, int datatype, int size),
                         (mdb, buf, start, datatype, size))
TALLYON_ONDEMAND_FORWARD(Library, int, mdb_find_row, (MdbHandle * mdb, int row, int *start, size_t *len),
                         (mdb, row, start, len))
TALLYON_ONDEMAND_FORWARD(Library, int, mdb_crack_row,
                         (MdbTableDef * table, int rowStart, size_t rowSize, MdbField *fields),
                         (table, rowStart, rowSize, fields))
