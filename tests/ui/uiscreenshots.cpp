// ui_screenshots: pictures of Qt's own dialogs as the program shows them
// (in Chinese), for docs/screens/. Run under a display (xvfb-run -a), with
// the output folder as the argument.
#include "chineseui.h"
#include "tallyonapplication.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tallyon;

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    // A missing translation only prints a warning; the screenshots are still taken, just
    // untranslated.
    if (!installChineseUi(app))
        std::fprintf(stderr, "no Chinese translation at %s\n", qtChineseTranslationFile().toLocal8Bit().constData());
    const QDir out(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    // Shows the widget, waits for it to be exposed, grabs it and saves the PNG into the output
    // folder; only failed saves count as failures, since a window that was not exposed just prints
    // a warning.
    auto save = [&](QWidget *w, const char *file) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            std::fprintf(stderr, "%s was not shown\n", file);
        // Extra time for the dialog to lay out and paint before it is grabbed.
        QTest::qWait(400);
        const QString path = out.filePath(QString::fromLatin1(file));
        if (w->grab().save(path))
            std::printf("saved %s\n", path.toLocal8Bit().constData());
        else
            ++failures;
        w->hide();
    };
    {
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("打印"));
        save(&dialog, "qt-print-dialog.png");
    }
    {
        QTemporaryDir folder;
        // Each temporary QFile creates an empty file and closes it at once, so the dialog lists
        // sample entries.
        for (const char *name : {"会员名单.xlsx", "十二月消费.xlsx", "充值记录.xlsx"})
            QFile(folder.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
        QFileDialog dialog(nullptr, QStringLiteral("把选区另存为EXCELL文件"), folder.path(),
                           QStringLiteral("Excel 文件 (*.xlsx);;CSV 文件 (*.csv)"));
        // Forces Qt's own widget dialog rather than the platform one, so grab() captures it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.resize(760, 460);
        save(&dialog, "qt-file-dialog.png");
    }
    // Exit code 1 means at least one save failed; 2 is the usage error.
    return failures == 0 ? 0 : 1;
}
