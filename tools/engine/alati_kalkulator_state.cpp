/*
 * Runs a calculator whose display text is also its current number: value() parses it, and results
 * return to it through format(). An operator key moves that number into m_accumulator and the
 * operator into m_pending, and the next operator or equals combines them with what is displayed by
 * then. m_startNew marks the display as finished, so the next digit replaces it instead of
 * extending it.
 */
#include "tools/engine/alati_kalkulator_state.h"

#include <cmath>
#include <cstdio>

namespace zuv {

namespace {

constexpr int kMaxDisplay = 18;

} // namespace

QString AlatiKalkulatorState::format(double x)
{
    if (!std::isfinite(x))
        return errorText();
    if (x == std::nearbyint(x)) {
        if (x == 0)
            return QStringLiteral("0"); // -0 too: a negated zero is shown as 0
        // %.0f writes every digit of a whole double, beyond 2^63 too, without an exponent.
        char buffer[400];
        // The longest double has 309 digits before the point, so 400 characters hold it with sign,
        // decimals and terminator.
        std::snprintf(buffer, sizeof buffer, "%.0f", x);
        return QString::fromLatin1(buffer);
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.10f", x);
    QString text = QString::fromLatin1(buffer);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    text.replace(u'.', u',');
    return text;
}

double AlatiKalkulatorState::value() const
{
    QString text = m_display;
    text.remove(u' ');
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The error text does not parse and so counts as 0, which makes M+ on an error add nothing.
    return ok ? v : 0.0;
}

double AlatiKalkulatorState::calculate(const QString& op, double a, double b)
{
    if (op == u'+')
        return a + b;
    if (op == u'-')
        return a - b;
    if (op == u'×')
        return a * b;
    // Division by zero gives NaN, which format() turns into the error text.
    if (op == u'÷')
        return b == 0 ? std::nan("") : a / b;
    return b;
}

void AlatiKalkulatorState::digit(int d)
{
    const QChar c = QChar(u'0' + d);
    if (isError() || m_startNew || m_display == u'0') {
        m_display = c;
        m_startNew = false;
    } else if (m_display.size() < kMaxDisplay) {
        m_display.append(c);
    }
}

void AlatiKalkulatorState::decimal()
{
    if (isError() || m_startNew) {
        m_display = QStringLiteral("0,");
        m_startNew = false;
    } else if (!m_display.contains(u',')) {
        m_display.append(u',');
    }
}

void AlatiKalkulatorState::operatorKey(const QString& op)
{
    const double v = value();
    // Two operators in a row only swap the operator: 10-+4= gives 14. Otherwise the waiting
    // operation runs first, so 2+3×4= computes 5 and then 20.
    if (!m_accumulator || m_pending.isEmpty() || m_startNew) {
        m_accumulator = v;
    } else {
        m_accumulator = calculate(m_pending, *m_accumulator, v);
        m_display = format(*m_accumulator);
    }
    m_pending = op;
    m_startNew = true;
}

void AlatiKalkulatorState::equals()
{
    if (!m_accumulator || m_pending.isEmpty())
        return;
    m_display = format(calculate(m_pending, *m_accumulator, value()));
    // Dropping the operand here lets a calculation start afresh after an error: 5÷0=+2= gives 2,
    // whereas 5÷0+3= carries the NaN along.
    m_accumulator.reset();
    m_pending.clear();
    m_startNew = true;
}

void AlatiKalkulatorState::unary(double (*f)(double))
{
    // The pending operation is left alone, so the result becomes its right operand: 200+10%= adds
    // 0,1 and shows 200,1.
    m_display = format(f(value()));
    m_startNew = true;
}

void AlatiKalkulatorState::negate()
{
    unary([](double v) { return -v; });
}

void AlatiKalkulatorState::square()
{
    unary([](double v) { return v * v; });
}

void AlatiKalkulatorState::squareRoot()
{
    unary([](double v) { return v >= 0 ? std::sqrt(v) : std::nan(""); });
}

void AlatiKalkulatorState::percent()
{
    unary([](double v) { return v / 100; });
}

void AlatiKalkulatorState::backspace()
{
    if (isError() || m_startNew)
        return;
    if (m_display.size() < 2 || (m_display.size() == 2 && m_display[0] == u'-'))
        m_display = QStringLiteral("0");
    else
        m_display.chop(1);
}

void AlatiKalkulatorState::clear()
{
    // The memory register is not touched; only memoryClear() empties it.
    m_display = QStringLiteral("0");
    m_accumulator.reset();
    m_pending.clear();
    m_startNew = true;
}

void AlatiKalkulatorState::memoryClear()
{
    m_memory = 0;
}

void AlatiKalkulatorState::memoryRecall()
{
    m_display = format(m_memory);
    m_startNew = true;
}

void AlatiKalkulatorState::memoryPlus()
{
    m_memory += value();
}

void AlatiKalkulatorState::memoryMinus()
{
    m_memory -= value();
}

} // namespace zuv
