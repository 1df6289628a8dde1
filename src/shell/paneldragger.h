// PanelDragger: lets the user move a panel inside its window by dragging
// the panel or one of its handles with the left button (the overlay panel
// and the frames shown in it).
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace tallyon {

class PanelDragger : public QObject {
    Q_OBJECT
public:
    /// Moves panel; panel itself is a handle. The dragger is owned by panel.
    explicit PanelDragger(QWidget *panel);
    /// Adds a widget whose left-button drags move the panel.
    void addHandle(QWidget *handle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_panel;
    QPoint m_pressGlobal;
    QPoint m_pressPos;
    bool m_dragging = false;
};

} // namespace tallyon
