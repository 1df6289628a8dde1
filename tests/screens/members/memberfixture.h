// The fixture of the member screens' widget tests: the main window's
// fixture with the real scan screens and the member page.
#pragma once

#include "clientdataset.h"
#include "dataservice.h"
#include "mainwindowfixture.h"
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

class MemberScreensTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        page = qobject_cast<TfrPage3 *>(main->MemberPage());
        ASSERT_TRUE(page);
    }

    void registerScreens(ProgramContext &c) override
    {
        registerQrScreens(c);
        registerMemberScreens(c);
    }
    void releaseScreens(ProgramContext &c) override { releaseQrScreens(c); }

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

    TfrPage3 *page = nullptr;
};

} // namespace tallyon::test
