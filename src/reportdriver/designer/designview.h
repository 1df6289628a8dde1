// DesignView: the canvas view with zoom (Ctrl + wheel, the zoom list) and
// rubber band selection; DesignRuler: a millimetre ruler beside it.
#pragma once

#include <QGraphicsView>
#include <QWidget>

namespace tallyon::designer {

class DesignView : public QGraphicsView {
    Q_OBJECT
public:
    explicit DesignView(QGraphicsScene *scene, QWidget *parent = nullptr);

    /// 1.0 shows a millimetre as large as on paper.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    /// Scrolls to the top of the scene (the top of the page) and, when the
    /// page is wider than the view, its left edge.
    void scrollToPageTop();

signals:
    /// The zoom or the scrolled position changed (the rulers follow).
    void viewChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_zoom = 1.0;
};

class DesignRuler : public QWidget {
    Q_OBJECT
public:
    DesignRuler(Qt::Orientation orientation, DesignView *view, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    DesignView *m_view;
};

} // namespace tallyon::designer
