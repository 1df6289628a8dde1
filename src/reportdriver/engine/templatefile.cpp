// Template files on disk: safe replacement, restore and the page fit check.
#include "templatefile.h"

#include "reporterror.h"
#include "templateio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyon::report {

namespace {

// The tolerance in millimetres that every fit comparison allows before it reports a problem.
constexpr double kEps = 0.05; // mm: what the file's number form may lose

QString mmText(double v)
{
    // Rounds to 0.1 mm for messages: 12.345 shows as "12.3" and 20.0 as "20".
    return QString::number(std::round(v * 10) / 10, 'g', 6);
}

QString bandLabel(const Band &b)
{
    // An unnamed band is reported by its type name.
    return b.name.isEmpty() ? bandTypeName(b.type) : b.name;
}

bool isFrameBand(BandType t)
{
    // These four types are treated as a fixed part of every page. Their heights are summed and
    // subtracted from the printable height, while other bands count only through the tallest one.
    return t == BandType::PageHeader || t == BandType::PageFooter || t == BandType::ColumnHeader
           || t == BandType::ColumnFooter;
}

/// What the page header, page footer, column header and column footer take.
double frameBandsHeight(const ReportPage &page)
{
    // Every frame band is summed, including several bands of the same type.
    double h = 0;
    for (const Band &b : page.bands)
        if (isFrameBand(b.type))
            h += b.height;
    return h;
}

/// The reason of a failed system call in the user's words.
QString systemReason(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return QStringLiteral("没有写权限");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘已满");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOENT: return QStringLiteral("文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    // Other codes fall back to the C library's text for errno, decoded from the local 8-bit
    // encoding.
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

[[noreturn]] void failWrite(const QString &path, int err)
{
    // Every path that reaches here has not yet renamed anything over the template, so the message
    // can say the original is unchanged.
    throw ReportError(QStringLiteral("模板 %1 无法保存：%2。原来的模板没有改动。").arg(path, systemReason(err)));
}

/// Writes bytes to a new file at path and flushes it to the disk; -1 and
/// errno on failure (a partly written file is removed).
int writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the open fail if the name already exists, so callers unlink a stale temporary
    // first. The 0644 mode is further narrowed by the umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            // A write interrupted by a signal is retried. A short write just advances done, and
            // the loop writes the rest.
            if (errno == EINTR)
                continue;
            // errno is saved before close and unlink, which may change it, and is restored so that
            // the caller reports the write error.
            const int err = errno;
            ::close(fd);
            ::unlink(name.constData());
            errno = err;
            return -1;
        }
        done += n;
    }
    // fsync runs before close so the bytes are on disk before the file is renamed into place. A
    // failing close also counts as a failure.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(name.constData());
        errno = err;
        return -1;
    }
    return 0;
}

QString temporaryBeside(const QString &path, const char *what)
{
    const QFileInfo fi(path);
    // Example: "/t/a.frf" with "new" in process 123 gives "/t/.a.frf.new-123". Keeping the
    // temporary in the same folder keeps the later rename on one file system.
    return fi.dir().filePath(QStringLiteral(".%1.%2-%3").arg(fi.fileName(), QLatin1String(what)).arg(::getpid()));
}

bool renameOver(const QString &from, const QString &to)
{
    // POSIX rename replaces an existing target in one step; on failure this returns false with
    // errno set.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void syncFolder(const QString &path)
{
    // Syncing the folder makes the renames in it durable. A failure here is ignored, because the
    // file contents were already synced.
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// The bytes as the engine reads them, refused as a save would be.
void checkLoads(const QByteArray &bytes, const QString &path)
{
    try {
        // The bytes are parsed with readTemplate. Any ReportError from the parse or from the page
        // check below is rewrapped with the path.
        const ReportTemplate tpl = readTemplate(bytes);
        for (std::size_t i = 0; i < tpl.pages.size(); ++i) {
            const ReportPage &p = tpl.pages[i];
            // Example: A4 portrait with 10 mm margins leaves 277 mm. Frame bands of 276.5 mm then
            // leave 0.5 mm, under the 1 mm minimum, so the save is refused.
            const double room = p.pageSize().height() - p.usedMarginTop() - p.usedMarginBottom() - frameBandsHeight(p);
            if (room < 1)
                throw ReportError(QStringLiteral("第 %1 页的页眉和页脚占满了整页，没有地方打印数据").arg(i + 1));
        }
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("模板 %1 没有保存：新模板无法正常加载（%2）。原来的模板没有改动。")
                              .arg(path, e.message()));
    }
}

} // namespace

