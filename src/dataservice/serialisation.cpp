// Text forms of query results. (Being written: the serialisation work.)
#include "serialisation.h"

#include "dataerror.h"

namespace tallyon {

std::string DatasetToJson(const DataPacket &) { throw DataError("getjson is not available in this build"); }
std::string FieldToJsonValue(const FieldDef &, const Value &) { throw DataError("getjson is not available in this build"); }
std::string RecordsetToXml(const DataPacket &) { throw DataError("getxml is not available in this build"); }
std::string PercentEncode(std::string_view) { throw DataError("getjson is not available in this build"); }

} // namespace tallyon
