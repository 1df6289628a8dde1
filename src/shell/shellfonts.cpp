// Font families with Chinese fallbacks, and palette helpers.
#include "shellfonts.h"

#include <QFontDatabase>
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

// The families of a list that the system has, looked up once: a family it
// lacks costs a fontconfig substitution for every font asked of it, and
// the screens ask for dozens while the main window is built. Compared with
// the installed names directly: asking for each one by name would cost
// the same substitution for each one missing.
QStringList installedFamilies(const QStringList &families)
{
    const QStringList installed = QFontDatabase::families();
    QStringList out;
    for (const QString &family : families)
        if (installed.contains(family, Qt::CaseInsensitive))
            out << family;
    return out.isEmpty() ? families : out;
}
} // namespace

QFont verdanaFont(int px, bool bold)
{
    static const QStringList families =
        installedFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), cjkFamily()});
    return makeFont(families, px, bold);
}

QFont heiFont(int px, bool bold)
{
    static const QStringList families = installedFamilies({QStringLiteral("SimHei"), cjkFamily()});
    return makeFont(families, px, bold);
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
