/*
 * Draws a sample statement on landscape pages and builds the expected document in the same pass.
 * Besides the break enum, the normal layout has its own difficulties: another bank's account in
 * the header, each second row with two-line cells, and a totals line close under the last row. The
 * breaks, such as digits that slip into the next column, change only the drawn texts, and the
 * expected items keep the whole values.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <utility>

namespace zuv::test {

using namespace layouts;

BankSamplePdfStatement bankSampleUnicredit(const BankSampleStatement& statement, BankUnicreditBreak broken)
{
    using Break = BankUnicreditBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const QSizeF landscape(842, 595);
    // A new page does not inherit this size, so it is set again after each page break.
    page.size = landscape;
    // The half height is 0.008, more than a portrait page would need, because a fraction of a 595
    // point height is a smaller distance.
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.008, cx + width / 2, cy + 0.008, size, false});
    };
    centred(QStringLiteral("UniCredit Bank Srbija a.d."), 0.2, 0.03, 0.3, 9);
    centred(QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN ") + dotted(statement.date), 0.3, 0.07, 0.5, 9);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("IZVOD ") + QString::number(statement.number.toInt()), 0.15, 0.10, 0.2, 8);
    centred(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.2, 0.13, 0.3, 8);
    // The firm's account at another bank stands in the header too.
    centred(QStringLiteral("Račun kod druge banke: ") + bankSampleHyphenated(bankSampleAccount(160, 3)), 0.6, 0.13, 0.4, 8);
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(170, 3)), 0.6, 0.16, 0.3, 8);
    centred(QStringLiteral("Poreski broj ") + statement.pib, 0.2, 0.16, 0.3, 8);
    // The closing balance below is computed from this figure, and the totals line at the end
    // prints it again, so WrongTotal appears in three places that agree with each other but not
    // with the rows.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const QList<std::pair<double, qint64>> totals = {
        {0.115, statement.openingMinor}, {0.265, -debitTotal}, {0.41, statement.creditMinor()},
        {0.56, statement.openingMinor + statement.creditMinor() - debitTotal}};
    for (const auto& [x, amount] : totals)
        centred(bankSampleLocalAmount(amount), x, 0.25, 0.12, 7);
    // Stands 0.015 above the real opening balance in the same column, in a smaller size.
    if (broken == Break::TwoOpenings)
        centred(bankSampleLocalAmount(statement.openingMinor + 1), 0.115, 0.235, 0.12, 5);

    BankList items;
    int pageNumber = 1;
    double y = 0.42;
    const double line = 10.0 / 595;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Rows step by 34 points, about 0.057, so eight fit between 0.42 and the limit on the
        // first page.
        if (y > 0.86) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            page.size = landscape;
            ++pageNumber;
            y = 0.05;
        }
        const BankSampleItem& item = statement.items[i];
        // Numbers are padded to six digits: the first row prints 000001, and with SkippedRow the
        // second prints 000003.
        const QString number = QString::number(i + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0)).rightJustified(6, u'0');
        // SplitNumbers moves the last digit of each number in front of the partner name: 000012
        // becomes 00001 and "2" plus the name. BadSplit cuts the first row's number too, but draws
        // the lost digit nowhere.
        const bool splitNumber = broken == Break::SplitNumbers || (broken == Break::BadSplit && i == 0);
        centred(splitNumber ? number.left(5) : number, 0.045, y, 0.04);
        const QString name = fit(item.partnerName, 30);
        const QString drawnName = broken == Break::SplitNumbers ? number.right(1) + name : name;
        centred(drawnName, 0.17, y, 0.2);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, 0.17, y + line, 0.2);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.17, y + 2 * line, 0.2);
        // Debits are printed with a minus sign, while the expected debit_minor stays positive. A
        // zero amount leaves its cell blank.
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(-item.debitMinor), 0.415, y, 0.1);
        if (broken == Break::TwoRowDebits && i == 0)
            centred(bankSampleLocalAmount(-item.debitMinor - 1), 0.415, y + line, 0.1);
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.515, y, 0.06);
        const QString code = item.paymentCode;
        const QString description = fit(item.description, 30);
        // Only codes of three characters are split: 221 becomes 22 in its own column and "1" in
        // front of the description.
        const bool splitCode = broken == Break::SplitCodes && code.size() == 3;
        if (!code.isEmpty())
            centred(splitCode ? code.left(2) : code, 0.565, y, 0.025);
        centred(splitCode ? code.right(1) + description : description, 0.665, y, 0.16);
        // The second, fourth and later even rows get a second line in the description and
        // reference cells, so any statement with two items covers both forms.
        const bool twoLines = i % 2 == 1;
        if (twoLines)
            centred(QStringLiteral("dodatni opis"), 0.665, y + line, 0.16);
        const QString reference = fit(item.reference, 16);
        if (twoLines) {
            // The reference is cut at its first space: "97 123 45" is drawn as "97" above "123
            // 45".
            centred(reference.section(u' ', 0, 0), 0.81, y, 0.1);
            centred(reference.section(u' ', 1), 0.81, y + line, 0.1);
        } else {
            centred(reference, 0.81, y, 0.1);
        }

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), twoLines ? description + QStringLiteral("\ndodatni opis") : description);
        // In a two-line row the expected reference has no spaces at all, here "9712345", since the
        // line break falls where a space was. One-line references keep theirs.
        map.set(QStringLiteral("reference"), twoLines ? QString(reference).remove(u' ') : reference);
        map.set(QStringLiteral("payment_code"), code);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 34.0 / 595;
    }
    // The totals line right below the last row: it must not join the row's cells.
    centred(QStringLiteral("Ukupno"), 0.12, y - 0.01, 0.06);
    centred(bankSampleLocalAmount(-debitTotal), 0.415, y - 0.01, 0.1);
    out.pages.append(page);

    BankMap document = pdfHead("pdf-unicredit-landscape-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("currency"), "RSD");
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
