// Where a run of the program or of its tools keeps its files: the program
// folder of a build (everything beside the executable), or, when installed,
// the user's data and config folders made from the shipped copies.
#pragma once

#include <string>
#include <vector>

namespace tallyon::location {

inline constexpr const char *kDatabaseName = "allDATA.db";
inline constexpr const char *kTemplateFolder = "template";
/// The read-only shipped templates, beside template/ in a program folder and
/// under share/tallyon when installed.
inline constexpr const char *kShippedTemplateFolder = "shipped-template";
/// In an installed run's template/: which shipped copy each template was
/// placed from, so a template nobody changed follows a newer package.
inline constexpr const char *kPlacedRecord = ".placed";
/// Section and key of the system-wide setting that names a common data folder.
inline constexpr const char *kSettingSection = "数据";
inline constexpr const char *kSettingFolderKey = "文件夹";
/// The report driver's folder of an installed run, relative to the prefix
/// (lib/<multiarch>/tallyon on Debian).
const char *installedLibraryDir();
/// The system-wide setting file, relative to each system config folder.
inline constexpr const char *kSystemSettingFile = "tallyon/tallyon.ini";

/// The base folders of the XDG rules (what QStandardPaths answers on Linux
/// for the generic data and config locations).
struct BaseDirs {
    std::string dataHome;                ///< ~/.local/share
    std::string configHome;              ///< ~/.config
    std::vector<std::string> configDirs; ///< /etc/xdg, system-wide, most important first
};

/// The base folders from $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS
/// and $HOME, with the rules' defaults; relative values are ignored.
BaseDirs baseDirsFromEnvironment();

enum class Mode {
    ProgramFolder, ///< a build's program folder, or any folder holding the database
    Installed,     ///< bin/ beside share/tallyon/ with the shipped database
};

/// Every folder and file a run uses. In ProgramFolder mode all folders are
/// the program folder.
struct Location {
    Mode mode = Mode::ProgramFolder;
    std::string programDir; ///< folder of the executable
    std::string libraryDir; ///< libpagewell.so, libupdate.so
    std::string shippedDir; ///< def/allDATA.db and shipped-template/
    std::string dataDir;    ///< allDATA.db, template/, backup/ (the factory's folder)
    std::string iniFile;    ///< tallyon.ini
    /// The system-wide setting file that named dataDir; empty when the data
    /// folder is the user's own.
    std::string settingFile;
    /// A setting that cannot be used (a relative folder); prepare() reports it.
    std::string settingError;

    bool commonFolder() const { return !settingFile.empty(); }
    std::string databasePath() const;
    std::string templateDir() const;
};

/// Applies the rule (docs/shell.md) for the executable at programPath:
/// a program folder that holds allDATA.db or def/allDATA.db is used as it
/// is; otherwise, when ../share/tallyon/def/allDATA.db exists beside it, the
/// run is installed and keeps its data in the folder named by the first
/// system-wide setting file that names one, else in dirs.dataHome/tallyon,
/// and its ini file in dirs.configHome/tallyon/tallyon.ini. Anything else
/// is a program folder (whose missing database is then reported on opening).
/// An installed run's report driver is in installedLibraryDir() under the prefix.
Location locate(const std::string &programPath, const BaseDirs &dirs);

/// Makes an installed run's folders ready: creates the data and config
/// folders, copies the shipped database when the data folder has none and
/// each shipped template its template/ lacks (and replaces a template that
/// is still the copy placed earlier when the package ships a newer one; a
/// template the shop changed is kept), and links shipped-template
/// there to the shipped set (so a template can be put back from beside the
/// template folder, as in a program folder). Copies go to a temporary
/// name, are flushed to disk and only then get their real name, so a start
/// killed half-way leaves no truncated file under the real name, and the
/// next start makes the copy again; its leftovers are removed. Existing
/// files are never changed. A program folder needs nothing.
/// Returns an empty text, or the Chinese message that says which folder
/// cannot be used and why (then nothing was changed that was there before).
std::string prepare(const Location &where);

} // namespace tallyon::location
