/*
 * Draws a sample statement as positioned text on pages and builds, in the same pass, the document
 * expected from reading them. One loop over the items prints each row and fills its map from the
 * same clipped strings, so both sides agree unless a break is asked for. Counts and balances
 * follow the last row, so their place depends on how far the rows ran. Most breaks touch the print
 * and leave the expected document as it was.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <QDate>

#include <utility>

namespace zuv::test {

using namespace layouts;

namespace {

// 1,234,567.89 with a trailing sign when negative: Addiko's print.
QString addikoAmount(qint64 minor)
{
    // The digits come from the magnitude and the sign goes on last: -123456 gives 1234 and 56,
    // printed as 1,234.56-.
    const qint64 value = minor < 0 ? -minor : minor;
    QString whole = QString::number(value / 100);
    // Commas go in from the right, so an insertion does not shift the places still to come:
    // 1234567 gets one at 4, then one at 1. The test at > 0 keeps a three-digit number from
    // starting with a comma.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    return whole + u'.' + QString::number(value % 100).rightJustified(2, u'0') + (minor < 0 ? QStringLiteral("-") : QString());
}

QString slashed(const QString& isoDate)
{
    // 2024-03-05 becomes 05/03/2024; a date that does not parse gives an empty text.
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

BankSamplePdfStatement bankSampleAddiko(const BankSampleStatement& original, BankAddikoBreak broken)
{
    using Break = BankAddikoBreak;
    // A copy, because NegativeClosing rewrites the opening balance. Opening = debits - credits -
    // 12345 makes opening + credits - debits come to -12345, whatever the items are.
    BankSampleStatement statement = original;
    // A statement that closes below zero (and opens there too).
    if (broken == Break::NegativeClosing)
        statement.openingMinor = statement.debitMinor() - statement.creditMinor() - 12345;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const double W = 595;
    const double H = 842;
    // Centred on a point, as the layout is read by positions in points.
    const auto at = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, (cx - width / 2) / W, (cy - 5) / H, (cx + width / 2) / W, (cy + 5) / H, size, false});
    };
    at(QStringLiteral("ADDIKO BANK A.D. BEOGRAD"), 150, 20, 250, 9);
    at(QStringLiteral("IZVESTAJ O IZVRSENOM PLATNOM PROMETU"), 200, 40, 350, 9);
    if (broken != Break::NoNumber)
        at(QStringLiteral("IZVOD BROJ: ") + QString::number(statement.number.toInt()), 100, 60, 150, 8);
    at(QStringLiteral("Datum: ") + slashed(statement.date), 400, 60, 150, 8);
    at(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 120, 80, 200, 8);
    if (broken == Break::TwoAccounts)
        at(bankSampleHyphenated(bankSampleAccount(165, 99)), 420, 80, 150, 8);
    // Given as page fractions and multiplied back to points, since the helper divides by W and H
    // again.
    at(statement.companyName, 0.505 * W, 0.165 * H, 200, 8);

    BankList items;
    int pageNumber = 1;
    double y = 200;
    int debitOrders = 0;
    int creditOrders = 0;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Tested before a row is drawn, so a row is not split: one starting at 760 has its last
        // text centred at 782, inside the 842 points.
        if (y > 760) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 40;
        }
        const BankSampleItem& item = statement.items[i];
        const bool credit = item.creditMinor > 0;
        // Debits and credits are counted apart, each from 1: debit, credit, debit print 1, 1, 2.
        // An item without a credit amount counts as a debit.
        const int order = credit ? ++creditOrders : ++debitOrders;
        // BadNumbering raises the number printed for the second item; bank_sequence below keeps
        // the unraised one.
        const int shown = order + (broken == Break::BadNumbering && i == 1 ? 1 : 0);
        at(QString::number(shown), 26, y, 8);
        const QString name = fit(item.partnerName, 24);
        at(name, 110, y, 120);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            at(account, 235, y, 70, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            at(bankSampleHyphenated(bankSampleAccount(160, 4242)), 235, y + 2, 70, 5.5);
        const QString valueDate = slashed(item.valueDate);
        at(valueDate, 332, y, 40);
        if (broken == Break::TwoValueDates && i == 0)
            at(QStringLiteral("09/09/2024"), 332, y + 10, 40);
        const QString reference = fit(item.reference, 14);
        at(reference, 412, y, 50);
        // BothZero prints 0.00 in both columns of the first row, while the map keeps the item's
        // real amounts.
        const bool bothZero = broken == Break::BothZero && i == 0;
        at(addikoAmount(bothZero ? 0 : item.debitMinor), 485, y, 50);
        // The unused side of a row is normally printed as 0.00; BlankCredit leaves the first row's
        // credit column with no text at all.
        if (broken != Break::BlankCredit || i != 0)
            at(addikoAmount(bothZero ? 0 : item.creditMinor), 555, y, 50);
        const QString code = item.paymentCode;
        const QString description = fit(item.description, 30);
        // Code and description are printed as one text but expected as two fields, so a reader has
        // to split them.
        at(code.isEmpty() ? description : code + u' ' + description, 150, y + 11, 200);
        if (broken != Break::NoRef || i != 0) {
            at(QStringLiteral("REF:"), 52, y + 22, 12);
            at(QStringLiteral("ADK%1").arg(i + 1, 7, 10, QChar(u'0')), 100, y + 22, 38);
        }

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), code);
        map.set(QStringLiteral("reference"), reference);
        map.set(QStringLiteral("value_date"), item.valueDate);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        // The number within its own kind, as text, unlike sequence, which runs over all items.
        source.set(QStringLiteral("bank_sequence"), QString::number(order));
        source.set(QStringLiteral("bank_reference"), QStringLiteral("ADK%1").arg(i + 1, 7, 10, QChar(u'0')));
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 36;
    }
    // Keeps counts and balances on one page. From 650 the two count lines take 28 points and the
    // closing balance sits 69 below them, at 747. No item follows, so pageNumber can stay as it
    // is.
    if (y > 650) {
        out.pages.append(page);
        page = BankSamplePdfPage();
        y = 40;
    }
    const QList<std::pair<QString, int>> counts = {
        {broken == Break::UnknownKind ? QStringLiteral("OSTALI NALOZI") : QStringLiteral("DUGOVNI NALOZI"),
         debitOrders + (broken == Break::WrongCount ? 1 : 0)},
        {QStringLiteral("POTRAZNI NALOZI"), creditOrders}};
    for (const auto& [kind, count] : counts) {
        at(QStringLiteral("BROJ NALOGA:"), 80, y, 60);
        at(QString::number(count), 142, y, 10);
        at(kind, 330, y, 80);
        y += 14;
    }
    // WrongTotal adds one minor unit to the debit total, and the closing balance is worked out
    // from the raised total. The printed balances therefore still add up among themselves, and the
    // sum of the rows is what disagrees.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const qint64 closing = statement.openingMinor + statement.creditMinor() - debitTotal;
    if (broken != Break::NoClosing) {
        const double block = y + 20;
        at(QStringLiteral("PRETHODNI SALDO"), 270, block, 80);
        at(addikoAmount(statement.openingMinor), 500, block, 60);
        at(QStringLiteral("UKUPNO POTRAZUJE"), 270, block + 13, 80);
        at(addikoAmount(statement.creditMinor()), 500, block + 13, 60);
        at(QStringLiteral("UKUPNO DUGUJE"), 270, block + 26, 80);
        at(addikoAmount(debitTotal), 500, block + 26, 60);
        at(QStringLiteral("NOVI SALDO"), 270, block + 49, 80);
        // A negative closing balance: a plain amount with a separate minus beside it.
        at(addikoAmount(closing < 0 ? -closing : closing), 480, block + 49, 50);
        if (closing < 0)
            at(QStringLiteral("-"), 530, block + 49, 4);
        // Repeats the first word of the opening label below the block, with no amount beside it.
        if (broken == Break::TwoClosingBlocks)
            at(QStringLiteral("PRETHODNI"), 260, block + 70, 40);
    }
    out.pages.append(page);

    // Takes the adjusted copy, so a changed opening balance reaches the expected document too.
    BankMap document = formatsDocument("pdf-addiko-1", statement, QString(), statement.companyName);
    // Set from the printed figure, also when NoClosing has left the balances off the page.
    document.set(QStringLiteral("closing_minor"), closing);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
