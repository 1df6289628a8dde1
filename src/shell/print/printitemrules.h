// The print screen's rules without widgets: the header variables from the
// shop settings, report texts in quotes, the variables handed to the
// driver, and which template file is read.
#pragma once

#include "pagewellapi.h"
#include "programcontext.h"

#include <QString>

namespace tallyon {

/// A text as a report expression: in single quotes, inner quotes doubled.
QString quoteReportText(const QString &text);

/// "corpname", "corpaddr", "corptele" with the shop's name, address and
/// telephone as quoted texts, and "memberlink" with the shop's member link
/// when there is one (the receipt's QR).
pagewell::Variables headerVariables(const ShopSettingsRecord &settings, const QString &memberLink = {});

/// The variables as they cross to the driver: each pair stays one
/// variable whatever its value holds (line breaks included); a bare yes/no
/// (是, 否, as a screen's field expression gives a boolean field) becomes
/// a quoted text, since the report would read a bare word as a name.
pagewell::Variables boundaryVariables(const QList<QPair<QString, QString>> &vars);

/// The header variables followed by the caller's (the first of a repeated
/// name wins, so the caller cannot replace the shop's header).
pagewell::Variables combinedVariables(const pagewell::Variables &header, const pagewell::Variables &extra);

/// The fallback template's name in the template folder.
inline constexpr char kFallbackTemplate[] = "default.frf";

/// The template folder's file for a name (the folder ends with "/").
QString templateFilePath(const QString &templateDir, const QString &name);

/// Name of the folder, beside the template folder, that holds the read-only
/// copies of the shipped templates.
inline constexpr char kShippedTemplateFolder[] = "shipped-template";
/// The shipped copy of the template file templateFile (in the folder
/// kShippedTemplateFolder beside templateFile's folder).
QString shippedTemplatePath(const QString &templateFile);

/// What the print screen says about a template that cannot be shown.
QString templateLoadMessage(const QString &templateFile, const QString &reason, bool canRestore);

} // namespace tallyon
