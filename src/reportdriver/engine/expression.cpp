// The expression compiler (recursive descent into a tree) and evaluator.
#include "expression.h"

#include "evalcontext.h"
#include "functionregistry.h"

#include <cmath>
#include <limits>

namespace tallyon::report {

// And and Or appear only in Chain nodes, next to the arithmetic operators. Eq to Ge appear only in
// Compare nodes.
enum class Op : std::uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Eq, Ne, Lt, Gt, Le, Ge };

// Which fields are used depends on kind. literal is for Literal, name for Name and Field, and
// dataSet for Field. operands hold the children of Chain, Compare, Not, Negate and Aggregate.
// function, args, argTexts and argPointers are for Call.
struct ExprNode {
    enum class Kind : std::uint8_t {
        Literal,
        Name,
        Field,
        Chain,   ///< operands[0] op[0] operands[1] op[1] ... left to right
        Compare, ///< operands[0] op[0] operands[1]
        Not,
        Negate,
        Call,
        Aggregate,
        PageNo,
        TotalPages,
        LineNo,
    };
    Kind kind = Kind::Literal;
    ReportValue literal;
    QString name;
    QString dataSet;
    std::vector<std::unique_ptr<ExprNode>> operands;
    std::vector<Op> ops;
    const FunctionInfo *function = nullptr;
    std::vector<Expression> args;
    std::vector<QString> argTexts;
    // These point into this node's own args vector, so args must not change after they are filled.
    std::vector<const Expression *> argPointers;
    AggregateKind aggregate = AggregateKind::Sum;
};

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// '#' may appear inside a name but cannot start one, so PAGE# and LINE# are read as single names.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#'); }

// Expects a name already in upper case.
std::optional<AggregateKind> aggregateOf(const QString &upper)
{
    if (upper == QLatin1String("SUM"))
        return AggregateKind::Sum;
    if (upper == QLatin1String("COUNT"))
        return AggregateKind::Count;
    if (upper == QLatin1String("AVG"))
        return AggregateKind::Avg;
    if (upper == QLatin1String("MIN"))
        return AggregateKind::Min;
    if (upper == QLatin1String("MAX"))
        return AggregateKind::Max;
    return std::nullopt;
}

} // namespace

// Precedence from loosest to tightest: OR, AND, NOT, comparison, additive (+ -), multiplicative (*
// / DIV MOD), unary, primary. pos indexes src and advances only forward.
struct ExprParser {
    // Held by reference, so the text must outlive the parser; compile passes its own argument.
    const QString &src;
    const FunctionRegistry &registry;
    int pos = 0;
    int depth = 0;
    // Set while parsing and copied into the compiled Expression by compile.
    bool usesAggregate = false;
    bool usesTotalPages = false;
    // True while an aggregate's argument is being parsed, so a nested aggregate can be rejected.
    bool inAggregate = false;

    [[noreturn]] void fail(const QString &message, int at) const { throw ExpressionError(message, at); }

