// Lookup of handlers by name through the meta-object system.
#include "callback.h"

#include <QMetaMethod>
#include <QTimer>

namespace tallyon {

int findCallback(const QObject *link, const QString &name, int parameterType)
{
    if (!link)
        return -1;
    const QString wanted = name.left(kMaxCallbackName);
    // Most derived class first: its own methods lie from methodOffset() on.
    for (const QMetaObject *mo = link->metaObject(); mo; mo = mo->superClass()) {
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot)
                continue;
            if (m.parameterCount() != 1 || m.parameterType(0) != parameterType)
                continue;
            if (QString::fromLatin1(m.name()).compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

bool callByName(QObject *link, const QString &name, QObject *control)
{
    const int i = findCallback(link, name, QMetaType::QObjectStar);
    if (i < 0)
        return false;
    return link->metaObject()->method(i).invoke(link, Qt::DirectConnection, Q_ARG(QObject *, control));
}

bool callByName(QObject *link, const QString &name, const QString &text)
{
    const int i = findCallback(link, name, QMetaType::QString);
    if (i < 0)
        return false;
    return link->metaObject()->method(i).invoke(link, Qt::DirectConnection, Q_ARG(QString, text));
}

bool callByName(QObject *link, const QString &name, double amount)
{
    const int i = findCallback(link, name, QMetaType::Double);
    if (i < 0)
        return false;
    return link->metaObject()->method(i).invoke(link, Qt::DirectConnection, Q_ARG(double, amount));
}

void openOverlayLater(QObject *context, std::function<void()> open)
{
    QTimer::singleShot(0, context, std::move(open));
}

} // namespace tallyon
