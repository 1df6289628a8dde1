/*
 * Shows how each row of a member sheet would be handled before anything is written, and writes
 * only the rows left ticked. The constructor builds the table, the class-creation box and the
 * buttons, then calls judgeAgain, which asks mi::judge for a plan from the service, the sheet and
 * the current options. fillTable rebuilds every table row from that plan, and showSummary counts
 * the verdicts and the ticks. Toggling the class box changes the options and judges again, so
 * hand-set ticks go back to the plan's defaults. btnImportClick passes the ticked sheet rows to
 * mi::importRows and closes the dialog only when that call returns.
 */
#include "memberimportdialog.h"

#include "dataservice.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tallyon {

namespace mi = memberimport;

namespace {

// ColCount comes last, so it equals the number of columns; the header labels in the constructor
// follow this same order.
enum Column { ColTick, ColRow, ColResult, ColName, ColTel, ColWxid, ColClass, ColBalance, ColScore, ColReason, ColCount };

// The text colour of the 结果 cell for each verdict; a value outside the four cases gets a default
// QColor.
QColor verdictColour(mi::Verdict v)
{
    switch (v) {
    case mi::Verdict::New: return QColor(0, 120, 0);
    case mi::Verdict::Update: return QColor(0, 70, 160);
    case mi::Verdict::Unchanged: return QColor(110, 110, 110);
    case mi::Verdict::Refused: return QColor(190, 0, 0);
    }
    return {};
}

} // namespace

