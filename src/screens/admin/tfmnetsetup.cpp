// The 网络版设置 dialog.
#include "tfmnetsetup.h"

#include "dataerrortext.h"
#include "pgconnection.h"
#include "programcontext.h"
#include "programlocation.h"
#include "dataservice.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <unistd.h>

namespace tallyon {

namespace {
// Builds a named push button with auto-default turned off, so no button becomes the dialog's
// default that Enter in a field would press.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Text of the "in use" label. An empty connection string means this PC's database file. Otherwise
// the host and database come from the parsed connection string. A host that is empty or starts
// with '/' (a socket directory) is shown as 本机, so host "/run/postgresql" with database "tallyon"
// reads "服务器 本机/tallyon".
QString where(const NetSetupPlaces &p)
{
    if (p.currentConnInfo.isEmpty())
        return QStringLiteral("现在使用：本机数据（%1）").arg(p.databaseFile);
    const netsetup::ServerFields f = netsetup::fieldsOf(p.currentConnInfo.toStdString());
    const QString host = f.host.empty() || f.host.front() == '/' ? QStringLiteral("本机") : QString::fromStdString(f.host);
    return QStringLiteral("现在使用：服务器 %1/%2").arg(host, QString::fromStdString(f.database));
}
} // namespace

// `places` is moved in. Every file path the dialog reads or writes comes from it, not from the
// running program.
TfmNetSetup::TfmNetSetup(NetSetupPlaces places, QWidget *parent) : QDialog(parent), m_places(std::move(places))
{
    setObjectName(QStringLiteral("fmNetSetup"));
    setWindowTitle(QStringLiteral("网络版设置"));
    setModal(true);
    resize(560, 440);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("几台电脑共用一个数据库时，把数据放在店里的 PostgreSQL 服务器上。"
                                            "填写服务器的信息，先“测试连接”。密码只保存在本用户的 ~/.pgpass 文件中（只有自己能读）。"),
                             this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_current = new QLabel(where(m_places), this);
    m_current->setObjectName(QStringLiteral("lblCurrent"));
    m_current->setWordWrap(true);
    layout->addWidget(m_current);

    auto *form = new QFormLayout;
    m_host = makeEdit(this, "edHost");
    m_host->setPlaceholderText(QStringLiteral("例如 192.168.1.10"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("edPort"));
    // The range covers every TCP port; 5432 is PostgreSQL's usual port, used until a server
    // setting overrides it below.
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_database = makeEdit(this, "edDatabase");
    m_database->setText(QStringLiteral("tallyon"));
    m_role = makeEdit(this, "edRole");
    m_role->setText(QStringLiteral("shop"));
    m_password = makeEdit(this, "edPassword");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("服务器地址"), m_host);
    form->addRow(QStringLiteral("端口"), m_port);
    form->addRow(QStringLiteral("数据库"), m_database);
    form->addRow(QStringLiteral("用户"), m_role);
    form->addRow(QStringLiteral("密码"), m_password);
    layout->addLayout(form);
    // A server already in use prefills host, port, database and role. The password field always
    // stays empty. This runs before the edit signals are connected, so the prefill never clears
    // m_checked.
    if (!m_places.currentConnInfo.isEmpty()) {
        const netsetup::ServerFields f = netsetup::fieldsOf(m_places.currentConnInfo.toStdString());
        m_host->setText(QString::fromStdString(f.host));
        m_port->setValue(f.port);
        m_database->setText(QString::fromStdString(f.database));
        m_role->setText(QString::fromStdString(f.role));
    }

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    // Selectable, so a failed test's details can be copied out.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMinimumHeight(60);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // Stays hidden except while a copy runs.
    m_progress->hide();
    layout->addWidget(m_progress);

    auto *row1 = new QHBoxLayout;
    m_test = makeButton(this, "btnTest", QStringLiteral("测试连接"));
    m_copy = makeButton(this, "btnCopy", QStringLiteral("搬移本机数据到服务器"));
    m_use = makeButton(this, "btnUse", QStringLiteral("使用服务器"));
    row1->addWidget(m_test);
    row1->addWidget(m_copy);
    row1->addWidget(m_use);
    layout->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    m_local = makeButton(this, "btnLocal", QStringLiteral("改回本机数据"));
    m_close = makeButton(this, "btClose", QStringLiteral("关闭"));
    row2->addWidget(m_local);
    row2->addStretch(1);
    row2->addWidget(m_close);
    layout->addLayout(row2);

    connect(m_test, &QPushButton::clicked, this, &TfmNetSetup::btnTestClick);
    connect(m_copy, &QPushButton::clicked, this, &TfmNetSetup::btnCopyClick);
    connect(m_use, &QPushButton::clicked, this, &TfmNetSetup::btnUseClick);
    connect(m_local, &QPushButton::clicked, this, &TfmNetSetup::btnLocalClick);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires only on user typing, not on setText, so only real edits invalidate the last
    // test.
    for (QLineEdit *e : {m_host, m_database, m_role, m_password})
        connect(e, &QLineEdit::textEdited, this, &TfmNetSetup::fieldsEdited);
    // A port change, typed or stepped, also invalidates the last test.
    connect(m_port, &QSpinBox::valueChanged, this, &TfmNetSetup::fieldsEdited);
    // Starts with only test, local and close usable, because m_checked is still false.
    updateButtons();
}

TfmNetSetup::~TfmNetSetup()
{
    // The worker reads the dialog's copies of the fields, not its widgets;
    // it ends within the connection timeout.
    if (m_worker) {
        // The thread must have returned before delete; deleting a running QThread aborts the
        // program.
        m_worker->wait();
        delete m_worker;
    }
}

// Collects the ini file, the local database path, the user's password file and the server string
// currently configured. An empty server string means the local file is in use.
NetSetupPlaces TfmNetSetup::placesOf(ProgramContext &context)
{
    NetSetupPlaces p;
    p.iniFile = QString::fromStdString(programLocation(QCoreApplication::applicationFilePath()).iniFile);
    p.databaseFile = QString::fromStdString(context.serviceFactory().databasePath());
    p.passwordFile = QString::fromStdString(defaultPasswordFile());
    p.currentConnInfo = QString::fromStdString(context.serviceFactory().postgres());
    return p;
}

netsetup::ServerFields TfmNetSetup::fields() const
{
    netsetup::ServerFields f;
    // Host, database and role are trimmed. The password is taken exactly as typed, since spaces
    // may belong to it.
    f.host = m_host->text().trimmed().toStdString();
    f.port = m_port->value();
    f.database = m_database->text().trimmed().toStdString();
    f.role = m_role->text().trimmed().toStdString();
    f.password = m_password->text().toStdString();
    return f;
}

// Connection string for a test or a copy. Without a password it is the plain string. With one, the
// password goes into a scratch file that the string points to. storePassword can throw DataError,
// which both callers catch.
std::string TfmNetSetup::testConnInfo()
{
    const netsetup::ServerFields f = fields();
    const std::string conninfo = netsetup::connInfo(f);
    if (f.password.empty())
        return conninfo;
    // A typed password is tried from a file of this dialog's own (mode
    // 600), never from the connection string; it is stored in the user's
    // password file only when the server is taken into use.
    if (!m_scratch)
        m_scratch = std::make_unique<QTemporaryDir>();
    const std::string path = m_scratch->filePath(QStringLiteral("test.pgpass")).toStdString();
    ::unlink(path.c_str());
    netsetup::storePassword(path, f);
    return netsetup::withPasswordFile(conninfo, path);
}

void TfmNetSetup::runInBackground(std::function<void()> work, std::function<void()> done)
{
    // Callers check m_worker first, so at most one worker exists. work runs on the new thread and
    // must not touch widgets.
    m_worker = QThread::create(std::move(work));
    // Because the receiver is `this`, the finished signal is handled on the dialog's thread.
    // m_worker is cleared before done() and updateButtons(), so the buttons come back enabled.
    // workDone is emitted last, so listeners see the final state.
    connect(m_worker, &QThread::finished, this, [this, done = std::move(done)] {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
        done();
        updateButtons();
        emit workDone();
    });
    // Disables all buttons and fields before the thread starts, so nothing can be edited or
    // started meanwhile.
    updateButtons();
    m_worker->start();
}

void TfmNetSetup::btnTestClick()
{
    if (m_worker)
        return;
    const netsetup::ServerFields f = fields();
    // The host may be left empty; database and role may not.
    if (f.database.empty() || f.role.empty()) {
        setStatus(QStringLiteral("请填写数据库和用户。"), false);
        return;
    }
    std::string conninfo;
    try {
        conninfo = testConnInfo();
    } catch (const DataError &e) {
        setStatus(QString::fromUtf8(e.what()), false);
        return;
    }
    setStatus(QStringLiteral("正在测试连接……（最多 %1 秒）").arg(m_timeout), true);
    // The shared result is written by the worker and read by the done handler only after the
    // thread has finished.
    auto result = std::make_shared<netsetup::ServerCheck>();
    const int timeout = m_timeout;
    // The fields, connection string and timeout are captured by value, so the worker never reads
    // the dialog.
    runInBackground([result, f, conninfo, timeout] { *result = netsetup::checkServer(f, conninfo, timeout); },
                    [this, result] {
                        m_check = *result;
                        // m_checked becomes true only here. An edit sets it back through
                        // fieldsEdited. A server that is usable or ready for a copy is shown in
                        // green.
                        m_checked = true;
                        QString text = QString::fromStdString(m_check.message);
                        if (!m_check.details.empty())
                            text += QStringLiteral("\n详细信息：") + QString::fromStdString(m_check.details);
                        setStatus(text, m_check.usable() || m_check.canReceiveCopy());
                    });
}

void TfmNetSetup::btnCopyClick()
{
    // Runs only after a test, with no edit since, that said the server can take the copy.
    if (m_worker || !m_checked || !m_check.canReceiveCopy())
        return;
    std::string conninfo;
    try {
        conninfo = testConnInfo();
    } catch (const DataError &e) {
        setStatus(QString::fromUtf8(e.what()), false);
        return;
    }
    setStatus(QStringLiteral("正在把本机数据搬到服务器……"), true);
    // A 0..0 range shows a busy bar until the first progress report sets the real table count.
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->show();
    struct Outcome {
        // -1 means no row count came back; moveData's count replaces it only on success.
        long long rows = -1;
        std::string error, details;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::string file = m_places.databaseFile.toStdString();
    QProgressBar *bar = m_progress; // outlives the worker: the destructor waits for it
    runInBackground(
        [outcome, file, conninfo, bar] {
            try {
                // The callback runs on the worker thread. It posts each update to the bar with a
                // queued call, so the bar is changed only on the dialog's thread. The third
                // argument is ignored.
                outcome->rows = netsetup::moveData(file, conninfo, [bar](int done, int tables, long long) {
                    QMetaObject::invokeMethod(bar, [bar, done, tables] {
                        bar->setRange(0, tables);
                        bar->setValue(done);
                    }, Qt::QueuedConnection);
                });
            } catch (const DataError &e) {
                outcome->error = dataErrorMessage(e);
                outcome->details = e.what();
            }
        },
        [this, outcome] {
            m_progress->hide();
            // The failure text joins the user message with the raw exception text under 详细信息.
            if (outcome->rows < 0) {
                setStatus(QString::fromStdString(outcome->error) + QStringLiteral("\n数据没有搬移，服务器上的数据库仍是空的。\n详细信息：")
                              + QString::fromStdString(outcome->details),
                          false);
                return;
            }
            // Replaces the test result with a member-database state, so updateButtons after this
            // handler reflects the moved data. m_checked stays true.
            m_check = {netsetup::ServerState::MemberDatabase, {}, {}};
            setStatus(QStringLiteral("已把本机数据搬到服务器（%1 行）。现在可以“使用服务器”。").arg(outcome->rows), true);
        });
}

void TfmNetSetup::btnUseClick()
{
    // Needs a finished test, with no edit since, that found the server usable.
    if (m_worker || !m_checked || !m_check.usable())
        return;
    const netsetup::ServerFields f = fields();
    try {
        // The password is written to the user's password file only when one was typed. If that
        // write fails, the ini is left untouched.
        if (!f.password.empty())
            netsetup::storePassword(m_places.passwordFile.toStdString(), f);
    } catch (const DataError &) {
        setStatus(QStringLiteral("密码文件 %1 写不进去，设置没有保存。").arg(m_places.passwordFile), false);
        return;
    }
    // The saved string is built without the scratch password file, which disappears with the
    // dialog.
    const std::string conninfo = netsetup::connInfo(f);
    if (!netsetup::writeDatabaseSection(m_places.iniFile.toStdString(), conninfo)) {
        setStatus(QStringLiteral("设置文件 %1 写不进去，设置没有保存。").arg(m_places.iniFile), false);
        return;
    }
    // The change shows in the label at once; the program only uses it after a restart.
    m_places.currentConnInfo = QString::fromStdString(conninfo);
    m_current->setText(where(m_places));
    setStatus(QStringLiteral("已设置为使用服务器。请关闭程序再重新打开，然后这台电脑就使用服务器上的数据。"), true);
}

void TfmNetSetup::btnLocalClick()
{
    if (m_worker)
        return;
    // nullopt removes the server setting, so the next start uses the local file. No data is copied
    // back.
    if (!netsetup::writeDatabaseSection(m_places.iniFile.toStdString(), std::nullopt)) {
        setStatus(QStringLiteral("设置文件 %1 写不进去，设置没有保存。").arg(m_places.iniFile), false);
        return;
    }
    m_places.currentConnInfo.clear();
    m_current->setText(where(m_places));
    setStatus(QStringLiteral("已改回本机数据。请关闭程序再重新打开，然后这台电脑使用本机的数据文件（服务器上的数据不会搬回来）。"), true);
}

void TfmNetSetup::setStatus(const QString &text, bool good)
{
    m_status->setText(text);
    // Green for good, red for failure.
    m_status->setStyleSheet(good ? QStringLiteral("color: rgb(0,110,0);") : QStringLiteral("color: rgb(200,0,0);"));
}

void TfmNetSetup::fieldsEdited()
{
    // Any edit makes the last test stale, so copy and use stay disabled until the next test.
    m_checked = false;
    updateButtons();
}

void TfmNetSetup::updateButtons()
{
    // While a worker runs, all buttons and fields are disabled except close. Copy and use also
    // need a current test that allows them.
    const bool idle = m_worker == nullptr;
    m_test->setEnabled(idle);
    m_copy->setEnabled(idle && m_checked && m_check.canReceiveCopy());
    m_use->setEnabled(idle && m_checked && m_check.usable());
    m_local->setEnabled(idle);
    for (QWidget *w : std::initializer_list<QWidget *>{m_host, m_port, m_database, m_role, m_password})
        w->setEnabled(idle);
}

} // namespace tallyon
