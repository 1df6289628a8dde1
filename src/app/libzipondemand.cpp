// libzip, loaded on first use: the program links this file instead of the
// library (and bzip2 and OpenSSL's libcrypto behind it), which only reading
// a spreadsheet of members to import needs. Each function the program calls
// is defined here with the library's own prototype and forwards to it.
#include "ondemandlibrary.h"

#include <zip.h>

namespace {

constexpr char kLibrary[] = "libzip.so.4";
using Library = tallyon::ondemand::Library<kLibrary>;

} // namespace

// Without the library no archive is opened: the caller gets null with an
// error code, as for a file that cannot be read, and says so.
extern "C" zip_t *zip_open(const char *path, int flags, int *errorp)
{
    static const auto fn = Library::optional<decltype(&zip_open)>("zip_open");
    if (fn)
        return fn(path, flags, errorp);
    if (errorp)
        *errorp = ZIP_ER_OPEN;
    return nullptr;
}

TALLYON_ONDEMAND_FORWARD(Library, void, zip_discard, (zip_t * archive), (archive))
TALLYON_ONDEMAND_FORWARD(Library, zip_int64_t, zip_name_locate, (zip_t * archive, const char *name, zip_flags_t flags),
                         (archive, name, flags))
TALLYON_ONDEMAND_FORWARD(Library, zip_file_t *, zip_fopen, (zip_t * archive, const char *name, zip_flags_t flags),
                         (archive, name, flags))
TALLYON_ONDEMAND_FORWARD(Library, zip_int64_t, zip_fread, (zip_file_t * file, void *buffer, zip_uint64_t length),
                         (file, buffer, length))
TALLYON_ONDEMAND_FORWARD(Library, int, zip_fclose, (zip_file_t * file), (file))
