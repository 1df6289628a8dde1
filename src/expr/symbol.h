// The symbols an expression refers to by name: values, stored expressions,
// one-parameter functions and functions that parse their own arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tallyon {

class TSymbolTable;

/// How the evaluator uses a symbol found by name. The numbers are part of the
/// symbol's identity (the `Kind` byte).
enum class TSymbolKind : std::uint8_t {
    Function = 0,   ///< name "(" argument ")"
    Value = 1,      ///< the name alone stands for its value
    Expression = 2, ///< the name alone evaluates a stored text
    Symbolic = 3,   ///< name "(" ... ")", the symbol reads its own arguments
};

/// Base of everything a TSymbolTable holds.
class TSymbol
{
public:
    virtual ~TSymbol() = default;
    TSymbol(const TSymbol &) = delete;
    TSymbol &operator=(const TSymbol &) = delete;

    TSymbolKind Kind() const { return m_kind; }

private:
    // Only the four direct subclasses set a kind, so the kind always names
    // the class the evaluator may cast to.
    friend class TSymbolValue;
    friend class TSymbolExpression;
    friend class TSymbolFunction;
    friend class TSymbolicFunction;
    explicit TSymbol(TSymbolKind kind) : m_kind(kind) {}

    TSymbolKind m_kind;
};

/// A named number.
class TSymbolValue : public TSymbol
{
public:
    explicit TSymbolValue(long double value) : TSymbol(TSymbolKind::Value), m_value(value) {}

    long double Value() const { return m_value; }
    void SetValue(long double value) { m_value = value; }

private:
    long double m_value;
};

/// A value meant as a setting of other symbols (the starting point of the
/// numeric functions); evaluates like any value.
class TParameterValue : public TSymbolValue
{
public:
    using TSymbolValue::TSymbolValue;
};

/// A stored expression: the name evaluates Body each time it is used, with
/// the values current at that time.
class TSymbolExpression : public TSymbol
{
public:
    /// Prepares the body as typed after "=" (trimmed, one trailing ";"
    /// dropped, line breaks and tabs made blanks). Throws EExpressionError
    /// "算式为空" at defPos when only blanks are left.
    TSymbolExpression(std::string_view body, int defPos);

    /// Evaluates the body in the table. Throws EExpressionError "Recursive
    /// reference" when the body is already being evaluated.
    virtual long double Evaluate(TSymbolTable &table);

    const std::string &Body() const { return m_body; }
    int DefPos() const { return m_defPos; }
    bool Busy() const { return m_busy; }

private:
    std::string m_body;
    int m_defPos;
    bool m_busy = false;
};

/// A function of one argument.
class TSymbolFunction : public TSymbol
{
public:
    virtual long double Evaluate(TSymbolTable &table, long double x) = 0;

protected:
    TSymbolFunction() : TSymbol(TSymbolKind::Function) {}
};

/// A function defined in an expression text: name(ParamName) = Body.
class TExpressionFunction : public TSymbolFunction
{
public:
    /// Same body preparation and failure as TSymbolExpression.
    TExpressionFunction(std::string paramName, int defPos, std::string_view body);

    /// Evaluates the body with ParamName bound to x. A symbol of that name
    /// in the table is hidden while the body runs and put back afterwards,
    /// also on error. Throws EExpressionError "循环引用" when the
    /// body is already being evaluated.
    long double Evaluate(TSymbolTable &table, long double x) override;

    const std::string &ParamName() const { return m_paramName; }
    const std::string &Body() const { return m_body; }
    int DefPos() const { return m_defPos; }
    bool Busy() const { return m_busy; }

private:
    std::string m_paramName;
    int m_defPos;
    std::string m_body;
    bool m_busy = false;
};

/// A built-in function computed by a routine. A routine signals a value it
/// cannot produce by a plain std::runtime_error, or by returning NaN for an
/// invalid floating-point operation (the evaluator reports that as one).
class TStandardFunction : public TSymbolFunction
{
public:
    using RoutineType = long double (*)(long double);

    TStandardFunction(RoutineType routine, std::string description)
        : m_routine(routine), m_description(std::move(description)) {}

    long double Evaluate(TSymbolTable &table, long double x) override;

    RoutineType Routine() const { return m_routine; }
    const std::string &Description() const { return m_description; }

private:
    RoutineType m_routine;
    std::string m_description;
};

/// A function that reads its own arguments from the text being evaluated.
class TSymbolicFunction : public TSymbol
{
public:
    /// A new symbol of the same class and settings; the caller owns it.
    virtual std::unique_ptr<TSymbolicFunction> Create() const = 0;
    /// Reads the arguments starting at the 1-based position, which it
    /// advances (to the closing parenthesis, which the caller expects), and
    /// returns the value. Throws EExpressionError with positions in text.
    virtual long double Evaluate(std::string_view text, int &position, TSymbolTable &table) = 0;
    /// The arguments as a caller listing the functions would show them.
    virtual std::string ParamsText() const = 0;
    virtual std::string Description() const = 0;

protected:
    TSymbolicFunction() : TSymbol(TSymbolKind::Symbolic) {}
};

} // namespace tallyon
