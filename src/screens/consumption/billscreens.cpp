// The consumption page's maker for the main window.
#include "billscreens.h"

#include "billwidgets.h"
#include "programcontext.h"
#include "tfmmain.h"
#include "tfrpage2.h"

namespace tallyon {

void registerBillScreens(ProgramContext &context)
{
    bills::initBillIcons();
    context.setPageFactory(MainPage::Consumption, [](TfmMain &main, QWidget *panel) -> TfrFlyFrame * {
        return new TfrPage2(main.context(), &main, panel);
    });
}

} // namespace tallyon
