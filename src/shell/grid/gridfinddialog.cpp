// GridFindDialog: find text in a grid's cells.
#include "gridfinddialog.h"

#include "datagrid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyon {

GridFindDialog::GridFindDialog(QWidget *parent)
    : QDialog(parent), m_text(new QLineEdit(this)), m_currentColumn(new QCheckBox(QStringLiteral("只在当前列"), this)),
      m_wholeCell(new QCheckBox(QStringLiteral("整个单元格匹配"), this)),
      m_caseSensitive(new QCheckBox(QStringLiteral("区分大小写"), this)), m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("GridFindDialog"));
    setWindowTitle(QStringLiteral("查找搜索"));
    m_text->setObjectName(QStringLiteral("edFind"));
    m_currentColumn->setObjectName(QStringLiteral("cbCurrentColumn"));
    m_wholeCell->setObjectName(QStringLiteral("cbWholeCell"));
    m_caseSensitive->setObjectName(QStringLiteral("cbCaseSensitive"));
    m_status->setObjectName(QStringLiteral("lbStatus"));

    auto *findNextButton = new QPushButton(QStringLiteral("查找下一个"), this);
    findNextButton->setObjectName(QStringLiteral("btFindNext"));
    // As the default button, it runs findNext when Enter is pressed in edFind.
    findNextButton->setDefault(true);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btClose"));

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("查找内容:"), this), 0, 0);
    form->addWidget(m_text, 0, 1);
    auto *options = new QVBoxLayout;
    options->addWidget(m_currentColumn);
    options->addWidget(m_wholeCell);
    options->addWidget(m_caseSensitive);
    form->addLayout(options, 1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(findNextButton);
    buttons->addWidget(closeButton);
    buttons->addStretch();
    // The text and options sit on the left and take the extra width (stretch 1), the two buttons
    // form a column on the right, and the status line runs under both.
    auto *top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addLayout(buttons);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_status);

    connect(findNextButton, &QPushButton::clicked, this, &GridFindDialog::findNext);
    // QDialog::close only hides the dialog here, so the text, the ticked options and the grid are
    // still there when it is shown again.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // Editing the text removes the not-found note, so the note never describes a text that is no
    // longer in the box.
    connect(m_text, &QLineEdit::textChanged, m_status, &QLabel::clear);
}

void GridFindDialog::setGrid(DataGrid *grid)
{
    // m_grid is a QPointer, so it becomes null once the grid is destroyed, and findNext then
    // returns false without a note.
    m_grid = grid;
    m_status->clear();
}

bool GridFindDialog::findNext()
{
    // The old note is cleared first, so a hit leaves no stale not-found text behind.
    m_status->clear();
    if (!m_grid || m_text->text().isEmpty())
        return false;
    // The options are read from the tick boxes on every call, so a change applies to the very next
    // search.
    FindOptions options;
    options.currentColumnOnly = m_currentColumn->isChecked();
    options.wholeCell = m_wholeCell->isChecked();
    options.caseSensitive = m_caseSensitive->isChecked();
    if (m_grid->findNext(m_text->text(), options))
        return true;
    // The note names the searched text. It appears only on a real miss; no grid or an empty text
    // returns false silently.
    m_status->setText(QStringLiteral("找不到“%1”").arg(m_text->text()));
    return false;
}

} // namespace tallyon
