// The administration screens' shared look.
#include "adminstyle.h"

#include "imagebutton.h"
#include "shellfonts.h"

#include <QLabel>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration lives in this file-scope
// helper that initAdminIcons calls.
static void initAdminIconResources() { Q_INIT_RESOURCE(adminicons); }

namespace tallyon::admin {

void initAdminIcons()
{
    // A function-local static is initialised exactly once, even with concurrent callers, so the
    // admin and shell icon resources are registered on the first call only and every later call
    // does nothing.
    static const bool done = [] {
        initAdminIconResources();
        initShellIcons();
        return true;
    }();
    (void)done;
}

QLabel *makeTitle(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(verdanaFont(19, true));
    setTextColor(label, titleColour());
    label->setGeometry(geometry);
    return label;
}

QLabel *makeNote(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(verdanaFont(14));
    setTextColor(label, QColor(110, 110, 110));
    label->setGeometry(geometry);
    return label;
}

ImageButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new ImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setFont(heiFont(16, true));
    button->setTextColors(Qt::white, QColor(0, 255, 255));
    button->setFaceColors(QColor(47, 83, 91), QColor(60, 104, 114));
    button->setGeometry(geometry);
    // StrongFocus lets the button take focus both by Tab and by click.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

ImageButton *makeIconButton(QWidget *parent, const char *name, const QString &icon, const QString &hint)
{
    // Registers the icons first, so the icon path resolves even for a button made before anything
    // else called initAdminIcons.
    initAdminIcons();
    auto *button = new ImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setImage(icon, QSize(18, 18));
    button->resize(26, 26);
    return button;
}

} // namespace tallyon::admin
