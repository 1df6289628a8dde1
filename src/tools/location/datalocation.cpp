// The location rule and the first-start copies of an installed run.
#include "datalocation.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyon::location {

namespace fs = std::filesystem;

namespace {

// Works out where a run keeps its data and settings, then readies that data folder at start.
// locate keeps everything beside the program when a database sits there; otherwise, when a shipped
// database exists under prefix/share/tallyon, it picks the folders from the XDG variables or from
// a common folder named in a system setting file. prepare then acts on that Location. It creates
// the folder, removes temporary copies left by killed starts, and links the shipped templates. It
// places or refreshes templates, tracked by a digest record, and copies the database last. Each
// copy is written to a NAME.PID.part file and then linked or renamed into place, so no other start
// ever sees a half-written file.
std::string envValue(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins; the password entry of the real user id is asked only when HOME is unset or empty, and
// the result is empty when both give nothing.
std::string homeFolder()
{
    std::string home = envValue("HOME");
    if (home.empty()) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home;
}

/// An XDG variable when it holds an absolute path, else the fallback.
std::string absoluteOr(const std::string &value, const std::string &fallback)
{
    // A relative or empty XDG value is ignored, as the XDG base directory rules ask.
    return !value.empty() && value.front() == '/' ? value : fallback;
}

std::string trim(std::string_view s)
{
    // Only space, tab, CR and LF count as blank; other whitespace stays part of the text.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

/// The common data folder a system-wide setting file names, if any.
std::optional<std::string> folderSetting(const fs::path &file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte order mark is dropped from the first line only, so a file saved with one
        // still matches its first section header.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        const std::string t = trim(line);
        // Empty lines and lines starting with ; or # are comments.
        if (t.empty() || t.front() == ';' || t.front() == '#')
            continue;
        if (t.front() == '[') {
            // A header sets inSection for every line up to the next header; the name is trimmed
            // inside the brackets, so "[ X ]" matches X, and a header with no closing ] turns the
            // section off.
            inSection = t.back() == ']' && trim(std::string_view(t).substr(1, t.size() - 2)) == kSettingSection;
            continue;
        }
        const auto eq = t.find('=');
        // Lines outside the section, lines without =, and other keys are passed over.
        if (!inSection || eq == std::string::npos || trim(std::string_view(t).substr(0, eq)) != kSettingFolderKey)
            continue;
        std::string value = trim(std::string_view(t).substr(eq + 1));
        // One pair of surrounding double quotes is removed, so a value written as "/srv/t" becomes
        // /srv/t.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // An empty value does not end the search, so a later non-empty assignment of the key in
        // the section is returned instead.
        if (!value.empty())
            return value;
    }
    return std::nullopt;
}

std::string reasonOf(int error)
{
    // EEXIST and ENOTDIR both mean a file stands where a folder is needed; codes not listed are
    // shown by their number.
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有写入权限";
    case EROFS:
        return "所在的文件系统是只读的";
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足";
    case ENOTDIR:
    case EEXIST:
        return "路径上有一个同名的文件";
    case ENOENT:
        return "文件不存在";
    default:
        return "系统错误 " + std::to_string(error);
    }
}

std::string folderProblem(const std::string &folder, int error)
{
    // The message tells the user that nothing was changed, which holds because prepare returns at
    // the first problem.
    return "无法使用数据文件夹 " + folder + "(" + reasonOf(error) +
           ")。\n请让这个文件夹可以写入(检查权限和磁盘空间)后再启动程序;已有的数据没有任何改动。";
}

std::string copyProblem(const fs::path &from, const fs::path &to, int error)
{
    return "无法把 " + from.string() + " 复制为 " + to.string() + "(" + reasonOf(error) +
           ")。\n请检查权限和磁盘空间后再启动程序;已有的数据没有任何改动。";
}

/// The temporary name a copy to target is written under by this process.
fs::path partName(const fs::path &target)
{
    // The process id keeps two concurrent starts from writing the same temporary file and lets
    // removeLeftovers tell whose it is: target t.db written by process 4321 becomes
    // t.db.4321.part.
    return fs::path(target.string() + "." + std::to_string(::getpid()) + ".part");
}

void syncFolder(const fs::path &folder)
{
    // Syncing the directory makes the rename or link itself durable; a failure to open or sync it
    // is ignored.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Copies from to a temporary name beside target, flushes it and gives it
/// target's name: unless target appeared meanwhile, or over it when replace.
/// Returns 0 or an errno.
int copyInto(const fs::path &from, const fs::path &target, mode_t mode, bool replace = false)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // The size taken at open is compared after the copy to catch a short read.
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    const fs::path part = partName(target);
    // O_TRUNC clears a part file left by an earlier process that had the same pid.
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int error = 0;
    off_t copied = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        // write may take fewer bytes than asked, so the loop repeats until the whole chunk is out
        // or an error stops it.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = errno;
                break;
            }
            done += w;
        }
        if (error)
            break;
        copied += n;
    }
    // The umask may have narrowed the mode; a common folder needs it as asked.
    if (!error && ::fchmod(out, mode) != 0)
        error = errno;
    if (!error && ::fsync(out) != 0)
        error = errno;
    // A close error is reported only when no earlier step failed.
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    // Fewer bytes copied than the size at open, for instance because the source shrank meanwhile,
    // is reported as EIO.
    if (!error && copied != st.st_size)
        error = EIO;
    if (!error && replace) {
        // rename swaps the finished copy over the old target in one step.
        if (::rename(part.c_str(), target.c_str()) != 0)
            error = errno;
        else {
            syncFolder(target.parent_path());
            return 0;
        }
    } else if (!error) {
        // A hard link never replaces a file another start finished first.
        if (::link(part.c_str(), target.c_str()) != 0) {
            // EEXIST leaves error at 0: the call succeeds, and the part file is removed below.
            if (errno == EEXIST) {
                // Someone else's complete copy is there: keep it.
            } else if (::access(target.c_str(), F_OK) != 0 && ::rename(part.c_str(), target.c_str()) == 0) {
                syncFolder(target.parent_path());
                return 0;
            } else {
                error = errno;
            }
        }
    }
    ::unlink(part.c_str());
    if (!error)
        syncFolder(target.parent_path());
    return error;
}

