// Every screen and dialog of the program speaks Chinese: each is opened
// offscreen with sample data and every visible caption, button text, title,
// column title, placeholder and menu entry is checked for English words.
// Data values (cells, typed texts) are not looked at.
#include "chineseui.h"
#include "clientdataset.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridcolumnchooser.h"
#include "gridfinddialog.h"
#include "gridmenu.h"
#include "mainwindowfixture.h"
#include "adminscreens.h"
#include "billscreens.h"
#include "memberimportdialog.h"
#include "memberscreens.h"
#include "printscreen.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "savequestion.h"
#include "tallyonapplication.h"
#include "tfmabout.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrconsumer.h"
#include "tfrpage1.h"
#include "tfrpage2.h"
#include "tfrpage3.h"
#include "tfrvipedit.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QTemporaryDir>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

/// Latin words allowed in a Chinese text: names of file kinds, "id" of
/// 微信id, "QR", and the unit x of 曲线值 x10.
bool allowedWord(const QString &word)
{
    // The comparison is exact and case-sensitive, so "Png" or "Pdf" would still count as English.
    static const QStringList allowed = {QStringLiteral("id"),   QStringLiteral("ID"),    QStringLiteral("QR"),
                                        QStringLiteral("PNG"),  QStringLiteral("png"),   QStringLiteral("CSV"),
                                        QStringLiteral("csv"),  QStringLiteral("Excel"), QStringLiteral("EXCELL"),
                                        QStringLiteral("xlsx"), QStringLiteral("SQL"),   QStringLiteral("sql"),
                                        QStringLiteral("Access"), QStringLiteral("mdb"),
                                        // names: the program's, the database server's, the licence's
                                        QStringLiteral("Tallyon"), QStringLiteral("PostgreSQL"), QStringLiteral("GNU"),
                                        // the unit of paper sizes and margins
                                        QStringLiteral("mm"),
                                        QStringLiteral("TEXT"), QStringLiteral("txt"),   QStringLiteral("PDF"),
                                        QStringLiteral("pdf"),  QStringLiteral("frf"),   QStringLiteral("Ctrl"),
                                        QStringLiteral("Del"),  QStringLiteral("Shift"), QStringLiteral("Esc"),
                                        // 'PC软件', the colour dialog's 'HTML' colour notation and
                                        // the name of the backup folder as the file manager shows it
                                        QStringLiteral("PC"),   QStringLiteral("HTML"),  QStringLiteral("backup")};
    // Each whole word must match an entry exactly; an allowed word inside a longer one, such as
    // "PNGs", does not pass.
    return allowed.contains(word);
}

/// The English words of a text (runs of two or more Latin letters that are
/// not allowed); empty for a Chinese text.
QStringList englishWords(const QString &text)
{
    // A word is two or more Latin letters. A single letter never matches, so the x of "x1000" is
    // never looked at.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QString plain = text;
    // Rich text is reduced to plain text first, so tags are not read as words: "<b>确定</b>" passes.
    if (Qt::mightBeRichText(plain)) {
        QTextDocument doc;
        doc.setHtml(plain);
        plain = doc.toPlainText();
    }
    // A path or a file name shown in a caption is data, not a caption.
    static const QRegularExpression path(QStringLiteral("(?:^|(?<=[\\s（(：:]))(?:~/|/)[^\\s（）()，,：:]*|[\\w-]+\\.(?:csv|xlsx|db|mdb|frf|png|pdf|ini|txt)\\b"));
    plain.remove(path);
    QStringList found;
    for (auto it = word.globalMatch(plain); it.hasNext();) {
        const QString w = it.next().captured();
        if (!allowedWord(w))
            found << w;
    }
    return found;
}

