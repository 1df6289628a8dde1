// StatusLine: one line of the main window's header status, a coloured
// bullet before a white text.
#pragma once

#include <QColor>
#include <QLabel>

namespace tallyon {

/// Keeps the line as plain text ("● " and the text, what text() and
/// accessibility read) and paints the bullet in its own colour: a
/// rich-text label would parse and lay out a document at every change.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    void setLine(const QColor &bullet, const QString &text);
    QColor bulletColour() const { return m_bullet; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_bullet;
};

} // namespace tallyon
