// ReportDesignerWindow: the modal designer window: page canvas with rulers,
// insert tools, band commands, align and size commands, clipboard, undo and
// redo, the property inspector, the content and variable editors and a
// preview. Nothing is saved from here: OK hands the template back to the
// caller, Cancel (or closing the window) drops the changes.
#pragma once

#include "designdocument.h"

#include "datapacket.h"
#include "reportrenderer.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>

#include <memory>

class QAction;
class QDialogButtonBox;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QComboBox;

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::designer {

class DesignScene;
class DesignView;
class PropertyInspector;

class ReportDesignerWindow : public QDialog {
    Q_OBJECT
public:
    /// tpl: the template to design; data: the caller's data (its fields are
    /// offered in the content editor, the preview uses its rows);
    /// variables: the caller's variables (offered and used in the preview).
    ReportDesignerWindow(report::ReportTemplate tpl, DataPacket data, report::VariableList variables,
                         const report::FunctionRegistry &registry, QWidget *parent = nullptr);
    ~ReportDesignerWindow() override;

    /// The QR link key the preview's DES uses where a template writes none
    /// (empty, as at first: the shared key).
    void setLinkKey(const QString &key) { m_linkKey = key; }

    DesignDocument &document() { return *m_doc; }
    DesignScene &scene() { return *m_scene; }
    DesignView &view() { return *m_view; }
    /// The template as designed now, in the file form.
    QByteArray templateBytes() const;

    /// The commands of the menus and tool bars (also what tests trigger).
    void addBand(BandType type);
    void removeSelectedBand();
    void moveSelectedBand(int direction);
    void deleteSelection();
    void copySelection();
    void cutSelection();
    void paste();
    void selectAllObjects();
    void align(Alignment how);
    void sameSize(SameSize how);
    void bringToFront();
    void sendToBack();
    /// Opens the content editor on the first selected object; true when a
    /// change was made.
    bool editContent();
    bool editVariables();
    void showPreview();

protected:
    /// Enter and Return apply the field being edited (the inspector's boxes
    /// take them) and never close the window: only 确定 hands the design back.
    void keyPressEvent(QKeyEvent *event) override;
    /// The first showing starts at the top of the first page.
    void showEvent(QShowEvent *event) override;

private:
    // The window is built one section at a time, in the order it shows them.
    QWidget *buildCanvas();
    QSplitter *buildWorkArea(QWidget *canvas);
    QDialogButtonBox *buildButtons();
    void buildActions();
    QMenu *buildMenus(QMenuBar *menus);
    void buildToolBar(QToolBar *tools, QMenu *addBandMenu);
    void connectScene();
    void updateActions();
    QAction *makeAction(const QString &name, const QString &text, const QKeySequence &key = {});
    /// Removes, reorders or appends objects of the current page as one step.
    void reorderSelected(bool toFront);
    QStringList fieldNames() const;
    QStringList callerVariableNames() const;

    const report::FunctionRegistry &m_registry;
    QString m_linkKey;
    std::unique_ptr<DesignDocument> m_doc;
    DataPacket m_data;
    report::VariableList m_variables;
    DesignScene *m_scene = nullptr;
    DesignView *m_view = nullptr;
    PropertyInspector *m_inspector = nullptr;
    QComboBox *m_zoom = nullptr;
    QComboBox *m_pages = nullptr;
    QHash<QString, QAction *> m_actions;
    bool m_shown = false;
};

} // namespace tallyon::designer
