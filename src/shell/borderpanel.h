// BorderPanel: a white panel with a single one-pixel line on its edge and a
// border width of free space inside it (the main window's overlay panel).
#pragma once

#include <QColor>
#include <QWidget>

namespace tallyon {

class BorderPanel : public QWidget {
    Q_OBJECT
public:
    explicit BorderPanel(QWidget *parent = nullptr);

    /// Space between the line and the contents; contentsRect() is the
    /// panel inset by the line and this width.
    void setBorderWidth(int width);
    int borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_borderWidth = 0;
    QColor m_line{Qt::black};
};

} // namespace tallyon
