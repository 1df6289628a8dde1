// designer_screenshots: pictures of the report designer on the receipt
// template for docs/screens/: the window with the inspector, the content
// editor, the variable dictionary and the preview. Run under a display
// (xvfb-run -a) with the output folder as the argument.
#include "designpreview.h"
#include "designscene.h"
#include "designview.h"
#include "reportdesignerwindow.h"

#include "functionlibrary.h"
#include "functionregistry.h"
#include "templateio.h"

#include "variableeditor.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace tallyon;
using namespace tallyon::designer;

namespace {

// Takes four screenshots of the report designer opened on the receipt template and saves each as a
// PNG into the folder given as the only argument: the main window with a text object selected, the
// content editor, the variable dictionary and the preview. Both dialogs are modal, so before each
// opening call a 400 ms single-shot timer is armed. The timer fires inside the dialog's own event
// loop, fills the dialog, saves it and closes it, and that close lets the opening call return. The
// exit code is 2 for a wrong argument count, 1 if any picture failed, otherwise 0.
DataPacket billPacket()
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer}, {"cus_name", FieldType::Text, 40}, {"ywd_date", FieldType::DateTime},
                {"descript", FieldType::Text, 200}, {"amount", FieldType::Float}, {"presum", FieldType::Float}};
    p.rows.push_back({std::int64_t{7}, std::string("张三丰"), std::string("2026-12-12 10:30:00"),
                      std::string("洗剪吹、护理"), 38.0, 500.0});
    return p;
}

// Runs pending events and waits 300 ms so layout and painting have finished, then grabs only the
// widget's own pixels into the given file inside out. It prints whether the write worked and
// returns that, so the caller can count failures.
bool save(QWidget *w, const QDir &out, const char *file)
{
    QApplication::processEvents();
    QTest::qWait(300);
    const bool ok = w->grab().save(out.filePath(QString::fromLatin1(file)));
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(out.filePath(QString::fromLatin1(file))));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Exactly one argument, the output folder, is accepted; anything else prints the usage and
    // exits with 2, which keeps it apart from the 1 used for failed pictures.
    if (argc != 2) {
        std::fprintf(stderr, "usage: designer_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // A single standard function registry is handed to both the designer window and the preview.
    const report::FunctionRegistry functions = report::standardFunctionRegistry();
    const report::ReportTemplate tpl = report::readTemplateFile(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf"));
    // Variable values are expression source text, which is why each string value carries its own
    // single quotes.
    const report::VariableList vars{{QStringLiteral("corpname"), QStringLiteral("'悦美发艺'")},
                                    {QStringLiteral("corpaddr"), QStringLiteral("'杭州市幸福路 88 号'")},
                                    {QStringLiteral("corptele"), QStringLiteral("'0571-88886666'")}};
    // Each save adds 1 for a failure and 0 for success, through !ok.
    int failures = 0;
    ReportDesignerWindow window(tpl, billPacket(), vars, functions);
    window.resize(1240, 780);
    window.show();
    // A window that never became exposed is only reported; the run goes on and its grab is still
    // attempted.
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the designer was not shown\n");
    // The view is set to 125 % zoom and scrolled to its top so the picture starts at the first
    // band.
    window.view().setZoom(1.25);
    window.view().verticalScrollBar()->setValue(window.view().verticalScrollBar()->minimum());
    // The amount of the bill selected, so the inspector shows a text object.
    const auto &bands = window.document().reportTemplate().pages[0].bands;
    // Holds the index of the last MasterData band on the first page, or stays 0 if there is none.
    int data = 0;
    for (std::size_t i = 0; i < bands.size(); ++i)
        if (bands[i].type == BandType::MasterData)
            data = static_cast<int>(i);
    // Selecting object 10 of that band makes the inspector show its properties in the first
    // picture.
    window.scene().selectObjects({{0, data, 10}});
    failures += !save(&window, out, "designer-receipt.png");

    // The content editor over the designer, a function chosen and checked.
    QTimer::singleShot(400, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // The dialog is placed over the designer so that the full-screen grab shows both of them.
        dialog->move(window.geometry().left() + 180, window.geometry().top() + 150);
        auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("edExpression"));
        edit->setPlainText(QStringLiteral("金额：[FORMATFLOAT('#,##0.00', amount)] 元"));
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("treeInsert"));
        // MatchRecursive is used so that function entries nested under category items are also
        // found.
        const auto found = tree->findItems(QStringLiteral("FORMATFLOAT"), Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty()) {
            tree->setCurrentItem(found.front());
            tree->scrollToItem(found.front());
        }
        // The check button is optional; when it exists, its verdict is left on the dialog for the
        // picture.
        if (auto *check = dialog->findChild<QPushButton *>(QStringLiteral("btnCheck")))
            check->click();
        QApplication::processEvents();
        QTest::qWait(300);
        const QString file = out.filePath(QStringLiteral("designer-expression.png"));
        // grabWindow(0) captures the whole primary screen rather than the dialog alone, so the
        // designer behind it appears in the picture.
        const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
        failures += !ok;
        // Closing the dialog ends editContent(), and execution moves on to the next timer.
        dialog->close();
    });
    window.editContent();

    QTimer::singleShot(400, [&] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Only a VariableEditor gets an entry selected; any other modal dialog is saved as it
            // is.
            if (auto *editor = qobject_cast<VariableEditor *>(dialog))
                editor->selectEntry(QStringLiteral("memberlink"));
            failures += !save(dialog, out, "designer-variables.png");
            dialog->close();
        }
    });
    window.editVariables();

    // The preview is built from the document's current template, so it renders the design as the
    // window holds it and not the file on disk.
    DesignPreview preview(window.document().reportTemplate(), billPacket(), vars, functions, QString(), &window);
    preview.resize(620, 760);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        std::fprintf(stderr, "the preview was not shown\n");
    failures += !save(&preview, out, "designer-preview.png");
    return failures == 0 ? 0 : 1;
}