// The sheet and file name are kept for the dialog's whole life: every re-judgement and the final
// import work on m_sheet, and importRows also receives the file name.
MemberImportDialog::MemberImportDialog(DataService &service, QString fileName, mi::Sheet sheet, QWidget *parent)
    : QDialog(parent), m_service(service), m_fileName(std::move(fileName)), m_sheet(std::move(sheet))
{
    setObjectName(QStringLiteral("MemberImportDialog"));
    setWindowTitle(QStringLiteral("批量导入会员 - %1").arg(QFileInfo(m_fileName).fileName()));
    resize(980, 560);

    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("以下是表格每一行将如何处理，确认后点“导入”才会写入；取消勾选的行不导入。"), this);
    hint->setObjectName(QStringLiteral("lbHint"));
    layout->addWidget(hint);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("gridPreview"));
    m_table->setColumnCount(ColCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("导入"), QStringLiteral("行"), QStringLiteral("结果"),
                                        QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("微信id"),
                                        QStringLiteral("会员类别"), QStringLiteral("余额"), QStringLiteral("积分"),
                                        QStringLiteral("说明")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    m_createClasses = new QCheckBox(this);
    m_createClasses->setObjectName(QStringLiteral("cbCreateClasses"));
    layout->addWidget(m_createClasses);
    // Checking the box asks for every class the current plan reports missing; unchecking empties
    // that set. Either way the plan is judged again with the new options.
    connect(m_createClasses, &QCheckBox::toggled, this, [this](bool on) {
        m_options.createClasses.clear();
        if (on)
            for (const QString &c : m_plan.missingClasses())
                m_options.createClasses.insert(c);
        judgeAgain();
    });
    // Only a tick change refreshes the summary. fillTable blocks the table's signals, so its own
    // rebuild never reaches this handler.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == ColTick)
            showSummary();
    });

    auto *bottom = new QHBoxLayout;
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lbSummary"));
    m_summary->setWordWrap(true);
    bottom->addWidget(m_summary, 1);
    m_btnImport = new QPushButton(QStringLiteral("导入"), this);
    m_btnImport->setObjectName(QStringLiteral("btnImport"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(m_btnImport);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    connect(m_btnImport, &QPushButton::clicked, this, &MemberImportDialog::btnImportClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The first plan is built here, so the table, the summary and the button state are ready
    // before the dialog is shown.
    judgeAgain();
}

void MemberImportDialog::judgeAgain()
{
    // If judging throws, the plan is emptied, the table drops to zero rows, the reason is shown
    // and 导入 is disabled. showSummary is skipped so that the error text stays in place.
    try {
        m_plan = mi::judge(m_service, m_sheet, m_options);
    } catch (const std::exception &e) {
        m_plan = {};
        m_summary->setText(QStringLiteral("无法导入：") + QString::fromUtf8(e.what()));
        m_btnImport->setEnabled(false);
        fillTable();
        return;
    }
    const QStringList missing = m_plan.missingClasses();
    // The text and visibility change only while the box is unchecked. A checked box therefore
    // stays shown with the list it was checked for, even when the new plan reports fewer missing
    // classes.
    if (!m_createClasses->isChecked()) {
        m_createClasses->setVisible(!missing.isEmpty());
        m_createClasses->setText(QStringLiteral("创建缺少的会员类别：") + missing.join(QStringLiteral("、")));
    }
    fillTable();
    showSummary();
}

void MemberImportDialog::fillTable()
{
    // Blocks itemChanged while the cells and their check states are created, so showSummary does
    // not run once per cell; judgeAgain calls it once afterwards.
    const QSignalBlocker block(m_table);
    m_table->setRowCount(static_cast<int>(m_plan.rows.size()));
    int r = 0;
    for (const mi::RowVerdict &v : m_plan.rows) {
        auto *tick = new QTableWidgetItem;
        // Only New and Update rows can be imported: they start ticked and can be unticked.
        // Unchanged and Refused rows start unticked and get no enabled or checkable flag, so the
        // user cannot tick them.
        const bool acceptable = v.verdict == mi::Verdict::New || v.verdict == mi::Verdict::Update;
        tick->setFlags(acceptable ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemFlags());
        tick->setCheckState(acceptable ? Qt::Checked : Qt::Unchecked);
        // The tick box carries the sheet row number, and tickedRows returns that number;
        // importRows works on sheet rows, not table rows.
        tick->setData(Qt::UserRole, v.sheetRow);
        m_table->setItem(r, ColTick, tick);
        auto text = [&](int column, const QString &s) {
            auto *item = new QTableWidgetItem(s);
            if (column == ColResult)
                item->setForeground(verdictColour(v.verdict));
            m_table->setItem(r, column, item);
        };
        text(ColRow, QString::number(v.sheetRow));
        text(ColResult, mi::verdictText(v.verdict));
        // Pairs each value column with the Field whose integer value indexes v.values.
        const std::pair<Column, mi::Field> fields[] = {
            {ColName, mi::Field::Name},   {ColTel, mi::Field::Tel},         {ColWxid, mi::Field::Wxid},
            {ColClass, mi::Field::Class}, {ColBalance, mi::Field::Balance}, {ColScore, mi::Field::Score}};
        for (const auto &[column, field] : fields)
            text(column, v.values[static_cast<int>(field)]);
        text(ColReason, v.reason);
        ++r;
    }
    m_table->resizeColumnsToContents();
}

std::set<int> MemberImportDialog::tickedRows() const
{
    std::set<int> rows;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem *tick = m_table->item(r, ColTick);
        // Missing or unchecked ticks are left out. Since refused and unchanged rows start
        // unchecked and cannot be toggled, the set holds only New or Update rows.
        if (tick && tick->checkState() == Qt::Checked)
            rows.insert(tick->data(Qt::UserRole).toInt());
    }
    return rows;
}

void MemberImportDialog::showSummary()
{
    // The four verdict counts cover the whole plan, while the last number counts only the ticked
    // rows; with none ticked, 导入 is disabled.
    const int ticked = static_cast<int>(tickedRows().size());
    // Clears the red style a failed import may have left on the label.
    m_summary->setStyleSheet(QString());
    m_summary->setText(QStringLiteral("新会员 %1，更新 %2，无变化 %3，拒绝 %4；将导入 %5 行。")
                           .arg(m_plan.count(mi::Verdict::New))
                           .arg(m_plan.count(mi::Verdict::Update))
                           .arg(m_plan.count(mi::Verdict::Unchanged))
                           .arg(m_plan.count(mi::Verdict::Refused))
                           .arg(ticked));
    m_btnImport->setEnabled(ticked > 0);
}

void MemberImportDialog::btnImportClick()
{
    const std::set<int> rows = tickedRows();
    // Covers a call made through invocation while nothing is ticked; the button itself is disabled
    // in that state.
    if (rows.empty())
        return;
    // On an exception the dialog stays open, m_result is unchanged and the reason is shown in red;
    // the header describes the ticked rows as written in one transaction.
    try {
        m_result = mi::importRows(m_service, m_sheet, rows, m_fileName, m_options);
    } catch (const std::exception &e) {
        m_summary->setStyleSheet(QStringLiteral("color: rgb(190,0,0);"));
        m_summary->setText(QStringLiteral("导入失败，没有写入任何数据：") + QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

} // namespace tallyon