std::optional<PageFitProblem> checkPageFit(const ReportPage &page)
{
    const QSizeF size = page.pageSize();
    const double width = size.width() - page.usedMarginLeft() - page.usedMarginRight();
    const double height = size.height() - page.usedMarginTop() - page.usedMarginBottom();
    // The checks run in a fixed order and only the first problem is returned: margins first, then
    // widths, then height.
    if (width <= kEps)
        return PageFitProblem{PageFitProblem::Kind::NoWidth, width, page.usedMarginLeft() + page.usedMarginRight(), {}};
    if (height <= kEps)
        return PageFitProblem{PageFitProblem::Kind::NoHeight, height, page.usedMarginTop() + page.usedMarginBottom(), {}};

    double widest = 0;
    QString widestBand;
    double tallest = 0;
    QString tallestBand;
    for (const Band &b : page.bands) {
        for (const ReportObject &o : b.objects) {
            // Finds the widest right edge over all objects of all bands, frame bands included; a
            // negative width counts as 0.
            const double right = o.x + std::max(0.0, o.width);
            if (right > widest) {
                widest = right;
                widestBand = bandLabel(b);
            }
        }
        // Only non-frame bands compete for tallest, because frame band heights are already counted
        // in frameBandsHeight.
        if (!isFrameBand(b.type) && b.height > tallest) {
            tallest = b.height;
            tallestBand = bandLabel(b);
        }
    }
    if (widest > width + kEps)
        return PageFitProblem{PageFitProblem::Kind::TooNarrow, width, widest, widestBand};
    const int columns = std::max(1, page.columns);
    // Example: 190 mm printable width, 2 columns and a 10 mm gap give (190 - 10) / 2 = 90 mm per
    // column. A column count below 1 is treated as 1, and then column equals width.
    const double column = (width - page.columnGap * (columns - 1)) / columns;
    if (column <= kEps || widest > column + kEps)
        return PageFitProblem{PageFitProblem::Kind::ColumnTooNarrow, column, std::max(widest, 1.0), widestBand};
    // At least 1 mm is required for the data even when no other band exists, the same minimum that
    // checkLoads demands.
    const double needed = frameBandsHeight(page) + std::max(tallest, 1.0);
    if (needed > height + kEps)
        return PageFitProblem{PageFitProblem::Kind::TooLow, height, needed, tallestBand};
    return std::nullopt;
}

QString pageFitMessage(const PageFitProblem &p)
{
    using K = PageFitProblem::Kind;
    switch (p.kind) {
    case K::NoWidth:
        return QStringLiteral("左、右边界共 %1 mm，占满了纸张的宽度，没有可打印的地方").arg(mmText(p.needed));
    case K::NoHeight:
        return QStringLiteral("顶、底边界共 %1 mm，占满了纸张的高度，没有可打印的地方").arg(mmText(p.needed));
    case K::TooNarrow:
        return QStringLiteral("可打印的宽度只有 %1 mm，区域“%2”需要 %3 mm").arg(mmText(p.available), p.band, mmText(p.needed));
    case K::ColumnTooNarrow:
        return QStringLiteral("分栏后每栏只有 %1 mm 宽，区域“%2”需要 %3 mm")
            .arg(mmText(p.available), p.band, mmText(p.needed));
    case K::TooLow:
        return QStringLiteral("可打印的高度只有 %1 mm，页眉、页脚和区域“%2”需要 %3 mm")
            .arg(mmText(p.available), p.band, mmText(p.needed));
    }
    return {};
}

