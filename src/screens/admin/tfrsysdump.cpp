// TfrSysDump: backup and restore of the database from the hub.
#include "tfrsysdump.h"

#include "adminpassword.h"
#include "adminrules.h"
#include "adminstyle.h"
#include "backup.h"
#include "callback.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "mdbimport.h"
#include "navigator.h"
#include "programcontext.h"
#include "startup.h"
#include "tfmshowtip.h"

#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace tallyon {

namespace {

// A save dialog accepts any name; an open dialog needs an existing file. The .db suffix is added
// when none is typed. open() does not block, and the choice arrives through fileSelected.
QFileDialog *makeDialog(QWidget *parent, const char *name, QFileDialog::AcceptMode mode)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    // Our own dialog: it looks the same everywhere and tests can drive it.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("db"));
    dialog->setNameFilters({QStringLiteral("数据库备份 (*.db)"), QStringLiteral("其它文件 (*)")});
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

} // namespace

TfrSysDump::TfrSysDump(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frSysDump"));
    QLabel *title = admin::makeTitle(this, "Label1", QStringLiteral("数据库备份"), QRect(10, 16, 300, 36));
    addDragHandle(title);

    ImageButton *backup = admin::makeButton(this, "PNGButton2", QStringLiteral("备份数据库"), QRect(10, 70, 200, 40));
    connect(backup, &QAbstractButton::clicked, this, &TfrSysDump::PNGButton2Click);
    admin::makeNote(this, "Label2",
                    QStringLiteral("程序运行时也可以备份。备份是数据库在同一时刻的完整副本,写完后会检查,"
                                   "请把备份文件另存到U盘或其它电脑。"),
                    QRect(230, 70, 420, 70));

    ImageButton *restore = admin::makeButton(this, "btnRestore", QStringLiteral("恢复数据库"), QRect(10, 170, 200, 40));
    restore->setFaceColors(QColor(160, 60, 40), QColor(190, 80, 55));
    connect(restore, &QAbstractButton::clicked, this, &TfrSysDump::btnRestoreClick);
    admin::makeNote(this, "Label3",
                    QStringLiteral("用备份文件替换当前数据,需要管理员微信扫码确认。恢复前,当前数据会先备份到"
                                   "数据库所在文件夹的 backup 文件夹中。"),
                    QRect(230, 170, 420, 70));

    ImageButton *import = admin::makeButton(this, "btnImportMdb", QStringLiteral("导入旧版数据"), QRect(10, 270, 200, 40));
    import->setFaceColors(QColor(160, 60, 40), QColor(190, 80, 55));
    connect(import, &QAbstractButton::clicked, this, &TfrSysDump::btnImportMdbClick);
    admin::makeNote(this, "Label4",
                    QStringLiteral("读取旧版程序的 Access 数据文件(.mdb,只读,不会改动它),"
                                   "显示读到的内容后,经管理员确认,像恢复备份一样替换当前数据。"),
                    QRect(230, 270, 420, 70));
}

TfrSysDump::~TfrSysDump() = default;

void TfrSysDump::PNGButton2Click()
{
    m_context.navigation().dismissTip();
    QString folder;
    // The previous dialog's folder is kept and that dialog is deleted later, so each backup starts
    // where the last one ended.
    if (m_saveDialog) {
        folder = m_saveDialog->directory().absolutePath();
        m_saveDialog->deleteLater();
    }
    m_saveDialog = makeDialog(this, "OpenDialog1", QFileDialog::AcceptSave);
    m_saveDialog->setWindowTitle(QStringLiteral("备份数据库"));
    if (!folder.isEmpty())
        m_saveDialog->setDirectory(folder);
    connect(m_saveDialog, &QFileDialog::fileSelected, this, &TfrSysDump::backupTo);
    // The default file name is built from the service's current time.
    m_saveDialog->selectFile(admin::backupDefaultName(m_service->now()));
    m_saveDialog->open();
}

void TfrSysDump::backupTo(const QString &path)
{
    // The log entry is written only for a good backup, with no operator id. A tip is shown either
    // way.
    const backup::Result result = backup::backupDatabase(*m_service, path.toStdString());
    if (result.ok())
        backup::writeLogEntry(*m_service, backup::backupLogText(result.path), "");
    m_context.navigation().tip(admin::backupTip(result), 2500);
}

void TfrSysDump::btnRestoreClick()
{
    m_context.navigation().dismissTip();
    QString folder;
    // The same folder carry-over as the backup dialog.
    if (m_openDialog) {
        folder = m_openDialog->directory().absolutePath();
        m_openDialog->deleteLater();
    }
    m_openDialog = makeDialog(this, "OpenDialog2", QFileDialog::AcceptOpen);
    m_openDialog->setWindowTitle(QStringLiteral("恢复数据库"));
    if (!folder.isEmpty())
        m_openDialog->setDirectory(folder);
    connect(m_openDialog, &QFileDialog::fileSelected, this, &TfrSysDump::restoreChosen);
    m_openDialog->open();
}

