// The smallest Qt program with the main window's size and one line of
// Chinese text: what a start-up of the program is measured against. The
// text is measured before the window shows, as a label's layout would, so
// that the fonts are found and loaded before the window is mapped, as they
// are for the program's main window.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace {

const QString kText = QStringLiteral("会员管理：消费单、充值与会员资料");

class Baseline : public QWidget {
public:
    Baseline() { m_textWidth = fontMetrics().horizontalAdvance(kText); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawText(QRect(40, 40, m_textWidth, 40), Qt::AlignLeft | Qt::AlignVCenter, kText);
    }

private:
    int m_textWidth = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Baseline window;
    window.resize(980, 640);
    window.show();
    return QApplication::exec();
}
