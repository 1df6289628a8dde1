// The fixture of the widget tests that need the main window: a database made
// from the shipped schema, a program context on it with the screens a test
// registers, the main window shown, and every error the program reports
// collected. An error that a test does not take (takeErrors) fails it.
#pragma once

#include "dataservice.h"
#include "programcontext.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace tallyon::test {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = std::make_unique<ProgramContext>();
        context->setServiceFactory(makeServiceFactory());
        context->setSharedDataService(context->createDataService());
        registerScreens(*context);
        setErrorReporter([this](const QString &msg) { errors << msg; });
        service = targetFactory().create();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        beforeMainWindow();
        makeMainWindow();
    }

    void TearDown() override
    {
        EXPECT_TRUE(errors.isEmpty()) << "reported: " << errors.join(QLatin1Char('\n')).toStdString();
        main.reset();
        closeTips();
        settle();
        setErrorReporter({});
        releaseScreens(*context);
        service.reset();
        context.reset();
    }

    /// The database of the screens and the test: the file of db, unless a
    /// fixture names another.
    virtual DataServiceFactory targetFactory() const { return db.factory(); }
    /// The context's factory (a fixture may set a clock on it).
    virtual std::unique_ptr<DataServiceFactory> makeServiceFactory() const
    {
        return std::make_unique<DataServiceFactory>(targetFactory());
    }
    /// The screens the test needs, registered on the context before the main
    /// window is made, and let go of after it is gone.
    virtual void registerScreens(ProgramContext &) {}
    virtual void releaseScreens(ProgramContext &) {}
    /// Sample data and settings that must be there when the window is made.
    virtual void beforeMainWindow() {}
    /// What is attached to the window before it shows.
    virtual void mainWindowMade() {}
    /// The program folder the window is made on (an empty one leaves the
    /// working folder and the template folder as they are).
    virtual QString programDir() const { return QString::fromStdString(db.dir()); }

    /// Makes the main window, attaches mainWindowMade's parts and shows it.
    /// A test that needs the window made from other settings resets main,
    /// changes them and calls this again.
    void makeMainWindow()
    {
        main = std::make_unique<TfmMain>(*context, programDir());
        mainWindowMade();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }

    /// The errors reported so far, which the test expected: they no longer
    /// fail it.
    QStringList takeErrors() { return std::exchange(errors, {}); }

    /// Lets posted events and deferred deletions happen.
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
    template <class W = QWidget>
    static W *child(QObject *parent, const char *name)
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

    TestDb db;
    std::unique_ptr<ProgramContext> context;
    std::unique_ptr<DataService> service;
    std::unique_ptr<TfmMain> main;
    QStringList errors;
};

/// The main-window fixture on a clock that stands at now until a test
/// moves it.
class StillClockWindowFixture : public MainWindowFixture {
protected:
    explicit StillClockWindowFixture(const JetDateTime &start) : now(start) {}

    std::unique_ptr<DataServiceFactory> makeServiceFactory() const override
    {
        auto factory = MainWindowFixture::makeServiceFactory();
        factory->setClock([this] { return now; });
        return factory;
    }

    JetDateTime now;
};

} // namespace tallyon::test
