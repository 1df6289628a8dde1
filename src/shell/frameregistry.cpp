// The table of registered frame factories.
#include "frameregistry.h"

#include <QHash>

namespace tallyon {

namespace {
QHash<QString, FrameFactory> &factories()
{
    static QHash<QString, FrameFactory> table;
    return table;
}
} // namespace

bool isFrameOfClass(const QObject *o, const QString &className)
{
    if (!o)
        return false;
    for (const QMetaObject *mo = o->metaObject(); mo; mo = mo->superClass()) {
        QString name = QString::fromLatin1(mo->className());
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        if (name == className)
            return true;
    }
    return false;
}

void FrameRegistry::set(const QString &className, FrameFactory factory)
{
    if (factory)
        factories().insert(className, std::move(factory));
    else
        factories().remove(className);
}

bool FrameRegistry::has(const QString &className)
{
    return factories().contains(className);
}

QWidget *FrameRegistry::create(const QString &className, const FrameRequest &request)
{
    const auto it = factories().constFind(className);
    if (it == factories().constEnd())
        return nullptr;
    return (*it)(request);
}

} // namespace tallyon
