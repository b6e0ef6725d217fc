/*
 * Splits a price formula into tokens and evaluates them in one pass by recursive descent, without
 * building a tree. Tokenising finishes first, so an unsupported character or an excess of tokens
 * is reported before any fault of grammar or arithmetic. In Evaluator, expression calls product,
 * product calls atom, and atom returns to expression for parentheses; all three advance the shared
 * position m_at.
 */
#include "tools/engine/cenovnik_formula.h"

#include "legacy/interpreter/zuv_error.h"

#include <QList>
#include <QRegularExpression>

namespace zuv {

namespace {

constexpr int kMaxTokens = 80;
// Counts open parentheses only. A run of signs also recurses in atom, but kMaxTokens bounds it.
constexpr int kMaxDepth = 16;

[[noreturn]] void fail(const QString& text)
{
    throw ZuvNumberError(ZuvNumberError::Kind::Format, text);
}

QList<QString> tokenise(const QString& formula)
{
    // Cena10 is tried before a single digit, or it would split into Cena1 and 0. Cena11 does
    // split, and run then refuses the leftover 1.
    static const QRegularExpression token(QStringLiteral(R"(\s*(Cena(?:10|[0-9])|[0-9]+(?:\.[0-9]+)?|[()+*/-]))"),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<QString> tokens;
    qsizetype at = 0;
    while (at < formula.size()) {
        // Trailing blanks hold no token, so without this stop "5 " would be refused.
        if (QStringView(formula).mid(at).trimmed().isEmpty())
            break;
        // Anchored at the position; a plain search would skip unsupported characters and read "1 %
        // 2" as 1 and 2.
        const QRegularExpressionMatch m = token.match(formula, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            fail(QStringLiteral("Nepodržan izraz"));
        tokens.append(m.captured(1));
        // Checked while reading so that a pasted essay is not tokenised whole before it is refused.
        if (tokens.size() > kMaxTokens)
            fail(QStringLiteral("Prazan ili predugačak izraz"));
        at = m.capturedEnd(0);
    }
    if (tokens.isEmpty())
        fail(QStringLiteral("Prazan ili predugačak izraz"));
    return tokens;
}

class Evaluator
{
public:
    Evaluator(const QList<QString>& tokens, const CenovnikCene& values)
        : m_tokens(tokens)
        , m_values(values)
    {
    }

    ZuvNumber run()
    {
        ZuvNumber result = expression();
        // In "2 (3)" evaluation stops after the 2 with three tokens left.
        if (m_at != m_tokens.size())
            fail(QStringLiteral("Suvišan deo izraza"));
        return result;
    }

private:
    bool next(QLatin1Char c) const { return m_at < m_tokens.size() && m_tokens[m_at].size() == 1 && m_tokens[m_at][0] == c; }

    ZuvNumber expression()
    {
        ZuvNumber value = product();
        // Folding from the left makes 10 - 4 - 3 give 3, not 9.
        while (next(QLatin1Char('+')) || next(QLatin1Char('-'))) {
            const bool plus = m_tokens[m_at++] == u'+';
            const ZuvNumber right = product();
            value = plus ? value + right : value - right;
        }
        return value;
    }

    ZuvNumber product()
    {
        ZuvNumber value = atom();
        while (next(QLatin1Char('*')) || next(QLatin1Char('/'))) {
            const bool times = m_tokens[m_at++] == u'*';
            const ZuvNumber right = atom();
            if (times) {
                value = value * right;
            } else {
                if (right.isZero())
                    fail(QStringLiteral("Deljenje nulom"));
                value = value / right;
            }
        }
        return value;
    }

    ZuvNumber atom()
    {
        if (m_at >= m_tokens.size())
            fail(QStringLiteral("Nedostaje vrednost"));
        const QString token = m_tokens[m_at++];
        if (token == u'+')
            return atom();
        // The sign binds to one atom, so 2*-3 is accepted and -2*3 is (-2)*3.
        if (token == u'-')
            return -atom();
        if (token == u'(') {
            if (++m_depth > kMaxDepth)
                fail(QStringLiteral("Previše zagrada"));
            ZuvNumber inner = expression();
            // Given back on closing, so "(1)+(1)" never goes deeper than one.
            --m_depth;
            if (!next(QLatin1Char(')')))
                fail(QStringLiteral("Nedostaje )"));
            ++m_at;
            return inner;
        }
        const QString upper = token.toUpper();
        if (upper.startsWith(QLatin1String("CENA"))) {
            // Cena10 and Cena0 name the same price, stored under CENA0 alone.
            const QString key = upper == QLatin1String("CENA10") ? QStringLiteral("CENA0") : upper;
            const auto found = m_values.constFind(key);
            if (found == m_values.constEnd())
                fail(QStringLiteral("Nepoznata cena"));
            return *found;
        }
        // ")" "*" "/" where a value belongs fail with the number reader's own text.
        return ZuvNumber::parse(token);
    }

    // Held by reference: the tokens and prices must outlive the evaluator, which is why
    // cenovnikFormula keeps the tokens in a local.
    const QList<QString>& m_tokens;
    const CenovnikCene& m_values;
    qsizetype m_at = 0;
    int m_depth = 0;
};

} // namespace

ZuvNumber cenovnikFormula(const QString& formula, const CenovnikCene& values)
{
    const QList<QString> tokens = tokenise(formula);
    return Evaluator(tokens, values).run();
}

} // namespace zuv