/// The visible captions below root (root included) that contain English,
/// as "objectName: text".
QStringList englishCaptions(QWidget *root)
{
    QStringList bad;
    // Each finding reads as kind, objectName and class name, then the text, so a failure shows
    // where the caption sits.
    auto check = [&](const QObject *w, const QString &kind, const QString &text) {
        if (!englishWords(text).isEmpty())
            bad << QStringLiteral("%1 %2 (%3): %4").arg(kind, w->objectName(), QString::fromLatin1(w->metaObject()->className()), text);
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // The root is put in front so that its own title and text are checked too.
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // isVisible is false when any ancestor is hidden, so whole hidden pages are skipped.
        if (!w->isVisible())
            continue;
        if (w->isWindow())
            check(w, QStringLiteral("title"), w->windowTitle());
        if (auto *l = qobject_cast<QLabel *>(w))
            check(w, QStringLiteral("label"), l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            check(w, QStringLiteral("button"), QString(b->text()).remove(QLatin1Char('&')));
        if (auto *e = qobject_cast<QLineEdit *>(w))
            check(w, QStringLiteral("placeholder"), e->placeholderText());
        if (auto *g = qobject_cast<QGroupBox *>(w))
            check(w, QStringLiteral("group"), g->title());
        if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                check(w, QStringLiteral("tab"), t->tabText(i));
        // Only a horizontal header with a model is read, and hidden columns are skipped.
        if (auto *h = qobject_cast<QHeaderView *>(w); h && h->orientation() == Qt::Horizontal && h->model())
            for (int i = 0; i < h->count(); ++i)
                if (!h->isSectionHidden(i))
                    check(w, QStringLiteral("column"), h->model()->headerData(i, Qt::Horizontal).toString());
        // A folder shown in a file dialog is data, not a caption.
        if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable() && !c->currentText().startsWith(QLatin1Char('/')))
            check(w, QStringLiteral("choice"), c->currentText());
        // Menus report every visible action. Other widgets report only actions they own, so an
        // action added to several widgets is not reported for each of them.
        for (QAction *a : w->actions())
            if (a->isVisible() && !a->text().isEmpty() && (qobject_cast<QMenu *>(w) || a->parent() == w))
                check(a, QStringLiteral("entry"), QString(a->text()).remove(QLatin1Char('&')));
    }
    return bad;
}

class UiLanguageTest : public test::MainWindowFixture {
protected:
    // When the translation cannot be installed, the whole suite stops, and the message names the
    // Qt translation file.
    static void SetUpTestSuite() { ASSERT_TRUE(installChineseUi(*qApp)) << qtChineseTranslationFile().toStdString(); }

    void registerScreens(ProgramContext &c) override
    {
        registerQrScreens(c);
        registerMemberScreens(c);
        registerBillScreens(c);
        registerAdminScreens(c);
    }
    void releaseScreens(ProgramContext &c) override { releaseQrScreens(c); }
    // Runs before the main window is built: two members of different classes, one bill dated today
    // and one log entry give the lists and charts rows. The grid menu is handed to the context
    // here and attached once the window exists.
    void beforeMainWindow() override
    {
        service->execute("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,class_name,balances,score,regdate) VALUES"
                         "('wx_a','张三','13800138000','金卡会员',120.5,30,'2026-11-02 10:00:00'),"
                         "('wx_b','李四','13900139000','银卡会员',-20,5,'2026-12-01 09:00:00')");
        service->execute("INSERT INTO wxconsumer(wxid,cus_name,class_name,descript,amount,ywd_date,place,presum) VALUES"
                         "('wx_a','张三','金卡会员','洗车(1次*30元);',30,datetime('now','localtime'),'一号店',150.5)");
        service->execute("INSERT INTO WXloginlog(eventmsg,wxid,eventtype) VALUES('用户扫码验证','wx_a','1234')");
        gridMenu = new GridMenu;
        context->setGridMenu(gridMenu->menu());
    }
    void mainWindowMade() override { gridMenu->attachTo(main.get()); }
    /// Lets slides, deferred deletions and posted closes happen.
    static void settle()
    {
        // Waits 20 ms, then runs deferred deletions, then any remaining events.
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void expectChinese(QWidget *root, const char *where)
    {
        // A null root fails only this check; because checked is not raised, a minimum count in the
        // test can catch it.
        ASSERT_TRUE(root) << where;
        settle();
        const QStringList bad = englishCaptions(root);
        EXPECT_TRUE(bad.isEmpty()) << where << ":\n" << bad.join(QLatin1Char('\n')).toStdString();
        ++checked;
    }
    /// Runs open, which shows a modal dialog, and checks the dialog before
    /// closing it.
    void expectChineseModal(const std::function<void()> &open, const char *where)
    {
        bool seen = false;
        // The zero-delay timer fires inside the modal's own event loop started by open(). It waits
        // up to 5 s for the modal widget, checks it and then rejects or closes it, so open()
        // returns. seen proves that the timer ran.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 5000);
            QWidget *dialog = QApplication::activeModalWidget();
            seen = true;
            const QStringList bad = englishCaptions(dialog);
            EXPECT_TRUE(bad.isEmpty()) << where << ":\n" << bad.join(QLatin1Char('\n')).toStdString();
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->reject();
            else
                dialog->close();
        });
        open();
        EXPECT_TRUE(seen) << where;
    }

    GridMenu *gridMenu = nullptr;
    int checked = 0;
};

