// The relay link made at once, for a caller that has the network code
// linked in (the tests of the wiring); the program makes it from its
// module after the first paint.
#include "relaywiring.h"

namespace tallyon {

std::unique_ptr<RelayConnection> startRelayLink(TfmMain &main, const RelaySettings &settings, RelayTimings timings,
                                                std::function<QDateTime()> clock)
{
    if (!prepareRelayLink(main, settings, clock))
        return nullptr;
    return wireRelayLink(main, settings, timings, std::move(clock));
}

} // namespace tallyon
