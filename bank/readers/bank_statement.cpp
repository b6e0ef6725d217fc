/*
 * Turns printed accounts, PIBs, amounts and dates into one form, then checks a statement document
 * against its own totals. The static functions work on the text passed in and keep no state
 * between calls; the other members read keys of m_document and change nothing. validate() compares
 * PIB and year before handing over to validateArithmetic(), which walks items() and sums both
 * sides. Content that breaks a rule raises BankFormatError, while integerOf(), requiredText() and
 * items() raise BankTypeError for a key that is missing or of the wrong kind. The companion
 * functions turn stored check results into text for the user.
 */
#include "bank/readers/bank_statement.h"

#include <QCryptographicHash>
#include <QDate>
#include <QRegularExpression>

namespace zuv {

namespace {

// QChar::isDigit() would also accept decimal digits of other scripts, and the `c.unicode() - u'0'`
// sums below would turn those into nonsense.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// True for empty text, so callers that need at least one digit must check the length themselves.
bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// Expects ASCII digits and does not guard against overflow; money() calls it with exactly two
// digits.
int digitsValue(QStringView text)
{
    int value = 0;
    for (QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// ISO 7064 MOD 97-10 over the digits, reduced digit by digit so no big number is needed.
int mod97(QStringView digits)
{
    // rest stays at 96 or less, so the largest intermediate value is 96 * 10 + 9 = 969.
    int rest = 0;
    for (QChar c : digits)
        rest = (rest * 10 + (c.unicode() - u'0')) % 97;
    return rest;
}

// For amounts that must be there: a missing key and a value of another kind both end in
// BankTypeError. Use equalsInteger() where absence should count as a mismatch instead.
qint64 integerOf(const BankMap& map, const char* key)
{
    const BankValue* value = map.find(QString::fromLatin1(key));
    if (value == nullptr || !value->isInteger())
        throw BankTypeError(QStringLiteral("Iznos „%1” izvoda nije ceo broj.").arg(QString::fromLatin1(key)));
    return value->toInteger();
}

// A missing key or a non-integer gives false, not an exception, so the caller reports it with its
// own BankFormatError message.
bool equalsInteger(const BankMap& map, const char* key, qint64 expected)
{
    const BankValue* value = map.find(QString::fromLatin1(key));
    return value != nullptr && value->isInteger() && value->toInteger() == expected;
}

QString textOf(const BankMap& map, const char* key)
{
    const BankValue* value = map.find(QString::fromLatin1(key));
    return value != nullptr ? value->text() : QString();
}

} // namespace

QString BankStatement::normalizeAccount(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(u'-');
    QString digits;
    // Only the middle part may be short, so the outer parts must already have 3 and 2 characters.
    // "160-5000-12" becomes "160" + "0000000005000" + "12". rightJustified() does not cut, so a
    // middle part of 14 digits gives 19 in total and is refused below.
    if (parts.size() == 3 && parts[0].size() == 3 && parts[2].size() == 2) {
        digits = parts[0] + parts[1].rightJustified(13, u'0') + parts[2];
    } else {
        // Any other shape is reduced to its digits, whatever separates them. "160 - 5000 - 12"
        // lands here because its first part is "160 " with the blank; it leaves 9 digits and is
        // refused.
        digits.reserve(trimmed.size());
        for (QChar c : trimmed) {
            if (isAsciiDigit(c))
                digits.append(c);
        }
    }
    // The hyphenated branch copies its parts unfiltered, so letters are caught here. Control
    // digits are not looked at; validateArithmetic() does that.
    if (digits.size() != 18 || !allDigits(digits))
        throw BankFormatError(QStringLiteral("Neispravan broj računa."));
    return digits.left(3) + u'-' + digits.mid(3, 13) + u'-' + digits.right(2);
}

QString BankStatement::normalizePib(const QString& text)
{
    QString rest = text;
    // The prefix is cut before white space is dropped, so it counts only at the very first
    // character: " RS123456789" keeps its RS.
    if (rest.startsWith(QLatin1String("RS"), Qt::CaseInsensitive))
        rest.remove(0, 2);
    QString result;
    result.reserve(rest.size());
    for (QChar c : rest) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

qint64 BankStatement::money(const QString& text)
{
    QString value = text.trimmed();
    value.remove(u' ');
    value.remove(QChar(0x00A0));
    if (value.isEmpty())
        return 0;
    // With a comma present, whichever separator comes last is the decimal one and the other groups
    // thousands. "1.234,56" and "1,234.56" both become "1234.56". Without a comma a point is taken
    // as decimal, so "1.234" has three decimals and is refused, not read as 1234.
    if (value.contains(u',')) {
        const qsizetype lastPoint = value.lastIndexOf(u'.');
        const qsizetype lastComma = value.lastIndexOf(u',');
        if (lastPoint < lastComma) {
            value.remove(u'.');
            value.replace(u',', u'.');
        } else {
            value.remove(u',');
        }
    }
    // Quotes the text as passed in, not the stripped copy, so the user can find it in the source.
    const auto fail = [&] { return BankFormatError(QStringLiteral("Neispravan iznos: ") + text); };
    // -?digits(.d or .dd)? in ASCII digits only, checked by hand: this runs for every amount read.
    {
        qsizetype i = value.startsWith(u'-') ? 1 : 0;
        const qsizetype wholeStart = i;
        while (i < value.size() && isAsciiDigit(value[i]))
            ++i;
        // Refuses a lone "-" as well as ".5": at least one digit must stand before the point.
        if (i == wholeStart)
            throw fail();
        if (i < value.size()) {
            if (value[i] != u'.')
                throw fail();
            const qsizetype decimals = value.size() - i - 1;
            if (decimals < 1 || decimals > 2 || !allDigits(QStringView(value).mid(i + 1)))
                throw fail();
        }
    }
    // The sign is kept apart from the number because a whole part of 0 would lose it: "-0,5" is
    // built as 0 * 100 + 50 and negated at the end to -50.
    const bool negative = value.startsWith(u'-');
    if (negative)
        value.remove(0, 1);
    const qsizetype point = value.indexOf(u'.');
    // whole is a view into value, so value must not be modified from here on.
    const QStringView whole = point < 0 ? QStringView(value) : QStringView(value).left(point);
    // Padding on the right makes one decimal count as tenths: "7.5" gives "50", hence 750.
    const QString decimals = point < 0 ? QString() : value.mid(point + 1).leftJustified(2, u'0');
    if (!allDigits(whole) || !allDigits(decimals))
        throw fail();
    // 18 digits of whole units still fit in 64 bits as hundredths; more is no amount of a statement.
    if (whole.size() > 16)
        throw fail();
    qint64 result = 0;
    for (QChar c : whole)
        result = result * 10 + (c.unicode() - u'0');
    result = result * 100 + (decimals.isEmpty() ? 0 : digitsValue(decimals));
    return negative ? -result : result;
}

QString BankStatement::parseDate(const QString& text)
{
    // Open at the end, so a time after the date is ignored. The dotted pattern is closed and
    // allows just one trailing point.
    static const QRegularExpression kIso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    static const QRegularExpression kDotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\.?$"));
    int year = 0, month = 0, day = 0;
    QRegularExpressionMatch match = kIso.match(text);
    if (match.hasMatch() && allDigits(match.captured(0).remove(u'-'))) {
        year = match.captured(1).toInt();
        month = match.captured(2).toInt();
        day = match.captured(3).toInt();
    } else {
        match = kDotted.match(text);
        if (match.hasMatch() && allDigits(match.captured(0).remove(u'.'))) {
            day = match.captured(1).toInt();
            month = match.captured(2).toInt();
            year = match.captured(3).toInt();
        }
    }
    // When neither pattern matched, year is still 0 and fails here too. A well-formed but
    // impossible date such as 2024-13-01 is stopped by QDate::isValid().
    if (year < 2000 || !QDate::isValid(year, month, day))
        throw BankFormatError(QStringLiteral("Neispravan datum izvoda."));
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QChar(u'0'))
        .arg(month, 2, 10, QChar(u'0'))
        .arg(day, 2, 10, QChar(u'0'));
}

// The checks run from cheap form checks to sums, and the first failure decides the message. Both
// amounts of an item may be 0, but at most one may be above 0.
void BankStatement::validateArithmetic() const
{
    static const QRegularExpression kAccount(QStringLiteral("^\\d{3}-\\d{13}-\\d{2}$"));
    static const QRegularExpression kNumber(QStringLiteral("^\\d{1,12}$"));
    const QString accountText = textOf(m_document, "account");
    // `$` in the pattern also matches before a final line break, which allDigits() then refuses.
    // The same holds for the number below.
    if (!kAccount.match(accountText).hasMatch() || !allDigits(QString(accountText).remove(u'-')))
        throw BankFormatError(QStringLiteral("Neispravan račun izvoda."));
    // The control digits are part of the number, and the whole must leave 1. For 160-0000000005000
    // the 16 leading digits leave 28; control digits 14 lead to 281 % 97 = 87, then 874 % 97 = 1.
    // With 12 the rest is 96 and the account is refused.
    if (mod97(QString(accountText).remove(u'-')) != 1)
        throw BankFormatError(QStringLiteral("Kontrolni broj računa izvoda nije ispravan."));
    const QString numberText = textOf(m_document, "number");
    if (!kNumber.match(numberText).hasMatch() || !allDigits(numberText))
        throw BankFormatError(QStringLiteral("Neispravan broj izvoda."));

    qint64 debitTotal = 0;
    qint64 creditTotal = 0;
    qint64 position = 0;
    for (const BankValue& itemValue : items()) {
        ++position;
        const BankMap& item = itemValue.map();
        // Sequence numbers must run 1, 2, 3 in list order, so gaps, repeats and swapped items all
        // fail here.
        if (!equalsInteger(item, "sequence", position))
            throw BankFormatError(QStringLiteral("Redosled stavki izvoda nije jedinstven i neprekidan."));
        const qint64 debit = integerOf(item, "debit_minor");
        if (debit < 0)
            throw BankFormatError(QStringLiteral("Neispravan smer ili iznos stavke."));
        const qint64 credit = integerOf(item, "credit_minor");
        if (credit < 0 || (debit != 0 && credit != 0))
            throw BankFormatError(QStringLiteral("Neispravan smer ili iznos stavke."));
        debitTotal += debit;
        creditTotal += credit;
    }
    if (!equalsInteger(m_document, "debit_minor", debitTotal) || !equalsInteger(m_document, "credit_minor", creditTotal))
        throw BankFormatError(QStringLiteral("Zbir stavki nije jednak prometu izvoda."));
    const qint64 opening = integerOf(m_document, "opening_minor");
    // Credits raise the balance and debits lower it: 1000 + 300 - 100 must be stored as 1200.
    if (!equalsInteger(m_document, "closing_minor", opening + creditTotal - debitTotal))
        throw BankFormatError(QStringLiteral("Početno stanje i promet nisu jednaki završnom stanju."));
}

void BankStatement::validate(const QString& businessYear, const QString& firmPib) const
{
    const QString pib = textOf(m_document, "pib");
    // Without this test an owner's PIB that is absent would equal an empty firm PIB.
    if (pib.isEmpty())
        throw BankFormatError(QStringLiteral("PIB vlasnika računa nije potvrđen."));
    if (normalizePib(firmPib) != normalizePib(pib))
        throw BankFormatError(QStringLiteral("Izvod ne pripada izabranoj firmi (PIB: %1).").arg(pib));
    const QString statementYear = textOf(m_document, "date").left(4);
    if (statementYear != businessYear)
        throw BankFormatError(QStringLiteral("Izvod pripada poslovnoj godini %1.").arg(statementYear));
    validateArithmetic();
}

QString BankStatement::requiredText(const char* key) const
{
    const BankValue* value = m_document.find(QString::fromLatin1(key));
    if (value == nullptr || !value->isText())
        throw BankTypeError(QStringLiteral("Izvod nema tekstualno polje „%1”.").arg(QString::fromLatin1(key)));
    return value->text();
}

QString BankStatement::number() const
{
    return requiredText("number");
}

QString BankStatement::account() const
{
    return requiredText("account");
}

QString BankStatement::date() const
{
    return requiredText("date");
}

const BankList& BankStatement::items() const
{
    const BankValue* value = m_document.find(QStringLiteral("items"));
    if (value == nullptr || !value->isList())
        throw BankTypeError(QStringLiteral("Izvod nema listu stavki."));
    // Checking each entry up front lets callers use map() on them without testing again.
    for (const BankValue& item : value->list()) {
        if (!item.isMap())
            throw BankTypeError(QStringLiteral("Stavka izvoda nije zapis."));
    }
    return value->list();
}

QString BankStatement::basename() const
{
    return account() + u'-' + date().left(4) + u'-' + number();
}

// Covers the whole document, so a new key such as `companion_checks` changes the digest as well.
QString BankStatement::digest() const
{
    return QString::fromLatin1(QCryptographicHash::hash(bankJson(m_document), QCryptographicHash::Sha256).toHex());
}

// Unlike items(), a missing list is an ordinary case and gives an empty one.
BankList BankStatement::companionChecks() const
{
    const BankValue* value = m_document.find(QStringLiteral("companion_checks"));
    return value != nullptr ? value->list() : BankList();
}

bool BankStatement::companionHasDifferences() const
{
    for (const BankValue& check : companionChecks()) {
        if (textOf(check.map(), "status") == QLatin1String("DIFFERENT"))
            return true;
    }
    return false;
}

QString BankStatement::companionSummary() const
{
    QStringList parts;
    // The loop keeps the returned list alive until it ends, so the reference to its map stays
    // valid in the body.
    for (const BankValue& checkValue : companionChecks()) {
        const BankMap& check = checkValue.map();
        const QString status = textOf(check, "status");
        QString part = textOf(check, "file") + QStringLiteral(": ");
        if (status == QLatin1String("MATCH")) {
            part += QStringLiteral("Podaci se slažu sa PDF-om.");
        } else if (status == QLatin1String("DIFFERENT")) {
            part += QStringLiteral("Razlike u odnosu na PDF:");
        } else {
            // Reached for any status other than the two above, including a missing one; without a
            // stored reason a general one is shown.
            const BankValue* reason = check.find(QStringLiteral("reason"));
            part += QStringLiteral("Provera nije izvršena: ")
                + (reason != nullptr ? reason->text() : QStringLiteral("format nije podržan"));
        }
        const BankValue* differences = check.find(QStringLiteral("differences"));
        // Depends on the list and not on the status, so an empty list adds no line break.
        if (differences != nullptr && !differences->list().empty()) {
            QStringList lines;
            for (const BankValue& line : differences->list())
                lines.append(line.text());
            part += u'\n' + lines.join(u'\n');
        }
        parts.append(part);
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace zuv
