// TfmNetSetup: the 网络版设置 dialog of the administration hub: the shop's
// server, a connection test that never blocks the window, moving this PC's
// data into an empty server database, and the [数据库] setting written for
// the next start (or set back to this PC's file).
#pragma once

#include "networksetup.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTemporaryDir;
class QThread;

namespace tallyon {

class ProgramContext;

/// Where the dialog reads and writes.
struct NetSetupPlaces {
    QString iniFile;         ///< tallyon.ini of this program
    QString databaseFile;    ///< this PC's database file (the copy's source)
    QString passwordFile;    ///< ~/.pgpass, where a typed password is stored
    QString currentConnInfo; ///< the server in use, empty on the file
};

class TfmNetSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfmNetSetup(NetSetupPlaces places, QWidget *parent = nullptr);
    /// Waits for a test or a copy still under way (bounded by the timeout).
    ~TfmNetSetup() override;

    /// The places of the running program.
    static NetSetupPlaces placesOf(ProgramContext &context);

    /// Seconds a connection test waits for the server (10 unless set).
    void setConnectTimeout(int seconds) { m_timeout = seconds; }
    /// The result of the last finished test.
    const netsetup::ServerCheck &lastCheck() const { return m_check; }
    /// True while a test or a copy runs.
    bool isBusy() const { return m_worker != nullptr; }

    Q_INVOKABLE void btnTestClick();
    Q_INVOKABLE void btnCopyClick();
    Q_INVOKABLE void btnUseClick();
    Q_INVOKABLE void btnLocalClick();

signals:
    /// A test or a copy has finished (the status shows its message).
    void workDone();

private:
    netsetup::ServerFields fields() const;
    std::string testConnInfo();
    void runInBackground(std::function<void()> work, std::function<void()> done);
    void setStatus(const QString &text, bool good);
    void updateButtons();
    void fieldsEdited();

    NetSetupPlaces m_places;
    int m_timeout = 10;
    netsetup::ServerCheck m_check;
    bool m_checked = false; ///< m_check belongs to the fields as they are
    QThread *m_worker = nullptr;
    std::unique_ptr<QTemporaryDir> m_scratch;

    QLabel *m_current;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_database;
    QLineEdit *m_role;
    QLineEdit *m_password;
    QLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_test;
    QPushButton *m_copy;
    QPushButton *m_use;
    QPushButton *m_local;
    QPushButton *m_close;
};

} // namespace tallyon
