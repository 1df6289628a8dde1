// The consumption statistics linked in: what tests and tools use. Nothing
// else of this file may be needed by the program, which defines
// openConUtils itself, so that this member of the archive stays out of it.
#include "chartscreens.h"

#include "tfrconutils.h"

namespace tallyon {

TfrConUtils *openConUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
{
    return new TfrConUtils(context, host, parentPanel);
}

} // namespace tallyon
