#pragma once

// The desk calculator's arithmetic: operators chained left to right in doubles, a memory register,
// percent, square, root and sign, and the display text with a decimal comma. No widgets: the
// calculator screen feeds it keys and shows display().

#include <QString>

#include <optional>

namespace zuv {

class AlatiKalkulatorState
{
public:
    // "+", "-", "×" or "÷".
    void digit(int d);
    void decimal();
    void operatorKey(const QString& op);
    void equals();
    void negate();
    void square();
    void squareRoot();
    void percent();
    void backspace();
    void clear();
    void memoryClear();
    void memoryRecall();
    void memoryPlus();
    void memoryMinus();

    const QString& display() const { return m_display; }
    bool isError() const { return m_display == errorText(); }
    bool hasPending() const { return m_accumulator.has_value() && !m_pending.isEmpty(); }

    static QString errorText() { return QStringLiteral("Greška"); }
    // Whole values as plain digits, others with up to 10 decimals and a comma; "Greška" for NaN/inf.
    static QString format(double value);

private:
    double value() const;
    static double calculate(const QString& op, double a, double b);
    void unary(double (*f)(double));

    QString m_display = QStringLiteral("0");
    std::optional<double> m_accumulator;
    QString m_pending;
    bool m_startNew = true;
    double m_memory = 0;
};

} // namespace zuv
