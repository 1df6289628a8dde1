// The error type of the data service: a failed operation carries the
// database engine's message (or a clear message of our own) to the caller,
// and the kind of failure the operator is told about in words of the shop.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyon {

/// What went wrong, as far as the operator needs to know: each kind has
/// its own message (dataerrortext.h). Other covers everything else
/// (statements the database refuses, rows that are not there).
enum class DataErrorKind {
    Other,
    ServerUnreachable, ///< the server cannot be reached or refuses the login
    ConnectionLost,    ///< the server went away in the middle of an operation
    RightsMissing,     ///< a read-only file, or a role without the rights
    DiskFull,          ///< no room left for the file or on the server
    Busy,              ///< another PC or window holds the rows too long
    FileUnavailable,   ///< the database file cannot be opened
    NotMemberDatabase, ///< a database of another program or schema version
    BadSetting,        ///< the [数据库] setting of tallyon.ini cannot be used
    PasswordFileOpen,  ///< a password file others can read (subject: its path)
    AmountOutOfRange,  ///< an amount the server cannot hold (subject: where, and the value)
};

/// Raised by every data service operation that fails; what() is the engine's
/// message (or our own clear message for bad input such as a corrupt packet).
class DataError : public std::runtime_error {
public:
    explicit DataError(const std::string &message, DataErrorKind kind = DataErrorKind::Other, std::string subject = {})
        : std::runtime_error(message), m_kind(kind), m_subject(std::move(subject))
    {
    }
    explicit DataError(const char *message, DataErrorKind kind = DataErrorKind::Other)
        : std::runtime_error(message), m_kind(kind)
    {
    }

    /// The kind given where the error was raised (Other when not known
    /// there; see dataErrorKind() for the engine's fixed texts).
    DataErrorKind kind() const { return m_kind; }
    /// What the message is about when the kind needs it: a file's path.
    const std::string &subject() const { return m_subject; }

private:
    DataErrorKind m_kind;
    std::string m_subject;
};

} // namespace tallyon
