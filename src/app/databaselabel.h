// The header's database label: which database the program works on, as the
// [数据库] setting it started with says.
#pragma once

#include "databasesetting.h"

#include <QString>

namespace tallyon {

/// "本机数据" for the file; "服务器 host/database" for a server, where host
/// is the connection string's host (or hostaddr; "本机" for a local socket)
/// and database its dbname (or, as the server itself assumes, the user
/// name, then the login name). Never shows a password.
QString databaseLabel(const DatabaseSetting &setting);
/// The label's tooltip: where the data are kept (databaseFile: the file in use).
QString databaseToolTip(const DatabaseSetting &setting, const QString &databaseFile);

} // namespace tallyon