void TfrSysDump::restoreChosen(const QString &path)
{
    // The file is checked before anything is asked. A bad file clears the path, so a stale
    // confirmation cannot restore.
    const backup::Result check = backup::checkBackupFile(path.toStdString());
    if (!check.ok()) {
        m_restorePath.clear();
        m_context.navigation().tip(admin::restoreTip(check), 2500);
        return;
    }
    m_restorePath = path;
    m_context.navigation().confirm(admin::restoreQuestion(QFileInfo(path).fileName()),
                                   ConfirmCallback(this, &TfrSysDump::cbClick));
}

void TfrSysDump::btnImportMdbClick()
{
    m_context.navigation().dismissTip();
    QString folder;
    if (m_importDialog) {
        folder = m_importDialog->directory().absolutePath();
        m_importDialog->deleteLater();
    }
    m_importDialog = makeDialog(this, "OpenDialog3", QFileDialog::AcceptOpen);
    m_importDialog->setWindowTitle(QStringLiteral("导入旧版数据"));
    // Replaces the .db suffix and filters that makeDialog set.
    m_importDialog->setDefaultSuffix(QStringLiteral("mdb"));
    m_importDialog->setNameFilters({QStringLiteral("Access 数据库 (*.mdb)"), QStringLiteral("其它文件 (*)")});
    if (!folder.isEmpty())
        m_importDialog->setDirectory(folder);
    connect(m_importDialog, &QFileDialog::fileSelected, this, &TfrSysDump::importChosen);
    m_importDialog->open();
}

void TfrSysDump::importChosen(const QString &path)
{
    // Cleared first, so a failed import leaves nothing for a confirmation to act on.
    m_restorePath.clear();
    // The new file goes beside the safety copies, under a name no earlier
    // import took; the import never writes over a file.
    const QString folder = QString::fromStdString(backup::safetyFolderOf(*m_service));
    QDir().mkpath(folder);
    const QString stamp = QString::fromStdString(formatJet(m_service->now(), "yyyymmdd_hhnnss"));
    QString target = folder + QStringLiteral("/imported_%1.db").arg(stamp);
    // Names are tried as imported_S.db, then imported_S_2.db, _3 and so on, until neither the .db
    // nor its .txt report exists.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral(".txt")); ++n)
        target = folder + QStringLiteral("/imported_%1_%2.db").arg(stamp).arg(n);
    const mdbimport::Result r = mdbimport::importIsolated(path.toStdString(), target.toStdString());
    if (!r.ok()) {
        m_context.navigation().tip(admin::importRefusedTip(QString::fromStdString(r.message)), 2500);
        return;
    }
    const QString reportPath = target + QStringLiteral(".txt");
    QFile report(reportPath);
    // NewOnly never overwrites a report. If the report cannot be written, the import still goes
    // on.
    if (report.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        report.write(QByteArray::fromStdString("导入 " + path.toStdString() + "\n" + r.text));
    // The imported file then takes the same confirm-and-scan path as a restore.
    m_restorePath = target;
    m_context.navigation().confirm(admin::importQuestion(QString::fromStdString(r.summary)),
                                   ConfirmCallback(this, &TfrSysDump::cbClick));
}

void TfrSysDump::cbClick(QObject *button)
{
    // Shared by restore and import. It needs the OK button (tag 1) and a chosen file.
    if (!button || button->property("tag").toInt() != 1 || m_restorePath.isEmpty())
        return;
    openOverlayLater(this, [this] {
        m_context.navigation().adminScan(QString::fromUtf8(admin::kAdminScanPrompt),
                                         ScanCallback(this, &TfrSysDump::cbWX));
    });
}

void TfrSysDump::cbWX(const QString &wxid)
{
    // The path is taken and cleared together, so a second scan does nothing and a refused scan
    // needs the file chosen again.
    const QString path = std::exchange(m_restorePath, QString());
    if (path.isEmpty())
        return;
    // The local administrator password may stand for the scan.
    if (!localadmin::approves(this, wxid.toStdString(),
                              [&] { return admin::approveScan(*m_service, wxid.toStdString(), "恢复数据库"); })) {
        m_context.navigation().tip(admin::refusedScanTip(), 2500);
        return;
    }
    // The safety folder is passed along with the chosen file.
    const backup::Result result =
        backup::restoreDatabase(*m_service, path.toStdString(), backup::safetyFolderOf(*m_service));
    if (result.ok()) {
        backup::writeLogEntry(*m_service, backup::restoreLogText(path.toStdString()), wxid.toStdString());
        // After a good restore, the log is written and the shop settings are reloaded from the
        // restored data.
        LoadShopSettings(*m_service, m_context.shopSettings());
    }
    m_context.navigation().tip(admin::restoreTip(result), 2500);
}

} // namespace tallyon