    void skipBlanks()
    {
        while (pos < src.size() && src[pos].isSpace())
            ++pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return pos >= src.size();
    }
    QChar peek()
    {
        skipBlanks();
        // At the end this returns a null QChar, which matches no operator.
        return pos < src.size() ? src[pos] : QChar();
    }
    bool accept(QChar c)
    {
        if (peek() == c) {
            ++pos;
            return true;
        }
        return false;
    }
    /// A keyword (AND, OR, NOT, MOD, DIV) as a whole word, any case.
    bool acceptWord(QLatin1String word)
    {
        skipBlanks();
        const int n = static_cast<int>(word.size());
        // The word must not run on into a name: "ORDER" is not taken as OR because 'D' is a name
        // character.
        if (pos + n > src.size() || QStringView(src).mid(pos, n).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        if (pos + n < src.size() && isNameChar(src[pos + n]))
            return false;
        pos += n;
        return true;
    }

    // Only the recursive entries take a guard: the OR level, NOT, unary signs, parentheses,
    // aggregates and calls. This bounds the parser's own recursion at kMaxDepth.
    struct DepthGuard {
        ExprParser &p;
        explicit DepthGuard(ExprParser &parser, int at) : p(parser)
        {
            if (++p.depth > Expression::kMaxDepth)
                p.fail(QStringLiteral("表达式嵌套过深（最多 %1 层）").arg(Expression::kMaxDepth), at);
        }
        ~DepthGuard() { --p.depth; }
    };

    // A Chain is created lazily on the first operator, so a lone operand is returned without a
    // wrapper node.
    std::unique_ptr<ExprNode> chain(std::unique_ptr<ExprNode> first)
    {
        auto node = std::make_unique<ExprNode>();
        node->kind = ExprNode::Kind::Chain;
        node->operands.push_back(std::move(first));
        return node;
    }

    std::unique_ptr<ExprNode> parseOr()
    {
        DepthGuard guard(*this, pos);
        auto left = parseAnd();
        std::unique_ptr<ExprNode> node;
        while (acceptWord(QLatin1String("OR"))) {
            if (!node)
                node = chain(std::move(left));
            node->ops.push_back(Op::Or);
            node->operands.push_back(parseAnd());
        }
        // Example: "a OR b OR c" becomes one Chain with operands a, b, c and ops Or, Or.
        return node ? std::move(node) : std::move(left);
    }

    std::unique_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        std::unique_ptr<ExprNode> node;
        while (acceptWord(QLatin1String("AND"))) {
            if (!node)
                node = chain(std::move(left));
            node->ops.push_back(Op::And);
            node->operands.push_back(parseNot());
        }
        return node ? std::move(node) : std::move(left);
    }

    std::unique_ptr<ExprNode> parseNot()
    {
        const int at = pos;
        // NOT binds looser than comparison, so "NOT a = b" means NOT (a = b).
        if (acceptWord(QLatin1String("NOT"))) {
            DepthGuard guard(*this, at);
            auto node = std::make_unique<ExprNode>();
            node->kind = ExprNode::Kind::Not;
            node->operands.push_back(parseNot());
            return node;
        }
        return parseComparison();
    }

    std::unique_ptr<ExprNode> parseComparison()
    {
        // At most one comparison per level. In "a < b < c" the trailing "< c" is left over, and
        // compile rejects it as extra content.
        auto left = parseAdditive();
        skipBlanks();
        Op op;
        if (accept(QLatin1Char('='))) {
            op = Op::Eq;
        } else if (accept(QLatin1Char('<'))) {
            // After '<', a following '>' gives <> (not equal) and '=' gives <=; otherwise it is
            // plain <.
            op = accept(QLatin1Char('>')) ? Op::Ne : (accept(QLatin1Char('=')) ? Op::Le : Op::Lt);
        } else if (accept(QLatin1Char('>'))) {
            op = accept(QLatin1Char('=')) ? Op::Ge : Op::Gt;
        } else {
            return left;
        }
        auto node = std::make_unique<ExprNode>();
        node->kind = ExprNode::Kind::Compare;
        node->ops.push_back(op);
        node->operands.push_back(std::move(left));
        node->operands.push_back(parseAdditive());
        return node;
    }

    // Operators at this level are left-associative: "10 - 3 - 2" is one chain evaluated as (10 -
    // 3) - 2 = 5.
    std::unique_ptr<ExprNode> parseAdditive()
    {
        auto left = parseMultiplicative();
        std::unique_ptr<ExprNode> node;
        for (;;) {
            Op op;
            if (accept(QLatin1Char('+')))
                op = Op::Add;
            else if (accept(QLatin1Char('-')))
                op = Op::Sub;
            else
                break;
            if (!node)
                node = chain(std::move(left));
            node->ops.push_back(op);
            node->operands.push_back(parseMultiplicative());
        }
        return node ? std::move(node) : std::move(left);
    }

    std::unique_ptr<ExprNode> parseMultiplicative()
    {
        auto left = parseUnary();
        std::unique_ptr<ExprNode> node;
        for (;;) {
            Op op;
            if (accept(QLatin1Char('*')))
                op = Op::Mul;
            else if (accept(QLatin1Char('/')))
                op = Op::Div;
            else if (acceptWord(QLatin1String("DIV")))
                op = Op::IntDiv;
            else if (acceptWord(QLatin1String("MOD")))
                op = Op::Mod;
            else
                break;
            if (!node)
                node = chain(std::move(left));
            node->ops.push_back(op);
            node->operands.push_back(parseUnary());
        }
        return node ? std::move(node) : std::move(left);
    }

