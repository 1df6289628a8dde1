// Loading the report driver by full path.
#include "pagewelllibrary.h"

#include <QDir>
#include <QLibrary>

#include <map>
#include <memory>

namespace tallyon {

// Returns the text that load throws in DriverLoadError when the library cannot be loaded; it is
// built from pagewell::kLibraryName, so the message names whatever file that constant holds.
QString PagewellLibrary::loadErrorText()
{
    return QStringLiteral("Unable to Load ") + QString::fromLatin1(pagewell::kLibraryName);
}

PagewellLibrary &PagewellLibrary::load(const QString &path)
{
    // Never unloaded: the preview windows it made live in the caller's
    // widgets, and their code and metaobjects are in the library.
    static std::map<QString, std::unique_ptr<PagewellLibrary>> loaded;
    // A later call with the same path string returns the same object, so every caller shares one
    // set of entry pointers; the key is compared as a QString, so a differently spelled path to
    // the same file gets its own entry.
    if (auto it = loaded.find(path); it != loaded.end())
        return *it->second;
    // After a successful load this QLibrary is never deleted, so the library stays mapped as long
    // as the static map that refers to it.
    auto *library = new QLibrary(path);
    // The loader resolves every symbol at load time rather than on first use.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        // On failure nothing is cached, so a later call with the same path tries to load again.
        delete library;
        throw DriverLoadError(loadErrorText().toStdString());
    }
    auto d = std::make_unique<PagewellLibrary>();
    d->path = path;
    // resolve gives null for a name the library lacks, so each pointer either points into the
    // library or stays null, and callers test each one before calling it.
    d->ShowFRP = reinterpret_cast<pagewell::ShowFRPFn>(library->resolve(pagewell::entry::ShowFRP));
    d->NextFRP = reinterpret_cast<pagewell::NextFRPFn>(library->resolve(pagewell::entry::NextFRP));
    d->PrevFRP = reinterpret_cast<pagewell::PrevFRPFn>(library->resolve(pagewell::entry::PrevFRP));
    d->PrintFRP = reinterpret_cast<pagewell::PrintFRPFn>(library->resolve(pagewell::entry::PrintFRP));
    d->ZoomFRP = reinterpret_cast<pagewell::ZoomFRPFn>(library->resolve(pagewell::entry::ZoomFRP));
    d->SetBounds = reinterpret_cast<pagewell::SetBoundsFn>(library->resolve(pagewell::entry::SetBounds));
    d->DesgnFRP = reinterpret_cast<pagewell::DesgnFRPFn>(library->resolve(pagewell::entry::DesgnFRP));
    d->setPgSize = reinterpret_cast<pagewell::SetPgSizeFn>(library->resolve(pagewell::entry::setPgSize));
    d->SetLinkKeyFRP = reinterpret_cast<pagewell::SetLinkKeyFRPFn>(library->resolve(pagewell::entry::SetLinkKeyFRP));
    d->SaveTemplateFRP = reinterpret_cast<pagewell::SaveTemplateFRPFn>(library->resolve(pagewell::entry::SaveTemplateFRP));
    d->RestoreTemplateFRP =
        reinterpret_cast<pagewell::RestoreTemplateFRPFn>(library->resolve(pagewell::entry::RestoreTemplateFRP));
    // The returned reference stays valid because the object lives on the heap behind its
    // unique_ptr and the map never erases.
    return *loaded.emplace(path, std::move(d)).first->second;
}

QString pagewellPath(const QString &programDir)
{
    // Joins programDir and the library's file name with QDir's separator handling.
    return QDir(programDir).filePath(QString::fromLatin1(pagewell::kLibraryName));
}

} // namespace tallyon
