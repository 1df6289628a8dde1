// Scan codes. (Being written: the scan-code work.)
#include "dataerror.h"
#include "dataservice.h"

namespace tallyon {

std::string DataService::accesscode() { throw DataError("accesscode is not available in this build"); }
int DataService::verifycode(const std::string &, const std::string &) { throw DataError("verifycode is not available in this build"); }
int DataService::finishcode(const std::string &, const std::string &) { throw DataError("finishcode is not available in this build"); }

} // namespace tallyon
