// The rules of the network version's setup: the connection string from the
// operator's fields, the password in a password file as libpq reads it,
// what a server's database holds, and the [数据库] section of tallyon.ini.
// No widgets: the 网络版设置 dialog wires its controls to these.
#pragma once

#include "dataerror.h"
#include "pgcopy.h"

#include <optional>
#include <string>

namespace tallyon::netsetup {

/// What the operator types: the server and the database it holds.
struct ServerFields {
    std::string host;     ///< a name, an address, or a socket folder ("/...")
    int port = 5432;
    std::string database;
    std::string role;
    std::string password; ///< empty: the server asks for none, or the file has it
};

/// The libpq connection string of the fields (without the password): each
/// value quoted as libpq reads it when it holds blanks, quotes or
/// backslashes.
std::string connInfo(const ServerFields &fields);
/// conninfo naming passwordFile (passfile=): how a typed password is tried
/// before it is stored.
std::string withPasswordFile(const std::string &conninfo, const std::string &passwordFile);
/// The fields of a connection string (password empty).
ServerFields fieldsOf(const std::string &conninfo);

/// One field of a password file line: ':' and '\' escaped with '\'.
std::string passFileField(const std::string &text);
/// The password file line of the fields: host:port:database:role:password,
/// with "localhost" for libpq's default socket folder (it looks that one
/// up under this name) and the folder's path for any other.
std::string passFileLine(const ServerFields &fields);
/// Stores the fields' password in the password file at path: the line for
/// the same host, port, database and role is replaced, the others kept. The
/// file is written under a temporary name with mode 600 and renamed into
/// place. Throws DataError when it cannot be written.
void storePassword(const std::string &path, const ServerFields &fields);

/// What a connection test found.
enum class ServerState {
    Unresolved,        ///< the host name does not resolve
    Unreachable,       ///< no server, no answer in time, or the login refused
    TimedOut,          ///< the server took the socket and did not answer in time
    Empty,             ///< an empty database: this PC's data can be moved there
    EmptyNoRights,     ///< empty, but the role may not create tables in it
    MemberDatabase,    ///< a member database of this program: ready to use
    MemberNoRights,    ///< a member database the role may not write
    Foreign,           ///< a database that holds something else
    OtherVersion,      ///< a member database of another program version
};

struct ServerCheck {
    ServerState state = ServerState::Unreachable;
    std::string message; ///< for the operator, in Chinese
    std::string details; ///< the server's or libpq's own words, if any
    bool usable() const { return state == ServerState::MemberDatabase; }
    bool canReceiveCopy() const { return state == ServerState::Empty; }
};

/// Connects with conninfo (waiting at most timeoutSeconds for the server)
/// and looks at the database: its state and the operator's message. Never
/// throws. Blocks: the dialog runs it on a worker thread.
ServerCheck checkServer(const ServerFields &fields, const std::string &conninfo, int timeoutSeconds);

/// Moves this PC's database file into the empty database of conninfo (the
/// copy of tallyon-sql --copy-to). Throws DataError.
long long moveData(const std::string &databaseFile, const std::string &conninfo, const pgcopy::CopyProgress &progress);

/// Writes the [数据库] section of the ini at iniPath: PostgreSQL with
/// conninfo, or, with nullopt, back to the file (类型=SQLite; the server's
/// connection string stays for a later switch). The rest of the file is
/// kept. Returns false when the file cannot be written.
bool writeDatabaseSection(const std::string &iniPath, const std::optional<std::string> &conninfo);

} // namespace tallyon::netsetup
