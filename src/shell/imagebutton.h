// ImageButton: the screens' picture button: an SVG image and/or a caption,
// a hot colour under the mouse, an optional face, a tag and the bottom
// bevel edge that marks the current page.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>

namespace tallyon {

/// Registers the shell's icons (":/icons/...") once; every user of the
/// icons calls it, since a static library's resources are not linked in
/// unless referenced.
void initShellIcons();

/// A flat button drawn from one of the program's SVG images.
class ImageButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(bool bevelBottom READ bevelBottom WRITE setBevelBottom)
public:
    explicit ImageButton(QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    /// The SVG drawn on the button (a resource path such as ":/icons/home.svg");
    /// drawn left of the caption, or centred when there is no caption.
    void setImage(const QString &svgPath, QSize size = {});
    QString image() const { return m_image; }

    /// Caption colours: normal and while the mouse is over the button.
    void setTextColors(const QColor &normal, const QColor &hot);
    /// A rounded face behind image and caption; an invalid colour draws none.
    void setFaceColors(const QColor &normal, const QColor &hot);

    /// The raised bottom edge that marks the current page's button.
    bool bevelBottom() const { return m_bevelBottom; }
    void setBevelBottom(bool on);

    /// Whether a disabled button is drawn faded (on by default; off for a
    /// picture that is disabled only so it takes no clicks).
    void setDimWhenDisabled(bool on) { m_dimDisabled = on; }

    bool isHot() const { return m_hot; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_tag = 0;
    QString m_image;
    QSize m_imageSize;
    QColor m_text = Qt::white;
    QColor m_hotText = QColor(0, 255, 255);
    QColor m_face;
    QColor m_hotFace;
    bool m_bevelBottom = false;
    bool m_hot = false;
    bool m_dimDisabled = true;
};

} // namespace tallyon
