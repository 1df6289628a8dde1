// TBox: a framed container: a one-pixel frame inset by its margins, and
// children laid out inside the frame and the paddings.
#pragma once

#include <QColor>
#include <QWidget>

namespace tallyon {

/// Framed box. An invalid BorderColor (the "no colour" value) draws no
/// frame; with the 3D look a second frame lies one pixel inside the first.
/// Children placed in a layout on the box keep to contentsRect().
class TBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(int MarginX READ MarginX WRITE setMarginX)
    Q_PROPERTY(int MarginY READ MarginY WRITE setMarginY)
    Q_PROPERTY(int PaddingX READ PaddingX WRITE setPaddingX)
    Q_PROPERTY(int PaddingY READ PaddingY WRITE setPaddingY)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE setCtl3D)
public:
    /// Red frame, 185 x 105, flat.
    explicit TBox(QWidget *parent = nullptr);

    QColor BorderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &c);
    int MarginX() const { return m_marginX; }
    void setMarginX(int v);
    int MarginY() const { return m_marginY; }
    void setMarginY(int v);
    int PaddingX() const { return m_paddingX; }
    void setPaddingX(int v);
    int PaddingY() const { return m_paddingY; }
    void setPaddingY(int v);
    bool Ctl3D() const { return m_ctl3D; }
    void setCtl3D(bool on);

    /// The caption; its mnemonic ('&' letter) focuses the first child.
    QString text() const { return m_text; }
    void setText(const QString &text);

    /// The frame's rectangle (bounds inset by the margins).
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void realign();

    QColor m_borderColor = Qt::red;
    int m_marginX = 0;
    int m_marginY = 0;
    int m_paddingX = 0;
    int m_paddingY = 0;
    bool m_ctl3D = false;
    QString m_text;
    int m_shortcutId = 0;
};

} // namespace tallyon
