// Registration of the member page.
#include "memberscreens.h"

#include "programcontext.h"
#include "tfmmain.h"
#include "tfrpage3.h"

namespace tallyon {

void registerMemberScreens(ProgramContext &context)
{
    // Registers the factory for MainPage::Members; each call builds a new TfrPage3 on the main
    // window's context, inside the given panel.
    context.setPageFactory(MainPage::Members, [](TfmMain &main, QWidget *panel) -> TfrFlyFrame * {
        return new TfrPage3(main.context(), &main, panel);
    });
}

} // namespace tallyon
