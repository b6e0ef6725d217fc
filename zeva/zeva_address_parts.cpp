/*
 * Cuts written addresses into street, house number, place and postal code by pattern alone,
 * without any lookup. All input is first brought to single blanks, so that fields can be compared
 * with each other and the patterns need not care about spacing. The full parse merges a whole
 * address line with fields that are already filled, while the smaller functions handle one field
 * each. Nothing is kept between calls except the compiled patterns.
 */
#include "zeva/zeva_address_parts.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// One digit anywhere is enough, so "12a" and "5/2" pass as house numbers and "bb" does not.
bool holdsDigit(const QString& text)
{
    for (QChar c : text) {
        if (c.isDigit())
            return true;
    }
    return false;
}

const QRegularExpression& postalLead()
{
    // Exactly five digits, then the end or a blank and more text. "21000" matches with an empty
    // second group; "210001 Novi Sad" and "21000Novi Sad" do not match.
    static const QRegularExpression re(QStringLiteral("^(\\d{5})(?:\\s+(.+))?$"));
    return re;
}

} // namespace

QString zevaNormalized(const QString& text)
{
    return text.simplified();
}

std::pair<QString, QString> zevaPostalCityParts(const QString& text)
{
    const QString t = zevaNormalized(text);
    if (t.isEmpty())
        return {};
    const QRegularExpressionMatch m = postalLead().match(t);
    if (!m.hasMatch())
        return {QString(), t};
    return {m.captured(1).trimmed(), m.captured(2).trimmed()};
}

ZevaAddressParts zevaParseAddressParts(const QString& wholeIn, const QString& placeIn, const QString& numberIn, const QString& postalIn,
                                       const QString& streetIn)
{
    const QString whole = zevaNormalized(wholeIn);
    QString place = zevaNormalized(placeIn);
    QString number = zevaNormalized(numberIn);
    QString postal = zevaNormalized(postalIn);
    QString street = zevaNormalized(streetIn);
    QString head;
    QString tail;
    if (!whole.isEmpty() && whole.contains(u',')) {
        head = zevaNormalized(whole.section(u',', 0, 0));
        // Everything after the first comma belongs to the tail, later commas included.
        tail = zevaNormalized(whole.section(u',', 1));
    } else if (!whole.isEmpty()) {
        // Without a comma the line itself is the head, unless street and number are both given and
        // the street differs from the line.
        head = !street.isEmpty() && street != whole && !number.isEmpty() ? street : whole;
    } else {
        head = street;
    }
    // A postal code may lead the tail, the postal field or the place field; each is read as it
    // stands after the one before.
    for (int i = 0; i < 3; ++i) {
        const QString t = i == 0 ? tail : (i == 1 ? postal : place);
        const QRegularExpressionMatch m = postalLead().match(t);
        if (t.isEmpty() || !m.hasMatch())
            continue;
        // A field is replaced only when it is empty or is the very text being cut. With postal
        // "21000 Novi Sad" and no place, postal becomes "21000" and place "Novi Sad"; a place that
        // was already given stays.
        if (postal.isEmpty() || postal == t)
            postal = m.captured(1);
        const QString city = zevaNormalized(m.captured(2));
        if (!city.isEmpty() && (place.isEmpty() || place == t))
            place = city;
    }
    // Reached when the tail did not lead with a separate code, as in "Novi Sad", which becomes the
    // place whole.
    if (!tail.isEmpty() && place.isEmpty()) {
        static const QRegularExpression leadingCode(QStringLiteral("^\\d{5}\\s*"));
        const QString city = zevaNormalized(QString(tail).remove(leadingCode));
        if (!city.isEmpty())
            place = city;
    }
    // Takes the code out of a longer text such as "RS-21000"; a field without five digits standing
    // alone is kept as it is.
    if (!postal.isEmpty()) {
        static const QRegularExpression code(QStringLiteral("\\b(\\d{5})\\b"));
        if (const QRegularExpressionMatch m = code.match(postal); m.hasMatch())
            postal = m.captured(1);
    }
    if (!head.isEmpty() && (street.isEmpty() || street == whole))
        street = head;
    // The last word moves to the number only if it holds a digit. The street is then taken from
    // the head too, even over a given one, so both come from the same text.
    if (number.isEmpty() && !head.isEmpty()) {
        static const QRegularExpression lastWord(QStringLiteral("^(.+?)\\s+([^\\s]+)$"));
        const QRegularExpressionMatch m = lastWord.match(head);
        if (m.hasMatch() && holdsDigit(zevaNormalized(m.captured(2)))) {
            street = zevaNormalized(m.captured(1));
            number = zevaNormalized(m.captured(2));
        }
    }
    return {zevaNormalized(street), zevaNormalized(number), zevaNormalized(place), zevaNormalized(postal)};
}

std::optional<std::pair<QString, QString>> zevaSplitStreetNumber(const QString& streetIn, const QString& numberIn)
{
    const QString street = zevaNormalized(streetIn);
    // A filled number is never overruled; nullopt tells the caller to leave both fields alone.
    if (street.isEmpty() || !numberIn.trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression lastWord(QStringLiteral("^(.+)\\s+([^\\s]+)$"));
    const QRegularExpressionMatch m = lastWord.match(street);
    if (!m.hasMatch())
        return std::nullopt;
    const QString head = m.captured(1).trimmed();
    const QString number = m.captured(2).trimmed();
    if (head.isEmpty() || number.isEmpty() || !holdsDigit(number))
        return std::nullopt;
    return std::pair{head, number};
}

} // namespace zuv
