// The print screen's rules.
#include "printitemrules.h"

#include <QDir>
#include <QFileInfo>

namespace tallyon {

QString quoteReportText(const QString &text)
{
    // Doubles each single quote before wrapping, e.g. O'Brien becomes 'O''Brien'; an empty text
    // becomes ''.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

pagewell::Variables headerVariables(const ShopSettingsRecord &s, const QString &memberLink)
{
    // The order is fixed: corpname, corpaddr, corptele, then memberlink when given;
    // combinedVariables keeps this block ahead of the caller's.
    pagewell::Variables vars{
        {QStringLiteral("corpname"), quoteReportText(QString::fromStdString(s.CompanyName))},
        {QStringLiteral("corpaddr"), quoteReportText(QString::fromStdString(s.CompanyAddress))},
        {QStringLiteral("corptele"), quoteReportText(QString::fromStdString(s.CompanyPhone))},
    };
    // Without a link the template's own value stays (a placeholder address).
    if (!memberLink.isEmpty())
        vars.append({QStringLiteral("memberlink"), quoteReportText(memberLink)});
    return vars;
}

pagewell::Variables boundaryVariables(const QList<QPair<QString, QString>> &vars)
{
    pagewell::Variables out;
    out.reserve(vars.size());
    for (const auto &[name, value] : vars) {
        // The trimmed value is used only for the yes/no test and its quoted form, so " 是 " becomes
        // '是'; any other value, such as 12.5, passes untrimmed and unquoted because it is already
        // an expression.
        const QString v = value.trimmed();
        if (v == QStringLiteral("是") || v == QStringLiteral("否"))
            out.append({name, quoteReportText(v)});
        else
            out.append({name, value});
    }
    return out;
}

pagewell::Variables combinedVariables(const pagewell::Variables &header, const pagewell::Variables &extra)
{
    // Duplicate names are not removed here; both entries go to the driver in order.
    pagewell::Variables out = header;
    out.append(extra);
    return out;
}

QString templateFilePath(const QString &templateDir, const QString &name)
{
    // QDir::filePath returns an absolute name unchanged and joins a relative one to the folder.
    return QDir(templateDir).filePath(name);
}

} // namespace tallyon

namespace tallyon {

QString shippedTemplatePath(const QString &templateFile)
{
    const QFileInfo file(templateFile);
    QDir folder = file.absoluteDir();
    // Walks up one level, e.g. /app/templates/小票.frf gives /app, so the result is
    // /app/shipped-template/小票.frf.
    folder.cdUp();
    return folder.filePath(QString::fromLatin1(kShippedTemplateFolder) + QLatin1Char('/') + file.fileName());
}

QString templateLoadMessage(const QString &templateFile, const QString &reason, bool canRestore)
{
    // One arg call with three values fills %1, %2 and %3 in a single pass, so a percent sign
    // inside the file name or reason is not read as another placeholder.
    QString text = QStringLiteral("模板 %1 无法正常加载：%2。现在显示的是通用模板 %3。")
                       .arg(QFileInfo(templateFile).fileName(), reason, QString::fromLatin1(kFallbackTemplate));
    // The restore sentence is added only when the caller found a shipped copy it can restore.
    if (canRestore)
        text += QStringLiteral("可以点“恢复默认模板”换回程序自带的模板，无法加载的文件会另存备查。");
    return text;
}

} // namespace tallyon
