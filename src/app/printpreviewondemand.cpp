// The grid's print preview for the program: loaded with Qt Print Support
// from a module of the library folder when a preview is first asked for,
// so that no start maps Print Support.
#include "gridprintpreview.h"
#include "ondemandmodule.h"

namespace tallyon {

QWidget *openGridPrintPreview(QWidget *window, const QFont &font, const QString &html)
{
    const auto open = reinterpret_cast<gridprintpreview::OpenFn>(
        onDemandEntry(gridprintpreview::kModuleName, gridprintpreview::kOpen, QStringLiteral("无法加载打印预览模块")));
    return open ? open(window, font, html) : nullptr;
}

} // namespace tallyon