TEST_F(UiLanguageTest, EveryScreenSpeaksChinese)
{
    expectChinese(main.get(), "main window, home page");

    // Members: the list, the card editor with its class picker, recharge
    // and history, the statistics with both charts.
    auto *members = qobject_cast<TfrPage3 *>(main->MemberPage());
    members->raise();
    members->EditBoxButtonClick();
    expectChinese(main.get(), "member list");
    members->openMember(0);
    TfrVipEdit *editor = members->vipEdit();
    ASSERT_TRUE(editor);
    expectChinese(main.get(), "card editor");
    editor->btnFindClick();
    expectChinese(main.get(), "class picker");
    editor->btnFindClick();
    settle();
    editor->btnHissoryClick();
    expectChinese(main.get(), "recharge history");
    settle();
    editor->PNGButton2Click();
    expectChinese(main.get(), "recharge overlay");
    editor->btCloseClick();
    settle();
    members->btnMenuClick();
    expectChinese(main.get(), "member statistics, classes");
    // When Check2 is absent, only the classes chart is checked.
    if (auto *check2 = main->findChild<QAbstractButton *>(QStringLiteral("Check2"))) {
        check2->click();
        expectChinese(main.get(), "member statistics, balances");
    }
    members->btnAddClick();
    expectChinese(main.get(), "new member");
    QCoreApplication::postEvent(members, new QEvent(QEvent::None));
    settle();

    // Consumption: the bill list, the bill editor with its pickers, the
    // statistics with the three charts.
    auto *bills = qobject_cast<TfrPage2 *>(main->ConsumptionPage());
    bills->raise();
    bills->btnSearchClick();
    expectChinese(main.get(), "bill list");
    bills->btnAddClick();
    TfrConsumer *bill = bills->consumer();
    ASSERT_TRUE(bill);
    expectChinese(main.get(), "bill editor");
    bill->btnFindClick();
    expectChinese(main.get(), "member picker");
    bill->PNGButton3Click();
    expectChinese(main.get(), "item picker");
    bill->btCloseClick();
    settle();
    bills->btnMenuClick();
    ASSERT_TRUE(bills->conUtils());
    // Each chart's check box is clicked in turn, and the page is checked after each click.
    for (const char *chart : {"Check1", "Check2", "Check3"}) {
        if (auto *box = bills->conUtils()->findChild<QAbstractButton *>(QString::fromLatin1(chart)))
            box->click();
        expectChinese(main.get(), chart);
    }

    // Administration: the hub and each of its screens.
    auto *home = qobject_cast<TfrPage1 *>(main->HomePage());
    home->raise();
    home->btOptionClick();
    settle();
    QWidget *hub = home->findChild<QWidget *>(QStringLiteral("frSysMan"));
    ASSERT_TRUE(hub);
    // A button that cannot be found is not clicked, but the page is still checked and counted.
    for (const char *button : {"btnInfo", "btnData", "PNGButton2", "btnLog", "PNGButton1"}) {
        if (auto *b = hub->findChild<QAbstractButton *>(QString::fromLatin1(button)))
            b->click();
        expectChinese(main.get(), button);
    }
    // There are twenty calls when Check2 is absent and twenty-one when it exists. With Check2
    // absent: thirteen up to the item picker, three charts and five hub buttons make 21, less the
    // balances chart, which gives 20.
    EXPECT_GE(checked, 20);
}

