// The entries of libpagewell.so and the C++ types that cross the library
// boundary. The program loads the library with dlopen and looks each entry up
// by its C name; both sides are built by the same compiler against the same
// Qt, so Qt value types and widget pointers pass as they are.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tallyon::pagewell {

/// The caller's report variables: name and value (an expression text: texts
/// in single quotes, numbers bare with "." as decimal mark), in order. When
/// a name occurs twice the first pair counts.
using Variables = QList<QPair<QString, QString>>;

/// Told the number of each page while ShowFRP prepares a report: the page
/// number for a one-pass report, page × 100 / total pages (a percentage) in
/// the final pass of a two-pass report, nothing in its first pass.
using ProgressProc = void (*)(int value);

/// The designer the driver hands DesgnFRP's work to, once one is installed:
/// edits tpl (a template file's bytes) with the data packet and variables,
/// returns the edited template's bytes, or nothing when the user cancelled.
using DesignerProc = bool (*)(const QByteArray &tpl, const QByteArray &data, const Variables &vars, QByteArray &edited);

// Every entry reports a failure (unreadable template or data, a sort field
// the data lack, a report error) by throwing std::exception (the engine's
// ReportError derives from std::runtime_error); the message is for the user.

/// Shows the report prepared from tpl (template file bytes), data (a data
/// packet as encodePacket writes it; empty: no rows) and vars (may be null).
/// With a parent the preview window is made in *form when that is empty
/// (owned by parent) and reused otherwise, laid over the parent's client
/// area; the window is returned. Without a parent the report is shown in a
/// modal window that is gone when this returns: *form is left empty and
/// null is returned. onProgress may be null.
using ShowFRPFn = QWidget *(*)(const QByteArray *tpl, const QByteArray *data, QWidget *parent, QPointer<QWidget> *form,
                               ProgressProc onProgress, const Variables *vars);
/// Moves the preview to the next / previous page. A null form does nothing.
using NextFRPFn = void (*)(QWidget *form);
using PrevFRPFn = void (*)(QWidget *form);
/// Opens the print dialog (printer, copies, collation, page range) and
/// prints the prepared pages as chosen; nothing without pages or printers.
using PrintFRPFn = void (*)(QWidget *form);
/// Opens the zoom menu just below anchor.
using ZoomFRPFn = void (*)(QWidget *form, QWidget *anchor);
/// Places control at (left, top)-(right, bottom), exclusive right/bottom,
/// in its parent's client coordinates, and repaints it.
using SetBoundsFn = void (*)(QWidget *control, int left, int top, int right, int bottom);
/// Opens the designer on tpl with data and vars (vars may be null). Returns
/// the edited template (the caller deletes it); null when the user
/// cancelled. The caller's variables only serve the designer's lists and
/// preview: in the result a variable the template had keeps its own value
/// (its default), one it did not have is left out, unless the user changed
/// it in the designer. When nothing was changed the result is tpl byte for
/// byte. Throws when no designer is installed or tpl cannot be read.
using DesgnFRPFn = QByteArray *(*)(const QByteArray *tpl, const QByteArray *data, const Variables *vars);
/// Prepares tpl with data and vars and prints every page, one copy, to the
/// current printer (see SelectPrinterFRP), without a dialog. Returns 0.
using PrintFRP2Fn = int (*)(const QByteArray *tpl, const QByteArray *data, const Variables *vars);
/// The page setup dialog on the template file fileName: true when the user
/// confirmed and the file was rewritten (atomically), false when cancelled
/// (the file is untouched). Throws when the file cannot be read or written.
using SetPgSizeFn = bool (*)(const QString *fileName);
/// Replaces the template file fileName by tpl safely: a temporary file read
/// back by the engine, then the previous file kept as fileName + ".bak" and
/// the new one renamed over it. Throws (message for the user) when tpl
/// does not load or the folder cannot take it; the file is then as it was.
using SaveTemplateFRPFn = void (*)(const QString *fileName, const QByteArray *tpl);
/// Puts the shipped template shippedFile in place of fileName, the file
/// there renamed aside first; *keptAside (may be null) gets its new name
/// (empty when there was none). Throws when the shipped copy is missing or
/// does not load or the folder cannot be written (fileName is then back).
using RestoreTemplateFRPFn = void (*)(const QString *fileName, const QString *shippedFile, QString *keptAside);
/// Makes name the current printer of PrintFRP2 ("" the system's default
/// printer; "pdf:" followed by a path prints into that PDF file). Returns
/// false, keeping the current printer, for a printer that is not installed.
using SelectPrinterFRPFn = bool (*)(const QString *name);
/// Installs the designer DesgnFRP opens (null removes it). The library's own
/// designer is installed when it loads.
using InstallDesignerFRPFn = void (*)(DesignerProc designer);
/// The key the templates' DES function uses when a call names none: the
/// shop's QR link key, so that a link printed by a template opens on the
/// landing page. An empty text keeps the built-in key.
using SetLinkKeyFRPFn = void (*)(const QString *key);

/// The library's file name in the program folder.
inline constexpr char kLibraryName[] = "libpagewell.so";

/// Entry names, looked up with dlsym.
namespace entry {
inline constexpr char ShowFRP[] = "ShowFRP";
inline constexpr char NextFRP[] = "NextFRP";
inline constexpr char PrevFRP[] = "PrevFRP";
inline constexpr char PrintFRP[] = "PrintFRP";
inline constexpr char ZoomFRP[] = "ZoomFRP";
inline constexpr char SetBounds[] = "SetBounds";
inline constexpr char DesgnFRP[] = "DesgnFRP";
inline constexpr char PrintFRP2[] = "PrintFRP2";
inline constexpr char setPgSize[] = "setPgSize";
inline constexpr char SelectPrinterFRP[] = "SelectPrinterFRP";
inline constexpr char InstallDesignerFRP[] = "InstallDesignerFRP";
inline constexpr char SetLinkKeyFRP[] = "SetLinkKeyFRP";
inline constexpr char SaveTemplateFRP[] = "SaveTemplateFRP";
inline constexpr char RestoreTemplateFRP[] = "RestoreTemplateFRP";
} // namespace entry

/// Event the preview window releases itself on (after it is handled).
inline constexpr int kKillPreviewEvent = 1632;

} // namespace tallyon::pagewell
