// The Chinese reasons of the relay link's failures, shown in the header's
// tooltip: why the last attempt did not reach the relay.
#pragma once

#include <QString>

namespace tallyon {

/// The reason for a failure with a socket error code (QAbstractSocket's
/// numbers, as in the error line).
QString relayFailureReason(int code);
/// The reason when the relay answered the registration with a refusal.
QString relayRefusedReason();

} // namespace tallyon