TEST_F(UiLanguageTest, TheNewerScreensAndDialogsSpeakChinese)
{
    // The hub's entries for the local password, the network version and
    // the old Access data.
    auto *home = qobject_cast<TfrPage1 *>(main->HomePage());
    home->raise();
    home->btOptionClick();
    settle();
    QWidget *hub = home->findChild<QWidget *>(QStringLiteral("frSysMan"));
    ASSERT_TRUE(hub);
    // Unlike the first test, these buttons must exist.
    for (const char *button : {"btnPassword", "btnImportMdb"}) {
        auto *b = hub->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        b->click();
        expectChinese(main.get(), button);
    }
    auto *network = hub->findChild<QAbstractButton *>(QStringLiteral("btnNetwork"));
    ASSERT_TRUE(network);
    expectChineseModal([network] { network->click(); }, "网络版设置");

    // The member page's column chooser and import preview.
    auto *members = qobject_cast<TfrPage3 *>(main->MemberPage());
    members->raise();
    members->EditBoxButtonClick();
    members->btOptionClick();
    GridColumnChooser *chooser = nullptr;
    // The chooser is a top-level window, so it is found among the visible ones; when none is
    // found, expectChinese fails on null.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<GridColumnChooser *>(w); c && c->isVisible())
            chooser = c;
    expectChinese(chooser, "栅格设置");
    if (chooser)
        chooser->reject();
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("members.csv"));
    QFile file(sheet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A header, one full row and one row without a name give the preview its rows.
    file.write("姓名,电话,余额\n王小明,13800000001,100\n,13800000002,5\n");
    file.close();
    MemberImportDialog *preview = members->openImportPreview(sheet);
    expectChinese(preview, "批量导入");
    if (preview)
        preview->reject();

    // The About box.
    AboutFacts facts;
    // The paths lie under the test folder; englishWords removes them from the captions.
    facts.version = QStringLiteral("0.1");
    facts.dataDir = QString::fromStdString(db.dir());
    facts.database = facts.dataDir + QStringLiteral("/allDATA.db");
    facts.iniFile = facts.dataDir + QStringLiteral("/tallyon.ini");
    facts.templateDir = facts.dataDir + QStringLiteral("/template");
    facts.kind = QStringLiteral("程序文件夹");
    TfmAbout about(facts, main.get());
    about.show();
    expectChinese(&about, "关于");
    // Two hub buttons, the chooser, the preview and the About box make five.
    EXPECT_GE(checked, 5);
}

