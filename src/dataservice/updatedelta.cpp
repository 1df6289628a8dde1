// Applying change sets to a table. (Being written: the change-set work.)
#include "dataerror.h"
#include "dataservice.h"

namespace tallyon {

int DataService::UpdateDelta(const std::string &, const DataPacket &)
{
    throw DataError("UpdateDelta is not available in this build");
}

} // namespace tallyon
