// Shared controls of the bill screens.
#include "billwidgets.h"

#include "imagebutton.h"
#include "shellfonts.h"

#include <QLabel>

// Kept at file scope, outside the namespace, because Q_INIT_RESOURCE declares the resource's init
// function where the macro is used.
static void initBillIconResources() { Q_INIT_RESOURCE(billicons); }

namespace tallyon::bills {

namespace {

QString iconPath(const char *icon)
{
    return QStringLiteral(":/bills/billicons/") + QString::fromLatin1(icon);
}

} // namespace

void initBillIcons()
{
    // A function-local static is initialised only once, so the resources are registered on the
    // first call only. initShellIcons still runs on every call.
    static const bool done = [] {
        initBillIconResources();
        return true;
    }();
    (void)done;
    initShellIcons();
}

ImageButton *makeActionButton(QWidget *parent, const char *name, const QString &caption, const char *icon)
{
    // Each maker registers the icons itself, so the icon path resolves even when
    // registerBillScreens has not run.
    initBillIcons();
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(caption);
    b->setFont(verdanaFont(15, true));
    b->setImage(iconPath(icon), QSize(18, 18));
    b->setTextColors(Qt::white, QColor(0, 255, 255));
    b->setFaceColors(QColor(47, 83, 91), QColor(60, 104, 114));
    return b;
}

ImageButton *makeFlatButton(QWidget *parent, const char *name, const QString &hint, const char *icon)
{
    initBillIcons();
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setImage(iconPath(icon), QSize(24, 24));
    b->setTextColors(QColor(0, 89, 132), QColor(255, 128, 0));
    return b;
}

QLabel *makeTitle(QWidget *parent, const QString &caption)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QStringLiteral("Label1"));
    l->setFont(verdanaFont(19, true));
    setTextColor(l, QColor(255, 128, 0));
    return l;
}

QLabel *makeCaption(QWidget *parent, const char *name, const QString &caption, int x, int y, int w)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(verdanaFont(15));
    setTextColor(l, QColor(90, 90, 90));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The height is fixed at 30 pixels, with the text right-aligned inside the given width.
    l->setGeometry(x, y, w, 30);
    return l;
}

} // namespace tallyon::bills