TEST_F(UiLanguageTest, ThePrintScreenSpeaksChinese)
{
    // The report driver from the program folder, the shipped templates in
    // the database's folder (the main window's template folder).
    const QString templates = QDir(QString::fromStdString(db.dir())).filePath(QStringLiteral("template"));
    // The shipped templates are copied into a template folder beside the test database, the folder
    // the main window reads.
    ASSERT_TRUE(QDir().mkpath(templates));
    for (const QString &name : QDir(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + name, QDir(templates).filePath(name));
    context->setPrintHandler(makePrintHandler(*context, QStringLiteral(TALLYON_PROGRAM_DIR)));
    auto *members = qobject_cast<TfrPage3 *>(main->MemberPage());
    members->raise();
    members->EditBoxButtonClick();
    members->btPrintClick();
    settle();
    // The fixture's collected errors must stay empty while the print screen opens.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    QWidget *print = main->findChild<QWidget *>(QStringLiteral("TfrPrintItem"));
    ASSERT_TRUE(print && print->isVisible());
    expectChinese(main.get(), "print screen");
    EXPECT_GE(checked, 1);
    // Its page setup and the report designer, both modal.
    for (const char *button : {"btnConfig", "btnDesign"}) {
        auto *b = print->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        expectChineseModal([b] { b->click(); }, button);
    }
}

TEST_F(UiLanguageTest, EveryOverlayAndTipSpeaksChinese)
{
    // The confirmation, the scan prompt and the save question are overlays inside the main window.
    // Tips are separate windows, gathered through openTips.
    main->ShowConfirm(QStringLiteral("确定要删除吗?"), {});
    expectChinese(main.get(), "confirmation");
    main->ShowScanPrompt(QStringLiteral("请用微信扫码"), {});
    expectChinese(main.get(), "scan prompt");
    askToSaveChanges(*main, QStringLiteral("会员资料已修改，要保存吗?"), main.get(), [](SaveAnswer) {});
    expectChinese(main.get(), "save question");
    ShowTip(QStringLiteral("已保存!"), 2500);
    settle();
    for (TfmShowTip *tip : openTips())
        expectChinese(tip, "tip");
    // The grid menu and its find window.
    expectChinese(gridMenu->menu(), "grid menu");
    // Once popped up, the menu is visible, so its entries are read; a hidden menu is skipped like
    // any hidden widget.
    gridMenu->menu()->popup(main->geometry().center());
    expectChinese(gridMenu->menu(), "grid menu shown");
    gridMenu->menu()->hide();
    GridFindDialog find(main.get());
    find.show();
    expectChinese(&find, "find window");
}

TEST_F(UiLanguageTest, QtsOwnDialogsSpeakChinese)
{
    // Each dialog is opened modally through expectChineseModal. The file and colour dialogs use
    // Qt's own widgets instead of native ones, so their captions can be read.
    expectChineseModal([] { QMessageBox::critical(nullptr, applicationTitle(), QStringLiteral("无法打开文件")); },
                       "error box");
    expectChineseModal(
        [] {
            QMessageBox::question(nullptr, applicationTitle(), QStringLiteral("要删除一行数据吗?"),
                                  QMessageBox::Yes | QMessageBox::No);
        },
        "question box");
    expectChineseModal(
        [] {
            QFileDialog dialog(nullptr, QStringLiteral("保存图片"), QString(), QStringLiteral("PNG (*.png)"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.exec();
        },
        "save file dialog");
    expectChineseModal(
        [] {
            QFileDialog dialog(nullptr);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.exec();
        },
        "open file dialog");
    expectChineseModal(
        [] {
            QPrinter printer;
            QPrintDialog dialog(&printer);
            dialog.exec();
        },
        "print dialog");
    expectChineseModal(
        [] {
            QPrintPreviewDialog dialog;
            dialog.exec();
        },
        "print preview");
    expectChineseModal([] { QColorDialog::getColor(Qt::red, nullptr, QStringLiteral("选择颜色"), QColorDialog::DontUseNativeDialog); },
                       "colour dialog");

    // The calendar of a date box: month and day names.
    QDateEdit date(QDate(2026, 12, 13));
    date.setCalendarPopup(true);
    date.show();
    QCalendarWidget *calendar = date.calendarWidget();
    calendar->show();
    expectChinese(calendar, "calendar");
    // The locale's name for December must hold no English either.
    EXPECT_TRUE(englishWords(QLocale().monthName(12)).isEmpty()) << QLocale().monthName(12).toStdString();
}

TEST_F(UiLanguageTest, NoFileNamePopUpOutlivesItsFileDialog)
{
    QTemporaryDir dir;
    for (const char *name : {"members1.csv", "members2.csv", "members3.csv"})
        QFile(dir.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        QFileDialog dialog(main.get(), QStringLiteral("保存"), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus();
        QCompleter *completer = name->completer();
        ASSERT_TRUE(completer);
        // Typing the start of a file name opens the completion pop-up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                name->clear();
                QTest::keyClicks(name, QStringLiteral("mem"));
                return completer->popup()->isVisible();
            }(),
            5000);
        if (accept) {
            name->setText(QStringLiteral("members9.csv"));
            static_cast<QDialog &>(dialog).accept(); // as 保存 does
        } else {
            dialog.reject();
        }
        // Lets the pop-up react to its dialog being closed before it is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(completer->popup()->isVisible());
    }
}

TEST(UiLanguage, EnglishWordsAreFoundAndAllowedWordsPass)
{
    struct Case {
        const char *text;
        bool english;
    };
    // Examples: in "Cannot save list.csv" the file name is removed but Cannot and save remain, and
    // "曲线值 x1000" passes because x is a single letter.
    const Case cases[] = {{"会员管理", false},      {"OK", true},           {"row_id", true},
                          {"微信id:", false},        {"PNG (*.png)", false}, {"曲线值 x1000", false},
                          {"<b>确定</b>", false},    {"Cancel", true},       {"Excel 文件 (*.xlsx)", false},
                          {"Unexpected character", true}, {"现在使用：本机数据（/tmp/x-1/allDATA.db）", false},
                          {"批量导入会员 - members.csv", false}, {"Cannot save list.csv", true},
                          {"保存/Save", true}};
    for (const Case &c : cases)
        EXPECT_EQ(!englishWords(QString::fromUtf8(c.text)).isEmpty(), c.english) << c.text;
}

} // namespace
} // namespace tallyon
