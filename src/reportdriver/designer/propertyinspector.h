// PropertyInspector: the properties of the selected objects (or of the
// selected band). A row shows the value the selected objects share, or
// stays blank when they differ; a change applies to every selected object
// as one undoable step.
#pragma once

#include "designdocument.h"

#include <QWidget>

#include <functional>
#include <vector>

class QFormLayout;
class QLabel;
class QLineEdit;

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::designer {

class DesignScene;

class PropertyInspector : public QWidget {
    Q_OBJECT
public:
    PropertyInspector(DesignDocument &doc, DesignScene &scene, const report::FunctionRegistry &registry,
                      QWidget *parent = nullptr);

    /// Shows the current selection's values.
    void refresh();

signals:
    /// The content editor was asked for (the "…" button beside the content).
    void editContentRequested();

private:
    using Getter = std::function<QVariant(const ReportObject &)>;
    using Setter = std::function<void(ReportObject &, const QVariant &)>;
    using Applies = std::function<bool(const ReportObject &)>;
    struct Row {
        QWidget *editor = nullptr;
        Applies applies;
        std::function<void(const std::vector<const ReportObject *> &)> show;
    };

    void addText(const QString &name, const QString &label, Getter get, Setter set, Applies applies = {});
    void addNumber(const QString &name, const QString &label, Getter get, Setter set, double min, double max,
                   Applies applies = {});
    void addBool(const QString &name, const QString &label, Getter get, Setter set, Applies applies = {});
    void addChoice(const QString &name, const QString &label, const QStringList &items, Getter get, Setter set,
                   Applies applies = {});
    void addColor(const QString &name, const QString &label, Getter get, Setter set, Applies applies = {});
    void addContentRow();
    void addFontRow();
    void addFrameSides();
    void addPictureRow();
    void addBandRows();

    /// Applies set(value) to every selected object as one change.
    void apply(const QString &label, const Setter &set, const QVariant &value);
    std::vector<const ReportObject *> selected() const;

    DesignDocument &m_doc;
    DesignScene &m_scene;
    const report::FunctionRegistry &m_registry;
    QFormLayout *m_form;
    QFormLayout *m_bandForm;
    QWidget *m_objectBox;
    QWidget *m_bandBox;
    QLabel *m_title;
    QLabel *m_error;
    std::vector<Row> m_rows;
    std::vector<std::function<void(const Band &)>> m_bandRows;
    std::vector<ObjectRef> m_refs;
    bool m_updating = false;
};

} // namespace tallyon::designer
