/*
 * Tells scanner bursts from hand typing by the time between key presses, and reads the settings
 * that decide how a typed or scanned quantity is taken. A press first meets the guards that leave
 * it to the grid or swallow it, then the gap check that may empty the buffer. After that it
 * extends the buffer or, as Enter, hands the buffer out as a code. The buffer and the time of the
 * last key live on between calls, so presses must arrive in the order they were made.
 */
#include "pos/pos_scanner.h"

#include "pos/pos_repository.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegularExpression>

#include <cmath>

namespace zuv::pos {

PosClock posSteadyClock()
{
    return [] {
        // Set at the first reading and shared by the clocks made here, so readings start near 0 ms
        // and only their differences carry meaning.
        static const auto start = std::chrono::steady_clock::now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
}

namespace {

bool isAsciiAlnum(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isEnter(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace

std::optional<QChar> posScannerCharacter(const QKeyEvent& event)
{
    // The text goes first because it keeps the case: "b" stays "b", while the key code alone can
    // give only "B".
    const QString text = event.text();
    if (text.size() == 1 && isAsciiAlnum(text.front()))
        return text.front();
    const int key = event.key();
    // Main-block and keypad digits share the key codes; the keypad is told by its modifier.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(QLatin1Char(char('0' + (key - Qt::Key_0))));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(QLatin1Char(char('A' + (key - Qt::Key_A))));
    return std::nullopt;
}

PosScannerFilter::PosScannerFilter(PosClock clock)
    : m_clock(std::move(clock))
{}

PosScannerFilter::Result PosScannerFilter::key(const QKeyEvent& event, const Context& context,
                                               const std::function<void()>& cancelQuantityTimer)
{
    if (event.type() != QEvent::KeyPress || !context.editable)
        return {};
    // Runs before the barcode check, so a register without a scanner stops the timer too.
    if (cancelQuantityTimer)
        cancelQuantityTimer();
    if (!context.barcodeEnabled)
        return {};
    // Shift and the keypad modifier pass, since capital letters and keypad digits come with them.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    // A code scanned during a lookup is dropped whole: its keys reach neither the buffer nor the
    // grid, and the time of the last key stays as it was.
    if (context.scanning) {
        if (isEnter(event) || posScannerCharacter(event))
            return {Outcome::Handled, {}};
        return {};
    }
    if (context.cellInEdit)
        return {};
    const auto now = m_clock();
    // A gap of exactly 250 ms still belongs to the burst.
    if (!m_lastKey || now - *m_lastKey > kGap)
        m_buffer.clear();
    // Also set by keys that add no character, so a Shift press inside a burst counts as its latest
    // key and leaves the buffer whole.
    m_lastKey = now;
    // With an empty buffer Enter falls through, yields no character and so goes to the grid.
    if (isEnter(event) && !m_buffer.isEmpty()) {
        Result result{Outcome::Scan, m_buffer};
        m_buffer.clear();
        return result;
    }
    const auto character = posScannerCharacter(event);
    if (!character)
        return {};
    m_buffer.append(*character);
    return {Outcome::Handled, {}};
}

std::optional<std::chrono::milliseconds> posQuantityWait(const QJsonObject& entry)
{
    double seconds = 2;
    const QJsonValue value = entry.value(QStringLiteral("quantity_wait"));
    if (!value.isUndefined() && !value.isNull()) {
        bool ok = false;
        // The number is read with a decimal point whatever the locale: "0.5" gives 500 ms, while
        // "1,5" fails and leaves the 2 seconds.
        const double read = posValueText(value).trimmed().toDouble(&ok);
        if (ok)
            seconds = read;
    }
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

bool posQuantityIsBarcode(const QString& text, const QJsonObject& entry)
{
    if (entry.value(QStringLiteral("barcode_enabled")) != QJsonValue(true))
        return false;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QJsonValue threshold = entry.value(QStringLiteral("barcode_threshold"));
    // The comparison is strict: with the default of 10, ten digits are still a quantity and eleven
    // are a barcode.
    const int limit = threshold.isUndefined() || threshold.isNull() ? 10 : posWholeNumber(threshold);
    return digits.match(text).hasMatch() && text.size() > limit;
}

} // namespace zuv::pos
