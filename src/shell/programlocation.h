// The location rule of an installed run, fed with QStandardPaths' folders,
// so the program and its tools agree on where the data are.
#pragma once

#include "datalocation.h"

#include <QString>

namespace tallyon {

/// The generic data and config folders QStandardPaths names for this user,
/// and the system-wide config folders after them.
location::BaseDirs standardBaseDirs();

/// The folders of the program at programPath (docs/shell.md).
location::Location programLocation(const QString &programPath);

} // namespace tallyon
