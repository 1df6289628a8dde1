// Late-bound access to a data service: operations reached by name or
// DISPID, for the relay and local clients.
#pragma once

#include "value.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tallyon {

class DataService;

struct DispatchEntry {
    std::string_view name;
    int dispid;
    int argCount; ///< arguments of a call (for username/userID: 0 reads, 1 writes)
};

/// The operations in interface order with their DISPIDs.
const std::vector<DispatchEntry> &dispatchTable();

/// The DISPID of an operation name (case-insensitive), if it exists.
std::optional<int> dispIdOf(std::string_view name);

/// Calls an operation by name. Text arguments accept any value (converted
/// to text); packets travel as Bytes (encoded DataPacket) both ways. Throws
/// DataError for an unknown name, a wrong argument count, or the
/// operation's own failure.
Value invoke(DataService &service, std::string_view name, const std::vector<Value> &args);

/// The same by DISPID; property DISPIDs read with no argument, write with one.
Value invoke(DataService &service, int dispid, const std::vector<Value> &args);

} // namespace tallyon
