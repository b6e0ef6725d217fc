/*
 * Turns the decoded text into a statement in one pass over its structure: the header gives
 * account, number and date, the single T line gives the control amounts, and each M line gives one
 * item. T and M lines must repeat the header's account exactly. The first broken rule throws, and
 * the arithmetic check runs before the return, so a caller gets a complete statement or none.
 */
#include "bank/readers/bank_txt_reader.h"

#include "bank/readers/bank_fields.h"

#include <QRegularExpression>

namespace zuv {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw BankFormatError(QString::fromUtf8(message));
}

// dd/mm/yy: the separators are not looked at, the century is always 20.
QString otpDate(QStringView text)
{
    // For example, "05/03/24" becomes "05.03.2024" before parsing.
    const QString dotted = text.mid(0, 2).toString() + u'.' + text.mid(3, 2).toString() + QStringLiteral(".20")
        + text.mid(6, 2).toString();
    return BankStatement::parseDate(dotted);
}

QString field(QStringView line, qsizetype offset, qsizetype length)
{
    // Offsets count UTF-16 units from zero, so the text must be decoded before columns are cut. A
    // blank column gives an empty string.
    return line.mid(offset, length).trimmed().toString();
}

} // namespace

BankStatement BankTxtReader::read(const QString& text)
{
    // These are views into the caller's text, not copies.
    QList<QStringView> lines;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("H325")))
        fail("TXT format izvoda nije podržan.");
    const QStringView header = lines.first();
    if (header.size() < 34)
        fail("Nepotpuno OTP TXT zaglavlje.");
    // Kept as written for comparing with the other records; the document gets the normalized form.
    const QStringView headerAccount = header.mid(1, 18);
    const QString account = BankStatement::normalizeAccount(headerAccount.toString());

    static const QRegularExpression kNumber(QStringLiteral("^H\\d{18}\\s+(\\d+)"));
    static const QRegularExpression kDate(QStringLiteral("\\d{2}/\\d{2}/\\d{2}"));
    const QRegularExpressionMatch numberMatch = kNumber.match(header);
    QStringView lastDate;
    // Each match overwrites the one before, so the last date in the header is the statement's
    // date.
    for (const QRegularExpressionMatch& match : kDate.globalMatch(header))
        lastDate = match.capturedView(0);
    if (!numberMatch.hasMatch() || lastDate.isEmpty())
        fail("Nedostaje broj ili datum OTP TXT izvoda.");
    const QString number = numberMatch.captured(1);
    const QString date = otpDate(lastDate);

    QStringView closing;
    int closingCount = 0;
    for (QStringView line : lines) {
        if (line.startsWith(u'T')) {
            ++closingCount;
            closing = line;
        }
    }
    // Counting the T lines refuses both a missing and a repeated one. At least 25 characters are
    // needed so that something is left from column 24 on.
    if (closingCount != 1 || closing.size() < 25 || closing.mid(1, 18) != headerAccount)
        fail("OTP TXT nema jednoznačan završni zapis istog računa.");
    static const QRegularExpression kControl(QStringLiteral("[+-]\\d+\\.\\d{2}"));
    QList<qint64> controls;
    for (const QRegularExpressionMatch& match : kControl.globalMatch(closing.mid(24))) {
        QString amount = match.captured(0);
        // The pattern demands a sign, but only a minus is passed on to the amount parser.
        if (amount.startsWith(u'+'))
            amount.remove(0, 1);
        controls.append(BankStatement::money(amount));
    }
    if (controls.size() != 5)
        fail("OTP TXT nema svih pet kontrolnih iznosa.");

    BankList items;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (!line.startsWith(u'M'))
            continue;
        // 441 is where the last column read ends (419 + 22). The length is tested first, so
        // line[63] is in range.
        if (line.size() < 441 || line.mid(1, 18) != headerAccount || (line[63] != u'+' && line[63] != u'-'))
            fail("Nepotpuna stavka OTP TXT izvoda.");
        const bool credit = line[63] == u'+';
        const qint64 amount = BankStatement::money(field(line, 64, 16));
        BankItemFields fields;
        fields.partnerName = field(line, 153, 65);
        const QString partnerAccount = field(line, 218, 18);
        fields.partnerAccount = partnerAccount.isEmpty() ? QString() : BankStatement::normalizeAccount(partnerAccount);
        fields.description = field(line, 34, 29);
        fields.paymentCode = field(line, 287, 3);
        // Credits and debits carry their reference in different columns.
        fields.reference = credit ? field(line, 354, 22) : field(line, 419, 22);
        fields.valueDate = otpDate(line.mid(26, 8));
        (credit ? fields.creditMinor : fields.debitMinor) = amount;
        // Items are numbered from 1 over M lines only; skipped records leave no gap.
        BankMap item = bankItem(qint64(items.size() + 1), fields);
        items.push_back(std::move(item));
    }

    BankMap document = bankDocumentHead(QStringLiteral("txt-otp-hmt-1"), account, number, date);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    // The indexes are positions in the T line, so they rely on the check for exactly five amounts.
    setBankTotals(document, controls[0], controls[1], controls[3], controls[4]);
    document.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(document));
    statement.validateArithmetic();
    return statement;
}

} // namespace zuv
