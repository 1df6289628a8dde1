// TfrSysDump: "备份数据库" writes a checked copy of the live database to a
// chosen file; "恢复数据库" brings a backup back after a confirmation and an
// active operator's scan, saving the current data first; "导入旧版数据" reads
// an older installation's Access file into a new file and replaces the data
// by it through the same restore.
#pragma once

#include "tfrbase.h"

#include <QPointer>

#include <memory>

#include <QFileDialog>

namespace tallyon {

class DataService;
class ImageButton;
class ProgramContext;

class TfrSysDump : public TfrBase {
    Q_OBJECT
public:
    TfrSysDump(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrSysDump() override;

    /// "备份数据库": the save dialog, proposing allDATA_yyyyMMdd_HHmmss.db.
    Q_INVOKABLE void PNGButton2Click();
    /// "恢复数据库": the open dialog for a backup.
    Q_INVOKABLE void btnRestoreClick();
    /// "导入旧版数据": the open dialog for an older installation's Access file.
    Q_INVOKABLE void btnImportMdbClick();
    /// The confirmation's OK: the administrator scan, after the question's handler has returned.
    Q_INVOKABLE void cbClick(QObject *button);
    /// The scan: an active operator's scan restores; any other is refused.
    Q_INVOKABLE void cbWX(const QString &wxid);

    /// Writes the backup to path, logs it and shows the tip.
    void backupTo(const QString &path);
    /// Checks the chosen backup and asks whether to restore it.
    void restoreChosen(const QString &path);
    /// Reads the chosen Access file into a new file in the backup folder,
    /// writes the report beside it and asks whether to restore that file.
    void importChosen(const QString &path);

    /// The dialogs open now (each click makes a fresh one, so an earlier
    /// choice is never taken along); null before the first click.
    QFileDialog *saveDialog() const { return m_saveDialog; }
    QFileDialog *openDialog() const { return m_openDialog; }
    QFileDialog *importDialog() const { return m_importDialog; }

private:
    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<QFileDialog> m_openDialog;
    QPointer<QFileDialog> m_importDialog;
    QString m_restorePath;
};

} // namespace tallyon
