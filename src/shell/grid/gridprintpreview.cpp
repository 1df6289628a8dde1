// The grid's print preview with Qt Print Support. Nothing else of this file
// may be needed by the program, which defines openGridPrintPreview itself,
// so that this member of the archive (and Print Support) stays out of it.
#include "gridprintpreview.h"

#include <QFont>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace tallyon {

QWidget *openGridPrintPreview(QWidget *window, const QFont &font, const QString &html)
{
    auto *dialog = new QPrintPreviewDialog(window);
    dialog->setObjectName(QStringLiteral("GridPrintPreview"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *document = new QTextDocument(dialog);
    document->setObjectName(QStringLiteral("GridPrintDocument"));
    document->setDefaultFont(font);
    document->setHtml(html);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, document,
                     [document](QPrinter *printer) { document->print(printer); });
    dialog->open();
    return dialog;
}

} // namespace tallyon
