// Font families with Chinese fallbacks, and palette helpers.
#include "shellfonts.h"

#include <QPalette>
#include <QWidget>

namespace tallyon {

namespace {
QFont makeFont(const QStringList &families, int px, bool bold)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Installed by the setup script; carries the Chinese glyphs.
QString cjkFamily()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}
} // namespace

QFont verdanaFont(int px, bool bold)
{
    return makeFont({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), cjkFamily()}, px, bold);
}

QFont heiFont(int px, bool bold)
{
    return makeFont({QStringLiteral("SimHei"), cjkFamily()}, px, bold);
}

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void setBackground(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace tallyon
