/*
 * Turns text typed into the settings dialogs into checked values or messages for the user. Single
 * fields are trimmed, matched against a digits pattern and then held to a range. The barcode check
 * runs all its fields, so the user sees every failing field at once, and it fills the settings map
 * only when no field has failed.
 */
#include "pos/pos_settings.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace zuv::pos {

std::optional<QString> posCashCode(const QString& typed)
{
    // The length limit also keeps toInt within range, and [0-9] admits ASCII digits alone.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    const QString text = typed.trimmed();
    // "0000" fits the pattern but is refused here, since a code must be above 0.
    if (!digits.match(text).hasMatch() || text.toInt() <= 0)
        return std::nullopt;
    // The number is padded anew, so "7", "07" and "0007" all become "0007".
    return QStringLiteral("%1").arg(text.toInt(), 4, 10, QChar(u'0'));
}

std::optional<QString> posDeviceTimeoutError(const QString& typed)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString text = typed.trimmed();
    if (digits.match(text).hasMatch() && text.toInt() >= 15 && text.toInt() <= 120)
        return std::nullopt;
    return QStringLiteral("Dozvoljeno: 15–120.");
}

namespace {

// A whole number within a range, else "Dozvoljeno: low–high.".
std::optional<int> wholeIn(const QString& typed, int low, int high, QString& error)
{
    // Nine digits are at most 999999999, which fits an int, so toInt cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString text = typed.trimmed();
    if (digits.match(text).hasMatch() && text.toInt() >= low && text.toInt() <= high)
        return text.toInt();
    // `error` is written only on failure, so a caller may reuse one string for several fields if
    // it reads it right after the failed call.
    error = QStringLiteral("Dozvoljeno: %1–%2.").arg(low).arg(high);
    return std::nullopt;
}

} // namespace

PosBarcodeCheck posCheckBarcode(const PosBarcodeTexts& typed)
{
    PosBarcodeCheck check;
    QString error;
    const auto threshold = wholeIn(typed.threshold, 0, 80, error);
    if (!threshold)
        check.errors.insert(QStringLiteral("threshold"), error);

    std::optional<ZuvNumber> suggested;
    try {
        suggested = ZuvNumber::parse(typed.suggestedQuantity.trimmed());
    } catch (const ZuvNumberError&) {
        check.errors.insert(QStringLiteral("suggested_quantity"), QStringLiteral("Neispravna količina."));
    }
    // Rounding to three decimals must change nothing: 1.250 passes, 1.2345 does not.
    if (suggested && (suggested->sign() <= 0 || suggested->round(3) != *suggested)) {
        check.errors.insert(QStringLiteral("suggested_quantity"), QStringLiteral("Unesite pozitivnu količinu, najviše tri decimale."));
        suggested.reset();
    }

    static const QRegularExpression prefix(QStringLiteral("^#?[0-9]{1,13}$"));
    QJsonArray prefixes;
    bool prefixesValid = true;
    for (const QString& part : typed.prefixes.split(u',')) {
        const QString p = part.trimmed();
        // Empty parts are skipped, so "21,,22," gives two prefixes and an empty field gives a
        // valid empty list.
        if (p.isEmpty())
            continue;
        // A bad prefix is still appended; that does no harm, as its error keeps the list out of
        // the settings.
        prefixesValid = prefixesValid && prefix.match(p).hasMatch();
        prefixes.append(p);
    }
    // Thirty prefixes pass and thirty-one fail, with the same message as a malformed one.
    if (!prefixesValid || prefixes.size() > 30)
        check.errors.insert(QStringLiteral("prefixes"), QStringLiteral("Unesite prefikse kao cifre; opciono # na početku."));

    const auto digits = wholeIn(typed.quantityDigits, 1, 12, error);
    if (!digits)
        check.errors.insert(QStringLiteral("quantity_digits"), error);
    // The decimals are bounded by the digits field as typed, 0 when it holds no whole number.
    bool ok = false;
    // Uses the typed number even when it is out of range: with "15" digits and "3" decimals only
    // the digits field is reported.
    const int typedDigits = typed.quantityDigits.trimmed().toInt(&ok);
    const auto decimals = wholeIn(typed.decimals, 0, ok ? std::max(typedDigits, 0) : 0, error);
    if (!decimals)
        check.errors.insert(QStringLiteral("decimals"), error);

    // Each value left empty above has put an error in the map, so past this test the optionals all
    // hold a value.
    if (check.errors.isEmpty())
        check.settings = {{"threshold", *threshold}, {"suggested_quantity", suggested->fixed(3)}, {"prefixes", prefixes},
                          {"quantity_digits", *digits}, {"decimals", *decimals}};
    return check;
}

} // namespace zuv::pos
