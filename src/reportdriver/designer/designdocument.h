// DesignDocument: the template being designed and its undo stack. Every
// change goes through a command, so each can be undone and redone.
#pragma once

#include "designerrules.h"

#include <QObject>
#include <QUndoStack>

#include <utility>
#include <vector>

namespace tallyon::designer {

class DesignDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignDocument(ReportTemplate tpl, QObject *parent = nullptr);

    const ReportTemplate &reportTemplate() const { return m_tpl; }
    QUndoStack *undoStack() { return &m_undo; }

    /// The object at ref; ref must be valid (isValid).
    const ReportObject &object(const ObjectRef &ref) const;
    bool isValid(const ObjectRef &ref) const;
    const Band &band(int page, int band) const;

    /// Changes objects in place (geometry, properties); refs stay valid.
    /// Nothing is pushed when no value differs.
    void changeObjects(const QString &what, const std::vector<std::pair<ObjectRef, ReportObject>> &changes);
    /// Replaces a whole page (objects added, removed or reordered, bands
    /// added, removed or moved); select is selected after redo.
    void changePage(const QString &what, int page, ReportPage newPage, std::vector<ObjectRef> select = {});
    /// Changes a band's own properties (height, name, stretch...), not its
    /// objects.
    void changeBand(const QString &what, int page, int band, const Band &properties);
    void changeVariables(const QString &what, std::vector<Variable> variables);

    // Applied by the commands.
    void applyObjects(const std::vector<std::pair<ObjectRef, ReportObject>> &values);
    void applyPage(int page, const ReportPage &value, const std::vector<ObjectRef> &select);
    void applyBand(int page, int band, const Band &properties);
    void applyVariables(const std::vector<Variable> &variables);

signals:
    void objectsChanged(const std::vector<tallyon::designer::ObjectRef> &refs);
    /// The page's bands or objects were rebuilt; select what to select.
    void pageChanged(int page, const std::vector<tallyon::designer::ObjectRef> &select);
    void variablesChanged();

private:
    ReportTemplate m_tpl;
    QUndoStack m_undo;
};

} // namespace tallyon::designer
