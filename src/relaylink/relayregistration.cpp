// RelayRegistration: switch parsing and the registration file.
#include "relayregistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace tallyon {

RelayRegistration::Switch RelayRegistration::parse(const QStringList &arguments)
{
    Switch result = Switch::None;
    // The last recognised switch wins: "/regserver -UNREGSERVER" gives Unregister. Words are
    // matched without case, and an argument under two characters or not starting with / or - is
    // skipped.
    for (const QString &arg : arguments) {
        if (arg.size() < 2 || (arg[0] != QLatin1Char('/') && arg[0] != QLatin1Char('-')))
            continue;
        const QString word = arg.mid(1);
        // An absolute path such as the program's own passes the prefix test, but its word matches
        // neither switch.
        if (word.compare(QStringLiteral("REGSERVER"), Qt::CaseInsensitive) == 0)
            result = Switch::Register;
        else if (word.compare(QStringLiteral("UNREGSERVER"), Qt::CaseInsensitive) == 0)
            result = Switch::Unregister;
    }
    return result;
}

QString RelayRegistration::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/tallyon/servers/Tallyon.MYDM.conf");
}

bool RelayRegistration::registerServer(const QString &programPath, const QString &socketPath, QString *error)
{
    const QString path = entryPath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    // The same identities the type library gives the class, so a client can
    // check that it found the right server.
    const QString text = QStringLiteral("[Tallyon.MYDM]\n"
                                        "CLSID={D66BC9A4-93D5-44FB-A85F-A3371CBAA5A4}\n"
                                        "ProgID=Tallyon.MYDM\n"
                                        "TypeLib={5ED26A62-86B6-48A5-9A69-270E42F01590}\n"
                                        "Interface={5FE9D603-0548-4A50-941C-1C23F3205042}\n"
                                        "Exec=%1\n"
                                        "Socket=%2\n"
                                        "Protocol=relay/1\n"
                                        "Sockets=1\n"
                                        "Web=1\n")
                             .arg(QFileInfo(programPath).absoluteFilePath(), socketPath);
    QFile current(path);
    // A file that cannot be opened, such as one not yet written, falls through to writing; an
    // identical one is left untouched.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text.toUtf8())
        return true; // already registered as it would be written
    current.close();
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool RelayRegistration::unregisterServer(QString *error)
{
    const QString path = entryPath();
    // A missing entry counts as unregistered, not as an error.
    if (QFile::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    return true;
}

std::optional<int> RelayRegistration::handleArguments(const QStringList &arguments, const QString &programPath,
                                                      const QString &socketPath)
{
    QString error;
    // std::nullopt is returned only when no switch is given; with a switch the result is 0 on
    // success or 1 after printing the error.
    switch (parse(arguments)) {
    case Switch::None:
        // No error string is passed, so a failed refresh prints nothing and the run goes on.
        registerServer(programPath, socketPath); // refreshed quietly at every start
        return std::nullopt;
    case Switch::Register:
        if (registerServer(programPath, socketPath, &error))
            return 0;
        break;
    case Switch::Unregister:
        if (unregisterServer(&error))
            return 0;
        break;
    }
    // Reached only when a switch failed, so error holds the message from registerServer or
    // unregisterServer.
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 1;
}

} // namespace tallyon
