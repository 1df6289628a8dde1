// The variable dictionary editor.
#include "variableeditor.h"

#include "expressioneditor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tallyon::designer {

namespace {
// Each tree item keeps the index of its entry in m_vars under this role, so an item maps back to
// the flat list however deeply it is nested.
constexpr int kIndexRole = Qt::UserRole;
}

// The dialog edits its own list, m_vars; the fields and the registry are only passed on to the
// expression editor and used to check values.
VariableEditor::VariableEditor(std::vector<Variable> variables, const QStringList &fields,
                               const report::FunctionRegistry &registry, QWidget *parent)
    : QDialog(parent), m_vars(std::move(variables)), m_fields(fields), m_registry(registry)
{
    setObjectName(QStringLiteral("fmVariables"));
    setWindowTitle(QStringLiteral("变量"));
    resize(560, 420);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeVariables"));
    m_tree->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("值")});
    m_tree->setColumnWidth(0, 200);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("edValue"));
    auto *valueExpr = new QToolButton(this);
    valueExpr->setObjectName(QStringLiteral("btnValueExpr"));
    valueExpr->setText(QStringLiteral("…"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_message->setWordWrap(true);

    auto *side = new QVBoxLayout;
    auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        side->addWidget(b);
        return b;
    };
    auto *addCat = button("btnAddCategory", "新分类");
    auto *addVar = button("btnAddVariable", "新变量");
    auto *ren = button("btnRename", "改名");
    auto *del = button("btnDelete", "删除");
    side->addStretch();

    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel(QStringLiteral("值（表达式）："), this));
    valueRow->addWidget(m_value, 1);
    valueRow->addWidget(valueExpr);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_tree, 1);
    top->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(valueRow);
    layout->addWidget(m_message);
    layout->addWidget(buttons);

    // The shown entry's value is stored first, while m_shown still names it, because showCurrent
    // then overwrites both the line edit and m_shown.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        storeValue();
        showCurrent();
    });
    connect(m_value, &QLineEdit::editingFinished, this, [this] { storeValue(); });
    connect(addCat, &QPushButton::clicked, this, [this] {
        const QString name = QInputDialog::getText(this, QStringLiteral("新分类"), QStringLiteral("分类名称："));
        if (!name.isEmpty())
            addCategory(name);
    });
    connect(addVar, &QPushButton::clicked, this, [this] {
        const QString name = QInputDialog::getText(this, QStringLiteral("新变量"), QStringLiteral("变量名称："));
        if (!name.isEmpty())
            addVariable(name);
    });
    connect(ren, &QPushButton::clicked, this, [this] {
        const int i = currentIndex();
        if (i < 0)
            return;
        // The dialog opens on the current name trimmed, which is also how rebuildTree shows
        // category names.
        const QString name = QInputDialog::getText(this, QStringLiteral("改名"), QStringLiteral("新名称："), QLineEdit::Normal,
                                                   m_vars[static_cast<std::size_t>(i)].name.trimmed());
        if (!name.isEmpty())
            renameCurrent(name);
    });
    connect(del, &QPushButton::clicked, this, [this] { deleteCurrent(); });
    connect(valueExpr, &QToolButton::clicked, this, [this] {
        const int i = currentIndex();
        if (i < 0 || m_vars[static_cast<std::size_t>(i)].isCategory())
            return;
        // The bare value is wrapped in brackets for the expression editor, and the outer pair is
        // stripped again on return: the value "a+1" goes in as "[a+1]", comes back as "[a+1]" and
        // is stored as "a+1".
        ExpressionEditor editor(QLatin1Char('[') + m_value->text() + QLatin1Char(']'), m_fields, m_vars, {}, m_registry, this);
        if (editor.exec() == QDialog::Accepted) {
            QString v = editor.content().trimmed();
            if (v.startsWith(QLatin1Char('[')) && v.endsWith(QLatin1Char(']')))
                v = v.mid(1, v.size() - 2);
            m_value->setText(v);
            storeValue();
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &VariableEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VariableEditor::reject);
    rebuildTree(-1);
}

// Refills the tree from m_vars in list order. A category becomes a bold top-level item, and every
// variable after it nests under it until the next category. Variables before the first category
// stay at the top level. select is the m_vars index to make current; -1, or an index with no item,
// leaves nothing current and the value box disabled.
void VariableEditor::rebuildTree(int select)
{
    // Reset before clearing so that no store can run against an index from the old tree.
    m_shown = -1;
    // Blocked so that clearing and refilling fire no currentItemChanged, whose handler would store
    // and show entries halfway through the rebuild.
    m_tree->blockSignals(true);
    m_tree->clear();
    QTreeWidgetItem *parent = nullptr;
    QTreeWidgetItem *selected = nullptr;
    for (std::size_t i = 0; i < m_vars.size(); ++i) {
        const Variable &v = m_vars[i];
        QTreeWidgetItem *item = nullptr;
        if (v.isCategory()) {
            item = new QTreeWidgetItem(m_tree, {v.name.trimmed()});
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
            parent = item;
        } else if (parent) {
            item = new QTreeWidgetItem(parent, {v.name, v.value});
        } else {
            item = new QTreeWidgetItem(m_tree, {v.name, v.value});
        }
        item->setData(0, kIndexRole, static_cast<int>(i));
        if (static_cast<int>(i) == select)
            selected = item;
    }
    m_tree->expandAll();
    m_tree->blockSignals(false);
    // Done after unblocking so that the change handler runs; with m_shown at -1 its store is a
    // no-op. The showCurrent below covers the case where nothing is selected.
    if (selected)
        m_tree->setCurrentItem(selected);
    showCurrent();
}

int VariableEditor::currentIndex() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, kIndexRole).toInt() : -1;
}