/// A 64-bit FNV-1a digest of a file's bytes, as hex; empty when unreadable.
/// Only tells whether a template is still the copy that was placed.
std::string digestOf(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::uint64_t h = 14695981039346656037ull;
    char buffer[1 << 14];
    // The condition also admits the last partial block, because read fails at end of file while
    // gcount still holds the bytes it got.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            h ^= static_cast<unsigned char>(buffer[i]);
            h *= 1099511628211ull;
        }
    }
    char text[17];
    // Zero-padded to 16 hex digits, so every digest has the length readPlaced checks for.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

/// The record of the templates placed from the shipped set: name -> digest
/// of the copy placed, one "DIGEST NAME" line each.
std::map<std::string, std::string> readPlaced(const fs::path &file)
{
    std::map<std::string, std::string> placed;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        // Only lines whose first space is at index 16, right after a digest, are kept; a later
        // line with the same name overwrites an earlier one.
        if (space == 16)
            placed[line.substr(space + 1)] = line.substr(0, space);
    }
    return placed;
}

/// Writes the record under a temporary name and then gives it its name.
void writePlaced(const fs::path &file, const std::map<std::string, std::string> &placed)
{
    const fs::path part = partName(file);
    {
        std::ofstream out(part, std::ios::trunc);
        for (const auto &[name, digest] : placed)
            out << digest << ' ' << name << '\n';
        // On a write failure the old record stays as it was, and the part file is left for
        // removeLeftovers in a later start.
        if (!out)
            return;
    }
    std::error_code ec;
    // On a failed rename the temporary file is removed and the old record is kept.
    fs::rename(part, file, ec);
    if (ec)
        fs::remove(part, ec);
}

