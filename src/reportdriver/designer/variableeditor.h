// VariableEditor: the template's variable dictionary: categories, variables
// under them, add, rename, delete, and each value as an expression. Works on
// a copy; OK hands the edited list back for one undoable change.
#pragma once

#include "designerrules.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::designer {

class VariableEditor : public QDialog {
    Q_OBJECT
public:
    VariableEditor(std::vector<Variable> variables, const QStringList &fields, const report::FunctionRegistry &registry,
                   QWidget *parent = nullptr);

    const std::vector<Variable> &variables() const { return m_vars; }

    /// The actions of the buttons, also for tests: false with the reason
    /// shown when the name cannot be used.
    bool addCategory(const QString &name);
    bool addVariable(const QString &name);
    bool renameCurrent(const QString &name);
    void deleteCurrent();
    /// Selects the entry of that name (a category without its blank).
    void selectEntry(const QString &name);

    void accept() override;

private:
    void rebuildTree(int select);
    int currentIndex() const;
    void showCurrent();
    bool storeValue();
    void fail(const QString &message);

    std::vector<Variable> m_vars;
    QStringList m_fields;
    const report::FunctionRegistry &m_registry;
    QTreeWidget *m_tree;
    QLineEdit *m_value;
    QLabel *m_message;
    int m_shown = -1;
};

} // namespace tallyon::designer
