/*
 * Reads the buyer and the seller from receipt data, finds the buyer's firm among those of the
 * session, and turns the result into a yes or no with the text to show. The PIBs of buyer and firm
 * are both cut down to digits before they are compared. A field of blanks counts as missing
 * throughout, which is what sends the readers on to their fallback keys and keeps empty pieces out
 * of the joined texts.
 */
#include "fiscal/receipts/fisk_checks.h"

#include "fiscal/buyer_identity/fiscal_buyer_identity.h"
#include "fiscal/receipts/fisk_receipt.h"

#include <QRegularExpression>

namespace zuv {

namespace {

QString trimmedText(const QJsonObject& o, const char* key)
{
    return fiskValueText(o.value(QLatin1StringView(key))).trimmed();
}

// The order of the keys is their priority. When every value is blank, t still holds the last key's
// empty text, so callers need to test only for empty.
QString firstOf(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    QString t;
    for (const char* key : keys)
        if (!(t = trimmedText(o, key)).isEmpty())
            break;
    return t;
}

QString digits(QString text)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    return text.remove(nonDigits).trimmed();
}

// Skips empty parts before joining, so no separator is left hanging: {"", "Maxi"} gives "Maxi",
// not ", Maxi".
QString joinParts(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept.append(p);
    return kept.join(separator);
}

} // namespace

QString fiskBuyerPibFromData(const QJsonObject& data)
{
    QString pib = trimmedText(data, "buyer_pib");
    // With buyer_pib " " and id_kupca "12:100200300:12345" the result is 100200300: type code and
    // JBKJS are dropped by fromText().
    if (pib.isEmpty())
        pib = FiscalBuyerIdentity::fromText(trimmedText(data, "id_kupca")).pib;
    return digits(pib);
}

QString fiskSellerPibFromData(const QJsonObject& data)
{
    return digits(firstOf(data, {"fpib", "seller_pib", "pib_prodavca"}));
}

QString fiskSellerNameFromData(const QJsonObject& data)
{
    return firstOf(data, {"fnaziv", "seller_name", "naziv_prodavca"});
}

QString fiskSellerDisplayFromData(const QJsonObject& data)
{
    return joinParts({fiskSellerPibFromData(data), fiskSellerNameFromData(data)}, QStringLiteral(", "));
}

std::optional<AppFirmAccess> fiskTargetFirmForReceipt(const AppSession& session, const QJsonObject& data)
{
    const QString buyer = fiskBuyerPibFromData(data);
    // Must come before the loop: an empty buyer would equal the digits of any firm that has no
    // PIB.
    if (buyer.isEmpty())
        return std::nullopt;
    std::optional<AppFirmAccess> found;
    for (const AppFirmAccess& firm : session.accessibleFirmsWithCurrent()) {
        if (!firm.apl.contains(u'x') || digits(firm.pib) != buyer)
            continue;
        // Two firms of one PIB: the open one is where the user expects the receipt.
        if (firm.firmId.trimmed() == session.firmId().trimmed())
            return firm;
        // Remembers the first match but goes on looking, since the open firm may stand later in
        // the list.
        if (!found)
            found = firm;
    }
    return found;
}

FiskSaveDecision fiskSaveDecision(const AppSession& session, const QJsonObject& data)
{
    const QString buyer = fiskBuyerPibFromData(data);
    const std::optional<AppFirmAccess> target = fiskTargetFirmForReceipt(session, data);
    if (!target)
        return {std::nullopt,
                QStringLiteral("Račun ne pripada nijednoj firmi kojoj ovaj operater ima pristup. PIB izabrane firme: ")
                    + session.firmPib() + QStringLiteral(", ID kupca/PIB: ") + buyer,
                false};
    // The open firm is reported as no target, just as a receipt without a firm is, so callers have
    // to read canSave to tell the two apart.
    if (target->firmId.trimmed() == session.firmId().trimmed())
        return {std::nullopt,
                QStringLiteral("Račun je uspešno očitan i odgovara izabranoj firmi. Kliknite Snimi da se upiše u tabelu."), true};
    return {target,
            QStringLiteral("Račun ne pripada izabranoj firmi. PIB firme: ") + session.firmPib() + QStringLiteral(", ID kupca/PIB: ")
                + buyer + QStringLiteral(". Pošto operater ima pristup firmi ") + target->firmId + QStringLiteral(" (") + target->pib
                + u' ' + target->naziv + QStringLiteral("), Snimi je dozvoljen i račun će biti snimljen za tu firmu."),
            true};
}

QString FiskDuplicateInfo::s(const char* key) const
{
    return trimmedText(row, key);
}

QString FiskDuplicateInfo::first(const char* key, const char* fallback) const
{
    const QString t = s(key);
    return t.isEmpty() ? s(fallback) : t;
}

// Joins twice: fields into a group, then groups into the line. A label is added only to a value
// that is not empty, so a group without fields disappears with its heading: user_id "9" and
// oper_id "01" alone give "ubacio korisnik: USER_ID 9; operater: OPER 01".
QString FiskDuplicateInfo::displayText() const
{
    const auto labelled = [](const QString& label, const QString& value) { return value.isEmpty() ? QString() : label + value; };
    const QString bar = QStringLiteral(" | ");
    const QString firm = joinParts({labelled(QStringLiteral("FIRM_ID "), firmId()), labelled(QStringLiteral("PIB "), firmPib()), firmNaziv()}, bar);
    const QString user = joinParts({labelled(QStringLiteral("USER_ID "), userId()), labelled(QStringLiteral("PIB "), userPib()), userNaziv()}, bar);
    const QString oper = joinParts({labelled(QStringLiteral("OPER "), operId()), operNaziv()}, bar);
    return joinParts({labelled(QStringLiteral("firma: "), firm), labelled(QStringLiteral("ubacio korisnik: "), user),
                      labelled(QStringLiteral("operater: "), oper)},
                     QStringLiteral("; "));
}

} // namespace zuv
