// The statistics screens for the program: loaded with the charts library
// (Qt Charts and Qt OpenGL behind it) from a module of the library folder
// when one of them first opens, so that no start maps them.
#include "chartscreens.h"
#include "programlocation.h"
#include "tallyonapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace tallyon {

namespace {

/// The module's entry, or nullptr after saying why it cannot be had. The
/// module stays loaded: its screens live on.
QFunctionPointer chartsEntry(const char *name)
{
    static QLibrary *module = nullptr;
    if (!module) {
        const location::Location where = programLocation(QCoreApplication::applicationFilePath());
        auto *library = new QLibrary(QDir(QString::fromStdString(where.libraryDir))
                                         .filePath(QString::fromLatin1(chartscreens::kModuleName)));
        // Every symbol bound now: a module that does not fit the program
        // fails here with the name of what is missing, not in a screen.
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            reportError(QStringLiteral("无法加载统计图表模块"), library->errorString());
            delete library;
            return nullptr;
        }
        module = library;
    }
    QFunctionPointer entry = module->resolve(name);
    if (!entry)
        reportError(QStringLiteral("无法加载统计图表模块"), module->errorString());
    return entry;
}

} // namespace

TfrConUtils *openConUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
{
    const auto open = reinterpret_cast<chartscreens::OpenConUtilsFn>(chartsEntry(chartscreens::kOpenConUtils));
    return open ? open(context, host, parentPanel) : nullptr;
}

TfrVipUtils *openVipUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
{
    const auto open = reinterpret_cast<chartscreens::OpenVipUtilsFn>(chartsEntry(chartscreens::kOpenVipUtils));
    return open ? open(context, host, parentPanel) : nullptr;
}

} // namespace tallyon
