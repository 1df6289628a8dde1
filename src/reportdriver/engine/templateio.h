// Reading and writing templates in their XML form (docs/report-template.md).
#pragma once

#include "reporttemplate.h"

#include <QByteArray>
#include <QString>

namespace tallyon::report {

/// The format version this program writes and the highest it reads.
inline constexpr int kTemplateFormatVersion = 1;

/// Limits that keep a hostile file from exhausting memory or time.
inline constexpr int kMaxTemplateBytes = 64 * 1024 * 1024;
inline constexpr int kMaxPages = 64;
inline constexpr int kMaxBandsPerPage = 256;
inline constexpr int kMaxGroupLevels = 32;
inline constexpr int kMaxObjects = 50000;
inline constexpr int kMaxVariables = 10000;

/// Reads a template. Throws ReportError with a clear message for a file
/// that is empty, truncated or malformed XML, a file of another format
/// (an old binary template, any other document), a format version newer
/// than kTemplateFormatVersion, a value out of range or a limit exceeded.
/// Never reads outside the bytes given.
ReportTemplate readTemplate(const QByteArray &bytes);
/// Reads the file at path; a file that cannot be read throws ReportError.
ReportTemplate readTemplateFile(const QString &path);

/// The template as XML (UTF-8). Never fails.
QByteArray writeTemplate(const ReportTemplate &tpl);
/// Writes the template to path atomically: a temporary file in the same
/// folder, flushed, then renamed over path, so a failure leaves the old file
/// as it was. Throws ReportError when the folder is not writable or the
/// disk is full.
void saveTemplateFile(const ReportTemplate &tpl, const QString &path);

} // namespace tallyon::report
