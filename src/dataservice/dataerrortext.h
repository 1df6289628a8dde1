// What the operator is told about a failed database operation: one Chinese
// message per kind of failure, saying what happened and what was kept. The
// engine's own words stay with the error for the log and the box's details.
#pragma once

#include "dataerror.h"

#include <string>
#include <string_view>

namespace tallyon {

/// The kind of e: the one it was raised with, or, for an error raised as
/// Other with one of SQLite's fixed result texts ("database is locked",
/// "database or disk is full", ...; the library never translates them),
/// the kind that text stands for.
DataErrorKind dataErrorKind(const DataError &e);
/// The kind a message stands for by SQLite's fixed result texts; Other when
/// it is none of them.
DataErrorKind dataErrorKindOfText(std::string_view message);

/// The operator's message (UTF-8) for a failure of this kind; subject is
/// the password file's path for PasswordFileOpen and ignored otherwise.
std::string dataErrorMessage(DataErrorKind kind, const std::string &subject = {});
/// The operator's message for e.
std::string dataErrorMessage(const DataError &e);

} // namespace tallyon
