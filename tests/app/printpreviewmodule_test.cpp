// The grid's print preview module as the program loads it: the entry makes
// the same preview the grid's own code makes, and Qt Print Support is
// mapped only once the module is loaded.
#include "gridprintpreview.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLibrary>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// This reads the test process's own memory map. It also returns false when the map cannot be
// opened.
bool printSupportMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6PrintSupport");
}

TEST(PrintPreviewModule, ItsEntryOpensThePreviewOfTheGivenTable)
{
    static int argc = 1;
    static char name[] = "printpreviewmodule_tests";
    static char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // This is checked before the module loads, so nothing earlier in this test program mapped
    // Print Support.
    EXPECT_FALSE(printSupportMapped());

    QLibrary module(QStringLiteral(TALLYON_PRINTPREVIEW_MODULE));
    // ResolveAllSymbolsHint binds all of the module's symbols at load time, so a missing
    // dependency makes load() fail here rather than at the first call.
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    // The entry point is looked up by the exported name kOpen and cast to OpenFn. A null result
    // means the symbol is absent.
    const auto open = reinterpret_cast<tallyon::gridprintpreview::OpenFn>(module.resolve(tallyon::gridprintpreview::kOpen));
    ASSERT_TRUE(open);
    EXPECT_TRUE(printSupportMapped());

    QWidget window;
    QFont font(QStringLiteral("Sans"), 13);
    QWidget *preview = open(&window, font, QStringLiteral("<table><tr><td>张三</td><td>12.5</td></tr></table>"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->objectName(), QStringLiteral("GridPrintPreview"));
    EXPECT_EQ(preview->parentWidget(), &window);
    // The preview deletes itself when closed and is owned by the window, which is why the test
    // checks both the parent and this attribute.
    EXPECT_TRUE(preview->testAttribute(Qt::WA_DeleteOnClose));
    auto *document = preview->findChild<QTextDocument *>(QStringLiteral("GridPrintDocument"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->defaultFont().pointSize(), 13);
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("张三")));
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("12.5")));
    delete preview;
}

} // namespace
