// Qt's Chinese translation, the Chinese locale and the tidying of dialog
// pop-ups.
#include "chineseui.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tallyon {

namespace {

/// Hides the completion pop-ups of a dialog when the dialog hides. Qt's
/// file dialog leaves its file-name completer's pop-up open when the dialog
/// is accepted while the pop-up shows; the pop-up then floats over the
/// program and takes the next click.
class DialogPopupTidier : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            if (auto *dialog = qobject_cast<QDialog *>(watched)) {
                for (QCompleter *completer : dialog->findChildren<QCompleter *>())
                    if (QAbstractItemView *popup = completer->popup(); popup && popup->isVisible())
                        popup->hide();
            }
        }
        return false;
    }
};

} // namespace

QString qtChineseTranslationFile()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

bool installChineseUi(QCoreApplication &app)
{
    static const char *kInstalled = "tallyonChineseUi";
    if (app.property(kInstalled).isValid())
        return app.property(kInstalled).toBool();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    app.installEventFilter(new DialogPopupTidier(&app));
    auto *translator = new QTranslator(&app);
    const bool loaded = translator->load(qtChineseTranslationFile());
    if (loaded)
        app.installTranslator(translator);
    else
        delete translator;
    app.setProperty(kInstalled, loaded);
    return loaded;
}

} // namespace tallyon
