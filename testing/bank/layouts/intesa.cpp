/*
 * Produces sample Banca Intesa statements as text PDFs, portrait or landscape, and as page images
 * for OCR, each paired with the document a reader should return. The generators walk the items
 * once, placing texts and collecting expected values side by side. A break damages the printed
 * side only, so the expected document stays that of the undamaged statement. A small fixed
 * statement for the scan is built here too. Coordinates are fractions of the page, while page
 * sizes and type sizes are in points.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <utility>

namespace zuv::test {

using namespace layouts;

// The old flag selects the portrait page with its own columns, number label and parser id;
// otherwise the page is landscape. The row loop is shared, and the differences are chosen by the
// flag.
BankSamplePdfStatement bankSampleIntesa(const BankSampleStatement& statement, bool old, BankIntesaBreak broken)
{
    using Break = BankIntesaBreak;
    BankSamplePdfStatement out;
    const QSizeF size = old ? QSizeF(595, 842) : QSizeF(842, 595);
    BankSamplePdfPage page;
    page.size = size;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.007, cx + width / 2, cy + 0.007, size, false});
    };
    const QString account = bankSampleHyphenated(statement.account);
    centred(QStringLiteral("Banca Intesa a.d. Beograd"), 0.2, 0.02, 0.3, 9);
    centred(QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN ") + dotted(statement.date), 0.35, 0.05, 0.5, 9);
    // NoNumber works differently in the two forms: landscape loses the whole line, while the old
    // form keeps the label with no number behind it.
    if (broken != Break::NoNumber)
        centred((old ? QStringLiteral("IZVOD BR. ") : QStringLiteral("IZVOD ")) + QString::number(statement.number.toInt()),
                0.2, 0.08, 0.2, 8);
    else if (old)
        centred(QStringLiteral("IZVOD BR."), 0.2, 0.08, 0.2, 8);
    centred(QStringLiteral("Račun: ") + account, 0.25, 0.11, 0.3, 8);
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(160, 71)), 0.25, 0.14, 0.3, 8);
    if (broken != Break::NoPib)
        centred(statement.pib, old ? 0.83 : 0.84, old ? 0.155 : 0.30, 0.12, 7);
    centred(statement.companyName, 0.3, 0.225, 0.4, 8);
    // One minor unit is enough to contradict the rows. The closing total is computed from the
    // altered debit, so the printed totals still agree with each other.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const double amountY = old ? 0.275 : 0.36;
    const QList<std::pair<double, qint64>> totals = {
        {0.085, statement.openingMinor}, {0.19, debitTotal}, {old ? 0.30 : 0.295, statement.creditMinor()},
        {old ? 0.415 : 0.395, statement.openingMinor + statement.creditMinor() - debitTotal}};
    for (const auto& [x, amount] : totals)
        centred(bankSampleLocalAmount(amount), x, amountY, 0.09, 7);

    // Line and row steps are fixed in points, 8 and 30, and divided by the page height. The same
    // row step is thus about 0.036 in portrait and 0.050 in landscape.
    const double line = 8.0 / size.height();
    const double rowHeight = 30.0 / size.height();
    const double partnerX = old ? 0.17 : 0.16;
    const double partnerWidth = old ? 0.18 : 0.16;
    const double debitX = old ? 0.44 : 0.41;
    const double creditX = old ? 0.53 : 0.515;
    const double codeX = old ? 0.59 : 0.583;
    const double descriptionX = old ? 0.678 : 0.67;
    const double referenceX = old ? 0.7965 : 0.7825;
    BankList items;
    int pageNumber = 1;
    double y = old ? 0.48 : 0.46;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // The limit applies to the row's centre. Portrait takes 12 rows on the first page and 24
        // on later ones; landscape takes 9 and then 17.
        if (y > 0.90) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            // A new page object has to be given the size again, or the continuation pages could
            // differ from the first.
            page.size = size;
            ++pageNumber;
            y = 0.06;
        }
        const BankSampleItem& item = statement.items[i];
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown) + (old ? QString() : QStringLiteral(".")), 0.0525, y, 0.03);
        const QString name = fit(item.partnerName, 28);
        // The name sits half a line above the row's centre and the account half a line below, so
        // the two are 8 points apart.
        centred(name, partnerX, y - line / 2, partnerWidth);
        const QString partnerAccount = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!partnerAccount.isEmpty()) {
            if (broken == Break::SplitAccounts) {
                // Two pieces 1.5 points apart ("160-0000000" and "001000-83"): two words that
                // together are one account.
                const QString left = partnerAccount.left(11);
                // The cut falls after 11 characters: three digits, the hyphen and seven more
                // digits. The expected account remains whole.
                const QString right = partnerAccount.mid(11);
                // Text widths are divided by the page width to become fractions. The pair, gap
                // included, is then centred on the column like an unsplit account.
                const double leftWidth = bankSamplePdfTextWidth(left, 5.5) / size.width();
                const double rightWidth = bankSamplePdfTextWidth(right, 5.5) / size.width();
                const double gap = 1.5 / size.width();
                const double x0 = partnerX - (leftWidth + gap + rightWidth) / 2;
                page.texts.append({left, x0, y + line / 2 - 0.007, x0 + leftWidth, y + line / 2 + 0.007, 5.5, false});
                page.texts.append({right, x0 + leftWidth + gap, y + line / 2 - 0.007, x0 + leftWidth + gap + rightWidth,
                                   y + line / 2 + 0.007, 5.5, false});
            } else {
                centred(partnerAccount, partnerX, y + line / 2, partnerWidth, 5.5);
            }
        }
        // This account stands one line, 8 points, below the regular one.
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), partnerX, y + 1.5 * line, partnerWidth, 5.5);
        const bool credit = item.creditMinor > 0;
        // Landscape prints both amounts in each row, with a zero on the unused side. The old form
        // prints just one: the credit if it is positive, otherwise the debit, so an item with
        // neither amount shows a zero debit.
        if (!old || !credit)
            centred(bankSampleLocalAmount(item.debitMinor), debitX, y, 0.08);
        // EmptyCredit leaves out the first row's credit cell. In the old form this shows only if
        // that row is a credit, because a debit row has no credit cell anyway.
        if ((!old || credit) && (broken != Break::EmptyCredit || i != 0))
            centred(bankSampleLocalAmount(item.creditMinor), creditX, y, 0.08);
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        centred(code, codeX, y, 0.03);
        // The second code differs from the default 289 and stands one line lower in the same
        // column.
        if (broken == Break::TwoCodes && i == 0)
            centred(QStringLiteral("290"), codeX, y + line, 0.03);
        const QString description = fit(item.description, 24);
        centred(description, descriptionX, y, 0.13);
        const QString reference = fit(item.reference, 16);
        centred(reference, referenceX, y, 0.09);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), partnerAccount);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), code);
        map.set(QStringLiteral("reference"), reference);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        // pdf_row counts through the whole statement and does not restart on a new page, unlike
        // the position y.
        source.set(QStringLiteral("pdf_row"), qint64(i + 1));
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += rowHeight;
    }
    // Adds the page still being filled; without items this is the only page.
    out.pages.append(page);

    BankMap document = pdfHead(old ? "pdf-intesa-old-1" : "pdf-intesa-landscape-1", statement, account);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

// Gives a fixed statement of three items in which only the tax number and the date come from the
// caller. The date also serves as the value date of each item.
BankSampleStatement bankSampleScanStatement(const QString& pib, const QString& date)
{
    BankSampleStatement statement;
    statement.account = bankSampleAccount(160, 5160);
    statement.number = QStringLiteral("15");
    statement.date = date;
    statement.pib = pib;
    statement.companyName = QStringLiteral("PREDUZECE SIPAK DOO");
    statement.openingMinor = 12'345'678;
    const QStringList names = {QStringLiteral("KUPAC DOO"), QStringLiteral("DOBAVLJAC AD"), QStringLiteral("ZAKUPAC")};
    for (int i = 0; i < 3; ++i) {
        BankSampleItem item;
        item.partnerName = names[i];
        item.partnerAccount = bankSampleAccount(205, 1000 + i);
        item.description = QStringLiteral("UPLATA RACUNA %1").arg(i + 1);
        item.paymentCode = QString::number(221 + i);
        item.reference = QStringLiteral("97-%1").arg(1234 + i);
        item.valueDate = statement.date;
        (i == 1 ? item.debitMinor : item.creditMinor) = 123'456 * (i + 1);
        statement.items.append(item);
    }
    return statement;
}

// Lays the statement out as a ruled table whose texts fill given boxes, for reading by OCR. Unlike
// the text layouts it neither cuts texts nor substitutes a payment code, so items must bring texts
// that fit their cells and a code.
BankSamplePdfStatement bankSampleIntesaScan(const BankSampleStatement& statement, BankIntesaScanBreak broken)
{
    using Break = BankIntesaScanBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    page.size = QSizeF(842, 595);
    const auto in = [&](const QString& text, double x0, double y0, double x1, double y1, double size = 9) {
        page.texts.append({text, x0, y0, x1, y1, size, false});
    };
    const QString account = bankSampleHyphenated(statement.account);
    in(QStringLiteral("BANCA INTESA"), 0.03, 0.09, 0.32, 0.16, 12);
    in(broken == Break::NoDate ? QStringLiteral("IZVOD %1").arg(statement.number.toInt())
                               : QStringLiteral("IZVOD %1 NA DAN %2").arg(statement.number.toInt()).arg(dotted(statement.date)),
       0.33, 0.09, 0.80, 0.17, 12);
    in(statement.companyName, 0.035, 0.20, 0.65, 0.235);
    in(account, 0.72, 0.20, 0.93, 0.235);
    // ShortPib prints the first eight characters only; the expected document keeps the full value.
    in(broken == Break::ShortPib ? statement.pib.left(8) : statement.pib, 0.77, 0.285, 0.84, 0.307);
    const QList<std::pair<double, double>> bands = {{0.035, 0.139}, {0.142, 0.24}, {0.246, 0.342}, {0.347, 0.442}};
    // WrongClosing changes the closing balance alone, so here the printed totals no longer balance
    // among themselves.
    const QList<qint64> totals = {statement.openingMinor, statement.debitMinor(), statement.creditMinor(),
                                  statement.closingMinor() + (broken == Break::WrongClosing ? 10'000 : 0)};
    for (int i = 0; i < 4; ++i)
        in(bankSampleLocalAmount(totals[i]), bands[i].first, 0.345, bands[i].second, 0.377);
    qint64 debits = 0;
    for (const BankSampleItem& item : statement.items)
        debits += item.debitMinor > 0 ? 1 : 0;
    // Far apart, so that the two counts stay two numbers.
    const qint64 credits = statement.items.size() - debits + (broken == Break::MissingItem ? 1 : 0);
    // OneCount replaces the pair with a single overall number, while TooManyItems prints fixed
    // counts that do not depend on the items.
    if (broken == Break::OneCount)
        in(QString::number(statement.items.size()), 0.447, 0.345, 0.674, 0.377);
    else if (broken == Break::TooManyItems)
        in(QStringLiteral("300          201"), 0.447, 0.345, 0.674, 0.377);
    else
        in(QStringLiteral("%1          %2").arg(debits).arg(credits), 0.447, 0.345, 0.674, 0.377);

    BankList items;
    // Rows 21 points apart leave a band of 19 points between the rules, too narrow for a row.
    const double rowHeight = (broken == Break::NarrowRows ? 21.0 : 50.0) / 595;
    double y = 0.60;
    int pageNumber = 1;
    // Draws one horizontal rule across the table. Each page gets one above its first row and one
    // below each row, so n rows have n + 1 rules; NoRules suppresses them all.
    const auto rule = [&](double at) {
        if (broken != Break::NoRules)
            page.rules.append({0.03, 0.93, at});
    };
    rule(y);
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Rows continue on further pages, whose table starts near the top.
        if (y + rowHeight > 0.89) {
            // With rows of 50 points the first page holds three, ending near 0.852, so the sample
            // statement fits on one page. Later pages hold nine. The rule at the new top closes
            // off the first row there.
            out.pages.append(page);
            page = BankSamplePdfPage();
            page.size = QSizeF(842, 595);
            ++pageNumber;
            y = 0.06;
            rule(y);
        }
        const BankSampleItem& item = statement.items[i];
        // Texts keep clear of the rules, so the OCR program sees no stray marks beside them.
        const double top = y + 0.012;
        const double bottom = y + rowHeight - 0.012;
        // Splits the partner cell into an upper half for the name and a lower half for the
        // account.
        const double middle = (top + bottom) / 2;
        // Large: a lone short number in a tall cell is where the OCR program errs first.
        const bool first = i == 0;
        // SkippedRow raises only the first number here, so three rows read 2, 2, 3.
        in(QString::number(i + 1 + (first && broken == Break::SkippedRow ? 1 : 0)) + u'.', 0.037, top, 0.073, bottom, 14);
        const QString partnerAccount = bankSampleHyphenated(item.partnerAccount);
        // Damage goes into this copy; partnerAccount stays intact for the expected item.
        QString printedAccount = partnerAccount;
        // Drops the two digits after the first hyphen, so 205-0000000001000-83 becomes
        // 205-00000001000-83.
        if (first && broken == Break::ShortAccount)
            printedAccount = partnerAccount.left(4) + partnerAccount.mid(6);
        // Adds one to the last two digits, wrapping at 100 and padding to two places: 83 becomes
        // 84, and 99 becomes 00.
        if (first && broken == Break::BadControlDigits)
            printedAccount = partnerAccount.left(partnerAccount.size() - 2)
                + QStringLiteral("%1").arg((partnerAccount.right(2).toInt() + 1) % 100, 2, 10, QChar(u'0'));
        // TwoPartnerAccounts puts the account behind the name as well, so the cell holds the same
        // account in both halves.
        in(first && broken == Break::TwoPartnerAccounts ? item.partnerName + u' ' + partnerAccount : item.partnerName, 0.076, top,
           0.244, middle, 8);
        in(printedAccount, 0.076, middle, 0.244, bottom, 8);
        if (item.debitMinor > 0)
            in(bankSampleLocalAmount(item.debitMinor), 0.36, top, 0.459, bottom);
        if (item.creditMinor > 0)
            in(bankSampleLocalAmount(item.creditMinor), 0.463, top, 0.559, bottom);
        in(first && broken == Break::ShortCode ? item.paymentCode.left(2) : item.paymentCode, 0.563, top, 0.601, bottom);
        in(item.description, 0.605, top, 0.734, bottom, 8);
        in(item.reference, 0.737, top, 0.829, bottom, 8);
        y += rowHeight;
        rule(y);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        // The partner cell without its account, its line break a blank.
        map.set(QStringLiteral("partner_name"), item.partnerName + u' ');
        map.set(QStringLiteral("partner_account"), partnerAccount);
        map.set(QStringLiteral("description"), item.description);
        map.set(QStringLiteral("reference"), item.reference);
        map.set(QStringLiteral("payment_code"), item.paymentCode);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("ocr"), true);
        // Expects the undamaged account text, which matches the print unless a break has altered
        // the first row's account.
        source.set(QStringLiteral("ocr_account_text"), partnerAccount);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
    }
    out.pages.append(page);

    // The head is set key by key because ocr_engine goes between parser_id and account, which
    // pdfHead sets one straight after the other.
    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), "pdf-intesa-image-ocr-1");
    document.set(QStringLiteral("ocr_engine"), "Tesseract");
    document.set(QStringLiteral("account"), account);
    document.set(QStringLiteral("number"), QString::number(statement.number.toInt()));
    document.set(QStringLiteral("date"), statement.date);
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    document.set(QStringLiteral("currency"), "RSD");
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
