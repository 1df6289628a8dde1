// RelayRegistration: the "/REGSERVER" and "-UNREGSERVER" switches and the
// per-user entry that tells local programs where the MYDM server lives.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tallyon {

/// The per-user registration of the program's local data service server:
/// $XDG_DATA_HOME/tallyon/servers/Tallyon.MYDM.conf (normally
/// ~/.local/share/...), a small ini file naming the class, the program
/// and the socket (docs/relay.md).
class RelayRegistration {
public:
    enum class Switch { None, Register, Unregister };

    /// The registration switch among the command-line arguments (without
    /// the program name): "REGSERVER" or "UNREGSERVER" after "/" or "-",
    /// any case. The last one given wins.
    static Switch parse(const QStringList &arguments);

    /// The registration file's path.
    static QString entryPath();
    /// Writes the entry for programPath and socketPath (atomically).
    /// Returns false with a message in error on failure.
    static bool registerServer(const QString &programPath, const QString &socketPath, QString *error = nullptr);
    /// Removes the entry; a missing entry is not an error.
    static bool unregisterServer(QString *error = nullptr);

    /// What the program's entry runs first: with a switch among arguments,
    /// registers or unregisters and returns the exit code (0, or 1 with the
    /// reason on stderr) so that the program ends; without one, refreshes
    /// the entry quietly (failures ignored) and returns nullopt.
    static std::optional<int> handleArguments(const QStringList &arguments, const QString &programPath,
                                              const QString &socketPath);
};

} // namespace tallyon
