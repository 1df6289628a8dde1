// The designer window used as a person would, offscreen: bands, objects,
// the content editor, arrow keys, undo and redo, the inspector, the
// clipboard, OK and Cancel. What OK returns is printed with tallyon-report
// and read back with pdftotext.
#include "designpreview.h"
#include "designscene.h"
#include "designitems.h"
#include "designtemplate.h"
#include "designview.h"
#include "expressioneditor.h"
#include "reportdesignerwindow.h"
#include "variableeditor.h"

#include "datapacket.h"
#include "functionregistry.h"
#include "templateio.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QWheelEvent>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyon;
using namespace tallyon::designer;
using tallyon::report::FunctionRegistry;

namespace {

// Drives ReportDesignerWindow and its dialogs through real mouse, key and wheel events, then
// checks the document's template and undo stack after each step. The DesignerWindowTest fixture
// opens a window with a fixed one-row bill packet, three caller variables and the core function
// registry. Its helpers turn band-relative millimetres into viewport points, click objects and
// fire actions by object name. Modal dialogs are handled by onNextModal, which has to be armed
// before the step that opens them. One test writes OK's template and the packet to disk, prints
// them with the report tool and reads the PDF back with pdftotext.
QString receiptPath()
{
    return QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf");
}

// Six fields and one row holding one value per field, in the same order; the print test expects
// this row's cus_name value merged into the typed footer text.
DataPacket billPacket()
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer}, {"cus_name", FieldType::Text, 40}, {"ywd_date", FieldType::DateTime},
                {"descript", FieldType::Text, 200}, {"amount", FieldType::Float}, {"presum", FieldType::Float}};
    p.rows.push_back({std::int64_t{7}, std::string("张三丰"), std::string("2026-12-12 10:30:00"),
                      std::string("洗剪吹"), 38.0, 500.0});
    return p;
}

// Values are expression source, so string values are quoted; the print test passes the same
// corpname value to the report tool on its command line.
report::VariableList callerVariables()
{
    return {{QStringLiteral("corpname"), QStringLiteral("'悦美发艺'")},
            {QStringLiteral("corpaddr"), QStringLiteral("'幸福路 88 号'")},
            {QStringLiteral("corptele"), QStringLiteral("'0571-88886666'")}};
}

/// Runs body on the modal dialog that opens next (from inside its exec).
void onNextModal(std::function<void(QWidget *)> body)
{
    // A zero delay is enough, because the timer only runs once an event loop spins, and the first
    // loop to spin is the dialog's exec. ASSERT_NE inside this void lambda only returns from the
    // lambda, so a missing dialog records a failure and body is skipped.
    QTimer::singleShot(0, [body] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, w);
        body(w);
    });
}

/// Types text into a widget key by key; characters beyond ASCII arrive as
/// key events carrying their text, as an input method delivers them.
void typeText(QWidget *widget, const QString &text)
{
    // ASCII characters go through keyClick with their Latin-1 char; any other character becomes a
    // Key_unknown click that carries the character as its text, which text widgets insert.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    // EXPECT rather than ASSERT is used, so a missing child records a failure naming it and the
    // caller receives nullptr.
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
}

/// The core functions the windows under test offer, made once.
const FunctionRegistry &coreFunctions()
{
    // The function-local static is built on the first call and lives until exit, so every window
    // in every test gets this same registry object.
    static const FunctionRegistry r = report::coreFunctionRegistry();
    return r;
}

