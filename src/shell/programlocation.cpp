// QStandardPaths' answers for the location rule.
#include "programlocation.h"

#include <QStandardPaths>

namespace tallyon {

// Fills the user's data and config homes from QStandardPaths, then adds the remaining config
// locations in the order QStandardPaths lists them.
location::BaseDirs standardBaseDirs()
{
    location::BaseDirs dirs;
    dirs.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    dirs.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    const QStringList config = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString &dir : config) {
        // The user's config home is already held in configHome, so it is kept out of configDirs
        // and never named twice.
        if (dir.toStdString() != dirs.configHome)
            dirs.configDirs.push_back(dir.toStdString());
    }
    return dirs;
}

location::Location programLocation(const QString &programPath)
{
    // Converts the path to std::string and hands it to the location rule with these folders.
    return location::locate(programPath.toStdString(), standardBaseDirs());
}

} // namespace tallyon
