// ExpressionEditor: edits an object's content (literal text with [..]
// parts) with lists of the data's fields, the variables by category and the
// functions by category to insert, and a syntax check that puts the cursor
// on the fault. OK refuses content that does not compile.
#pragma once

#include "designerrules.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::designer {

class ExpressionEditor : public QDialog {
    Q_OBJECT
public:
    /// fields: the data's field names; variables: the dictionary (headings
    /// with a leading blank); extraVariables: the caller's names filed
    /// under " 用户变量" when the dictionary lacks them.
    ExpressionEditor(const QString &content, const QStringList &fields, const std::vector<Variable> &variables,
                     const QStringList &extraVariables, const report::FunctionRegistry &registry,
                     QWidget *parent = nullptr);

    QString content() const;
    /// Checks the content; shows the result and on a fault moves the cursor
    /// there. True when it compiles.
    bool check();
    void accept() override;

private:
    void insertItem(QTreeWidgetItem *item);
    void showDescription(QTreeWidgetItem *item);

    const report::FunctionRegistry &m_registry;
    QPlainTextEdit *m_edit;
    QTreeWidget *m_tree;
    QLabel *m_description;
    QLabel *m_result;
};

} // namespace tallyon::designer
