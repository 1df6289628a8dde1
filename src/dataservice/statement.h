// Statement: one prepared statement of a data service's backend, whichever
// engine that is, with errors turned into DataError; reset or finalized on
// scope exit.
#pragma once

#include "datapacket.h"

#include <memory>

namespace tallyon {

class Cursor;

class Statement {
public:
    /// Wraps a backend's statement (see DataServiceInternals for the ways
    /// to make one).
    explicit Statement(std::unique_ptr<Cursor> cursor);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    /// Binds the value of parameter index (from 1).
    void bind(int index, const Value &v);
    /// Steps once; true when a row is available. Throws on error.
    bool step();
    /// Steps to the end; the rows changed when it writes, else 0.
    int run();
    /// A column of the row step() stands on.
    Value column(int i) const;

    /// Reads all rows into a packet with column definitions.
    DataPacket readAll();

private:
    std::unique_ptr<Cursor> m_cursor;
};

} // namespace tallyon
