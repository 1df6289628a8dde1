// The member statistics linked in: what tests and tools use. Nothing else
// of this file may be needed by the program, which defines openVipUtils
// itself, so that this member of the archive stays out of it.
#include "chartscreens.h"

#include "tfrviputils.h"

namespace tallyon {

TfrVipUtils *openVipUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
{
    return new TfrVipUtils(context, host, parentPanel);
}

} // namespace tallyon
