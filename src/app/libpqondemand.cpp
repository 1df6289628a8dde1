// PostgreSQL's client library, loaded on first use: the program links this
// file instead of libpq, whose twenty-odd libraries (Kerberos, LDAP, TLS)
// would otherwise be mapped and relocated at every start, also by a shop
// whose data live in the file. Each function of libpq the program calls is
// defined here with libpq's own prototype and forwards to the library.
#include "ondemandlibrary.h"

#include <libpq-fe.h>

namespace {

// The soname is a template argument, so each on-demand file gets its own Library type.
constexpr char kLibrary[] = "libpq.so.5";
using Library = tallyon::ondemand::Library<kLibrary>;

} // namespace

// Without the library a connection cannot be made: the caller gets null, as
// when libpq runs out of memory, and reports that it could not connect.
extern "C" PGconn *PQconnectdbParams(const char *const *keywords, const char *const *values, int expand_dbname)
{
    // Resolved once, on the first connect, because of the static; a failed lookup stays null for
    // the rest of the run and is not retried. decltype takes the pointer type from libpq-fe.h's
    // prototype, so the looked-up symbol is called with exactly the signature defined here.
    static const auto fn = Library::optional<decltype(&PQconnectdbParams)>("PQconnectdbParams");
    return fn ? fn(keywords, values, expand_dbname) : nullptr;
}

// databaseLabel and databaseToolTip reach this through connectionValues, which frees errmsg and
// then reads nothing when null comes back.
extern "C" PQconninfoOption *PQconninfoParse(const char *conninfo, char **errmsg)
{
    static const auto fn = Library::optional<decltype(&PQconninfoParse)>("PQconninfoParse");
    if (fn)
        return fn(conninfo, errmsg);
    // Setting errmsg to null matters because connectionValues passes it straight to PQfreemem,
    // which returns at its null check without the library. Traced without libpq, the label's
    // values are empty: host becomes "本机" and the database name falls back to PGDATABASE, then
    // USER.
    if (errmsg)
        *errmsg = nullptr;
    return nullptr;
}

// Freeing null is allowed without the library.
#define TALLYON_PQ_FREE(name, Type)                                                                                    \
    extern "C" void name(Type p)                                                                                       \
    {                                                                                                                  \
        if (p)                                                                                                         \
            Library::required<decltype(&name)>(#name)(p);                                                              \
    }

// Each expansion defines an extern "C" function under libpq's own name and looks it up by the
// stringified name. A null pointer returns before any lookup, so cleanup paths work without the
// library. A non-null one could only have come from a forwarded call, which needed the library to
// be present.
TALLYON_PQ_FREE(PQfinish, PGconn *)
TALLYON_PQ_FREE(PQclear, PGresult *)
TALLYON_PQ_FREE(PQfreemem, void *)
TALLYON_PQ_FREE(PQconninfoFree, PQconninfoOption *)

TALLYON_ONDEMAND_FORWARD(Library, char *, PQdb, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQuser, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, ConnStatusType, PQstatus, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, PGTransactionStatusType, PQtransactionStatus, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, int, PQserverVersion, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQerrorMessage, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, int, PQsocket, (const PGconn *c), (c))
TALLYON_ONDEMAND_FORWARD(Library, PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * c, PQnoticeProcessor p, void *arg),
                         (c, p, arg))
TALLYON_ONDEMAND_FORWARD(Library, PGresult *, PQexec, (PGconn * c, const char *q), (c, q))
TALLYON_ONDEMAND_FORWARD(Library, PGresult *, PQexecParams,
                         (PGconn * c, const char *q, int n, const Oid *types, const char *const *values,
                          const int *lengths, const int *formats, int resultFormat),
                         (c, q, n, types, values, lengths, formats, resultFormat))
TALLYON_ONDEMAND_FORWARD(Library, PGresult *, PQprepare,
                         (PGconn * c, const char *name, const char *q, int n, const Oid *types), (c, name, q, n, types))
TALLYON_ONDEMAND_FORWARD(Library, PGresult *, PQexecPrepared,
                         (PGconn * c, const char *name, int n, const char *const *values, const int *lengths,
                          const int *formats, int resultFormat),
                         (c, name, n, values, lengths, formats, resultFormat))
TALLYON_ONDEMAND_FORWARD(Library, PGresult *, PQgetResult, (PGconn * c), (c))
TALLYON_ONDEMAND_FORWARD(Library, int, PQconsumeInput, (PGconn * c), (c))
TALLYON_ONDEMAND_FORWARD(Library, int, PQputCopyData, (PGconn * c, const char *buffer, int nbytes), (c, buffer, nbytes))
TALLYON_ONDEMAND_FORWARD(Library, int, PQputCopyEnd, (PGconn * c, const char *errormsg), (c, errormsg))
TALLYON_ONDEMAND_FORWARD(Library, ExecStatusType, PQresultStatus, (const PGresult *r), (r))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQresultErrorField, (const PGresult *r, int field), (r, field))
TALLYON_ONDEMAND_FORWARD(Library, int, PQntuples, (const PGresult *r), (r))
TALLYON_ONDEMAND_FORWARD(Library, int, PQnfields, (const PGresult *r), (r))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQfname, (const PGresult *r, int field), (r, field))
TALLYON_ONDEMAND_FORWARD(Library, Oid, PQftable, (const PGresult *r, int field), (r, field))
TALLYON_ONDEMAND_FORWARD(Library, int, PQftablecol, (const PGresult *r, int field), (r, field))
TALLYON_ONDEMAND_FORWARD(Library, Oid, PQftype, (const PGresult *r, int field), (r, field))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQcmdTuples, (PGresult * r), (r))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQcmdStatus, (PGresult * r), (r))
TALLYON_ONDEMAND_FORWARD(Library, char *, PQgetvalue, (const PGresult *r, int row, int field), (r, row, field))
TALLYON_ONDEMAND_FORWARD(Library, int, PQgetlength, (const PGresult *r, int row, int field), (r, row, field))
TALLYON_ONDEMAND_FORWARD(Library, int, PQgetisnull, (const PGresult *r, int row, int field), (r, row, field))
TALLYON_ONDEMAND_FORWARD(Library, unsigned char *, PQunescapeBytea, (const unsigned char *text, size_t *length),
                         (text, length))