/// Removes NAME.PID.part files left by starts that were killed while copying.
void removeLeftovers(const fs::path &folder)
{
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const std::string stem = name.substr(0, name.size() - 5);
        const auto dot = stem.rfind('.');
        if (dot == std::string::npos)
            continue;
        const std::string pidText = stem.substr(dot + 1);
        // At most 9 digits, so stol cannot overflow and the value fits a pid_t.
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(pidText));
        // kill with signal 0 only probes: a file is removed only when ESRCH shows that no such
        // process exists; files of this process, of live processes, or of ones that cannot be
        // probed are kept.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        fs::remove(entry.path(), ec);
    }
}

/// Creates folder (private to the user unless shared) and checks that files
/// can be made in it. Returns 0 or an errno.
int readyFolder(const fs::path &folder, bool shared)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // create_directories also returns false when another start made the folder first, so
        // is_directory is checked again.
        if (!fs::create_directories(folder, ec) && !fs::is_directory(folder))
            return ec ? ec.value() : ENOTDIR;
        // Only a folder this call created is limited to its owner (0700); an existing folder keeps
        // its permissions.
        if (!shared)
            fs::permissions(folder, fs::perms::owner_all, ec);
    }
    // Both write and search permission are needed to create files inside.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

} // namespace

const char *installedLibraryDir()
{
    // The library folder relative to the install prefix comes from the build settings.
    return TALLYON_INSTALL_LIBDIR;
}

BaseDirs baseDirsFromEnvironment()
{
    const std::string home = homeFolder();
    BaseDirs dirs;
    dirs.dataHome = absoluteOr(envValue("XDG_DATA_HOME"), home + "/.local/share");
    dirs.configHome = absoluteOr(envValue("XDG_CONFIG_HOME"), home + "/.config");
    const std::string list = envValue("XDG_CONFIG_DIRS");
    std::size_t start = 0;
    // The <= lets the item after the last colon be read too: "/a::b" yields only /a, because the
    // empty item and the relative b are dropped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string item = list.substr(start, end - start);
        if (!item.empty() && item.front() == '/')
            dirs.configDirs.push_back(item);
        start = end + 1;
    }
    // /etc/xdg is used when no absolute entry remains.
    if (dirs.configDirs.empty())
        dirs.configDirs.push_back("/etc/xdg");
    return dirs;
}

std::string Location::databasePath() const
{
    return (fs::path(dataDir) / kDatabaseName).string();
}

std::string Location::templateDir() const
{
    return (fs::path(dataDir) / kTemplateFolder).string();
}

Location locate(const std::string &programPath, const BaseDirs &dirs)
{
    const fs::path program(programPath);
    const fs::path folder = program.parent_path();
    Location where;
    where.programDir = folder.string();
    where.libraryDir = where.shippedDir = where.dataDir = where.programDir;
    where.iniFile = fs::path(program).replace_extension(".ini").string();

    std::error_code ec;
    // A database beside the program or in its def folder keeps the run in program-folder mode,
    // with every path beside the program.
    if (fs::exists(folder / kDatabaseName, ec) || fs::exists(folder / "def" / kDatabaseName, ec))
        return where;
    // An installed program sits in prefix/bin, so the shipped data is looked for in
    // prefix/share/tallyon.
    const fs::path prefix = folder.parent_path();
    const fs::path shipped = prefix / "share" / "tallyon";
    if (!fs::exists(shipped / "def" / kDatabaseName, ec))
        return where;

    where.mode = Mode::Installed;
    where.libraryDir = (prefix / installedLibraryDir()).string();
    where.shippedDir = shipped.string();
    where.dataDir = (fs::path(dirs.dataHome) / "tallyon").string();
    where.iniFile = (fs::path(dirs.configHome) / "tallyon" / "tallyon.ini").string();
    // The first config folder whose setting file names a folder wins; the loop stops there even
    // when the value is unusable.
    for (const std::string &dir : dirs.configDirs) {
        const fs::path file = fs::path(dir) / kSystemSettingFile;
        if (const std::optional<std::string> common = folderSetting(file)) {
            where.settingFile = file.string();
            // A relative folder is not used; it becomes settingError, which prepare returns before
            // touching anything.
            if (common->front() == '/')
                where.dataDir = fs::path(*common).lexically_normal().string();
            else
                where.settingError = "系统设置 " + file.string() + " 中 [" + kSettingSection + "] " +
                                     kSettingFolderKey + "=" + *common + " 不是绝对路径,请写成以 / 开头的完整路径。";
            break;
        }
    }
    return where;
}

