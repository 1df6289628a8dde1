// TransPanel: the translucent cover laid over the pages while an overlay or
// an inner frame is shown; it takes the clicks meant for what lies below.
#pragma once

#include <QColor>
#include <QWidget>

namespace tallyon {

class TransPanel : public QWidget {
    Q_OBJECT
public:
    explicit TransPanel(QWidget *parent = nullptr);
    /// The dimming colour (black at alpha 110 unless changed).
    void setShade(const QColor &shade);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_shade{0, 0, 0, 110};
};

} // namespace tallyon
