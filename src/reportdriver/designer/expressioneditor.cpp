// The content editor of text, barcode and QR objects.
#include "expressioneditor.h"

#include "functionregistry.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace tallyon::designer {

namespace {

/// What a list entry inserts, kept in the item.
constexpr int kInsertRole = Qt::UserRole;
// Holds the text shown under the tree for the current entry.
constexpr int kDescriptionRole = Qt::UserRole + 1;

// Group rows are enabled but not selectable, and they carry no insert text, so inserting one does
// nothing.
QTreeWidgetItem *addGroup(QTreeWidgetItem *parent, const QString &caption)
{
    auto *item = new QTreeWidgetItem(parent, {caption});
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// An entry keeps what it inserts and its description under the two roles. Without a description,
// an empty text is stored and shown.
QTreeWidgetItem *addEntry(QTreeWidgetItem *parent, const QString &caption, const QString &insert,
                          const QString &description = {})
{
    auto *item = new QTreeWidgetItem(parent, {caption});
    item->setData(0, kInsertRole, insert);
    item->setData(0, kDescriptionRole, description);
    return item;
}

/// A name as an expression writes it: bare when it is a plain name, else
/// in brackets (a field "单 号" becomes [单 号]).
QString nameToken(const QString &name)
{
    // Any character other than a letter, a digit, '_' or '#' forces brackets: PAGE# stays bare,
    // and "合计-2" is bracketed for its hyphen. An empty name comes back empty, so its entry inserts
    // nothing.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#')))
            return QLatin1Char('[') + name + QLatin1Char(']');
    return name;
}

} // namespace

ExpressionEditor::ExpressionEditor(const QString &content, const QStringList &fields,
                                   const std::vector<Variable> &variables, const QStringList &extraVariables,
                                   const report::FunctionRegistry &registry, QWidget *parent)
    : QDialog(parent), m_registry(registry)
{
    setObjectName(QStringLiteral("fmExpression"));
    setWindowTitle(QStringLiteral("表达式"));
    resize(760, 460);

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("edExpression"));
    m_edit->setPlainText(content);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSize(11);
    m_edit->setFont(mono);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeInsert"));
    m_tree->setHeaderHidden(true);
    auto *fieldRoot = new QTreeWidgetItem(m_tree, {QStringLiteral("字段")});
    fieldRoot->setFlags(Qt::ItemIsEnabled);
    for (const QString &f : fields)
        addEntry(fieldRoot, f, nameToken(f), QStringLiteral("数据字段 %1").arg(f));

    auto *varRoot = new QTreeWidgetItem(m_tree, {QStringLiteral("变量")});
    varRoot->setFlags(Qt::ItemIsEnabled);
    // Variables keep their order. A category row opens a group that later variables fall under
    // until the next category; variables before any category sit directly under the root.
    QTreeWidgetItem *group = varRoot;
    QStringList known;
    for (const Variable &v : variables) {
        if (v.isCategory()) {
            group = addGroup(varRoot, v.name.trimmed());
            continue;
        }
        // Stored lowercased, so the caller-variable check below ignores case.
        known << v.name.toLower();
        addEntry(group, v.name, nameToken(v.name), QStringLiteral("变量 %1 = %2").arg(v.name, v.value));
    }
    QTreeWidgetItem *callerGroup = nullptr;
    // A caller variable that the template already defines is not listed twice. Its group is
    // created only when at least one caller variable remains.
    for (const QString &name : extraVariables) {
        if (known.contains(name.toLower()))
            continue;
        if (!callerGroup)
            callerGroup = addGroup(varRoot, QString::fromUtf16(report::kUserVariablesHeading).trimmed());
        addEntry(callerGroup, name, nameToken(name), QStringLiteral("调用方变量 %1").arg(name));
    }
    // The built-in page and line values come after all the groups, directly under the variable
    // root.
    addEntry(varRoot, QStringLiteral("PAGE#"), QStringLiteral("PAGE#"), QStringLiteral("当前页码"));
    addEntry(varRoot, QStringLiteral("TOTALPAGES"), QStringLiteral("TOTALPAGES"), QStringLiteral("总页数"));
    addEntry(varRoot, QStringLiteral("LINE#"), QStringLiteral("LINE#"), QStringLiteral("当前数据行号"));

