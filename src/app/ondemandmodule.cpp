// Loading the program's modules on first use.
#include "ondemandmodule.h"

#include "programlocation.h"
#include "tallyonapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <map>
#include <memory>
#include <string>

namespace tallyon {

QFunctionPointer onDemandEntry(const char *moduleName, const char *entry, const QString &failure, QString *why)
{
    const auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        else
            reportError(failure, reason);
    };
    // Loaded modules stay: the screens they made live on.
    static std::map<std::string, std::unique_ptr<QLibrary>> loaded;
    std::unique_ptr<QLibrary> &module = loaded[moduleName];
    if (!module) {
        const location::Location where = programLocation(QCoreApplication::applicationFilePath());
        auto library = std::make_unique<QLibrary>(
            QDir(QString::fromStdString(where.libraryDir)).filePath(QString::fromLatin1(moduleName)));
        // Every symbol bound now: a module that does not fit the program
        // fails here with the name of what is missing, not in a screen.
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            fail(library->errorString());
            return nullptr;
        }
        module = std::move(library);
    }
    QFunctionPointer function = module->resolve(entry);
    if (!function)
        fail(module->errorString());
    return function;
}

} // namespace tallyon
