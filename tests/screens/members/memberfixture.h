// The fixture of the member screens' widget tests: a database made from the
// shipped schema, a program context with the real scan screens and the
// member page, the main window, and the tips and error boxes on the way.
#pragma once

#include "clientdataset.h"
#include "dataservice.h"
#include "memberscreens.h"
#include "programcontext.h"
#include "qrscreens.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrpage3.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tallyon::test {

class MemberScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = std::make_unique<ProgramContext>();
        context->setServiceFactory(std::make_unique<DataServiceFactory>(targetFactory()));
        context->setSharedDataService(context->createDataService());
        registerQrScreens(*context);
        registerMemberScreens(*context);
        setErrorReporter([this](const QString &msg) { errors << msg; });
        service = targetFactory().create();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        main = std::make_unique<TfmMain>(*context, QString::fromStdString(db.dir()));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        page = qobject_cast<TfrPage3 *>(main->MemberPage());
        ASSERT_TRUE(page);
    }

    void TearDown() override
    {
        main.reset();
        closeTips();
        settle();
        setErrorReporter({});
        releaseQrScreens(*context);
        service.reset();
        context.reset();
    }

    /// The database the screens and the test use: the file of db, unless a
    /// fixture names another.
    virtual DataServiceFactory targetFactory() const { return db.factory(); }

    static void settle()
    {
        QTest::qWait(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    static void closeTips()
    {
        for (TfmShowTip *tip : openTips())
            tip->close();
    }
    /// The texts of the tips open now.
    static QStringList tips()
    {
        QStringList texts;
        for (TfmShowTip *tip : openTips())
            if (auto *label = tip->findChild<QLabel *>(QStringLiteral("Label1")))
                texts << label->text();
        return texts;
    }

    /// A member card written the way another PC would have; returns row_id.
    long long addCard(const std::string &name, const std::string &wxid, const std::string &className = {},
                      double balance = 0, double score = 0)
    {
        const std::string cls = className.empty() ? "NULL" : "'" + className + "'";
        service->execute("INSERT INTO wxVIPcard(wxid,cus_name,class_name,balances,score) VALUES('" + wxid + "','"
                         + name + "'," + cls + "," + formatGeneral(balance) + "," + formatGeneral(score) + ")");
        return valueToInt(service->query("SELECT max(row_id) FROM wxVIPcard").rows.at(0).at(0));
    }
    /// The first cell of a query's first row as text ("" without rows).
    std::string scalar(const std::string &sql)
    {
        const DataPacket p = service->query(sql);
        return p.rows.empty() ? std::string() : valueToText(p.rows.front().front());
    }
    long long count(const std::string &sql) { return std::stoll(scalar(sql)); }

    template <class W = QWidget>
    W *child(QObject *parent, const char *name) const
    {
        return parent->findChild<W *>(QString::fromLatin1(name));
    }
    /// Types text key by key, as the keyboard (or an input method for the
    /// characters beyond ASCII) would.
    static void typeText(QWidget *w, const QString &text)
    {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                QTest::keyClick(w, static_cast<char>(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    /// Types text into the page's search box and presses Enter.
    void search(const QString &text)
    {
        auto *box = child<QLineEdit>(page, "EditBox");
        box->clear();
        // Typed key by key, except texts too long to type in a test.
        if (text.size() <= 100)
            typeText(box, text);
        else
            box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    TestDb db;
    std::unique_ptr<ProgramContext> context;
    std::unique_ptr<DataService> service;
    std::unique_ptr<TfmMain> main;
    TfrPage3 *page = nullptr;
    QStringList errors;
};

} // namespace tallyon::test
