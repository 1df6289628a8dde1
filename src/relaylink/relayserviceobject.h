// RelayServiceObject: a data service made callable over the relay protocol.
#pragma once

#include "relaypeer.h"

#include <memory>

namespace tallyon {

class DataService;

/// Answers calls by the operation names of the data service (query,
/// getjson, execute, verifycode, ...). Data packets travel as bytes; a
/// failed operation answers with the engine's message. Owns the service:
/// it lives as long as the other side references it or the connection lasts.
class RelayServiceObject : public RelayObject {
public:
    explicit RelayServiceObject(std::unique_ptr<DataService> service);
    ~RelayServiceObject() override;
    void call(RelayPeer &peer, const std::string &name, const std::vector<WireValue> &args,
              const RelayReply &reply) override;
    DataService &service() { return *m_service; }

private:
    std::unique_ptr<DataService> m_service;
};

} // namespace tallyon
