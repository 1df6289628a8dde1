// The error type of the data service: a failed operation carries the
// database engine's message (or a clear message of our own) to the caller.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyon {

/// Raised by every data service operation that fails; what() is the engine's
/// message (or our own clear message for bad input such as a corrupt packet).
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tallyon
