// The About box.
#include "tfmabout.h"

#include "tallyonapplication.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace tallyon {

// Builds the About box's texts from the location. The database line is the local database path
// when postgresServer is empty, otherwise the server's connection text. The kind line checks the
// program folder mode first, then the common folder (naming its setting file), and otherwise falls
// back to the user data folder.
AboutFacts aboutFacts(const location::Location &where, const QString &postgresServer)
{
    AboutFacts facts;
    facts.version = QStringLiteral(TALLYON_VERSION);
    facts.dataDir = QString::fromStdString(where.dataDir);
    if (postgresServer.isEmpty()) {
        facts.database = QString::fromStdString(where.databasePath());
    } else {
        // The About box may be on a screenshot: the password stays out of it.
        QString server = postgresServer;
        // Matches "password", optional spaces around "=", then either a single-quoted value
        // (spaces allowed) or a run of non-space characters, and replaces every match. For example
        // "host=db password = 'a b' user=x" becomes "host=db password=*** user=x".
        server.replace(QRegularExpression(QStringLiteral("password\\s*=\\s*('[^']*'|\\S*)")),
                       QStringLiteral("password=***"));
        facts.database = QStringLiteral("PostgreSQL 服务器 ") + server;
    }
    facts.iniFile = QString::fromStdString(where.iniFile);
    facts.templateDir = QString::fromStdString(where.templateDir());
    if (where.mode == location::Mode::ProgramFolder)
        facts.kind = QStringLiteral("程序文件夹");
    else if (where.commonFolder())
        facts.kind = QStringLiteral("公共数据文件夹(由 %1 指定)").arg(QString::fromStdString(where.settingFile));
    else
        facts.kind = QStringLiteral("用户数据文件夹");
    return facts;
}

// The data folder is kept as a member because the open-folder button's lambda needs it after facts
// has gone out of scope.
TfmAbout::TfmAbout(const AboutFacts &facts, QWidget *parent) : QDialog(parent), m_dataDir(facts.dataDir)
{
    setObjectName(QStringLiteral("TfmAbout"));
    setWindowTitle(QStringLiteral("关于") + applicationTitle());
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("<b>%1</b> Tallyon %2").arg(applicationTitle(), facts.version), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    layout->addWidget(title);
    auto *note = new QLabel(QStringLiteral("会员卡与消费管理。自由软件,按 GNU 通用公共许可证第 3 版或更新版本发布。"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *form = new QFormLayout;
    layout->addLayout(form);
    // Each row holds an object name, a label and a value; the order here is the order of the rows
    // in the form.
    const std::pair<const char *, std::pair<QString, QString>> rows[] = {
        {"edtKind", {QStringLiteral("数据位置:"), facts.kind}},
        {"edtDataDir", {QStringLiteral("数据文件夹:"), facts.dataDir}},
        {"edtDatabase", {QStringLiteral("数据库:"), facts.database}},
        {"edtIniFile", {QStringLiteral("设置文件:"), facts.iniFile}},
        {"edtTemplateDir", {QStringLiteral("报表模板:"), facts.templateDir}},
    };
    for (const auto &[name, row] : rows) {
        // Read-only edits: the paths can be selected and copied.
        auto *edit = new QLineEdit(row.second, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        // The minimum width fits the whole value in the edit's font plus 16 pixels, so a long path
        // is shown uncut and widens the dialog rather than scrolling.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(row.second) + 16);
        form->addRow(row.first, edit);
    }

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("打开数据文件夹"), this);
    open->setObjectName(QStringLiteral("btnOpenFolder"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(open);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // With this as the context object, the connection ends when the dialog is destroyed, so the
    // lambda never runs on a dead m_dataDir.
    connect(open, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_dataDir)); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tallyon