std::string prepare(const Location &where)
{
    // Program-folder mode needs no preparation.
    if (where.mode == Mode::ProgramFolder)
        return {};
    if (!where.settingError.empty())
        return where.settingError;

    // A shared folder gets group-writable file modes (0664, 0660) and is not limited to its owner.
    const bool shared = where.commonFolder();
    const fs::path data(where.dataDir);
    if (const int e = readyFolder(data, shared))
        return folderProblem(where.dataDir, e);
    const fs::path database = data / kDatabaseName;
    std::error_code ec;
    // An existing database must be both readable and writable, or nothing else is done.
    if (fs::exists(database, ec) && ::access(database.c_str(), R_OK | W_OK) != 0)
        return folderProblem(database.string(), errno);

    // The ini file is optional (a start goes on without it), so its folder
    // is only made when it can be.
    fs::create_directories(fs::path(where.iniFile).parent_path(), ec);

    removeLeftovers(data);
    const fs::path templates = data / kTemplateFolder;
    const fs::path shippedTemplates = fs::path(where.shippedDir) / kShippedTemplateFolder;
    if (fs::is_directory(shippedTemplates, ec)) {
        const fs::path link = data / kShippedTemplateFolder;
        // The link to the shipped templates is made only once; any file or link already under that
        // name, even a broken link, is kept.
        if (!fs::is_symlink(link, ec) && !fs::exists(link, ec))
            fs::create_directory_symlink(shippedTemplates, link, ec);
        if (const int e = readyFolder(templates, shared))
            return folderProblem(templates.string(), e);
        removeLeftovers(templates);
        // A template still as it was placed follows a newer shipped one; a
        // template the shop changed (or one placed before the record) stays.
        const fs::path record = templates / kPlacedRecord;
        // A copy of the record is kept in before, so the record is rewritten only when something
        // changed.
        std::map<std::string, std::string> placed = readPlaced(record);
        const std::map<std::string, std::string> before = placed;
        for (const fs::directory_entry &entry : fs::directory_iterator(shippedTemplates, ec)) {
            if (!entry.is_regular_file(ec))
                continue;
            const std::string name = entry.path().filename().string();
            const fs::path target = templates / name;
            const std::string shippedDigest = digestOf(entry.path());
            bool replace = false;
            if (fs::exists(target, ec)) {
                const auto it = placed.find(name);
                const std::string now = digestOf(target);
                // A target equal to the shipped copy is recorded so that a later package can
                // replace it.
                if (now == shippedDigest)
                    placed[name] = now; // the shipped copy already: it follows later packages
                // Skipped: targets with no record, targets whose digest differs from the record
                // (changed by the shop), and targets already equal to the shipped copy. Record d1,
                // target d1, shipped d2: it is replaced.
                if (it == placed.end() || it->second != now || now == shippedDigest)
                    continue;
                replace = true;
            }
            if (const int e = copyInto(entry.path(), target, shared ? 0664 : 0644, replace))
                return copyProblem(entry.path(), target, e);
            // Also recorded when copyInto kept a copy that another start placed first.
            placed[name] = shippedDigest;
        }
        if (placed != before)
            writePlaced(record, placed);
    }
    // The database last: its presence says the first start has finished.
    if (!fs::exists(database, ec)) {
        const fs::path shipped = fs::path(where.shippedDir) / "def" / kDatabaseName;
        // Without replace, a database another start placed first is kept and counts as done.
        if (const int e = copyInto(shipped, database, shared ? 0660 : 0600))
            return copyProblem(shipped, database, e);
    }
    return {};
}

} // namespace tallyon::location
