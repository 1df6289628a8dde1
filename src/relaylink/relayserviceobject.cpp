// RelayServiceObject: calls by name onto the data service's dispatch table.
#include "relayserviceobject.h"

#include "dataservice.h"
#include "dispatch.h"

namespace tallyon {

RelayServiceObject::RelayServiceObject(std::unique_ptr<DataService> service) : m_service(std::move(service)) {}

RelayServiceObject::~RelayServiceObject() = default;

void RelayServiceObject::call(RelayPeer &, const std::string &name, const std::vector<WireValue> &args,
                              const RelayReply &reply)
{
    std::vector<Value> values;
    values.reserve(args.size());
    for (const WireValue &a : args)
        values.push_back(toValue(a));
    // DataError (unknown name, wrong arguments, the engine's failure) is
    // turned into the error answer by the peer.
    reply.result(toWireValue(invoke(*m_service, name, values)));
}

} // namespace tallyon