    // The sign binds tighter than * and /: "-2*3" is (-2)*3. "--x" negates twice, and a leading
    // '+' adds no node.
    std::unique_ptr<ExprNode> parseUnary()
    {
        const int at = pos;
        if (accept(QLatin1Char('-'))) {
            DepthGuard guard(*this, at);
            auto node = std::make_unique<ExprNode>();
            node->kind = ExprNode::Kind::Negate;
            node->operands.push_back(parseUnary());
            return node;
        }
        if (accept(QLatin1Char('+'))) {
            DepthGuard guard(*this, at);
            return parseUnary();
        }
        return parsePrimary();
    }

    static std::unique_ptr<ExprNode> literal(ReportValue v)
    {
        auto node = std::make_unique<ExprNode>();
        node->kind = ExprNode::Kind::Literal;
        node->literal = std::move(v);
        return node;
    }

    // Called with pos on the opening quote. A doubled quote stands for one: 'it''s' reads as it's.
    QString readQuoted(QChar quote)
    {
        const int start = pos;
        ++pos; // opening quote
        QString out;
        for (;;) {
            if (pos >= src.size())
                fail(quote == QLatin1Char('\'') ? QStringLiteral("文本缺少结束的单引号") : QStringLiteral("名称缺少结束的双引号"),
                     start);
            const QChar c = src[pos++];
            if (c == quote) {
                if (pos < src.size() && src[pos] == quote) {
                    out += quote;
                    ++pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    // Bracket names do not nest; the text up to the first ']' is trimmed, so "[ Qty ]" gives Qty,
    // and "[ ]" fails.
    QString readBracketName()
    {
        const int start = pos;
        ++pos;
        const int end = static_cast<int>(src.indexOf(QLatin1Char(']'), pos));
        if (end < 0)
            fail(QStringLiteral("缺少 ]"), start);
        const QString name = src.mid(pos, end - pos).trimmed();
        if (name.isEmpty())
            fail(QStringLiteral("[] 中缺少名称"), start);
        pos = end + 1;
        return name;
    }

    std::unique_ptr<ExprNode> nameNode(const QString &name)
    {
        auto node = std::make_unique<ExprNode>();
        node->kind = ExprNode::Kind::Name;
        node->name = name;
        return node;
    }

    std::unique_ptr<ExprNode> parsePrimary()
    {
        skipBlanks();
        const int at = pos;
        if (pos >= src.size())
            fail(src.trimmed().isEmpty() ? QStringLiteral("表达式为空") : QStringLiteral("表达式不完整"), at);
        const QChar c = src[pos];
        // A number may start with '.' only when a digit follows, so ".5" is a number.
        if (c.isDigit() || (c == QLatin1Char('.') && pos + 1 < src.size() && src[pos + 1].isDigit()))
            return parseNumber();
        if (c == QLatin1Char('\''))
            return literal(ReportValue::text(readQuoted(c)));
        // Double quotes make a name, looked up at evaluation time; only single quotes make a text
        // literal.
        if (c == QLatin1Char('"'))
            return nameNode(readQuoted(c));
        if (c == QLatin1Char('['))
            return nameNode(readBracketName());
        if (c == QLatin1Char('(')) {
            DepthGuard guard(*this, at);
            ++pos;
            auto inner = parseOr();
            if (!accept(QLatin1Char(')')))
                fail(QStringLiteral("缺少 )"), pos);
            return inner;
        }
        if (!isNameStart(c))
            fail(QStringLiteral("无法识别的字符 '%1'").arg(c), at);
        while (pos < src.size() && isNameChar(src[pos]))
            ++pos;
        const QString name = src.mid(at, pos - at);
        const QString upper = name.toUpper();

        // dataset."field" or dataset.field
        if (pos + 1 < src.size() && src[pos] == QLatin1Char('.')
            && (src[pos + 1] == QLatin1Char('"') || isNameStart(src[pos + 1]))) {
            ++pos;
            QString field;
            if (src[pos] == QLatin1Char('"')) {
                field = readQuoted(QLatin1Char('"'));
            } else {
                const int f = pos;
                while (pos < src.size() && isNameChar(src[pos]))
                    ++pos;
                field = src.mid(f, pos - f);
            }
            auto node = std::make_unique<ExprNode>();
            node->kind = ExprNode::Kind::Field;
            node->dataSet = name;
            node->name = field;
            return node;
        }

        // These names are matched in upper case, so "page#" also works. They shadow any field or
        // variable of the same name.
        if (upper == QLatin1String("PAGE#") || upper == QLatin1String("TOTALPAGES") || upper == QLatin1String("LINE#")) {
            auto node = std::make_unique<ExprNode>();
            node->kind = upper == QLatin1String("PAGE#") ? ExprNode::Kind::PageNo
                         : upper == QLatin1String("LINE#") ? ExprNode::Kind::LineNo
                                                           : ExprNode::Kind::TotalPages;
            usesTotalPages = usesTotalPages || node->kind == ExprNode::Kind::TotalPages;
            return node;
        }
        if (upper == QLatin1String("TRUE"))
            return literal(ReportValue::boolean(true));
        if (upper == QLatin1String("FALSE"))
            return literal(ReportValue::boolean(false));
        if (upper == QLatin1String("NULL"))
            return literal(ReportValue());

        // peek skips blanks, so "SUM (x)" is still a call. Without parentheses, a name like SUM
        // falls through and is looked up as a function or a name.
        const bool call = peek() == QLatin1Char('(');
        if (const auto agg = aggregateOf(upper); agg && call) {
            // An aggregate inside an aggregate would run over the rows once per row.
            if (inAggregate)
                fail(QStringLiteral("%1 不能用在另一个合计函数里").arg(upper), at);
            DepthGuard guard(*this, at);
            ++pos;
            inAggregate = true;
            auto node = std::make_unique<ExprNode>();
            node->kind = ExprNode::Kind::Aggregate;
            node->aggregate = *agg;
            // Only COUNT may have an empty argument list; the node then has no operands. A second
            // argument after a comma fails as "only one argument".
            if (!accept(QLatin1Char(')'))) {
                node->operands.push_back(parseOr());
                if (!accept(QLatin1Char(')')))
                    fail(QStringLiteral("%1 只接受一个参数").arg(upper), pos);
            } else if (*agg != AggregateKind::Count) {
                fail(QStringLiteral("%1 需要一个参数").arg(upper), at);
            }
            // Reached only on success, since fail throws.
            inAggregate = false;
            usesAggregate = true;
            return node;
        }

        const FunctionInfo *fn = registry.find(name);
        if (!call) {
            // A function that needs no arguments may be written without parentheses. Any other
            // bare name becomes a Name node, resolved by the context at evaluation.
            if (fn && fn->minArgs == 0)
                return callNode(fn, {}, {}, at);
            return nameNode(name);
        }
        if (!fn)
            fail(QStringLiteral("未知的函数 %1").arg(name), at);
        DepthGuard guard(*this, at);
        ++pos; // (
        std::vector<Expression> args;
        std::vector<QString> texts;
        if (!accept(QLatin1Char(')'))) {
            for (;;) {
                skipBlanks();
                const int start = pos;
                auto arg = parseOr();
                Expression e;
                // Each argument keeps its own trimmed source text, so functions that take
                // arguments unevaluated can re-evaluate them through evaluateText.
                e.m_text = src.mid(start, pos - start).trimmed();
                e.m_root = std::move(arg);
                texts.push_back(e.m_text);
                args.push_back(std::move(e));
                if (accept(QLatin1Char(')')))
                    break;
                if (!accept(QLatin1Char(',')))
                    fail(QStringLiteral("函数 %1 的参数之间缺少逗号或缺少 )").arg(name), pos);
            }
        }
        return callNode(fn, std::move(args), std::move(texts), at);
    }

    std::unique_ptr<ExprNode> callNode(const FunctionInfo *fn, std::vector<Expression> args, std::vector<QString> texts,
                                       int at)
    {
        const int n = static_cast<int>(args.size());
        // Example: with minArgs 1 and maxArgs 3, a call with four arguments fails with the range
        // message.
        if (n < fn->minArgs || n > fn->maxArgs) {
            fail(fn->minArgs == fn->maxArgs
                     ? QStringLiteral("函数 %1 需要 %2 个参数").arg(fn->name).arg(fn->minArgs)
                     : QStringLiteral("函数 %1 需要 %2 到 %3 个参数").arg(fn->name).arg(fn->minArgs).arg(fn->maxArgs),
                 at);
        }
        auto node = std::make_unique<ExprNode>();
        node->kind = ExprNode::Kind::Call;
        node->function = fn;
        node->args = std::move(args);
        node->argTexts = std::move(texts);
        // Filled after args has been moved into the node, so the pointers address the node's own
        // vector.
        for (const Expression &e : node->args)
            node->argPointers.push_back(&e);
        return node;
    }

    // The value is an integer unless there is a '.' or an exponent with digits. In "1e" the 'e' is
    // not consumed and then fails as a letter after a number, as does "12abc".
    std::unique_ptr<ExprNode> parseNumber()
    {
        const int start = pos;
        bool isFloat = false;
        while (pos < src.size() && src[pos].isDigit())
            ++pos;
        if (pos < src.size() && src[pos] == QLatin1Char('.')) {
            isFloat = true;
            ++pos;
            while (pos < src.size() && src[pos].isDigit())
                ++pos;
        }
        if (pos < src.size() && (src[pos] == QLatin1Char('e') || src[pos] == QLatin1Char('E'))) {
            int p = pos + 1;
            if (p < src.size() && (src[p] == QLatin1Char('+') || src[p] == QLatin1Char('-')))
                ++p;
            if (p < src.size() && src[p].isDigit()) {
                isFloat = true;
                pos = p;
                while (pos < src.size() && src[pos].isDigit())
                    ++pos;
            }
        }
        if (pos < src.size() && isNameStart(src[pos]))
            fail(QStringLiteral("数字后有多余的字符"), pos);
        const QString text = src.mid(start, pos - start);
        // An integer literal too large for qlonglong falls back to a double, so
        // "99999999999999999999" becomes a number.
        if (!isFloat) {
            bool ok = false;
            const qlonglong v = text.toLongLong(&ok);
            if (ok)
                return literal(ReportValue::integer(v));
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            fail(QStringLiteral("数字 %1 无效").arg(text.left(40)), start);
        return literal(ReportValue::number(d));
    }
};

namespace {

ReportValue evalNode(const ExprNode &n, EvalContext &ctx);

// Booleans and null count as integer-like, but two nulls together take the floating-point path.
bool bothIntegers(const ReportValue &a, const ReportValue &b)
{
    auto intLike = [](const ReportValue &v) {
        return v.type() == ReportValue::Type::Integer || v.type() == ReportValue::Type::Boolean || v.isNull();
    };
    return intLike(a) && intLike(b) && !(a.isNull() && b.isNull());
}

ReportValue arithmetic(Op op, const ReportValue &a, const ReportValue &b)
{
    using T = ReportValue::Type;
    // '+' with text on either side concatenates the texts of both operands, so 'A' + 1 gives the
    // text of 'A' followed by the text of 1.
    if (op == Op::Add && (a.isText() || b.isText()))
        return ReportValue::text(a.toText() + b.toText());
    if (op == Op::Add || op == Op::Sub) {
        // Date minus date gives a plain number; any other + or - involving a date-time gives a
        // date-time.
        if (a.isDateTime() && b.isDateTime() && op == Op::Sub)
            return ReportValue::number(a.toDouble() - b.toDouble());
        if (a.isDateTime() || b.isDateTime()) {
            const double r = op == Op::Add ? a.toDouble() + b.toDouble() : a.toDouble() - b.toDouble();
            return ReportValue::dateTime(r);
        }
    }
    // '/' always divides as floating point: 7 / 2 = 3.5, while 7 DIV 2 = 3.
    if (bothIntegers(a, b) && op != Op::Div) {
        const std::int64_t x = a.toInt();
        const std::int64_t y = b.toInt();
        std::int64_t r = 0;
        switch (op) {
        case Op::Add:
            if (!__builtin_add_overflow(x, y, &r))
                return ReportValue::integer(r);
            // On int64 overflow the switch breaks, and the same operation is redone in doubles
            // below.
            break;
        case Op::Sub:
            if (!__builtin_sub_overflow(x, y, &r))
                return ReportValue::integer(r);
            break;
        case Op::Mul:
            if (!__builtin_mul_overflow(x, y, &r))
                return ReportValue::integer(r);
            break;
        case Op::IntDiv:
        case Op::Mod:
            if (y == 0)
                throw ReportError(QStringLiteral("除数为零"));
            // The minimum int64 divided by -1 overflows, so this case is also redone in doubles.
            if (x == std::numeric_limits<std::int64_t>::min() && y == -1)
                break;
            // Integer division truncates toward zero: -7 DIV 2 = -3 and -7 MOD 2 = -1.
            return ReportValue::integer(op == Op::IntDiv ? x / y : x % y);
        default: break;
        }
    }
    const double x = a.toDouble();
    const double y = b.toDouble();
    double r = 0;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::Div:
        if (y == 0)
            throw ReportError(QStringLiteral("除数为零"));
        r = x / y;
        break;
    case Op::IntDiv:
    case Op::Mod: {
        // Both operands are truncated first: 7.9 DIV 2.5 is 7 DIV 2 = 3, and 7.9 MOD 2.5 is
        // fmod(7, 2) = 1.
        const double tx = std::trunc(x), ty = std::trunc(y);
        if (ty == 0)
            throw ReportError(QStringLiteral("除数为零"));
        r = op == Op::IntDiv ? std::trunc(tx / ty) : std::fmod(tx, ty);
        break;
    }
    default: break;
    }
    // Results such as an overflowing multiplication become infinite, and they are reported as out
    // of range instead of being returned.
    if (!std::isfinite(r))
        throw ReportError(QStringLiteral("计算结果超出范围"));
    (void)T::Null;
    return ReportValue::number(r);
}

ReportValue evalChain(const ExprNode &n, EvalContext &ctx)
{
    // Operands are combined strictly left to right; precedence is already fixed by which parser
    // level built the chain.
    ReportValue acc = evalNode(*n.operands[0], ctx);
    for (std::size_t i = 0; i < n.ops.size(); ++i) {
        const Op op = n.ops[i];
        if (op == Op::And || op == Op::Or) {
            const bool left = acc.toBool();
            // AND and OR short-circuit: the right operand is not evaluated when the left already
            // decides the result.
            if (op == Op::And && !left) {
                acc = ReportValue::boolean(false);
                continue;
            }
            if (op == Op::Or && left) {
                acc = ReportValue::boolean(true);
                continue;
            }
            // Otherwise the step's result is the truth value of the right operand, always as a
            // boolean.
            acc = ReportValue::boolean(evalNode(*n.operands[i + 1], ctx).toBool());
            continue;
        }
        acc = arithmetic(op, acc, evalNode(*n.operands[i + 1], ctx));
    }
    return acc;
}

ReportValue evalNode(const ExprNode &n, EvalContext &ctx)
{
    switch (n.kind) {
    case ExprNode::Kind::Literal: return n.literal;
    case ExprNode::Kind::Name: return ctx.valueOf(n.name);
    case ExprNode::Kind::Field: return ctx.fieldValue(n.dataSet, n.name);
    case ExprNode::Kind::Chain: return evalChain(n, ctx);
    case ExprNode::Kind::Compare: {
        // compareValues gives a three-way result; each operator maps its sign to true or false.
        const int c = compareValues(evalNode(*n.operands[0], ctx), evalNode(*n.operands[1], ctx));
        bool r = false;
        switch (n.ops[0]) {
        case Op::Eq: r = c == 0; break;
        case Op::Ne: r = c != 0; break;
        case Op::Lt: r = c < 0; break;
        case Op::Gt: r = c > 0; break;
        case Op::Le: r = c <= 0; break;
        case Op::Ge: r = c >= 0; break;
        default: break;
        }
        return ReportValue::boolean(r);
    }
    case ExprNode::Kind::Not: return ReportValue::boolean(!evalNode(*n.operands[0], ctx).toBool());
    case ExprNode::Kind::Negate: {
        const ReportValue v = evalNode(*n.operands[0], ctx);
        // Negating the minimum int64 would overflow, so that value and every non-integer are
        // negated as doubles.
        if (v.type() == ReportValue::Type::Integer && v.toInt() != std::numeric_limits<std::int64_t>::min())
            return ReportValue::integer(-v.toInt());
        return ReportValue::number(-v.toDouble());
    }
    case ExprNode::Kind::Call: {
        // The function body gets both the argument texts and the compiled arguments, and decides
        // itself whether and how often to evaluate them.
        const FunctionCall call(ctx, n.argTexts, n.argPointers);
        return n.function->body(call);
    }
    case ExprNode::Kind::Aggregate: {
        if (n.operands.empty())
            return ctx.aggregate(n.aggregate, &n, {});
        const ExprNode &arg = *n.operands[0];
        // The lambda captures the context and the argument by reference, so it is valid only
        // during this aggregate call.
        return ctx.aggregate(n.aggregate, &n, [&arg, &ctx] { return evalNode(arg, ctx); });
    }
    case ExprNode::Kind::PageNo: return ReportValue::integer(ctx.pageNumber());
    case ExprNode::Kind::TotalPages: return ReportValue::integer(ctx.totalPages());
    case ExprNode::Kind::LineNo: return ReportValue::integer(ctx.lineNumber());
    }
    return {};
}

} // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::compile(const QString &text, const FunctionRegistry &registry)
{
    ExprParser parser{text, registry};
    Expression e;
    e.m_text = text;
    e.m_root = parser.parseOr();
    // The whole text must be consumed; trailing content such as a second comparison fails at its
    // position.
    if (!parser.atEnd())
        parser.fail(QStringLiteral("表达式中有多余的内容"), parser.pos);
    e.m_usesAggregate = parser.usesAggregate;
    e.m_usesTotalPages = parser.usesTotalPages;
    return e;
}

ReportValue Expression::evaluate(EvalContext &context) const
{
    // A default-constructed Expression has no root and evaluates to null.
    if (!m_root)
        return {};
    return evalNode(*m_root, context);
}

// --- TextTemplate ------------------------------------------------------------

TextTemplate TextTemplate::compile(const QString &content, const FunctionRegistry &registry)
{
    TextTemplate t;
    QString literal;
    int i = 0;
    const int n = static_cast<int>(content.size());
    while (i < n) {
        const QChar c = content[i];
        // Characters outside brackets are collected as literal text until the next '['.
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching "]": brackets nest (a [name] inside), quoted
        // texts are skipped.
        int depth = 0;
        // Finds the matching ']' by counting nested brackets outside quotes. Example: "Total:
        // [SUM([Qty])] pcs" gives the literal "Total: ", the expression SUM([Qty]) and the literal
        // " pcs".
        int j = i;
        QChar quote;
        for (; j < n; ++j) {
            const QChar d = content[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            // A quote stays open until the same character appears again, so brackets inside 'a]b'
            // are ignored.
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        // An unmatched '[' fails at the position of that '['.
        if (j >= n)
            throw ExpressionError(QStringLiteral("[ 没有对应的 ]"), i);
        if (!literal.isEmpty()) {
            t.m_parts.push_back({literal, nullptr});
            literal.clear();
        }
        const QString inner = content.mid(i + 1, j - i - 1);
        try {
            t.m_parts.push_back({{}, std::make_shared<Expression>(Expression::compile(inner, registry))});
        } catch (const ExpressionError &e) {
            // Error positions are rebased from the inner text to the whole content, counting from
            // the character after '['.
            throw ExpressionError(e.message(), i + 1 + e.position());
        }
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_parts.push_back({literal, nullptr});
    return t;
}

QString TextTemplate::evaluate(EvalContext &context, const std::function<QString(const ReportValue &)> &format) const
{
    QString out;
    for (const Part &p : m_parts) {
        if (!p.expression) {
            out += p.literal;
            continue;
        }
        const ReportValue v = p.expression->evaluate(context);
        // Without a format callback, each value is printed with toText.
        out += format ? format(v) : v.toText();
    }
    return out;
}

// True only when the template is exactly one bracket with no text around it: "[Qty]", but not
// "x[Qty]".
bool TextTemplate::isSingleExpression() const { return m_parts.size() == 1 && m_parts[0].expression; }

bool TextTemplate::isConstant() const
{
    // An empty template also counts as constant.
    for (const Part &p : m_parts) {
        if (p.expression)
            return false;
    }
    return true;
}

bool TextTemplate::usesAggregate() const
{
    for (const Part &p : m_parts) {
        if (p.expression && p.expression->usesAggregate())
            return true;
    }
    return false;
}

bool TextTemplate::usesTotalPages() const
{
    for (const Part &p : m_parts) {
        if (p.expression && p.expression->usesTotalPages())
            return true;
    }
    return false;
}

} // namespace tallyon::report