class DesignerWindowTest : public ::testing::Test {
protected:
    void open(report::ReportTemplate tpl)
    {
        // Assigning m_window destroys any earlier window first. The ASSERT below only ends open()
        // itself: the failure is recorded, but the calling test body keeps running.
        m_window = std::make_unique<ReportDesignerWindow>(std::move(tpl), billPacket(), callerVariables(),
                                                          coreFunctions());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void openReceipt() { open(report::readTemplateFile(receiptPath())); }

    ReportDesignerWindow &w() { return *m_window; }
    // This is read fresh on every call, so band and object indexes taken from it reflect the
    // latest edit.
    const report::ReportPage &page() { return w().document().reportTemplate().pages.front(); }
    QUndoStack &undo() { return *w().document().undoStack(); }
    // The action is looked up by object name and must exist and be enabled before it is triggered,
    // so every call also checks that the action is enabled.
    void trigger(const char *action)
    {
        QAction *a = w().findChild<QAction *>(QString::fromLatin1(action));
        ASSERT_NE(nullptr, a) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // Returns the index of the first band of that type on the first page, or -1 if there is none.
    int bandIndex(BandType type)
    {
        for (std::size_t i = 0; i < page().bands.size(); ++i)
            if (page().bands[i].type == type)
                return static_cast<int>(i);
        return -1;
    }
    /// Viewport position of a point in a band's area (mm from its top left).
    QPoint inBand(int band, QPointF mm)
    {
        // Scene units are millimetres, as the zoom test measures, so mm is added to the band
        // area's top-left corner before mapping into the viewport. For example, inBand(data, (22,
        // 5)) is the top-left corner of an object at x 22, y 5 in that band.
        return w().view().mapFromScene(w().scene().bandArea(band).topLeft() + mm);
    }
    QWidget *viewport() { return w().view().viewport(); }
    void clickObject(const ObjectRef &ref, Qt::KeyboardModifiers mods = {})
    {
        const report::ReportObject &o = w().document().object(ref);
        // The click lands 1 mm in from the object's left edge at half its height, inside the
        // object rather than on a corner handle.
        QTest::mouseClick(viewport(), Qt::LeftButton, mods, inBand(ref.band, QPointF(o.x + 1, o.y + o.height / 2)));
    }
    const report::ReportObject &object(const ObjectRef &ref) { return w().document().object(ref); }

    std::unique_ptr<ReportDesignerWindow> m_window;
};

// status holds the exit code, or -1 when the process did not exit normally; out holds stdout
// followed by stderr.
struct ToolRun {
    int status;
    QString out;
};

ToolRun run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits for up to 60 s; a process that crashed or was still running gets no normal exit status
    // and so reports -1.
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// The walk of a shop owner adding a footer line to the receipt: every step
// undone and redone, and OK's template printed.
TEST_F(DesignerWindowTest, AddBandInsertTextTypeExpressionMoveUndoRedoAndPrint)
{
    openReceipt();
    const std::size_t bandsBefore = page().bands.size();

    // Add a band.
    trigger("actBand_pagefooter");
    // Adding a band is a single undo step, and the undo action's text is labelled with the page
    // footer's name.
    ASSERT_EQ(bandsBefore + 1, page().bands.size());
    EXPECT_EQ(QStringLiteral("撤销 添加页脚"), w().findChild<QAction *>(QStringLiteral("actUndo"))->text());
    undo().undo();
    EXPECT_EQ(bandsBefore, page().bands.size());
    undo().redo();
    const int footer = bandIndex(BandType::PageFooter);
    ASSERT_GE(footer, 0);
    // Once a page footer exists, its action is disabled, so a second one cannot be added.
    EXPECT_FALSE(w().findChild<QAction *>(QStringLiteral("actBand_pagefooter"))->isEnabled());

    // Insert a text object with the tool and a click on the band.
    trigger("actInsertText");
    // The click at (5.2, 2.1) mm is snapped to the millimetre grid, giving (5, 2).
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, inBand(footer, QPointF(5.2, 2.1)));
    ASSERT_EQ(1u, page().bands[footer].objects.size());
    const ObjectRef ref{0, footer, 0};
    EXPECT_EQ(5, object(ref).x); // snapped to the millimetre grid
    EXPECT_EQ(2, object(ref).y);
    undo().undo();
    EXPECT_TRUE(page().bands[footer].objects.empty());
    undo().redo();
    ASSERT_EQ(1u, page().bands[footer].objects.size());
    // Redoing the insertion selects the new object again.
    EXPECT_EQ(std::vector<ObjectRef>{ref}, w().scene().selectedObjects());

    // Type an expression with a field in the content editor.
    onNextModal([](QWidget *dialog) {
        auto *edit = child<QPlainTextEdit>(dialog, "edExpression");
        edit->selectAll();
        typeText(edit, QStringLiteral("会员[cus_name]光临"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QToolButton>(&w(), "btnEditText"), Qt::LeftButton);
    EXPECT_EQ(QStringLiteral("会员[cus_name]光临"), object(ref).text);
    undo().undo();
    EXPECT_EQ(QStringLiteral("文本"), object(ref).text);
    undo().redo();
    EXPECT_EQ(QStringLiteral("会员[cus_name]光临"), object(ref).text);

    // Move it with the arrow keys: each key one step.
    w().view().setFocus();
    QTest::keyClick(&w().view(), Qt::Key_Right);
    QTest::keyClick(&w().view(), Qt::Key_Right);
    QTest::keyClick(&w().view(), Qt::Key_Down);
    // Two Right presses from 5 give 7 and one Down from 2 gives 3. Each key is its own undo step,
    // undone in reverse order: first the Down, then one Right.
    EXPECT_EQ(7, object(ref).x);
    EXPECT_EQ(3, object(ref).y);
    EXPECT_EQ(QStringLiteral("撤销 移动"), w().findChild<QAction *>(QStringLiteral("actUndo"))->text());
    undo().undo();
    EXPECT_EQ(2, object(ref).y);
    undo().undo();
    EXPECT_EQ(6, object(ref).x);
    undo().redo();
    undo().redo();
    EXPECT_EQ(7, object(ref).x);
    EXPECT_EQ(3, object(ref).y);
    // Shift + arrow resizes.
    QTest::keyClick(&w().view(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(31, object(ref).width);

    // OK returns a template that prints the new text.
    QTest::mouseClick(child<QPushButton>(&w(), "btnOK"), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, w().result());
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("receipt.frf"));
    const QString packet = dir.filePath(QStringLiteral("bill.packet"));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    {
        QFile f(tpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(w().templateBytes());
        QFile p(packet);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        const std::string bytes = encodePacket(billPacket());
        p.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // The tool is given the template, the encoded packet and corpname as a --var, and writes the
    // PDF to pdf.
    const ToolRun report = run(QStringLiteral(TALLYON_REPORT_TOOL),
                               {tpl, QStringLiteral("--packet"), packet, QStringLiteral("--var"),
                                QStringLiteral("corpname='悦美发艺'"), QStringLiteral("-o"), pdf});
    ASSERT_EQ(0, report.status) << report.out.toStdString();
    // -layout keeps the text of a line together, and "-" sends the result to stdout, where run
    // collects it.
    const ToolRun text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(0, text.status);
    // The field in the typed expression has been replaced by the row's cus_name value.
    EXPECT_TRUE(text.out.contains(QStringLiteral("会员张三丰光临"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("悦美发艺"))) << text.out.toStdString();
}

TEST_F(DesignerWindowTest, InvalidExpressionIsRefusedWithItsPosition)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef ref{0, data, 1}; // 单号: [row_id]
    clickObject(ref);
    ASSERT_EQ(std::vector<ObjectRef>{ref}, w().scene().selectedObjects());
    const QString before = object(ref).text;

    // In the content editor: OK stays refused, the cursor on the fault.
    QString shown;
    // The -1 sentinel, together with the other defaults, makes the checks fail if the dialog body
    // never ran.
    int cursor = -1;
    bool stillOpen = false;
    // Results are captured by reference and read after btnEditText's click returns, once the
    // dialog has closed.
    onNextModal([&](QWidget *dialog) {
        auto *edit = child<QPlainTextEdit>(dialog, "edExpression");
        edit->selectAll();
        // The '+' has no right operand. Counting from 0, "单号 [row_id + ]" has its "]" at index 13,
        // so the message names the 14th character.
        typeText(edit, QStringLiteral("单号 [row_id + ]"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        // OK must leave the dialog visible while the expression is invalid.
        stillOpen = dialog->isVisible();
        shown = child<QLabel>(dialog, "lblCheck")->text();
        cursor = edit->textCursor().position();
        // Cancel closes the dialog without changing the object's text.
        QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QToolButton>(&w(), "btnEditText"), Qt::LeftButton);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(QStringLiteral("第 14 个字符"), shown.left(8)) << shown.toStdString();
    EXPECT_EQ(13, cursor); // the "]" where an operand is missing
    EXPECT_EQ(before, object(ref).text);

    // Typed into the inspector: refused as well, with the place.
    auto *edText = child<QLineEdit>(&w(), "edText");
    edText->setFocus();
    edText->selectAll();
    typeText(edText, QStringLiteral("[COPY(descript, 1]"));
    // Return applies the line, but the missing ")" is refused: the text stays as it was, the error
    // shows in lblError, and no undo step is pushed.
    QTest::keyClick(edText, Qt::Key_Return);
    EXPECT_EQ(before, object(ref).text);
    const QString error = child<QLabel>(&w(), "lblError")->text();
    EXPECT_TRUE(error.startsWith(QStringLiteral("第 "))) << error.toStdString();
    EXPECT_EQ(0, undo().count());
}

TEST_F(DesignerWindowTest, CopyAndPasteKeepEveryProperty)
{
    openReceipt();
    const int summary = bandIndex(BandType::ReportSummary);
    const int title = bandIndex(BandType::ReportTitle);
    // The QR code and a text with format, alignment and font of their own.
    const ObjectRef qr{0, summary, 5};
    const ObjectRef text{0, summary, 1};
    ASSERT_EQ(ObjectType::QrCode, object(qr).type);
    clickObject(text);
    // Ctrl-click adds the QR code to the selection instead of replacing it.
    clickObject(qr, Qt::ControlModifier);
    ASSERT_EQ(2u, w().scene().selectedObjects().size());
    trigger("actCopy");
    // These snapshots are taken after the copy, so the pasted objects can be compared property by
    // property.
    const report::ReportObject textBefore = object(text), qrBefore = object(qr);

    // Into the title band (select one of its objects first).
    clickObject({0, title, 0});
    trigger("actPaste");
    const auto &pasted = page().bands[title].objects;
    // The title band held 4 objects, so the two copies land at indexes 4 and 5 in the order they
    // were copied.
    ASSERT_EQ(6u, pasted.size());
    // Every property must match except name and y: each copy gets a new unique name, and y is
    // moved so the object fits on the shorter title band.
    for (const auto &[copy, original] : {std::pair{pasted[4], textBefore}, std::pair{pasted[5], qrBefore}}) {
        report::ReportObject expected = original;
        expected.name = copy.name; // names stay unique
        expected.y = copy.y;       // kept on the shorter band
        EXPECT_EQ(expected, copy);
        EXPECT_NE(original.name, copy.name);
    }
    // The pasted copies become the new selection.
    EXPECT_EQ((std::vector<ObjectRef>{{0, title, 4}, {0, title, 5}}), w().scene().selectedObjects());
    // A single undo removes both copies.
    undo().undo();
    EXPECT_EQ(4u, page().bands[title].objects.size());
}

TEST_F(DesignerWindowTest, CanvasKeysDeleteCopyAndPasteButEditBoxesKeepTheirs)
{
    openReceipt();
    // Ctrl+C and Ctrl+V work as window shortcuts, which only fire while the window is active.
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    const int data = bandIndex(BandType::MasterData);
    const std::size_t count = page().bands[data].objects.size();
    clickObject({0, data, 1});
    w().view().setFocus();
    // The copy of object 1 is pasted at the end of the same band, keeping its text "[row_id]".
    QTest::keyClick(&w().view(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&w().view(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(count + 1, page().bands[data].objects.size());
    EXPECT_EQ(QStringLiteral("[row_id]"), page().bands[data].objects.back().text);
    // Delete removes the selected pasted copy, and Ctrl+Z brings it back.
    QTest::keyClick(&w().view(), Qt::Key_Delete);
    EXPECT_EQ(count, page().bands[data].objects.size());
    QTest::keyClick(&w().view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(count + 1, page().bands[data].objects.size());

    // In the inspector's edit box Delete removes a character, not the object.
    clickObject({0, data, 1});
    auto *edText = child<QLineEdit>(&w(), "edText");
    edText->setFocus();
    edText->setCursorPosition(0);
    QTest::keyClick(edText, Qt::Key_Delete);
    EXPECT_EQ(count + 1, page().bands[data].objects.size());
    EXPECT_EQ(QStringLiteral("row_id]"), edText->text());
}

TEST_F(DesignerWindowTest, PastingForeignTextDoesNothing)
{
    openReceipt();
    clickObject({0, bandIndex(BandType::MasterData), 0});
    const report::ReportTemplate before = w().document().reportTemplate();
    // Both plain text and text that merely looks like the opening of a template are ignored.
    for (const QString &text : {QStringLiteral("hello"), QStringLiteral("<tallyon-report version=\"1\">")}) {
        QGuiApplication::clipboard()->setText(text);
        trigger("actPaste");
    }
    // The clipboard takes ownership of the QMimeData. The designer's own format is ignored as well
    // when its bytes do not parse.
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-tallyon-report-objects"), QByteArray("not a template"));
    QGuiApplication::clipboard()->setMimeData(mime);
    trigger("actPaste");
    // The template stays unchanged and the undo stack stays empty.
    EXPECT_EQ(before, w().document().reportTemplate());
    EXPECT_EQ(0, undo().count());
}

TEST_F(DesignerWindowTest, InspectorChangesTwoSelectedObjectsAtOnce)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef a{0, data, 0}, b{0, data, 2};
    clickObject(a);
    clickObject(b, Qt::ControlModifier);
    ASSERT_EQ(2u, w().scene().selectedObjects().size());
    EXPECT_EQ(QStringLiteral("已选 2 个对象"), child<QLabel>(&w(), "lblSelection")->text());

    auto *size = child<QLineEdit>(&w(), "edFontSize");
    // Both selected labels share font size 9, so the box shows that value.
    EXPECT_EQ(QStringLiteral("9"), size->text()); // shared
    auto *width = child<QLineEdit>(&w(), "edWidth");
    size->setFocus();
    size->selectAll();
    // "12,5" with a decimal comma is read as 12.5.
    typeText(size, QStringLiteral("12,5"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(12.5, object(a).font.size);
    EXPECT_EQ(12.5, object(b).font.size);

    auto *bold = child<QCheckBox>(&w(), "chkBold");
    // The click lands 8 px from the left edge, on the indicator side, rather than at the box's
    // centre.
    QTest::mouseClick(bold, Qt::LeftButton, {}, QPoint(8, bold->height() / 2));
    EXPECT_TRUE(object(a).font.bold);
    EXPECT_TRUE(object(b).font.bold);
    // Size and bold are one undo step each and apply to both objects; undoing bold leaves the size
    // at 12.5.
    EXPECT_EQ(2, undo().count());
    undo().undo();
    EXPECT_FALSE(object(a).font.bold);
    EXPECT_FALSE(object(b).font.bold);
    EXPECT_EQ(12.5, object(b).font.size);

    // A value that differs shows blank and is left alone until typed.
    clickObject({0, data, 1}, Qt::ControlModifier); // 单号 is 50 wide, the labels 22
    EXPECT_EQ(QString(), width->text());
    width->setFocus();
    // Tabbing out of the blank box changes nothing: the undo index stays at 1, and both widths
    // keep their values.
    QTest::keyClick(width, Qt::Key_Tab);
    EXPECT_EQ(1, undo().index());
    EXPECT_EQ(22, object(a).width);
    EXPECT_EQ(50, object({0, data, 1}).width);
    // A number out of range is refused.
    width->setFocus();
    // "abc" is refused, the width stays 22 and lblError becomes visible.
    typeText(width, QStringLiteral("abc"));
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(22, object(a).width);
    EXPECT_FALSE(child<QLabel>(&w(), "lblError")->isHidden());
}

TEST_F(DesignerWindowTest, EnterInTheInspectorAppliesTheFieldAndTheDesignerStaysOpen)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef ref{0, data, 3}; // 会员 at (22, 5), 50 x 5
    clickObject(ref);
    auto *edX = child<QLineEdit>(&w(), "edX");
    ASSERT_NE(nullptr, edX);
    edX->setFocus();
    edX->selectAll();
    typeText(edX, QStringLiteral("12"));
    // Both Return and Enter apply the field without reaching the dialog's default button. The
    // second press, on an unchanged value, adds no undo step, so the count stays at 1.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(edX, key);
        EXPECT_TRUE(w().isVisible()) << "Enter closed the designer";
        EXPECT_EQ(QDialog::Rejected, w().result()) << "Enter accepted the designer";
    }
    EXPECT_DOUBLE_EQ(12, object(ref).x);
    EXPECT_EQ(1, undo().count());
    // On the canvas and in a band's box as well.
    QTest::keyClick(viewport(), Qt::Key_Return);
    EXPECT_TRUE(w().isVisible());
}

TEST_F(DesignerWindowTest, OpensAtTheTopOfTheFirstPage)
{
    // An A4 list is taller than the canvas at 100 %.
    open(report::readTemplateFile(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/会员汇总表.frf")));
    QScrollBar *bar = w().view().verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->minimum()) << "the page fits: nothing to scroll";
    QTest::qWait(20); // the layout's deferred resize has run
    EXPECT_EQ(bar->minimum(), bar->value());
    // The top edge of the sheet is in view.
    const QPoint top = w().view().mapFromScene(QPointF(0, 0));
    EXPECT_GE(top.y(), 0);
    EXPECT_LT(top.y(), w().view().viewport()->height() / 4);
}

TEST_F(DesignerWindowTest, ObjectDraggedOffThePageStaysOnItsBand)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef ref{0, data, 3}; // 会员 at (22, 5), 50 x 5
    const report::ReportObject before = object(ref);
    const QPoint from = inBand(data, QPointF(before.x + 2, before.y + 2));
    // The drag goes press, then a small move to start it, then a huge move far beyond the sheet;
    // the object is clamped into its band at (0, 0).
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), from + QPoint(-5, -5));
    QTest::mouseMove(viewport(), from + QPoint(-2000, -2000));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(-2000, -2000));
    // The band still holds its 11 objects, so the drag neither removed the object nor moved it to
    // another band.
    EXPECT_EQ(page().bands[data].objects.size(), 11u);
    EXPECT_EQ(0, object(ref).x);
    EXPECT_EQ(0, object(ref).y);
    EXPECT_EQ(before.width, object(ref).width);

    // The second drag starts inside the object, now at the origin, and goes far down-right. It is
    // clamped to the band's right and bottom edges, which puts x at 72 - 50 = 22 on the 72 mm
    // band.
    const QPoint again = inBand(data, QPointF(2, 2));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, again);
    QTest::mouseMove(viewport(), again + QPoint(5, 5));
    QTest::mouseMove(viewport(), again + QPoint(3000, 3000));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, again + QPoint(3000, 3000));
    EXPECT_EQ(72 - before.width, object(ref).x);
    EXPECT_EQ(page().bands[data].height - before.height, object(ref).y);
    // Each drag is one undo step, so two undos restore the original object.
    undo().undo();
    undo().undo();
    EXPECT_EQ(before, object(ref));
}

TEST_F(DesignerWindowTest, HandleResizesAndNamesStayUnique)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef ref{0, data, 3}; // 会员 at (22, 5), 50 x 5
    clickObject(ref);
    // The press is on the top-left handle at the corner (22, 5). Releasing at (15.8, 3.2) snaps to
    // (16, 3), while the bottom-right corner stays at (72, 10), giving width 72 - 16 = 56 and
    // height 10 - 3 = 7.
    const QPoint handle = inBand(data, QPointF(22, 5)); // top left handle
    QTest::mousePress(viewport(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(viewport(), inBand(data, QPointF(20, 4)));
    QTest::mouseMove(viewport(), inBand(data, QPointF(15.8, 3.2)));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, inBand(data, QPointF(15.8, 3.2)));
    EXPECT_EQ(16, object(ref).x);
    EXPECT_EQ(3, object(ref).y);
    EXPECT_EQ(56, object(ref).width);
    EXPECT_EQ(7, object(ref).height);
    EXPECT_EQ(QStringLiteral("撤销 调整大小"), w().findChild<QAction *>(QStringLiteral("actUndo"))->text());

    auto *name = child<QLineEdit>(&w(), "edName");
    name->setFocus();
    name->selectAll();
    // "单号" is the name of object 1, so it is refused with lblError and the old name stays.
    typeText(name, QStringLiteral("单号"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("会员"), object(ref).name);
    EXPECT_FALSE(child<QLabel>(&w(), "lblError")->isHidden());
    name->selectAll();
    typeText(name, QStringLiteral("会员名"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("会员名"), object(ref).name);
}

TEST_F(DesignerWindowTest, GridSwitchAndZoom)
{
    openReceipt();
    // Without the grid an arrow steps a tenth of a millimetre, with it a
    // whole one (leftwards: the object ends at the band's right edge).
    trigger("actSnap");
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef ref{0, data, 3};
    clickObject(ref);
    const double x = object(ref).x;
    QTest::keyClick(&w().view(), Qt::Key_Left);
    // With the grid off, Left moves the object 0.1 mm.
    EXPECT_NEAR(x - 0.1, object(ref).x, 1e-9);
    trigger("actSnap");
    QTest::keyClick(&w().view(), Qt::Key_Left);
    // With the grid back on, a step is one whole millimetre from the off-grid x, giving x - 1.1; x
    // is not rounded to the grid.
    EXPECT_NEAR(x - 1.1, object(ref).x, 1e-9);

    auto *zoom = child<QComboBox>(&w(), "cbZoom");
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("200%")));
    // setCurrentIndex does not emit activated, which only follows user interaction, so the signal
    // is emitted by hand.
    emit zoom->activated(zoom->currentIndex());
    EXPECT_DOUBLE_EQ(2.0, w().view().zoom());
    const double mm = w().view().mapFromScene(QPointF(10, 0)).x() - w().view().mapFromScene(QPointF(0, 0)).x();
    // 10 mm at 200 % is 10 × dpi / 25.4 × 2 pixels, within one pixel; at 96 dpi that is about
    // 75.6.
    EXPECT_NEAR(10 * w().view().logicalDpiX() / 25.4 * 2, mm, 1.0);
    // Ctrl with one wheel notch upwards (120 units) zooms in one step, from 2.0 to 2.5.
    QWheelEvent wheel(QPointF(50, 50), w().view().viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w().view().viewport(), &wheel);
    EXPECT_DOUBLE_EQ(2.5, w().view().zoom());
}

TEST_F(DesignerWindowTest, AlignSameSizeAndZOrder)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    const ObjectRef label{0, data, 0}, value{0, data, 1}, other{0, data, 4};
    clickObject(value);                          // 单号: x 22, w 50
    clickObject(other, Qt::ControlModifier);     // 时间标签: x 0, w 22
    // Align right puts other's right edge at value's right edge, 22 + 50 = 72; with its width of
    // 22, that gives x 50.
    trigger("actAlignRight");
    EXPECT_EQ(50, object(other).x);
    // Same size gives other a width of 50. At x 50 it would end at 100, past the 72 mm band, so it
    // is pushed back to x 22.
    trigger("actSameSize");
    EXPECT_EQ(50, object(other).width);
    EXPECT_EQ(22, object(other).x); // pushed back inside the 72 mm band
    // Sent to the back: both first in the band, in their order.
    const QString name = object(other).name;
    // Sent to the back, the two selected objects move to the start of the list in their previous
    // order: value from index 1, then other from index 4.
    trigger("actToBack");
    EXPECT_EQ(QStringLiteral("单号"), object({0, data, 0}).name);
    EXPECT_EQ(name, object({0, data, 1}).name);
    EXPECT_EQ(QStringLiteral("单号标签"), object({0, data, 2}).name);
    // To front moves both to the end of the list, and other, being later in order, ends up last.
    trigger("actToFront");
    EXPECT_EQ(name, page().bands[data].objects.back().name);
    // Two undos restore the original order.
    undo().undo();
    undo().undo();
    EXPECT_EQ(name, object(other).name);
    EXPECT_EQ(QStringLiteral("单号标签"), object(label).name);
}

TEST_F(DesignerWindowTest, BandsAddRemoveReorderAndResize)
{
    openReceipt();
    trigger("actBand_groupheader");
    trigger("actBand_groupheader");
    std::vector<int> groups;
    for (std::size_t i = 0; i < page().bands.size(); ++i)
        if (page().bands[i].type == BandType::GroupHeader)
            groups.push_back(static_cast<int>(i));
    ASSERT_EQ(2u, groups.size());
    const QString first = page().bands[groups[0]].name;
    w().scene().selectBand(groups[0]);
    // Moving the first group header down places its name at the later of the two indexes.
    trigger("actBandDown");
    EXPECT_EQ(first, page().bands[groups[1]].name);
    w().scene().selectBand(groups[1]);
    // Removing the selected band leaves exactly one group header.
    trigger("actBandRemove");
    EXPECT_EQ(1, static_cast<int>(std::count_if(page().bands.begin(), page().bands.end(),
                                                 [](const report::Band &b) { return b.type == BandType::GroupHeader; })));

    // The master data band's bottom edge dragged 4 mm lower.
    const int data = bandIndex(BandType::MasterData);
    const double height = page().bands[data].height;
    // The press is on the band's bottom edge at x 60, and the drag goes 4.2 mm lower; the grid
    // rounds the new height to height + 4.
    const QPoint edge = inBand(data, QPointF(60, height));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(viewport(), inBand(data, QPointF(60, height + 2)));
    QTest::mouseMove(viewport(), inBand(data, QPointF(60, height + 4.2)));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, inBand(data, QPointF(60, height + 4.2)));
    QApplication::processEvents();
    EXPECT_EQ(height + 4, page().bands[data].height);
    undo().undo();
    EXPECT_EQ(height, page().bands[data].height);
}

TEST_F(DesignerWindowTest, RubberBandSelectsSeveralObjects)
{
    openReceipt();
    const int data = bandIndex(BandType::MasterData);
    // From the free corner below the amount up over the rows above it.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, inBand(data, QPointF(71.5, 35.2)));
    QTest::mouseMove(viewport(), inBand(data, QPointF(40, 6)));
    QTest::mouseMove(viewport(), inBand(data, QPointF(10, 12)));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, inBand(data, QPointF(10, 12)));
    EXPECT_GE(w().scene().selectedObjects().size(), 4u);
}

TEST_F(DesignerWindowTest, ThousandsOfObjectsOpenAndScroll)
{
    report::ReportTemplate tpl;
    tpl.pages.emplace_back();
    report::Band band;
    band.type = BandType::MasterData;
    band.height = 2000;
    // 5000 objects are laid out in 10 columns 19 mm apart and 500 rows 4 mm apart; the last row, i
    // / 10 = 499, sits at y 1996.
    for (int i = 0; i < 5000; ++i) {
        report::ReportObject o;
        o.name = QStringLiteral("t%1").arg(i);
        o.x = (i % 10) * 19;
        o.y = (i / 10) * 4;
        o.width = 18;
        o.height = 3.5;
        o.text = QStringLiteral("[LINE#]");
        band.objects.push_back(o);
    }
    tpl.pages[0].bands.push_back(band);
    open(tpl);
    // The scene holds one item per object.
    EXPECT_EQ(5000, w().scene().objectItemCount());
    QScrollBar *bar = w().view().verticalScrollBar();
    EXPECT_GT(bar->maximum(), 1000);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    trigger("actSelectAll");
    // Down moves all 5000 selected objects one step as a single undo command; the first object
    // goes from y 0 to 1.
    QTest::keyClick(&w().view(), Qt::Key_Down);
    EXPECT_EQ(1, undo().count());
    // The last object, 3.5 high, would end at 1997 + 3.5 = 2000.5 after the step, so it is held at
    // 2000 - 3.5 = 1996.5.
    EXPECT_EQ(1, object({0, 0, 0}).y);
    // 499 * 4 + 1 would leave the 2000 mm band: held at its bottom.
    EXPECT_EQ(1996.5, object({0, 0, 4999}).y);
}

TEST_F(DesignerWindowTest, VariableDictionaryEditsAsOneStep)
{
    openReceipt();
    const auto before = w().document().reportTemplate().variables;
    // The dialog's edits reach the template on OK, and all of them together form a single undo
    // step.
    onNextModal([](QWidget *dialog) {
        auto *editor = qobject_cast<VariableEditor *>(dialog);
        ASSERT_NE(nullptr, editor);
        EXPECT_TRUE(editor->addCategory(QStringLiteral("门店")));
        EXPECT_FALSE(editor->addCategory(QStringLiteral("表头"))); // taken
        EXPECT_TRUE(editor->addVariable(QStringLiteral("slogan")));
        auto *value = child<QLineEdit>(dialog, "edValue");
        // The value is set on the new current variable, which is then renamed.
        value->setText(QStringLiteral("'欢迎光临'"));
        EXPECT_TRUE(editor->renameCurrent(QStringLiteral("标语")));
        editor->selectEntry(QStringLiteral("memberlink"));
        editor->deleteCurrent();
        // A value that is no expression keeps the dialog open.
        editor->selectEntry(QStringLiteral("corptele"));
        // "'a' +" is not an expression, so OK is refused and lblMessage gives the position; after
        // a valid value is entered, OK closes the dialog.
        value->setText(QStringLiteral("'a' +"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(child<QLabel>(dialog, "lblMessage")->text().startsWith(QStringLiteral("第 ")));
        value->setText(QStringLiteral("'0571'"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    trigger("actVariables");
    const report::ReportTemplate &tpl = w().document().reportTemplate();
    ASSERT_NE(nullptr, tpl.findVariable(QStringLiteral("标语")));
    EXPECT_EQ(QStringLiteral("'欢迎光临'"), tpl.findVariable(QStringLiteral("标语"))->value);
    ASSERT_GE(tpl.variables.size(), 2u);
    // The new category is stored as a variable whose name begins with a space, placed just before
    // the new variable at the end.
    EXPECT_EQ(QStringLiteral(" 门店"), tpl.variables[tpl.variables.size() - 2].name);
    EXPECT_EQ(QStringLiteral("标语"), tpl.variables.back().name);
    EXPECT_EQ(nullptr, tpl.findVariable(QStringLiteral("memberlink")));
    EXPECT_EQ(QStringLiteral("'0571'"), tpl.findVariable(QStringLiteral("corptele"))->value);
    // One undo restores the whole previous variable list.
    EXPECT_EQ(1, undo().count());
    undo().undo();
    EXPECT_EQ(before, w().document().reportTemplate().variables);
}

TEST_F(DesignerWindowTest, PreviewPreparesTheCurrentDesign)
{
    openReceipt();
    // A template that prepares without error gives one page and an empty failure text.
    DesignPreview ok(w().document().reportTemplate(), billPacket(), callerVariables(), coreFunctions(), QString(), &w());
    EXPECT_EQ(1, ok.pageCount());
    EXPECT_EQ(QString(), ok.failure());

    report::ReportTemplate broken = w().document().reportTemplate();
    // A reference to an unknown field makes preparing fail: there are no pages, and the status
    // label contains the failure text.
    broken.pages[0].bands[0].objects[0].text = QStringLiteral("[nosuchfield]");
    DesignPreview failed(broken, billPacket(), callerVariables(), coreFunctions(), QString(), &w());
    EXPECT_EQ(0, failed.pageCount());
    EXPECT_FALSE(failed.failure().isEmpty());
    EXPECT_TRUE(child<QLabel>(&failed, "lblPreviewStatus")->text().contains(failed.failure()));
}

TEST(ExpressionEditorList, AnotherNameOfAFunctionIsCalledButNotListed)
{
    report::FunctionRegistry registry;
    const auto one = [](const report::FunctionCall &) { return report::ReportValue::integer(1); };
    registry.add({QStringLiteral("ONE"), QStringLiteral("其它"), QStringLiteral("ONE()|1"), 0, 0, one});
    // This is the same function under a second name, marked as not listed.
    report::FunctionInfo alias{QStringLiteral("UNO"), QStringLiteral("其它"), QStringLiteral("ONE()|1"), 0, 0, one};
    alias.listed = false;
    registry.add(alias);

    ExpressionEditor editor(QStringLiteral("[UNO()]"), {}, {}, {}, registry);
    QStringList listed;
    auto *tree = editor.findChild<QTreeWidget *>(QStringLiteral("treeInsert"));
    ASSERT_TRUE(tree);
    // The whole tree, category items included, is walked to collect every item's text.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        listed << (*it)->text(0);
    EXPECT_TRUE(listed.contains(QStringLiteral("ONE")));
    EXPECT_FALSE(listed.contains(QStringLiteral("UNO")));
    // The unlisted name still compiles, so check() succeeds even though UNO is missing from the
    // tree.
    EXPECT_TRUE(editor.check()) << "the unlisted name still compiles";
}

TEST(DesignTemplate, OkReturnsTheTemplateAndCancelNothing)
{
    QFile f(receiptPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QList<QPair<QString, QString>> vars{{QStringLiteral("corpname"), QStringLiteral("'店'")}};

    onNextModal([](QWidget *dialog) { QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton); });
    // Cancel makes designTemplate return nullopt.
    EXPECT_EQ(std::nullopt, designTemplate(bytes, billPacket(), vars, coreFunctions(), QString(), nullptr));

    // Unchanged and confirmed: a complete template, equal to the one given.
    onNextModal([](QWidget *dialog) { QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton); });
    const auto same = designTemplate(bytes, billPacket(), vars, coreFunctions(), QString(), nullptr);
    ASSERT_TRUE(same.has_value());
    // Confirming without changes returns bytes that read back to an equal template; the comparison
    // is made after parsing, not byte for byte.
    EXPECT_EQ(report::readTemplate(bytes), report::readTemplate(*same));

    // Changed and cancelled with the window's close: nothing.
    onNextModal([](QWidget *dialog) {
        auto *window = qobject_cast<ReportDesignerWindow *>(dialog);
        ASSERT_NE(nullptr, window);
        window->selectAllObjects();
        window->deleteSelection();
        window->close();
    });
    // Closing the window after deleting every object counts as cancelling, so the result is
    // nullopt.
    EXPECT_EQ(std::nullopt, designTemplate(bytes, billPacket(), vars, coreFunctions(), QString(), nullptr));

    // The driver's hook takes the packet as bytes.
    onNextModal([](QWidget *dialog) { QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton); });
    QByteArray edited;
    const std::string packet = encodePacket(billPacket());
    // runDesigner takes the packet as encoded bytes, returns true on OK and writes the template
    // into edited.
    EXPECT_TRUE(runDesigner(bytes, QByteArray(packet.data(), static_cast<qsizetype>(packet.size())), vars, edited));
    EXPECT_EQ(report::readTemplate(bytes), report::readTemplate(edited));
}
