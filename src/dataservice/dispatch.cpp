// Name and DISPID dispatch onto the typed operations of DataService.
#include "dispatch.h"

#include "dataerror.h"
#include "datapacket.h"
#include "dataservice.h"

#include <string>

namespace tallyon {
namespace {

std::string textArg(const Value &v)
{
    return valueToText(v);
}

// The packet argument may arrive as Bytes or as text carrying the encoded packet's bytes. Any
// other kind throws.
std::string bytesArg(const Value &v)
{
    if (const auto *b = std::get_if<Bytes>(&v))
        return b->data;
    if (const auto *s = std::get_if<std::string>(&v))
        return *s;
    throw DataError("UpdateDelta expects a data packet as its second argument");
}

} // namespace

const std::vector<DispatchEntry> &dispatchTable()
{
    // Built once on the first call and reused; C++ initialises a function-local static only once,
    // even across threads.
    static const std::vector<DispatchEntry> table = {
        {"query", 1, 1},      {"hellword", 3, 0},   {"getxml", 5, 1},     {"getjson", 2, 1},
        {"username", 8, -1},  {"userID", 4, -1},    {"accesscode", 6, 0}, {"verifycode", 7, 2},
        {"finishcode", 9, 2}, {"insertrow", 11, 1}, {"execute", 10, 1},   {"UpdateDelta", 12, 2},
    };
    return table;
}

std::optional<int> dispIdOf(std::string_view name)
{
    // Returns the first entry whose name matches, ignoring case.
    for (const DispatchEntry &e : dispatchTable())
        if (sameName(e.name, name))
            return e.dispid;
    return std::nullopt;
}

Value invoke(DataService &service, std::string_view name, const std::vector<Value> &args)
{
    const std::optional<int> id = dispIdOf(name);
    if (!id)
        throw DataError("Unknown name: " + std::string(name));
    return invoke(service, *id, args);
}

Value invoke(DataService &service, int dispid, const std::vector<Value> &args)
{
    const DispatchEntry *entry = nullptr;
    // A linear scan. The DISPIDs in the table are distinct, so at most one entry matches.
    for (const DispatchEntry &e : dispatchTable())
        if (e.dispid == dispid)
            entry = &e;
    if (!entry)
        throw DataError("Unknown DISPID: " + std::to_string(dispid));
    const std::size_t n = args.size();
    // argCount -1 marks a property: no argument reads it, one writes it. Thus username with two
    // arguments, or verifycode with one, throws here before any operation runs.
    const bool property = entry->argCount < 0;
    if ((property && n > 1) || (!property && n != static_cast<std::size_t>(entry->argCount)))
        throw DataError("Invalid number of parameters for " + std::string(entry->name));

    switch (dispid) {
    // The result packet is encoded into Bytes, the same form bytesArg accepts back for
    // UpdateDelta.
    case 1: return Value{Bytes{encodePacket(service.query(textArg(args[0])))}};
    case 3: return Value{DataService::hellword()};
    case 5: return Value{service.getxml(textArg(args[0]))};
    case 2: return Value{service.getjson(textArg(args[0]))};
    case 8:
        if (n == 0)
            return Value{service.username()};
        service.setUsername(textArg(args[0]));
        return Value{};
    case 4:
        if (n == 0)
            return Value{service.userID()};
        service.setUserID(textArg(args[0]));
        return Value{};
    case 6: return Value{service.accesscode()};
    // Integer results are widened to std::int64_t, the integer kind Value holds.
    case 7: return Value{std::int64_t{service.verifycode(textArg(args[0]), textArg(args[1]))}};
    case 9: return Value{std::int64_t{service.finishcode(textArg(args[0]), textArg(args[1]))}};
    case 11: return Value{std::int64_t{service.insertrow(textArg(args[0]))}};
    case 10: return Value{std::int64_t{service.execute(textArg(args[0]))}};
    case 12:
        return Value{std::int64_t{service.UpdateDelta(textArg(args[0]), decodePacket(bytesArg(args[1])))}};
    }
    // Reached only by a table entry with no case above. Every current entry has one.
    throw DataError("Unknown DISPID: " + std::to_string(dispid));
}

} // namespace tallyon
