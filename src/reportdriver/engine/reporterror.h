// ReportError: every failure of the report engine (a template that cannot be
// read, an expression that cannot be compiled or evaluated, a report that
// cannot be prepared) travels as this exception with a message for the user.
#pragma once

#include <QString>

#include <stdexcept>

namespace tallyon::report {

class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    /// The message as the user reads it (Chinese texts intact).
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// An expression that cannot be compiled. position is the 0-based character
/// offset in the expression text where the fault was found (the designer
/// puts the cursor there).
class ExpressionError : public ReportError {
public:
    ExpressionError(const QString &message, int position)
        : ReportError(message), m_position(position)
    {
    }
    int position() const { return m_position; }

private:
    int m_position = 0;
};

} // namespace tallyon::report