    auto *funcRoot = new QTreeWidgetItem(m_tree, {QStringLiteral("函数")});
    funcRoot->setFlags(Qt::ItemIsEnabled);
    // Categories are keyed by name and created on first use; a function with an empty category
    // goes under the fallback group.
    std::map<QString, QTreeWidgetItem *> categories;
    for (const report::FunctionInfo *f : registry.functions()) {
        if (!f->listed)
            continue;
        const QString category = f->category.isEmpty() ? QStringLiteral("其它") : f->category;
        // The reference into the map slot lets a newly made group be stored back in the same step.
        QTreeWidgetItem *&cat = categories[category];
        if (!cat)
            cat = addGroup(funcRoot, category);
        // Functions with listed false are not shown. Those that take arguments insert with "()",
        // so insertItem can put the cursor between the parentheses.
        addEntry(cat, f->name, f->name + (f->maxArgs > 0 ? QStringLiteral("()") : QString()), f->description);
    }
    // The aggregates are added after the registered functions, into the same map slot, so they
    // join a registered category of that name if one exists.
    for (const char *agg : {"SUM", "COUNT", "AVG", "MIN", "MAX"}) {
        QTreeWidgetItem *&cat = categories[QStringLiteral("统计")];
        if (!cat)
            cat = addGroup(funcRoot, QStringLiteral("统计"));
        addEntry(cat, QString::fromLatin1(agg), QString::fromLatin1(agg) + QStringLiteral("()"),
                 QStringLiteral("%1(表达式)|本栏范围内各行的统计").arg(QString::fromLatin1(agg)));
    }
    m_tree->expandAll();

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(40);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblCheck"));
    m_result->setWordWrap(true);

    auto *insert = new QPushButton(QStringLiteral("插入"), this);
    insert->setObjectName(QStringLiteral("btnInsert"));
    auto *checkButton = new QPushButton(QStringLiteral("检查"), this);
    checkButton->setObjectName(QStringLiteral("btnCheck"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("内容（文字和 [表达式]）："), left));
    leftLayout->addWidget(m_edit, 1);
    leftLayout->addWidget(m_result);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_tree, 1);
    rightLayout->addWidget(m_description);
    rightLayout->addWidget(insert);
    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(checkButton);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // Double-clicking an entry inserts it; moving the current item only updates the description.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { insertItem(item); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { showDescription(item); });
    connect(insert, &QPushButton::clicked, this, [this] { insertItem(m_tree->currentItem()); });
    connect(checkButton, &QPushButton::clicked, this, [this] { check(); });
    // accepted reaches the overridden accept, so OK runs the check first.
    connect(buttons, &QDialogButtonBox::accepted, this, &ExpressionEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExpressionEditor::reject);
    m_edit->setFocus();
    // The cursor starts at the end of the existing content.
    m_edit->moveCursor(QTextCursor::End);
}

QString ExpressionEditor::content() const
{
    return m_edit->toPlainText();
}

void ExpressionEditor::insertItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Group rows and entries with no insert text do nothing.
    const QString token = item->data(0, kInsertRole).toString();
    if (token.isEmpty())
        return;
    QTextCursor cursor = m_edit->textCursor();
    // The text actually inserted comes from insertionText, given the whole content and the cursor
    // position. It can end in ']' after the token, as the checks below allow.
    const QString text = insertionText(content(), cursor.position(), token);
    cursor.insertText(text);
    // Inside a call's parentheses, so its arguments can be typed at once.
    if (text.endsWith(QStringLiteral("()")) || text.endsWith(QStringLiteral("()]"))) {
        // Steps back over ')' alone, or over ")]" when the text ends in ']'. So "SUM()]" leaves
        // the cursor between the parentheses.
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, text.endsWith(QLatin1Char(']')) ? 2 : 1);
        m_edit->setTextCursor(cursor);
    }
    m_edit->setFocus();
}

void ExpressionEditor::showDescription(QTreeWidgetItem *item)
{
    if (!item) {
        m_description->clear();
        return;
    }
    // Registered descriptions read "pattern|text".
    QString d = item->data(0, kDescriptionRole).toString();
    // Every '|' becomes a line break, so the pattern sits on its own line above the text.
    d.replace(QLatin1Char('|'), QStringLiteral("\n"));
    m_description->setText(d);
}

bool ExpressionEditor::check()
{
    // An empty optional means the content passed; otherwise it holds the error and its position.
    const auto error = checkContent(content(), m_registry);
    if (!error) {
        m_result->setStyleSheet(QStringLiteral("color: #1c6b2a;"));
        m_result->setText(QStringLiteral("表达式正确"));
        return true;
    }
    m_result->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_result->setText(contentErrorText(*error));
    QTextCursor cursor = m_edit->textCursor();
    // The error position is capped at the text length, so a position past the end still places the
    // cursor at the end.
    cursor.setPosition(std::min(error->position, static_cast<int>(content().size())));
    m_edit->setTextCursor(cursor);
    m_edit->setFocus();
    return false;
}

// OK closes the dialog only when the content checks out; otherwise the error shows and the dialog
// stays open.
void ExpressionEditor::accept()
{
    if (check())
        QDialog::accept();
}

} // namespace tallyon::designer
