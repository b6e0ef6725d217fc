#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace zuv {

// Dates are shown and typed as dd.MM.yyyy; the legacy empty date is 01.01.1900.

// Display text of a date value or date text; other text comes back trimmed and unchanged.
QString zuvDateOnly(const QVariant& value);
// A real calendar day written exactly as dd.MM.yyyy, else nothing (no rolling over).
std::optional<QDate> zuvParseDateOnly(const QString& text);
// dd.MM.yyyy of a date the operator typed; throws AppError "Datum nije ispravan (dd.MM.yyyy).".
QString zuvValidatedDate(const QString& text);
// The date check of a cell commit: the empty text for an allowed empty date, 01.01.1900 for an
// empty DATVAL, else zuvValidatedDate.
QString zuvValidateOrEmptyDate(bool allowEmptyDate, const QString& key, const QString& text);
// What a date cell shows: empty for the legacy empty date in DATVAL, DATPRIJ and DATPL.
QString zuvDateForField(const QString& key, const QVariant& value);
// Display text of a date, empty for no date (and for 01.01.1901, the other legacy blank).
QString zuvD2c(const QVariant& value);
QString zuvDateTimeDisplay(const QVariant& value);
// yyyymmdd, or nothing for no date and for legacy blanks up to 1901.
std::optional<int> zuvDateSortKey(const QVariant& value);

// One state of a line editor: its text, the selection (base and extent) and whether an input
// method is still composing.
struct ZuvEditValue
{
    QString text;
    int base = 0;
    int extent = 0;
    bool composing = false;

    int start() const { return qMin(base, extent); }
    int end() const { return qMax(base, extent); }
    bool valid() const { return base >= 0 && extent >= 0; }
    bool operator==(const ZuvEditValue&) const = default;
};

// The overwrite mask "  .  .    " of date fields: typed digits overwrite the digit places, the
// caret steps over the dots, and an impossible day or month is refused as it is typed.
class ZuvDateOverwriteFormatter
{
public:
    static ZuvEditValue formatEditUpdate(const ZuvEditValue& previous, const ZuvEditValue& proposed);
};

} // namespace zuv