// Records in m_shown which entry the value box now belongs to. The box is enabled only for a
// variable; for a category, or when nothing is current, it is cleared.
void VariableEditor::showCurrent()
{
    const int i = currentIndex();
    m_shown = i;
    const bool variable = i >= 0 && !m_vars[static_cast<std::size_t>(i)].isCategory();
    m_value->setEnabled(variable);
    m_value->setText(variable ? m_vars[static_cast<std::size_t>(i)].value : QString());
}

// Writes the value box's trimmed text into the entry m_shown names. It returns true when there is
// nothing to store (no entry, an index out of range or a category) and after a store. It returns
// false with the reason shown and the entry left unchanged. An empty value is stored without a
// check.
bool VariableEditor::storeValue()
{
    const int i = m_shown;
    if (i < 0 || i >= static_cast<int>(m_vars.size()) || m_vars[static_cast<std::size_t>(i)].isCategory())
        return true;
    const QString value = m_value->text().trimmed();
    if (!value.isEmpty()) {
        if (const auto error = checkContent(QLatin1Char('[') + value + QLatin1Char(']'), m_registry)) {
            // The check sees one added '[' in front, so the error position is moved back by one:
            // position 5 in "[a+*b]" is reported as 4. The max keeps an error at the bracket
            // itself from going below 0.
            fail(contentErrorText(ContentError{error->message, std::max(0, error->position - 1)}));
            return false;
        }
    }
    m_message->clear();
    m_vars[static_cast<std::size_t>(i)].value = value;
    // Only the matching row's value column is updated; a rebuild would also reset the selection.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kIndexRole).toInt() == i)
            (*it)->setText(1, value);
    return true;
}

void VariableEditor::fail(const QString &message)
{
    m_message->setText(message);
}

bool VariableEditor::addCategory(const QString &name)
{
    // A name that dictionary::nameProblem objects to is refused with its message. Otherwise the
    // new category is selected at the index addCategory returns.
    if (const auto problem = dictionary::nameProblem(m_vars, name)) {
        fail(*problem);
        return false;
    }
    m_message->clear();
    rebuildTree(dictionary::addCategory(m_vars, name));
    return true;
}

bool VariableEditor::addVariable(const QString &name)
{
    // A leading blank is refused before the dictionary's own name check.
    if (name.trimmed().startsWith(QLatin1Char(' ')) || name.startsWith(QLatin1Char(' '))) {
        fail(QStringLiteral("变量名不能以空格开头"));
        return false;
    }
    if (const auto problem = dictionary::nameProblem(m_vars, name)) {
        fail(*problem);
        return false;
    }
    m_message->clear();
    // The pending value is stored before the rebuild, which resets m_shown and rereads every value
    // from m_vars.
    storeValue();
    const int category = dictionary::categoryOf(m_vars, currentIndex());
    // The new variable goes into the category of the current entry, starts with the empty-text
    // expression '' and is selected at the index it was given.
    rebuildTree(dictionary::addVariable(m_vars, category, name, QStringLiteral("''")));
    return true;
}

bool VariableEditor::renameCurrent(const QString &name)
{
    const int i = currentIndex();
    if (i < 0)
        return false;
    if (const auto problem = dictionary::nameProblem(m_vars, name, i)) {
        fail(*problem);
        return false;
    }
    m_message->clear();
    // Stored before renaming for the same reason as in addVariable: the rebuild would drop an
    // unstored edit.
    storeValue();
    dictionary::rename(m_vars, i, name);
    rebuildTree(i);
    return true;
}

void VariableEditor::deleteCurrent()
{
    const int i = currentIndex();
    if (i < 0)
        return;
    // Cleared so that the pending edit is not stored into the index that the next entry takes over
    // after removal.
    m_shown = -1;
    dictionary::remove(m_vars, i);
    // The same index stays selected, or the new last entry when the end was removed: with 3
    // entries, deleting index 2 selects 1. An emptied list gives -1, so nothing is selected.
    rebuildTree(std::min(i, static_cast<int>(m_vars.size()) - 1));
}

// Compares the tree's first column, where categories appear trimmed, against the trimmed name in
// any letter case; the first match wins, and no match leaves the selection as it was.
void VariableEditor::selectEntry(const QString &name)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->text(0).compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(*it);
            return;
        }
}

// The dialog closes only when the pending value passes the check; otherwise it stays open with the
// reason shown.
void VariableEditor::accept()
{
    if (storeValue())
        QDialog::accept();
}

} // namespace tallyon::designer
