// The designer behind the driver's DesgnFRP: libpagewell.so loaded as the
// program loads it, the designer hook installed, DesgnFRP called with the
// receipt, the caller's variables and a bill.
#include "designtemplate.h"
#include "designscene.h"
#include "reportdesignerwindow.h"

#include "datapacket.h"
#include "pagewellapi.h"
#include "templateio.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <type_traits>

using namespace tallyon;
using namespace tallyon::pagewell;

// The hook must keep the type the driver installs.
static_assert(std::is_same_v<decltype(&designer::runDesigner), DesignerProc>);

namespace {

template <typename F>
F entryOf(void *library, const char *name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}

void onNextModal(std::function<void(QWidget *)> body)
{
    QTimer::singleShot(0, [body] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, w);
        body(w);
    });
}

void click(QWidget *dialog, const char *button)
{
    auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_NE(nullptr, b);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

TEST(DesignerThroughDriver, DesgnFRPOpensTheDesignerOkAndCancel)
{
    void *library = dlopen(TALLYON_PROGRAM_DIR "/libpagewell.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    const auto install = entryOf<InstallDesignerFRPFn>(library, entry::InstallDesignerFRP);
    const auto design = entryOf<DesgnFRPFn>(library, entry::DesgnFRP);
    ASSERT_NE(nullptr, install);
    ASSERT_NE(nullptr, design);
    install(&designer::runDesigner);

    QFile f(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray tpl = f.readAll();
    DataPacket packet;
    packet.fields = {{"row_id", FieldType::Integer}, {"cus_name", FieldType::Text, 40}};
    packet.rows.push_back({std::int64_t{7}, std::string("张三丰")});
    const std::string encoded = encodePacket(packet);
    const QByteArray data(encoded.data(), static_cast<qsizetype>(encoded.size()));
    const Variables vars{{QStringLiteral("corpname"), QStringLiteral("'悦美发艺'")},
                         {QStringLiteral("M_descript"), QStringLiteral("'洗剪吹'")}};

    // The caller's variables reach the designer with their values.
    QString seen;
    onNextModal([&](QWidget *dialog) {
        auto *window = qobject_cast<designer::ReportDesignerWindow *>(dialog);
        ASSERT_NE(nullptr, window);
        const auto *v = window->document().reportTemplate().findVariable(QStringLiteral("M_descript"));
        seen = v ? v->value : QString();
        click(dialog, "btnCancel");
    });
    EXPECT_EQ(nullptr, design(&tpl, &data, &vars));
    EXPECT_EQ(QStringLiteral("'洗剪吹'"), seen);

    // OK after Enter in an inspector box and no change: the designer stays
    // open on Enter, and OK hands back the template byte for byte.
    bool openAfterEnter = false;
    onNextModal([&](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edBandName"));
        auto *window = qobject_cast<designer::ReportDesignerWindow *>(dialog);
        ASSERT_NE(nullptr, window);
        if (!edit) {
            // A band selected shows its boxes.
            window->scene().selectBand(0);
            edit = dialog->findChild<QLineEdit *>(QStringLiteral("edBandName"));
        }
        ASSERT_NE(nullptr, edit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        openAfterEnter = dialog->isVisible();
        click(dialog, "btnOK");
    });
    std::unique_ptr<QByteArray> same(design(&tpl, &data, &vars));
    EXPECT_TRUE(openAfterEnter);
    ASSERT_NE(nullptr, same);
    EXPECT_EQ(tpl, *same) << "OK without a change must not touch the template";

    // OK after a change: the edited template, the caller's values not baked in.
    onNextModal([](QWidget *dialog) {
        auto *window = qobject_cast<designer::ReportDesignerWindow *>(dialog);
        ASSERT_NE(nullptr, window);
        window->addBand(report::BandType::PageFooter);
        click(dialog, "btnOK");
    });
    std::unique_ptr<QByteArray> edited(design(&tpl, &data, &vars));
    ASSERT_NE(nullptr, edited);
    const report::ReportTemplate result = report::readTemplate(*edited);
    const auto &bands = result.pages.front().bands;
    EXPECT_EQ(1, std::count_if(bands.begin(), bands.end(),
                               [](const report::Band &b) { return b.type == report::BandType::PageFooter; }));
    // The template's own default stays; the caller's bill variable and its
    // heading, which the template did not have, are not added.
    ASSERT_NE(nullptr, result.findVariable(QStringLiteral("corpname")));
    EXPECT_EQ(QStringLiteral("'本店'"), result.findVariable(QStringLiteral("corpname"))->value);
    EXPECT_EQ(nullptr, result.findVariable(QStringLiteral("M_descript")));
    for (const report::Variable &v : result.variables)
        EXPECT_NE(QStringLiteral(" 用户变量"), v.name);
    const report::ReportTemplate original = report::readTemplate(tpl);
    EXPECT_EQ(original.variables, result.variables);
    install(nullptr);
}

TEST(DesignerThroughDriver, TheLibraryOpensItsOwnDesigner)
{
    void *library = dlopen(TALLYON_PROGRAM_DIR "/libpagewell.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    const auto design = entryOf<DesgnFRPFn>(library, entry::DesgnFRP);
    ASSERT_NE(nullptr, design);
    QFile f(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray tpl = f.readAll();
    DataPacket packet;
    packet.fields = {{"cus_name", FieldType::Text, 40}};
    const std::string encoded = encodePacket(packet);
    const QByteArray data(encoded.data(), static_cast<qsizetype>(encoded.size()));
    // Nothing installed: the designer built into the library comes up (its
    // class is the library's own copy, so it is recognised by its name).
    bool opened = false;
    onNextModal([&](QWidget *dialog) {
        opened = dialog->objectName() == QStringLiteral("fmDesigner");
        click(dialog, "btnCancel");
    });
    EXPECT_EQ(nullptr, design(&tpl, &data, nullptr));
    EXPECT_TRUE(opened);
}
