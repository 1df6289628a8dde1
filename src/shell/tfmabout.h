// The About box: the program's name and version and the files this run
// uses (data folder, database, settings file, templates).
#pragma once

#include "datalocation.h"

#include <QDialog>
#include <QString>

namespace tallyon {

/// What the About box shows, as texts.
struct AboutFacts {
    QString version;
    QString dataDir;
    QString database; ///< the file, or the server the ini names
    QString iniFile;
    QString templateDir;
    QString kind; ///< "程序文件夹", "用户数据文件夹" or "公共数据文件夹 (setting file)"
};

/// The facts of a run at where; postgresServer is the server's connection
/// text when the ini names one (its password is left out), else empty.
AboutFacts aboutFacts(const location::Location &where, const QString &postgresServer = {});

/// A modal dialog with the facts; btnOpenFolder opens the data folder in the
/// desktop's file manager, btnOK closes it.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(const AboutFacts &facts, QWidget *parent = nullptr);

    /// The data folder it names (edtDataDir).
    const QString &dataDir() const { return m_dataDir; }

private:
    QString m_dataDir;
};

} // namespace tallyon