QString templateBackupPath(const QString &path)
{
    // There is one backup per template, and each save overwrites the previous one.
    return path + QStringLiteral(".bak");
}

void replaceTemplateFile(const QByteArray &bytes, const QString &path)
{
    const QFileInfo target(path);
    // A folder at the path is refused before anything is written.
    if (target.isDir())
        throw ReportError(QStringLiteral("模板 %1 无法保存：这个名字是一个文件夹。").arg(path));
    // The bytes are checked before writing, and again after they are read back from disk.
    checkLoads(bytes, path);

    const QString temp = temporaryBeside(path, "new");
    ::unlink(QFile::encodeName(temp).constData());
    if (writeNewFile(temp, bytes) != 0)
        failWrite(path, errno);
    // What is on the disk now is what the engine must be able to read.
    try {
        QFile written(temp);
        if (!written.open(QIODevice::ReadOnly))
            failWrite(path, EIO);
        // Reading back checks what actually reached the disk. On any failure the temporary is
        // removed and the exception passes on unchanged.
        checkLoads(written.readAll(), path);
    } catch (...) {
        ::unlink(QFile::encodeName(temp).constData());
        throw;
    }
    if (target.exists()) {
        QFile old(path);
        // An existing template that cannot be read is not replaced, because no backup could be
        // kept.
        if (!old.open(QIODevice::ReadOnly)) {
            ::unlink(QFile::encodeName(temp).constData());
            throw ReportError(QStringLiteral("模板 %1 无法保存：原来的模板读不出来，无法留下备份。原来的模板没有改动。").arg(path));
        }
        const QByteArray previous = old.readAll();
        const QString backupTemp = temporaryBeside(path, "bak");
        ::unlink(QFile::encodeName(backupTemp).constData());
        // The backup goes to its own temporary and is then renamed over the old .bak, so a failure
        // never leaves a half-written backup. On failure both temporaries are removed.
        if (writeNewFile(backupTemp, previous) != 0 || !renameOver(backupTemp, templateBackupPath(path))) {
            const int err = errno;
            ::unlink(QFile::encodeName(backupTemp).constData());
            ::unlink(QFile::encodeName(temp).constData());
            failWrite(path, err);
        }
    }
    // Only this rename changes the template; before it, every failure leaves the original in
    // place.
    if (!renameOver(temp, path)) {
        const int err = errno;
        ::unlink(QFile::encodeName(temp).constData());
        failWrite(path, err);
    }
    syncFolder(path);
}

QString restoreTemplateFile(const QString &shippedPath, const QString &path)
{
    QFile shipped(shippedPath);
    if (!shipped.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("没有找到默认模板 %1，无法恢复").arg(shippedPath));
    const QByteArray bytes = shipped.readAll();
    // The shipped template must load before anything at path is touched.
    try {
        (void)readTemplate(bytes);
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("默认模板 %1 无法加载（%2），无法恢复").arg(shippedPath, e.message()));
    }
    QString aside;
    // QFileInfo::exists follows links, so a link pointing nowhere is caught by the isSymLink test
    // and moved aside too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // The current file is moved aside under a time-stamped name rather than deleted. While
        // that name is taken, the ~n suffix is replaced with the next number, starting at ~2.
        aside = path + QStringLiteral(".损坏-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = aside.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
        if (!renameOver(path, aside))
            throw ReportError(QStringLiteral("模板 %1 无法恢复：%2。").arg(path, systemReason(errno)));
    }
    try {
        // With the old file moved aside the target no longer exists, so replaceTemplateFile writes
        // no .bak during a restore.
        replaceTemplateFile(bytes, path);
    } catch (...) {
        // If the restore fails, the moved-aside file is renamed back to its original name before
        // the error passes on.
        if (!aside.isEmpty())
            renameOver(aside, path);
        throw;
    }
    // Returns where the old file went, or an empty text when there was none.
    return aside;
}

} // namespace tallyon::report
