// Bad input: an overlay or picker whose opener is destroyed before it fires
// (the screen that asked was closed, its page switched away, while the
// overlay stayed): nothing of the opener runs and nothing crashes. Each
// kind is also fired with its opener alive, so the test sees the call it
// expects to be missing.
#include "callback.h"
#include "catalogtreeview.h"
#include "memberfixture.h"
#include "navigator.h"
#include "savequestion.h"
#include "shellevents.h"
#include "tfrconfirm.h"
#include "tfrfindnotes.h"
#include "tfrfindvip.h"
#include "tfrqrcode.h"
#include "tfrregwxid.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <functional>
#include <vector>

namespace tallyon {
namespace {

/// Stands for the screen that opens an overlay: counts every call that
/// reaches it, in a counter that outlives it.
class Opener : public QObject {
public:
    explicit Opener(int &calls) : m_calls(calls) {}
    void cbClick(QObject *) { ++m_calls; }
    void cbWX(const QString &) { ++m_calls; }
    void picked(const PickedMember &) { ++m_calls; }
    void pickedEntry(const TVTI1 &) { ++m_calls; }

private:
    int &m_calls;
};

class DeadOpener : public test::MemberScreensTest {
protected:
    void beforeMainWindow() override
    {
        addCard("甲", "wx_a", "金卡", 10);
        service->execute("INSERT INTO wxNotes(class_no,class_name,price,unit,class_flag) "
                         "VALUES('0F1','测试项',30,'次','0')");
    }
    /// A scan notice as the relay delivers it to the overlay.
    static void notify(QWidget *screen, NoticeKind kind)
    {
        NoticeEvent notice(EventType::WM_RDMMSG, kind, QStringLiteral("o_someone"));
        QCoreApplication::sendEvent(screen, &notice);
    }
    /// Double-clicks the catalog's test item, as a pick.
    static void pickTestItem(QWidget *picker)
    {
        auto *tree = picker->findChild<CatalogTreeView *>(QStringLiteral("TreeView"));
        ASSERT_TRUE(tree);
        tree->expandAll();
        const QModelIndexList found =
            tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("测试项"), 1,
                                 Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        tree->scrollTo(found.first());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(found.first()).center());
    }
};

TEST_F(DeadOpener, NothingOfTheOpenerRunsOnceItIsGone)
{
    Navigator &navigation = context->navigation();
    // The panel the pickers are made on (inside the screen that asks).
    QWidget holder;
    holder.resize(560, 520);
    holder.show();
    int calls = 0;

    struct Kind {
        const char *name;
        /// Opens the overlay or picker for opener; returns it (null: none).
        std::function<QWidget *(Opener *opener)> open;
        /// What makes it call back: the button, the scan, the pick.
        std::function<void(QWidget *opened)> fire;
    };
    const std::vector<Kind> kinds = {
        {"confirmation",
         [&](Opener *o) {
             return navigation.confirm(QStringLiteral("确定要删除吗?"), ConfirmCallback(o, &Opener::cbClick));
         },
         [](QWidget *w) { static_cast<TfrConfirm *>(w)->PNGButton2Click(); }},
        {"scan prompt",
         [&](Opener *o) {
             return navigation.scanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(o, &Opener::cbWX));
         },
         [](QWidget *w) { notify(w, NoticeKind::Identify); }},
        {"administrator's scan",
         [&](Opener *o) {
             return navigation.adminScan(QStringLiteral("请用管理员身份扫码"), ScanCallback(o, &Opener::cbWX));
         },
         [](QWidget *w) { notify(w, NoticeKind::Identify); }},
        {"administrator's sign-in",
         [&](Opener *o) { return navigation.adminSignIn(QString(), ScanCallback(o, &Opener::cbWX)); },
         [](QWidget *w) { notify(w, NoticeKind::SignIn); }},
        {"operator registration",
         [&](Opener *o) {
             return navigation.openOverlay<TfrQrCode>([&](QWidget *panel) {
                 return new TfrQrCode(context->sharedDataService(), context->qrLinks(), navigation.overlayHost(),
                                      ScanCallback(o, &Opener::cbWX), panel);
             });
         },
         [](QWidget *w) { notify(w, NoticeKind::NewUser); }},
        {"member registration",
         [&](Opener *o) {
             return navigation.openOverlay<TfrRegWxid>([&](QWidget *panel) {
                 return new TfrRegWxid(context->sharedDataService(), context->qrLinks(), navigation.overlayHost(),
                                       ScanCallback(o, &Opener::cbWX), panel);
             });
         },
         [](QWidget *w) { notify(w, NoticeKind::Identify); }},
        {"save question",
         [&](Opener *o) {
             askToSaveChanges(navigation, QStringLiteral("会员资料已修改，要保存吗?"), o, [&](SaveAnswer) { ++calls; });
             return navigation.currentOverlay();
         },
         [](QWidget *w) { static_cast<TfrSaveQuestion *>(w)->answer(SaveAnswer::Save); }},
        {"member picker",
         [&](Opener *o) -> QWidget * {
             auto *picker = new TfrFindVip(*context, &holder, MemberPickHandler(o, &Opener::picked), &holder);
             picker->findChild<QLineEdit *>(QStringLiteral("edSearch"))->setText(QStringLiteral("甲"));
             picker->edSearchButtonClick();
             return picker;
         },
         [](QWidget *w) { EXPECT_TRUE(static_cast<TfrFindVip *>(w)->pickCurrent()); }},
        {"catalog picker",
         [&](Opener *o) -> QWidget * {
             return new TfrFindNotes(*context, &holder, PickMode::StayOpen, PickHandler(o, &Opener::pickedEntry),
                                     Catalog::Items, &holder);
         },
         [](QWidget *w) { pickTestItem(w); }},
        {"overlay opened after the handler",
         [&](Opener *o) -> QWidget * {
             openOverlayLater(o, [&] { ++calls; });
             return nullptr;
         },
         [](QWidget *) {}},
    };

    for (const Kind &kind : kinds) {
        for (const bool openerLives : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (openerLives ? ", opener alive" : ", opener gone"));
            calls = 0;
            auto *opener = new Opener(calls);
            QPointer<QWidget> opened = kind.open(opener);
            if (!openerLives)
                delete opener;
            if (opened)
                kind.fire(opened);
            settle();
            EXPECT_EQ(calls, openerLives ? 1 : 0);
            if (openerLives)
                delete opener;
            if (opened && opened->parentWidget() == &holder)
                delete opened.data();
            closeTips();
        }
    }
}

} // namespace
} // namespace tallyon
