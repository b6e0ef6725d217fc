#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;

// Telling a keyboard-wedge barcode scanner from typing on the receipt's line grid: a scanner
// types its code and Enter with gaps of at most 250 ms.
namespace zuv::pos {

using PosClock = std::function<std::chrono::milliseconds()>;

// The monotonic clock of the program (QElapsedTimer's); tests inject their own.
PosClock posSteadyClock();

// A scanner character of a key: the event text when it is one ASCII letter or digit, else the
// digit of a main-block or keypad digit key, else the letter of a letter key; none otherwise.
std::optional<QChar> posScannerCharacter(const QKeyEvent& event);

class PosScannerFilter
{
public:
    enum class Outcome { Ignored, Handled, Scan };

    struct Result
    {
        Outcome outcome = Outcome::Ignored;
        QString code; // with Scan: the code the burst brought
    };

    // What the grid tells the filter about itself when a key arrives.
    struct Context
    {
        bool editable = false;       // the receipt's lines may be changed
        bool barcodeEnabled = false; // the cash register reads a scanner
        bool scanning = false;       // an article lookup of a scan runs
        bool cellInEdit = false;     // the grid has a cell in edit
    };

    explicit PosScannerFilter(PosClock clock = posSteadyClock());

    // Called for every key event ahead of the grid. Ignored: the grid handles the key; Handled:
    // the key was taken into the burst (or swallowed while a scan runs); Scan: Enter ended a
    // burst and `code` is to be looked up. `cancelQuantityTimer` runs for every press that
    // reaches the editable grid, as any key stops the quantity's automatic acceptance.
    Result key(const QKeyEvent& event, const Context& context, const std::function<void()>& cancelQuantityTimer = {});

    // A cell edit started: the burst so far was typing.
    void clear() { m_buffer.clear(); }
    const QString& buffer() const { return m_buffer; }

    static constexpr std::chrono::milliseconds kGap{250};

private:
    PosClock m_clock;
    QString m_buffer;
    std::optional<std::chrono::milliseconds> m_lastKey;
};

// The wait after which a scanned line's quantity accepts itself: "quantity_wait" of the entry
// settings in seconds (2 when missing or unreadable); none when it is zero or less.
std::optional<std::chrono::milliseconds> posQuantityWait(const QJsonObject& entry);

// A number submitted in the quantity cell that is in fact a barcode: more digits than the
// register's "barcode_threshold" (10 when missing), with barcode reading on.
bool posQuantityIsBarcode(const QString& text, const QJsonObject& entry);

} // namespace zuv::pos
