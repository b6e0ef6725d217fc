/*
 * Turns the positioned words of a bank statement PDF into a BankStatement. BankPdfReader::read
 * picks a layout by marker texts on the page and hands the pages to one reader, which crops fixed
 * regions, given as fractions of the page, for account, number, date and totals. The reader then
 * finds the row numbers in a narrow left column on each page, and each number opens a horizontal
 * band from which the item's cells are cropped. Item numbers must run on from 1 across the pages,
 * so a lost or invented row stops the reading. Items and totals are put in one document map and
 * checked against each other before the statement is returned. A required text that is missing or
 * read in two ways throws BankFormatError.
 */
#include "bank/readers/bank_pdf_reader.h"

#include "bank/readers/bank_fields.h"
#include "bank/readers/bank_pdf_formats.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace zuv {

namespace {

// The noreturn mark matters to callers: they use this as a guard and then dereference optionals or
// take first() without another branch. The messages are UTF-8 literals, hence fromUtf8 for the
// Serbian letters.
[[noreturn]] void fail(const char* message)
{
    throw BankFormatError(QString::fromUtf8(message));
}

// True for ASCII digits alone. An empty text is refused, and so are the digits of other scripts
// that QChar::isDigit would accept, so what passes can go to toLongLong.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Keeps the words shaped like amounts and skips the rest, so a crop may also hold labels. Order
// and repeats are kept, and nothing is converted yet: callers compare the printed texts before
// they make a number of one.
QStringList amountTexts(const QList<BankPdfWord>& words)
{
    QStringList texts;
    for (const BankPdfWord& word : words) {
        if (BankPdfReader::amountShape().match(word.text).hasMatch())
            texts.append(word.text);
    }
    return texts;
}

// Collects captured(0), the whole match, so it suits patterns without label text or groups.
// Repeats stay in the list and are left for one() to collapse.
QStringList matches(const QRegularExpression& pattern, const QString& text)
{
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found.append(match.captured(0));
    return found;
}

// The amount beside a balance label: nothing when the label has none.
std::optional<qint64> balanceBeside(const BankPdfPage& page, const BankPdfWord& label, const char* ambiguous)
{
    // The window follows the label: 12 points above its centre to 4 below, in the right part of
    // the page. With a height of 842 and a centre at 400 it runs from 388/842 = 0.461 to 404/842 =
    // 0.480.
    const double c = label.centreY();
    const double h = page.height();
    const QStringList texts = amountTexts(page.crop(0.7, (c - 12) / h, 0.95, (c + 4) / h));
    if (texts.isEmpty())
        return std::nullopt;
    // The same text found twice is accepted. Two different texts mean the window caught another
    // line, and the caller's message says which balance was involved.
    if (QSet<QString>(texts.begin(), texts.end()).size() > 1)
        fail(ambiguous);
    return BankStatement::money(texts.first());
}

} // namespace

// Demands exactly one distinct text. {"12", "12"} gives "12", while an empty list and {"12", "13"}
// both throw. Texts are compared as printed, so "1.000,00" and "1000,00" count as two values.
QString BankPdfReader::one(const QStringList& values, const QString& label)
{
    const QSet<QString> distinct(values.begin(), values.end());
    if (distinct.size() != 1)
        throw BankFormatError(QStringLiteral("PDF: ") + label + QStringLiteral(" nije jednoznačno očitan."));
    return *distinct.begin();
}

// Matches a whole word whose last separator is followed by exactly two digits. "1.234,56" and
// "-500.00" pass, "1234" and "12,5" do not. Dot and comma are treated alike here; reading them as
// thousands or decimals is left to BankStatement::money.
const QRegularExpression& BankPdfReader::amountShape()
{
    static const QRegularExpression kShape(QStringLiteral("^-?(?:[0-9]+[.,])*[0-9]+[.,][0-9]{2}$"));
    return kShape;
}

// For an amount that must be printed: an empty box throws through one(), with the label naming the
// field in the message. Use rowMoney where a blank cell is legal.
qint64 BankPdfReader::money(const BankPdfPage& page, const QString& label, double x0, double y0, double x1, double y1)
{
    return BankStatement::money(one(amountTexts(page.crop(x0, y0, x1, y1)), label));
}

// With emptyIsZero a box without an amount gives 0, which suits item rows where one side is blank.
// The flag does not excuse ambiguity: two different amounts in the box still throw.
qint64 BankPdfReader::rowMoney(const BankPdfPage& page, const QString& label, bool emptyIsZero, double x0, double y0,
                               double x1, double y1)
{
    const QStringList texts = amountTexts(page.crop(x0, y0, x1, y1));
    if (emptyIsZero && texts.isEmpty())
        return 0;
    return BankStatement::money(one(texts, label));
}

// Here the balances and the turnover are looked up by their labels on each page, not in fixed
// boxes, since they follow the items. At least one page is required, which read() makes sure of.
BankStatement BankPdfReader::raiffeisen(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("\\b[0-9]{18}\\b"));
    static const QRegularExpression kDate(QStringLiteral("\\b[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}\\b"));
    // Anchored, unlike kAccount, because it is tested against single words and not against a
    // running text. A partner account may come as 18 digits or with dashes.
    static const QRegularExpression kPartnerAccount(QStringLiteral("^(?:[0-9]{18}|[0-9]{3}-[0-9]{1,13}-[0-9]{2})$"));

    const BankPdfPage& first = pages.first();
    const QString account = one(matches(kAccount, first.text(0, 0, 1, 0.31)), QStringLiteral("račun"));
    QStringList numbers;
    // The box may hold more than the number, so words that are not pure digits are dropped before
    // one() asks for a single value.
    for (const BankPdfWord& word : first.crop(0.2, 0.215, 0.39, 0.24)) {
        if (isDigits(word.text))
            numbers.append(word.text);
    }
    const QString number = one(numbers, QStringLiteral("broj izvoda"));
    const QString dateText = one(matches(kDate, first.text(0.6, 0, 1, 0.13)), QStringLiteral("datum"));
    const QString companyName = first.text(0.49, 0.13, 0.92, 0.22);
    const QString date = BankStatement::parseDate(dateText);

    std::optional<qint64> opening;
    std::optional<qint64> closing;
    std::optional<std::pair<qint64, qint64>> turnover;
    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        for (const BankPdfWord& word : page.words()) {
            if (word.text == QLatin1String("Opening")) {
                const std::optional<qint64> value = balanceBeside(page, word, "PDF: prethodno stanje nije jednoznačno očitan.");
                // The first opening balance found is kept, while the closing one below is
                // overwritten by each later find. If page one shows 100 to 150 and page two 150 to
                // 180, the statement spans 100 to 180.
                if (value && !opening)
                    opening = value;
            }
        }
        for (const BankPdfWord& word : page.words()) {
            if (word.text == QLatin1String("Closing")) {
                const std::optional<qint64> value = balanceBeside(page, word, "PDF: novo stanje nije jednoznačno očitan.");
                if (value)
                    closing = value;
            }
        }
        for (const BankPdfWord& word : page.words()) {
            if (word.text == QLatin1String("Promet:")) {
                const double c = word.centreY();
                // The band is deeper below the label than above it, 16 points against 12, and the
                // two columns share the edge at 0.83. A blank side counts as zero, and the last
                // turnover line found in the document wins.
                const double top = (c - 12) / h;
                const double bottom = (c + 16) / h;
                const qint64 debit = rowMoney(page, QStringLiteral("dugovni promet"), true, 0.72, top, 0.83, bottom);
                const qint64 credit = rowMoney(page, QStringLiteral("potražni promet"), true, 0.83, top, 0.95, bottom);
                turnover = std::pair(debit, credit);
            }
        }

        QList<BankPdfWord> rows;
        // On the first page the column is read from 0.36 down, which keeps digits in the header
        // from passing as row numbers. Later pages are read from the top.
        for (const BankPdfWord& word : page.crop(0.025, p == 0 ? 0.36 : 0, 0.065, 0.9)) {
            if (isDigits(word.text))
                rows.append(word);
        }
        // Each row's band ends where the next one begins, so the numbers have to be in order from
        // top to bottom before the loop looks at r + 1.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const BankPdfWord& row = rows[r];
            // Derived from the items of all pages so far, so the second page has to go on where
            // the first one stopped.
            const qint64 sequence = qint64(items.size()) + 1;
            // toLongLong gives 0 on overflow, which equals no sequence. The length limit also
            // refuses heavily padded numbers: "0000000001" converts to 1 but has ten characters.
            if (row.text.toLongLong() != sequence || row.text.size() > 9)
                fail("PDF: Raiffeisen redosled stavki nije usaglašen.");
            // The 2 points of slack keep text printed slightly higher than the number in its own
            // row. The previous row's bottom is computed from the same expression, so neighbouring
            // bands meet without overlapping.
            const double top = (row.top - 2) / h;
            double bottom = 0.9;
            if (r + 1 < rows.size()) {
                bottom = (rows[r + 1].top - 2) / h;
            } else {
                // The last row has no successor to end it. The nearest "Promet:" or "Novo" below
                // it does, or else the summary's amounts would be read as part of the item;
                // without such a word the band runs to 0.9.
                const BankPdfWord* below = nullptr;
                for (const BankPdfWord& word : page.words()) {
                    if ((word.text == QLatin1String("Promet:") || word.text == QLatin1String("Novo"))
                        && word.centreY() > row.centreY() && (below == nullptr || word.centreY() < below->centreY()))
                        below = &word;
                }
                if (below != nullptr)
                    bottom = (below->top - 3) / h;
            }

            BankItemFields fields;
            QList<BankPdfWord> nameWords;
            QStringList partnerAccounts;
            // One column holds both name and account. Words shaped like an account are set aside
            // so that the account does not end up inside the partner's name.
            for (const BankPdfWord& word : page.crop(0.25, top, 0.435, bottom)) {
                if (kPartnerAccount.match(word.text).hasMatch())
                    partnerAccounts.append(word.text);
                else
                    nameWords.append(word);
            }
            // Counts words, not distinct values, so the same account printed twice in a row's band
            // is refused as well. None at all is fine and leaves the field empty.
            if (partnerAccounts.size() > 1)
                fail("PDF: Raiffeisen račun partnera nije jednoznačan.");
            fields.partnerAccount =
                partnerAccounts.isEmpty() ? QString() : BankStatement::normalizeAccount(partnerAccounts.first());
            fields.partnerName = BankPdfPage::join(nameWords).replace(u'\n', u' ');
            QStringList lines = page.text(0.435, top, 0.6, bottom).split(u'\n', Qt::SkipEmptyParts);
            // Code and description share a column. Lines "221", "Rent", "May" give code 221 and
            // description "Rent May"; when the first line is anything but three digits, all lines
            // go to the description and no code is set.
            if (!lines.isEmpty() && lines.first().size() == 3 && isDigits(lines.first()))
                fields.paymentCode = lines.takeFirst();
            fields.description = lines.join(u' ');
            fields.reference = page.text(0.6, top, 0.72, bottom).replace(u'\n', u' ');
            // An item fills one of the two columns, so a blank cell is read as 0 on either side.
            fields.debitMinor = rowMoney(page, QStringLiteral("zaduženje stavke"), true, 0.72, top, 0.83, bottom);
            fields.creditMinor = rowMoney(page, QStringLiteral("odobrenje stavke"), true, 0.83, top, 0.95, bottom);
            // No date is read from the row, so the item takes the statement's own date.
            fields.valueDate = date;
            BankMap item = bankItem(sequence, fields);
            BankMap source;
            // Pages are stored counting from 1, while p counts from 0.
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
        }
    }
    // The three optionals are dereferenced below, so this guard has to stay ahead of that. It
    // fails when a label is absent and also when no amount stood beside a balance label.
    if (!opening || !closing || !turnover)
        fail("PDF: nedostaju stanja/promet Raiffeisen izvoda.");

    BankMap document = bankDocumentHead(QStringLiteral("pdf-raiffeisen-1"), BankStatement::normalizeAccount(account),
                                        number, date);
    // No PIB is read from this layout. The field is present but empty, and pib_source marks it.
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("company_name"), companyName);
    setBankTotals(document, *opening, *closing, turnover->first, turnover->second);
    document.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(document));
    // Runs last, once totals and items are both in the document, so that the sums have something
    // to be compared with.
    statement.validateArithmetic();
    return statement;
}

// Totals stand in four fixed boxes on the first page. The rows need more care than elsewhere: a
// row number or a payment code may cross its column's edge and lose its last digit to the
// neighbouring cell, and both are put together again below.
BankStatement BankPdfReader::unicredit(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("\\b170-[0-9]{1,13}-[0-9]{2}\\b"));
    static const QRegularExpression kNumber(QStringLiteral("IZVOD\\s+([0-9]+)"));
    static const QRegularExpression kDate(QStringLiteral("NA DAN\\s+([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})"));
    static const QRegularExpression kPib(QStringLiteral("poreski broj\\s+([0-9]{9})"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Row numbers are six digits wide. Five are accepted too, because the sixth may have been read
    // as the start of the partner cell.
    static const QRegularExpression kRowNumber(QStringLiteral("^[0-9]{5,6}$"));
    static const QRegularExpression kTwoDigits(QStringLiteral("^[0-9]{2}$"));
    static const QRegularExpression kPartnerAccount(QStringLiteral("^[0-9]{3}-[0-9]{1,13}-[0-9]{2}$"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.29);
    const QString account = one(matches(kAccount, header), QStringLiteral("račun UniCredit"));
    // match() takes the first occurrence in the header, so a label that is repeated is not
    // cross-checked the way one() does it for the account.
    const QRegularExpressionMatch numberMatch = kNumber.match(header);
    const QRegularExpressionMatch dateMatch = kDate.match(header);
    if (!numberMatch.hasMatch() || !dateMatch.hasMatch())
        fail("PDF: nedostaje broj ili datum UniCredit izvoda.");
    // The four boxes lie side by side in one band and share their edges: 0.04, 0.19, 0.34, 0.48
    // and 0.64. The false flag makes each of them mandatory.
    const qint64 opening = rowMoney(first, QStringLiteral("staro stanje"), false, 0.04, 0.23, 0.19, 0.27);
    // The debit side may be printed with a minus sign. It is stored as a positive amount, here and
    // for the items below.
    const qint64 debitTotal = std::abs(rowMoney(first, QStringLiteral("dugovni promet"), false, 0.19, 0.23, 0.34, 0.27));
    const qint64 creditTotal = rowMoney(first, QStringLiteral("potražni promet"), false, 0.34, 0.23, 0.48, 0.27);
    const qint64 closing = rowMoney(first, QStringLiteral("novo stanje"), false, 0.48, 0.23, 0.64, 0.27);
    // Optional: without a match the document gets an empty PIB and the reading goes on.
    const QRegularExpressionMatch pibMatch = kPib.match(header);
    const QString date = BankStatement::parseDate(dateMatch.captured(1));

    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        QList<BankPdfWord> rows;
        for (const BankPdfWord& word : page.crop(0.02, p == 0 ? 0.38 : 0.02, 0.07, 0.94)) {
            if (kRowNumber.match(word.text).hasMatch())
                rows.append(word);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const BankPdfWord& row = rows[r];
            const double top = (row.top - 2) / h;
            double bottom = 0.94;
            if (r + 1 < rows.size()) {
                bottom = (rows[r + 1].top - 2) / h;
            } else {
                // For the last row the highest "Ukupno" below it closes the band, so the totals
                // line stays out of the item. If the page has none, the column's end at 0.94 is
                // used.
                const BankPdfWord* total = nullptr;
                for (const BankPdfWord& word : page.words()) {
                    if (word.text == QLatin1String("Ukupno") && word.centreY() > row.centreY()
                        && (total == nullptr || word.top < total->top))
                        total = &word;
                }
                if (total != nullptr)
                    bottom = total->top / h;
            }
            // Not const on purpose: when the row number was split, its last digit is cut out of
            // this list before the name is built from it.
            QList<BankPdfWord> partner = page.crop(0.065, top, 0.275, bottom);
            const qint64 sequence = qint64(items.size()) + 1;
            if (row.text.size() == 6) {
                // Leading zeros vanish in the conversion, so "000012" is row 12.
                if (row.text.toLongLong() != sequence)
                    fail("PDF: UniCredit redosled stavki nije usaglašen.");
            } else {
                // Five digits: the sixth starts the partner text of the row's line.
                qsizetype firstOnLine = -1;
                // Looks for the leftmost partner word whose centre is within 3 points of the
                // number's centre. Words on the cell's further lines must not be used, even if
                // they start further left.
                for (qsizetype i = 0; i < partner.size(); ++i) {
                    if (std::abs(partner[i].centreY() - row.centreY()) < 3
                        && (firstOnLine < 0 || partner[i].left < partner[firstOnLine].left))
                        firstOnLine = i;
                }
                // isDigit also accepts digits of other scripts, and the comparison with '9'
                // narrows it to ASCII. For row 12, "00001" and a partner word "2Firma" join to
                // "000012", which equals the sequence.
                if (firstOnLine < 0 || !partner[firstOnLine].text.front().isDigit()
                    || partner[firstOnLine].text.front().unicode() > u'9'
                    || (row.text + partner[firstOnLine].text.front()).toLongLong() != sequence)
                    fail("PDF: podeljen redni broj UniCredit nije usaglašen.");
                // The digit belongs to the row number, so "2Firma" becomes "Firma". A word that
                // was nothing but the digit is removed whole, so no empty word gets into the name.
                partner[firstOnLine].text.remove(0, 1);
                if (partner[firstOnLine].text.isEmpty())
                    partner.removeAt(firstOnLine);
            }
            BankItemFields fields;
            fields.description = page.text(0.58, top, 0.75, bottom);
            fields.paymentCode = page.text(0.55, top, 0.58, bottom);
            // The same repair for a code cut by the column edge: "22" beside "1Rent" becomes code
            // "221" and description "Rent". It applies only to a code of exactly two digits
            // followed by an ASCII digit, so a complete code is never extended.
            if (kTwoDigits.match(fields.paymentCode).hasMatch() && !fields.description.isEmpty()
                && fields.description.front() >= u'0' && fields.description.front() <= u'9') {
                fields.paymentCode += fields.description.front();
                fields.description.remove(0, 1);
            }
            QList<BankPdfWord> nameWords;
            QStringList partnerAccounts;
            for (const BankPdfWord& word : partner) {
                if (kPartnerAccount.match(word.text).hasMatch())
                    partnerAccounts.append(word.text);
                else
                    nameWords.append(word);
            }
            if (partnerAccounts.size() > 1)
                fail("PDF: UniCredit račun partnera nije jednoznačan.");
            fields.partnerAccount =
                partnerAccounts.isEmpty() ? QString() : BankStatement::normalizeAccount(partnerAccounts.first());
            fields.partnerName = BankPdfPage::join(nameWords).replace(u'\n', u' ');
            // Line breaks are removed without a space, unlike in the name, so a reference wrapped
            // over two lines becomes one unbroken text again.
            fields.reference = page.text(0.75, top, 0.87, bottom).remove(u'\n');
            fields.valueDate = date;
            fields.debitMinor =
                std::abs(rowMoney(page, QStringLiteral("zaduženje UniCredit stavke"), true, 0.35, top, 0.48, bottom));
            // No abs here: a minus sign on the credit side is kept.
            fields.creditMinor = rowMoney(page, QStringLiteral("odobrenje UniCredit stavke"), true, 0.48, top, 0.55, bottom);
            BankMap item = bankItem(sequence, fields, BankItemOrder::ReferenceCodeDate);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
        }
    }

    BankMap document = bankDocumentHead(QStringLiteral("pdf-unicredit-landscape-1"), BankStatement::normalizeAccount(account),
                                        numberMatch.captured(1), date);
    document.set(QStringLiteral("pib"), pibMatch.hasMatch() ? pibMatch.captured(1) : QString());
    document.set(QStringLiteral("currency"), "RSD");
    setBankTotals(document, opening, closing, debitTotal, creditTotal);
    document.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(document));
    statement.validateArithmetic();
    return statement;
}

namespace {

// An AIK amount: only words printed with a leading "=" count.
qint64 aikAmount(const BankPdfPage& page, double x0, double y0, double x1, double y1, const QString& label,
                 bool emptyZero = false)
{
    QStringList texts;
    // "=1.234,56" counts as 1.234,56, while a bare 1.234,56 in the same box is ignored. This lets
    // a box overlap other printed numbers without becoming ambiguous.
    for (const BankPdfWord& word : page.crop(x0, y0, x1, y1)) {
        if (!word.text.startsWith(u'='))
            continue;
        const QString text = word.text.mid(1);
        if (BankPdfReader::amountShape().match(text).hasMatch())
            texts.append(text);
    }
    // Zero is for a box with no amount at all. Two different ones still throw in one(), also when
    // emptyZero is set.
    if (texts.isEmpty() && emptyZero)
        return 0;
    return BankStatement::money(BankPdfReader::one(texts, label));
}

} // namespace

// Works on its own copy of the pages, brought to one page size first, because all fractions below
// assume that size. Partner, account and description are printed in one cell here and are told
// apart by position and by a text mark.
BankStatement BankPdfReader::aik(const QList<BankPdfPage>& input)
{
    static const QRegularExpression kAccount(
        QStringLiteral("\\b(?:[0-9]{3}-[0-9]{15}|[0-9]{3}-[0-9]{13}-[0-9]{2})\\b"));
    static const QRegularExpression kPib(QStringLiteral("\\b[0-9]{9}\\b"));
    static const QRegularExpression kNumber(QStringLiteral("broj izvoda:\\s*([0-9]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kDate(QStringLiteral("\\b[0-9]{2}\\.[0-9]{2}\\.(?:[0-9]{4}|[0-9]{2})\\b"));
    static const QRegularExpression kPartnerAccount(
        QStringLiteral("^(?:[0-9]{3}-[0-9]{15}|[0-9]{3}-[0-9]{1,13}-[0-9]{2})$"));
    // Payment codes are tested word by word, so three digits inside a longer number do not pass.
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));
    static const QRegularExpression kModel(QStringLiteral("^[0-9]{2}(?:\\s+|$)"));

    // Pages lower than A4 (US Letter) are read as A4 pages: the layout's fractions are A4's.
    QList<BankPdfPage> pages;
    // Only the page size is replaced; the words keep their positions. A word at 200 on a page 792
    // high would sit at 0.253, but against 841.92 it sits at 0.238, where the boxes expect it.
    for (const BankPdfPage& page : input)
        pages.append(page.height() < 810 ? BankPdfPage(595.32, 841.92, page.words()) : page);

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.33);
    const QString account = one(matches(kAccount, header), QStringLiteral("račun"));
    // The PIB is mandatory in this layout: a box without a nine-digit number, or with two
    // different ones, ends the reading.
    const QString pib = one(matches(kPib, first.text(0.17, 0.17, 0.4, 0.23)), QStringLiteral("PIB"));
    const QRegularExpressionMatch numberMatch = kNumber.match(header);
    const QRegularExpressionMatch dateMatch = kDate.match(first.text(0.76, 0.23, 0.95, 0.28));
    if (!numberMatch.hasMatch() || !dateMatch.hasMatch())
        fail("PDF: nedostaje broj ili datum AIK izvoda.");
    QString dateText = dateMatch.captured(0);
    // A date with a two-digit year is eight characters long: "05.03.24" gets "20" at index 6 and
    // becomes "05.03.2024". The ten-character form passes unchanged.
    if (dateText.size() == 8)
        dateText.insert(6, QStringLiteral("20"));
    const QString date = BankStatement::parseDate(dateText);
    // emptyZero is left at its default of false for the four totals, so a missing one is an error
    // and not a zero balance.
    const qint64 opening = aikAmount(first, 0.2, 0.245, 0.34, 0.265, QStringLiteral("prethodno stanje"));
    const qint64 closing = aikAmount(first, 0.2, 0.277, 0.34, 0.292, QStringLiteral("novo stanje"));
    const qint64 debitTotal = aikAmount(first, 0.39, 0.26, 0.47, 0.278, QStringLiteral("dugovni promet"));
    const qint64 creditTotal = aikAmount(first, 0.51, 0.26, 0.6, 0.278, QStringLiteral("potražni promet"));

    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        QList<BankPdfWord> rows;
        for (const BankPdfWord& word : page.crop(0.045, p == 0 ? 0.38 : 0, 0.09, 0.94)) {
            if (isDigits(word.text))
                rows.append(word);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const BankPdfWord& row = rows[r];
            const double top = (row.top - 2) / h;
            double bottom = 0.94;
            if (r + 1 < rows.size()) {
                bottom = (rows[r + 1].top - 2) / h;
            } else {
                const BankPdfWord* total = nullptr;
                for (const BankPdfWord& word : page.words()) {
                    // Compared in lower case, so "UKUPNO" and "Ukupno" both end the last row's
                    // band. Of several, the one nearest below the row is taken.
                    if (word.text.toLower() == QLatin1String("ukupno") && word.centreY() > row.centreY()
                        && (total == nullptr || word.centreY() < total->centreY()))
                        total = &word;
                }
                if (total != nullptr)
                    bottom = total->top / h;
            }
            const qint64 sequence = qint64(items.size()) + 1;
            // Any other digits caught in the number column break the sequence here, so a stray
            // number cannot become an item.
            if (row.text.toLongLong() != sequence || row.text.size() > 9)
                fail("PDF: AIK redosled stavki nije usaglašen.");
            const QList<BankPdfWord> partner = page.crop(0.1, top, 0.33, bottom);
            // The words are kept whole, not just their texts, because the account's height on the
            // page decides below what belongs to the name.
            QList<BankPdfWord> accountWords;
            for (const BankPdfWord& word : partner) {
                if (kPartnerAccount.match(word.text).hasMatch())
                    accountWords.append(word);
            }
            if (accountWords.size() > 1)
                fail("PDF: AIK račun partnera nije jednoznačan.");
            QList<BankPdfWord> nameWords;
            for (const BankPdfWord& word : partner) {
                // With an account in the cell, the name is what stands above it, and the lines
                // from the account down are left out. Without one there is no such border, so the
                // whole cell is taken as the name.
                if (accountWords.isEmpty())
                    nameWords.append(word);
                else if (word.centreY() < accountWords.first().centreY() && !kPartnerAccount.match(word.text).hasMatch())
                    nameWords.append(word);
            }
            BankItemFields fields;
            fields.partnerAccount =
                accountWords.isEmpty() ? QString() : BankStatement::normalizeAccount(accountWords.first().text);
            fields.partnerName = BankPdfPage::join(nameWords).replace(u'\n', u' ');
            // The description is what follows the first "/BNF/". "Firma/BNF/Rent/BNF/May" gives
            // "Rent/BNF/May", later marks being put back by the join; without the mark it stays
            // empty.
            const QStringList pieces = page.text(0.1, top, 0.33, bottom).split(QStringLiteral("/BNF/"));
            fields.description = pieces.size() > 1 ? pieces.mid(1).join(QStringLiteral("/BNF/")) : QString();
            QStringList codes;
            for (const BankPdfWord& word : page.crop(0.84, top, 0.94, bottom)) {
                if (kCode.match(word.text).hasMatch())
                    codes.append(word.text);
            }
            // Exactly one code word is accepted. None or several leave the code empty and do not
            // stop the reading.
            fields.paymentCode = codes.size() == 1 ? codes.first() : QString();
            // Split without dropping empty parts, so there is always at least one element and
            // first() is valid even for a blank cell.
            const QStringList lines = page.text(0.59, top, 0.83, bottom).split(u'\n');
            // Cuts two leading digits if a space or the end follows: "97 123-45" becomes "123-45"
            // and a lone "97" becomes empty, while "9712" is kept. The copy is needed because
            // remove() edits in place and lines is used again below.
            fields.reference = QString(lines.first()).remove(kModel);
            fields.debitMinor = aikAmount(page, 0.33, top, 0.47, bottom, QStringLiteral("zaduženje stavke"), true);
            fields.creditMinor = aikAmount(page, 0.48, top, 0.59, bottom, QStringLiteral("odobrenje stavke"), true);
            fields.valueDate = date;
            BankMap item = bankItem(sequence, fields);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            // The cell as printed, with the two leading digits and the further lines that the
            // reference field leaves out.
            source.set(QStringLiteral("pdf_reference"), lines.join(u'\n'));
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
        }
    }

    BankMap document = bankDocumentHead(QStringLiteral("pdf-aik-1"), BankStatement::normalizeAccount(account),
                                        numberMatch.captured(1), date);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), pib);
    document.set(QStringLiteral("company_name"), first.text(0.58, 0.14, 0.94, 0.205));
    setBankTotals(document, opening, closing, debitTotal, creditTotal);
    document.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(document));
    statement.validateArithmetic();
    return statement;
}

namespace {

// The AIK (Asseco) statement's patterns, made once.
struct AikAssecoPatterns
{
    QRegularExpression kAccount{QStringLiteral("\\b105-[0-9]{13}-[0-9]{2}\\b")};
    QRegularExpression kNumber{QStringLiteral("IZVOD BROJ\\s+([0-9]+)")};
    QRegularExpression kDate{QStringLiteral("Od:\\s*([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})")};
    QRegularExpression kNine{QStringLiteral("^[0-9]{9}$")};
    // Row numbers end with a dot in this layout, which sets them apart from other digits in the
    // column.
    QRegularExpression kRowNumber{QStringLiteral("^[0-9]+\\.$")};
    QRegularExpression kPartnerAccount{QStringLiteral("^[0-9]{3}-[0-9]{13}-[0-9]{2}$")};
    // Takes off one or two digits and a dash with any spaces around them: "97 - 1234" leaves
    // "1234".
    QRegularExpression kModel{QStringLiteral("^[0-9]{1,2}\\s*-\\s*")};
    QRegularExpression kCode{QStringLiteral("^[0-9]{3}$")};
    QRegularExpression kValueDate{QStringLiteral("\\b[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}\\b")};
    QRegularExpression kDebitCount{QStringLiteral("Ukupno stavki duguje:\\s*([0-9]+)")};
};

// The patterns are built on the first call and then shared by the page reader, the item reader and
// the closing balance lookup, so the item loop does not compile them again.
const AikAssecoPatterns& aikAssecoPatterns()
{
    static const AikAssecoPatterns patterns;
    return patterns;
}

// One numbered item block of an AIK (Asseco) page: its partner, references, code, description,
// value date and amounts.
BankMap aikAssecoItem(const BankPdfPage& page, qsizetype p, const QList<BankPdfWord>& rows, qsizetype r, double zoneEnd,
                      qint64 sequence, BankItemFields& fields)
{
    const AikAssecoPatterns& k = aikAssecoPatterns();
    const double h = page.height();
    const double w = page.width();
    const BankPdfWord& row = rows[r];
    const double top = (row.top - 2) / h;
    // rows must already be sorted from top to bottom. The last row runs to zoneEnd, which the
    // caller has set to the summary's start on the page that holds it.
    const double bottom = r + 1 < rows.size() ? (rows[r + 1].top - 2) / h : zoneEnd;
    // The dot is chopped off before the conversion, so "12." is row 12. Ten characters with the
    // dot leave at most nine digits.
    if (row.text.chopped(1).toLongLong() != sequence || row.text.size() > 10)
        fail("PDF: AIK redosled stavki nije usaglašen.");
    const QList<BankPdfWord> block = page.crop(0.08, top, 0.68, bottom);
    QStringList partnerAccounts;
    QList<BankPdfWord> nalog;
    QList<BankPdfWord> poziv;
    QList<BankPdfWord> datum;
    // One pass picks up the account and the three label words. The labels' positions, not the line
    // count, then mark off the parts of the block, since blocks differ in height.
    for (const BankPdfWord& word : block) {
        if (k.kPartnerAccount.match(word.text).hasMatch())
            partnerAccounts.append(word.text);
        if (word.text == QLatin1String("Nalog:"))
            nalog.append(word);
        if (word.text == QLatin1String("Poziv"))
            poziv.append(word);
        if (word.text == QLatin1String("Datum"))
            datum.append(word);
    }
    if (partnerAccounts.size() > 1)
        fail("PDF: AIK račun partnera nije jednoznačan.");
    // "Nalog:" ends the partner part and starts the description. None, or two in one band, means
    // that the block's borders are not where they should be.
    if (nalog.size() != 1)
        fail("PDF: nedostaje granica stavke AIK izvoda.");
    // The highest label has to come first, because the description ends just above it.
    std::stable_sort(poziv.begin(), poziv.end(),
                     [](const BankPdfWord& a, const BankPdfWord& c) { return a.top < c.top; });
    // An unset optional means that the label is not printed; a set but empty one means a label
    // without a value. The choice of the reference and the source fields both depend on this
    // difference.
    std::optional<QString> credit;
    std::optional<QString> debit;
    std::optional<QString> legacy;
    for (const BankPdfWord& label : poziv) {
        const QList<BankPdfWord> line = page.crop(0.08, (label.top - 2) / h, 0.68, (label.bottom + 2) / h);
        QList<BankPdfWord> labelWords;
        // The value starts at 27% of the width by default. If a word containing "):" ends the
        // label, the value starts at its right edge instead, and the rightmost such word counts,
        // so a long label does not leak into the value.
        double start = 0.27 * w;
        bool marked = false;
        for (const BankPdfWord& word : line) {
            if (word.centreX() < 0.235 * w)
                labelWords.append(word);
            if (word.text.contains(QLatin1String("):"))) {
                start = marked ? std::max(start, word.right) : word.right;
                marked = true;
            }
        }
        const QString kindText = BankPdfPage::join(labelWords).toLower();
        // kind is a reference to one of the three optionals, so the assignment at the end of the
        // loop fills the right one. "zadu" stops before the next letter, which Latin-1 cannot
        // hold.
        std::optional<QString>& kind = kindText.contains(QLatin1String("odobrenja")) ? credit
            : kindText.contains(QLatin1String("zadu"))                                ? debit
                                                                                      : legacy;
        // A kind that is already filled may not come again. A label of neither known kind is
        // accepted only as the block's single one, because beside others it could not be told
        // which reference it gives.
        if (kind || (&kind == &legacy && poziv.size() > 1))
            fail("PDF: više poziva na broj iste vrste AIK stavke.");
        QList<BankPdfWord> valueWords;
        // Compared by left edge, which also leaves out the word that ended the label.
        for (const BankPdfWord& word : line) {
            if (word.left >= start)
                valueWords.append(word);
        }
        kind = BankPdfPage::join(valueWords).replace(u'\n', u' ');
    }
    if (datum.isEmpty())
        fail("PDF: nedostaje datum AIK stavke.");
    std::stable_sort(datum.begin(), datum.end(),
                     [](const BankPdfWord& a, const BankPdfWord& c) { return a.centreY() < c.centreY(); });
    const auto stripped = [&k](const QString& value) { return QString(value).remove(k.kModel).trimmed(); };
    QString reference;
    // The credit reference is preferred if something is left after the prefix is cut. A bare "97 -
    // " leaves nothing, so the debit one is used. The legacy form can occur only alone, so its
    // place in the chain settles no conflict.
    if (credit && !stripped(*credit).isEmpty())
        reference = stripped(*credit);
    else if (debit)
        reference = stripped(*debit);
    else if (legacy)
        reference = stripped(*legacy);
    const BankPdfWord& n = nalog.first();
    QStringList codes;
    // The payment code stands on the "Nalog:" line, so a narrow box is cut around it, 3 points
    // above and below. No code is allowed; two are refused, even equal ones.
    for (const BankPdfWord& word : page.crop(0.58, (n.top - 3) / h, 0.63, (n.bottom + 3) / h)) {
        if (k.kCode.match(word.text).hasMatch())
            codes.append(word.text);
    }
    if (codes.size() > 1)
        fail("PDF: više šifara plaćanja AIK stavke.");
    // The description lies between the "Nalog:" line and the first "Poziv" label. Without any
    // "Poziv" it ends at the "Datum" label, which the check above has made certain exists.
    const double descriptionEnd = ((poziv.isEmpty() ? datum.first().top : poziv.first().top) - 2) / h;
    const QString description = page.text(0.15, (n.bottom + 2) / h, 0.68, descriptionEnd).replace(u'\n', u' ');
    const QStringList valueDates =
        matches(k.kValueDate, page.text(0.23, (datum.first().top - 3) / h, 0.34, bottom));
    // Dates are counted and not compared, so the same date twice is refused too. A larger count
    // means that the box reached into another item.
    if (valueDates.size() != 1)
        fail("PDF: datum AIK stavke nije jednoznačan.");

    // The name is taken from the row number's own line, down to 3 points below it. The fields
    // object belongs to the caller, which reads the amounts from it after this call to count
    // debits and credits.
    fields.partnerName = page.text(0.08, top, 0.68, (row.bottom + 3) / h).replace(u'\n', u' ');
    fields.partnerAccount =
        partnerAccounts.isEmpty() ? QString() : BankStatement::normalizeAccount(partnerAccounts.first());
    fields.description = description;
    fields.paymentCode = codes.isEmpty() ? QString() : codes.first();
    fields.reference = reference;
    fields.valueDate = BankStatement::parseDate(valueDates.first());
    // The two amount columns do not touch: what is printed between 0.79 and 0.87 is in neither
    // box. A blank one counts as 0.
    fields.debitMinor = BankPdfReader::rowMoney(page, QStringLiteral("zaduženje AIK stavke"), true, 0.68, top, 0.79, bottom);
    fields.creditMinor = BankPdfReader::rowMoney(page, QStringLiteral("odobrenje AIK stavke"), true, 0.87, top, 0.96, bottom);
    BankMap item = bankItem(sequence, fields);
    BankMap source;
    source.set(QStringLiteral("pdf_page"), qint64(p + 1));
    source.set(QStringLiteral("pdf_row"), sequence);
    // The references are kept as printed, with their prefix, and a key is written only for a label
    // that was found.
    if (credit)
        source.set(QStringLiteral("reference_credit"), *credit);
    if (debit)
        source.set(QStringLiteral("reference_debit"), *debit);
    if (legacy)
        source.set(QStringLiteral("reference_legacy"), *legacy);
    item.set(QStringLiteral("source_fields"), std::move(source));
    return item;
}

// The summary's new balance; it may stand on the next page, which must then be the last.
qint64 aikAssecoClosing(const QList<BankPdfPage>& pages, qsizetype summaryPage, double b, const QString& account)
{
    const AikAssecoPatterns& k = aikAssecoPatterns();
    const BankPdfPage& summary = pages[summaryPage];
    // b is the height of the summary's label as a fraction of the page. With b = 0.8 the balance
    // is looked for between 0.85 and 0.87, and an empty box means that the summary was cut by the
    // page end.
    const QStringList closingTexts = amountTexts(summary.crop(0.44, b + 0.05, 0.57, b + 0.07));
    if (!closingTexts.isEmpty())
        return BankStatement::money(BankPdfReader::one(closingTexts, QStringLiteral("novo stanje AIK")));
    // The summary ends on the next page, which must be the document's last.
    if (summaryPage + 2 != pages.size())
        fail("PDF: nedostaje završetak pregleda AIK izvoda.");
    // summaryPage counts from 0, so with three pages the summary must be at index 1. After that
    // check the last page is also the one right after the summary.
    const BankPdfPage& continuation = pages.last();
    const QString again
        = BankPdfReader::one(matches(k.kAccount, continuation.text(0, 0, 1, 0.12)), QStringLiteral("račun nastavka AIK"));
    // Both texts are compared as printed, before any normalizing, so the account must be written
    // the same way on both pages.
    if (again != account)
        fail("PDF: nastavak pregleda pripada drugom AIK računu.");
    QList<BankPdfWord> novo;
    // On the continuation page the line's height is not fixed, so the single "Novo" near the top
    // gives it, and the amount is read level with that word.
    for (const BankPdfWord& word : continuation.crop(0.2, 0.04, 0.4, 0.12)) {
        if (word.text == QLatin1String("Novo"))
            novo.append(word);
    }
    if (novo.size() != 1)
        fail("PDF: novo stanje nastavka AIK nije jednoznačno očitano.");
    const double ch = continuation.height();
    return BankPdfReader::money(continuation, QStringLiteral("novo stanje nastavka AIK"), 0.44, (novo.first().top - 3) / ch, 0.57,
                                (novo.first().bottom + 3) / ch);
}

} // namespace

// Reads the pages once and finds the summary on the way; totals, closing balance and item counts
// are then read relative to it. This is the one reader here that also compares the printed numbers
// of debit and credit items with what it has read.
BankStatement BankPdfReader::aikAsseco(const QList<BankPdfPage>& pages)
{
    const AikAssecoPatterns& k = aikAssecoPatterns();
    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.28);
    const QString account = one(matches(k.kAccount, header), QStringLiteral("račun AIK"));
    const QRegularExpressionMatch numberMatch = k.kNumber.match(header);
    const QRegularExpressionMatch dateMatch = k.kDate.match(header);
    // Collected without any demand on the count; a PIB of the bank is a bonus for the document and
    // not a condition.
    QStringList bankPibs;
    for (const BankPdfWord& word : first.crop(0.54, 0.09, 0.7, 0.12)) {
        if (k.kNine.match(word.text).hasMatch())
            bankPibs.append(word.text);
    }
    if (!numberMatch.hasMatch() || !dateMatch.hasMatch())
        fail("PDF: nedostaje broj ili datum AIK izvoda.");
    const QString date = BankStatement::parseDate(dateMatch.captured(1));

    // summaryPage and b belong together: b has a meaning once summaryPage is set, and the check
    // after the loop guards both.
    std::optional<qsizetype> summaryPage;
    double b = 0;
    BankList items;
    qint64 debitItems = 0;
    qint64 creditItems = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double w = page.width();
        const double h = page.height();
        QList<const BankPdfWord*> labels;
        for (const BankPdfWord& word : page.words()) {
            // The word must lie in the left fifth of the page, so the same word elsewhere in the
            // text does not pass for the summary.
            if (word.text == QLatin1String("UKUPNO") && word.centreX() < 0.2 * w)
                labels.append(&word);
        }
        // One summary is allowed in the whole document, so a second label fails both on the same
        // page and on a later one.
        if (labels.size() > 1 || (labels.size() == 1 && summaryPage))
            fail("PDF: više završnih pregleda AIK izvoda.");
        // Without a summary the rows may reach down to 0.96. With one they stop at its label, so
        // nothing in it can be read as an item.
        double zoneEnd = 0.96;
        if (labels.size() == 1) {
            summaryPage = p;
            b = labels.first()->top / h;
            zoneEnd = b;
        }
        QList<BankPdfWord> rows;
        for (const BankPdfWord& word : page.crop(0.02, p == 0 ? 0.27 : 0.03, 0.065, zoneEnd)) {
            if (k.kRowNumber.match(word.text).hasMatch())
                rows.append(word);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BankPdfWord& a, const BankPdfWord& c) { return a.centreY() < c.centreY(); });
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const qint64 sequence = qint64(items.size()) + 1;
            BankItemFields fields;
            BankMap item = aikAssecoItem(page, p, rows, r, zoneEnd, sequence, fields);
            items.push_back(std::move(item));
            // Counted from the amounts just filled in by the call above. A side that is blank or
            // zero counts for nothing.
            debitItems += fields.debitMinor != 0 ? 1 : 0;
            creditItems += fields.creditMinor != 0 ? 1 : 0;
        }
    }
    if (!summaryPage)
        fail("PDF: nedostaje završni pregled AIK izvoda.");

    const BankPdfPage& summary = pages[*summaryPage];
    // Offsets from b place the boxes. With b = 0.5 the opening balance is read at 0.51 to 0.53,
    // the debit turnover at 0.525 to 0.545, the credit turnover at 0.54 to 0.56 and the closing
    // balance at 0.55 to 0.57.
    const qint64 opening = money(summary, QStringLiteral("prethodno stanje AIK"), 0.44, b + 0.01, 0.57, b + 0.03);
    const qint64 closing = aikAssecoClosing(pages, *summaryPage, b, account);
    const qint64 debitTotal = money(summary, QStringLiteral("dugovni promet AIK"), 0.68, b + 0.025, 0.79, b + 0.045);
    const qint64 creditTotal = money(summary, QStringLiteral("potražni promet AIK"), 0.87, b + 0.04, 0.96, b + 0.06);

    BankMap document = bankDocumentHead(QStringLiteral("pdf-aik-asseco-1"), BankStatement::normalizeAccount(account),
                                        numberMatch.captured(1), date);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    // Written when exactly one candidate stood in the box; otherwise the key is left out. It is
    // kept apart from "pib", which stays empty here.
    if (bankPibs.size() == 1)
        document.set(QStringLiteral("bank_pib"), bankPibs.first());
    document.set(QStringLiteral("company_name"), first.text(0.49, 0.135, 0.9, 0.154).replace(u'\n', u' '));
    setBankTotals(document, opening, closing, debitTotal, creditTotal);
    document.set(QStringLiteral("items"), std::move(items));

    const QRegularExpressionMatch printedDebits = k.kDebitCount.match(summary.text(0, b, 1, 1));
    QList<BankPdfWord> counts;
    // A narrow column beside the totals holds two counts, debits above credits, and so the sort by
    // height decides which index is which.
    for (const BankPdfWord& word : summary.crop(0.35, b + 0.02, 0.39, b + 0.06)) {
        if (isDigits(word.text))
            counts.append(word);
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const BankPdfWord& a, const BankPdfWord& c) { return a.centreY() < c.centreY(); });
    // The size test comes first so that the indexes after it are valid. The count printed in words
    // is compared only if present. Five items with three debits and two credits need counts 3 and
    // 2.
    if (counts.size() != 2 || (printedDebits.hasMatch() && printedDebits.captured(1).toLongLong() != counts[0].text.toLongLong())
        || counts[0].text.toLongLong() != debitItems || counts[1].text.toLongLong() != creditItems)
        fail("PDF: broj stavki AIK izvoda nije usaglašen.");

    BankStatement statement(std::move(document));
    statement.validateArithmetic();
    return statement;
}

// Finds accounts that the PDF holds in several pieces. Words are grouped into lines, and
// neighbouring pieces of digits and dashes are joined and tested as a whole. The words used are
// returned with the value, so that callers can take them out of the partner's name.
QList<BankPdfReader::SplitAccount> BankPdfReader::intesaAccounts(const QList<BankPdfWord>& words)
{
    static const QRegularExpression kPiece(QStringLiteral("^[0-9-]+$"));
    static const QRegularExpression kAccount(QStringLiteral("^[0-9]{3}-[0-9]{1,13}-[0-9]{2}$"));
    QList<BankPdfWord> sorted = words;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });
    QList<QList<BankPdfWord>> lines;
    for (const BankPdfWord& word : sorted) {
        // Measured against the line's first word and not the previous one, so a line cannot drift
        // downwards: centres 100 and 102 share a line, while 104 starts a new one.
        if (!lines.isEmpty() && std::abs(word.centreY() - lines.last().first().centreY()) <= 3)
            lines.last().append(word);
        else
            lines.append({word});
    }
    QList<SplitAccount> accounts;
    for (QList<BankPdfWord>& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const BankPdfWord& a, const BankPdfWord& b) { return a.left < b.left; });
        QList<BankPdfWord> run;
        // Ends the current run: "123-", "4567" and "-89" join to "123-4567-89" and are kept with
        // their words. A run that is no complete account is dropped. The run is emptied either
        // way.
        const auto close = [&] {
            QString value;
            for (const BankPdfWord& word : run)
                value += word.text;
            if (!run.isEmpty() && kAccount.match(value).hasMatch())
                accounts.append({value, run});
            run.clear();
        };
        for (const BankPdfWord& word : line) {
            if (!kPiece.match(word.text).hasMatch()) {
                close();
                continue;
            }
            // Pieces of one number nearly touch. A gap of more than 3 points separates two
            // numbers, which must not be glued together.
            if (!run.isEmpty() && word.left - run.last().right > 3)
                close();
            run.append(word);
        }
        // Closes the run at the line's end, so an account is never assembled from two lines.
        close();
    }
    return accounts;
}

namespace {

// Exact comparison of the coordinates is right here, because both sides are copies of words from
// the same page. The position is needed, since an equal text may stand elsewhere in the cell.
bool sameWord(const BankPdfWord& a, const BankPdfWord& b)
{
    return a.text == b.text && a.left == b.left && a.top == b.top;
}

bool partOf(const BankPdfWord& word, const QList<BankPdfWord>& words)
{
    return std::any_of(words.begin(), words.end(), [&](const BankPdfWord& other) { return sameWord(word, other); });
}

} // namespace

// Reads two variants with one body, an older one and a landscape one. The flag "old" chooses the
// boxes, the form of the row number, whether amounts may be blank, and whether a partner may
// continue on the next page.
BankStatement BankPdfReader::intesa(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("\\b[0-9]{3}-[0-9]{13}-[0-9]{2}\\b"));
    static const QRegularExpression kNumber(QStringLiteral("IZVOD\\s+(?:BR\\.\\s*)?([0-9]+)\\b"));
    static const QRegularExpression kDate(QStringLiteral("NA DAN\\s+([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})"));
    static const QRegularExpression kPib(QStringLiteral("\\b[0-9]{9}\\b"));
    static const QRegularExpression kOldRow(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kLandscapeRow(QStringLiteral("^[0-9]+\\.$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.27);
    // The abbreviation in the title tells the variants apart, while kNumber reads the number after
    // either form.
    const bool old = header.contains(QLatin1String("IZVOD BR."));
    const QString account = one(matches(kAccount, header), QStringLiteral("račun"));
    const QRegularExpressionMatch numberMatch = kNumber.match(header);
    const QRegularExpressionMatch dateMatch = kDate.match(header);
    const QString pib = one(matches(kPib, old ? first.text(0.73, 0.12, 0.93, 0.19) : first.text(0.68, 0.26, 1.0, 0.4)),
                            QStringLiteral("PIB"));
    if (!numberMatch.hasMatch() || !dateMatch.hasMatch())
        fail("PDF: nedostaje broj ili datum izvoda.");
    const double amountTop = old ? 0.25 : 0.33;
    const double amountBottom = old ? 0.3 : 0.4;
    // Four boxes side by side. The closing balance has a lower edge of its own, a little higher
    // than that of the other three.
    const qint64 opening = money(first, QStringLiteral("prethodno stanje"), 0.03, amountTop, 0.14, amountBottom);
    const qint64 debitTotal = money(first, QStringLiteral("dugovni promet"), 0.14, amountTop, 0.245, amountBottom);
    const qint64 creditTotal =
        money(first, QStringLiteral("potražni promet"), 0.245, amountTop, old ? 0.36 : 0.345, amountBottom);
    const qint64 closing = money(first, QStringLiteral("novo stanje"), old ? 0.36 : 0.345, amountTop, old ? 0.475 : 0.445,
                                 old ? 0.295 : 0.385);
    // Normalized once, because accounts found at the top of later pages are compared with it in
    // this form.
    const QString ownAccount = BankStatement::normalizeAccount(account);
    const QString date = BankStatement::parseDate(dateMatch.captured(1));

    // Column edges of the item table. In the old variant debit and credit share the edge 0.488,
    // while in the landscape one the strip from 0.46 to 0.47 belongs to neither.
    const double partner1 = old ? 0.27 : 0.245;
    const double debit0 = old ? 0.395 : 0.36;
    const double debit1 = old ? 0.488 : 0.46;
    const double credit0 = old ? 0.488 : 0.47;
    const double credit1 = old ? 0.573 : 0.56;
    const double code0 = old ? 0.573 : 0.56;
    const double description1 = old ? 0.75 : 0.735;
    const double reference0 = description1;
    const double reference1 = old ? 0.843 : 0.83;

    // A plain vector for now, because a later page may still have to complete the last item. The
    // items move into a BankList at the end.
    std::vector<BankMap> items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        QList<BankPdfWord> rows;
        // The old variant's row numbers have no dot and look like any other digits, so its first
        // page is read from 0.45 down. The dotted form needs no such limit.
        for (const BankPdfWord& word : page.crop(0.03, old && p == 0 ? 0.45 : 0, 0.075, 1.0)) {
            if ((old ? kOldRow : kLandscapeRow).match(word.text).hasMatch())
                rows.append(word);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });

        // A partner that did not fit on the previous page continues above this page's first row.
        if (old && p > 0 && !items.empty() && !rows.isEmpty()) {
            // The partner column from the page's top edge to the first row, where the rest of a
            // cut partner cell would be printed.
            const QList<BankPdfWord> area = page.crop(0.075, 0, 0.27, rows.first().top / h);
            QList<SplitAccount> continued;
            QList<BankPdfWord> ownWords;
            for (const SplitAccount& found : intesaAccounts(area)) {
                // The page header may repeat the statement's own account in this area. It is no
                // partner, but its words are kept so that they can be left out of the name.
                if (BankStatement::normalizeAccount(found.value) != ownAccount)
                    continued.append(found);
                else
                    ownWords += found.words;
            }
            if (continued.size() > 1)
                fail("PDF: račun nastavka Intesa stavke nije jednoznačan.");
            if (continued.size() == 1) {
                BankMap& last = items.back();
                const qint64 lastSequence = last.find(QStringLiteral("sequence"))->toInteger();
                // The rest is attached only if this page starts with the very next number and the
                // last item has no account yet. In other cases it is unclear whose account it is,
                // and the reading stops.
                if (QString(rows.first().text).remove(u'.').toLongLong() != lastSequence + 1
                    || !last.find(QStringLiteral("partner_account"))->text().isEmpty())
                    fail("PDF: nastavak Intesa stavke nije jednoznačno povezan.");
                const SplitAccount& found = continued.first();
                QList<BankPdfWord> nameWords;
                for (const BankPdfWord& word : area) {
                    // The statement's own account of a repeated page header is no part of the name.
                    if (word.centreY() < found.words.first().centreY() && !partOf(word, found.words)
                        && !partOf(word, ownWords))
                        nameWords.append(word);
                }
                const QString extra = BankPdfPage::join(nameWords).replace(u'\n', u' ');
                last.set(QStringLiteral("partner_account"), BankStatement::normalizeAccount(found.value));
                // The name's first part is already stored, so the rest is appended after a space;
                // with no further words it is left alone.
                if (!extra.isEmpty())
                    last.set(QStringLiteral("partner_name"), last.find(QStringLiteral("partner_name"))->text() + u' ' + extra);
                // This is a copy of the stored map, so it must be set back after the change. The
                // item keeps its original pdf_page beside the new key.
                BankMap source = last.find(QStringLiteral("source_fields"))->map();
                source.set(QStringLiteral("continuation_pdf_page"), qint64(p + 1));
                last.set(QStringLiteral("source_fields"), std::move(source));
            }
        }

        for (qsizetype r = 0; r < rows.size(); ++r) {
            // Numbers are centred in their rows here, so borders lie halfway between neighbours:
            // centres 0.40, 0.50 and 0.62 give the middle row 0.45 to 0.56. The first and the last
            // row assume a neighbour 0.08 away and so reach 0.04 beyond their centre.
            const double c = rows[r].centreY() / h;
            const double previous = r > 0 ? rows[r - 1].centreY() / h : c - 0.08;
            const double next = r + 1 < rows.size() ? rows[r + 1].centreY() / h : c + 0.08;
            const double top = (previous + c) / 2;
            const double bottom = (c + next) / 2;
            const qint64 sequence = qint64(items.size()) + 1;
            // The landscape form "12." loses its dot, so both variants go through the same check.
            const QString digits = QString(rows[r].text).remove(u'.');
            if (digits.toLongLong() != sequence || digits.size() > 9)
                fail("PDF: redosled ili broj stavki izvoda nije usaglašen.");
            const QList<BankPdfWord> cell = page.crop(0.075, top, partner1, bottom);
            const QList<SplitAccount> accounts = intesaAccounts(cell);
            if (accounts.size() > 1)
                throw BankFormatError(QStringLiteral("PDF: više računa u stavci %1.").arg(sequence));
            BankItemFields fields;
            QList<BankPdfWord> nameWords;
            for (const BankPdfWord& word : cell) {
                // Removed by position and not by text, because a split account consists of pieces
                // that match no account pattern on their own.
                if (accounts.isEmpty() || !partOf(word, accounts.first().words))
                    nameWords.append(word);
            }
            fields.partnerAccount = accounts.isEmpty() ? QString() : BankStatement::normalizeAccount(accounts.first().value);
            fields.partnerName = BankPdfPage::join(nameWords).replace(u'\n', u' ');
            fields.description = page.text(0.606, top, description1, bottom).replace(u'\n', u' ');
            QStringList codes;
            for (const BankPdfWord& word : page.crop(code0, top, 0.606, bottom)) {
                if (kCode.match(word.text).hasMatch())
                    codes.append(word.text);
            }
            // The code is mandatory in both variants: a row without one fails, while the same code
            // read twice is accepted.
            fields.paymentCode = one(codes, QStringLiteral("šifra plaćanja"));
            fields.reference = page.text(reference0, top, reference1, bottom).replace(u'\n', u' ');
            fields.valueDate = date;
            // The flag is passed as emptyIsZero: the old variant may leave a side blank, while the
            // landscape one has to print an amount in both columns.
            fields.debitMinor = rowMoney(page, QStringLiteral("zaduženje stavke"), old, debit0, top, debit1, bottom);
            fields.creditMinor = rowMoney(page, QStringLiteral("odobrenje stavke"), old, credit0, top, credit1, bottom);
            BankMap item = bankItem(sequence, fields);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            source.set(QStringLiteral("pdf_row"), sequence);
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
        }
    }

    BankMap document = bankDocumentHead(old ? QStringLiteral("pdf-intesa-old-1") : QStringLiteral("pdf-intesa-landscape-1"),
                                        ownAccount, numberMatch.captured(1), date);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), pib);
    document.set(QStringLiteral("company_name"), first.text(0.03, 0.2, 0.65, 0.25));
    setBankTotals(document, opening, closing, debitTotal, creditTotal);
    BankList list;
    list.reserve(items.size());
    // The maps are moved one by one, which leaves the vector with spent items; it is not used
    // after this loop.
    for (BankMap& item : items)
        list.push_back(std::move(item));
    document.set(QStringLiteral("items"), std::move(list));
    BankStatement statement(std::move(document));
    // Its own year and PIB: only the arithmetic can fail here; the firm's checks are the caller's.
    statement.validate(date.left(4), pib);
    return statement;
}

namespace {

// The regions of the two OTP variants.
struct OtpLayout
{
    // Each box is x0, y0, x1, y1 in page fractions. The item columns below have only left and
    // right edges, because their heights come from the rows.
    double opening[4], debit[4], credit[4], closing[4];
    double zoneTopFirst, zoneBottom;
    double number0, number1, partner0, partner1, debit0, debit1, credit0, credit1, code0, code1, description0,
        description1, reference0, reference1;
};

// The values are matched to the members by position, so a change in the order of the struct's
// members silently shifts the columns of both constants.
constexpr OtpLayout kOtpClassic = {{0.05, 0.27, 0.19, 0.31}, {0.19, 0.27, 0.33, 0.31}, {0.33, 0.27, 0.45, 0.31},
                                   {0.45, 0.27, 0.56, 0.31}, 0.36, 0.9, 0.03, 0.065, 0.06, 0.3, 0.3, 0.39, 0.39,
                                   0.45, 0.45, 0.5, 0.5, 0.65, 0.74, 0.83};
// The business variant prints the reference in the payment code's column.
constexpr OtpLayout kOtpBusiness = {{0.8, 0.115, 0.99, 0.15}, {0.8, 0.15, 0.99, 0.18}, {0.8, 0.185, 0.99, 0.22},
                                    {0.8, 0.22, 0.99, 0.255}, 0.43, 0.61, 0.08, 0.12, 0.39, 0.61, 0.77, 0.86, 0.86,
                                    0.99, 0.61, 0.78, 0.18, 0.39, 0.61, 0.78};

} // namespace

// One body for both variants: where things stand comes from the OtpLayout table. Beyond that, the
// variant decides the format name and whether a PIB is taken.
BankStatement BankPdfReader::otp(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("\\b(?:[0-9]{3}-[0-9]{1,13}-[0-9]{2}|[0-9]{18})\\b"));
    static const QRegularExpression kNumber(
        QStringLiteral("IZVODA?\\s+(?:broj)?\\s*:?\\s*([0-9]+)|Izvod broj:\\s*([0-9]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kDate(QStringLiteral("\\b[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}\\b"));
    static const QRegularExpression kPib(QStringLiteral("Poreski broj:\\s*([0-9]{9})"));
    static const QRegularExpression kPartnerAccount(QStringLiteral("^(?:[0-9]{18}|[0-9]{3}-[0-9]{1,13}-[0-9]{2})$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.32);
    const bool classic = header.contains(QLatin1String("Izvod banke za komitenta"));
    const OtpLayout& layout = classic ? kOtpClassic : kOtpBusiness;
    const QString account = one(matches(kAccount, header), QStringLiteral("račun OTP"));
    const QRegularExpressionMatch numberMatch = kNumber.match(header);
    const QRegularExpressionMatch dateMatch = kDate.match(header);
    if (!numberMatch.hasMatch() || !dateMatch.hasMatch())
        fail("PDF: nedostaje broj ili datum OTP izvoda.");
    // Each branch of the pattern has its own group, and the group of the branch that did not match
    // is empty.
    const QString number =
        numberMatch.captured(1).isEmpty() ? numberMatch.captured(2) : numberMatch.captured(1);
    const QString date = BankStatement::parseDate(dateMatch.captured(0));
    // Taking the region as a reference to an array of four lets the compiler refuse a box of
    // another size. The totals go through money(), so each of the four must be printed.
    const auto total = [&](const double (&region)[4], const char* label) {
        return money(first, QString::fromUtf8(label), region[0], region[1], region[2], region[3]);
    };
    const qint64 opening = total(layout.opening, "prethodno stanje");
    const qint64 debitTotal = total(layout.debit, "dugovni promet");
    const qint64 creditTotal = total(layout.credit, "potražni promet");
    const qint64 closing = total(layout.closing, "novo stanje");

    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        QList<BankPdfWord> rows;
        for (const BankPdfWord& word :
             page.crop(layout.number0, p == 0 ? layout.zoneTopFirst : 0.02, layout.number1, layout.zoneBottom)) {
            if (isDigits(word.text))
                rows.append(word);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const double top = (rows[r].top - 2) / h;
            // No totals word is searched for here: the last row simply runs to the bottom of the
            // variant's item zone.
            const double bottom = r + 1 < rows.size() ? (rows[r + 1].top - 2) / h : layout.zoneBottom;
            const qint64 sequence = qint64(items.size()) + 1;
            if (rows[r].text.toLongLong() != sequence || rows[r].text.size() > 9)
                fail("PDF: redosled OTP stavki nije usaglašen.");
            BankItemFields fields;
            QList<BankPdfWord> nameWords;
            QStringList partnerAccounts;
            for (const BankPdfWord& word : page.crop(layout.partner0, top, layout.partner1, bottom)) {
                if (kPartnerAccount.match(word.text).hasMatch())
                    partnerAccounts.append(word.text);
                else
                    nameWords.append(word);
            }
            if (partnerAccounts.size() > 1)
                fail("PDF: OTP račun partnera nije jednoznačan.");
            // Both printed forms, 18 digits and dashes, go through the same normalizing, so the
            // stored form does not depend on the print.
            fields.partnerAccount =
                partnerAccounts.isEmpty() ? QString() : BankStatement::normalizeAccount(partnerAccounts.first());
            fields.partnerName = BankPdfPage::join(nameWords).replace(u'\n', u' ');
            QStringList codes;
            for (const BankPdfWord& word : page.crop(layout.code0, top, layout.code1, bottom)) {
                if (kCode.match(word.text).hasMatch())
                    codes.append(word.text);
            }
            // Two codes, even equal ones, give none.
            fields.paymentCode = codes.size() == 1 ? codes.first() : QString();
            // Reference and description keep their line breaks, unlike the partner's name.
            fields.reference = page.text(layout.reference0, top, layout.reference1, bottom);
            fields.description = page.text(layout.description0, top, layout.description1, bottom);
            // money() and not rowMoney(): both columns must show an amount, and a blank cell ends
            // the reading.
            fields.debitMinor = money(page, QStringLiteral("zaduženje OTP stavke"), layout.debit0, top, layout.debit1, bottom);
            fields.creditMinor =
                money(page, QStringLiteral("odobrenje OTP stavke"), layout.credit0, top, layout.credit1, bottom);
            fields.valueDate = date;
            BankMap item = bankItem(sequence, fields, BankItemOrder::ReferenceCodeDate);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
        }
    }
    const QRegularExpressionMatch pibMatch = kPib.match(header);
    BankMap document = bankDocumentHead(classic ? QStringLiteral("pdf-otp-classic-1") : QStringLiteral("pdf-otp-biznis-1"),
                                        BankStatement::normalizeAccount(account), number, date);
    document.set(QStringLiteral("currency"), "RSD");
    // The PIB label is taken into account in the classic variant alone; the other one gets an
    // empty field even if the header has a match.
    document.set(QStringLiteral("pib"), classic && pibMatch.hasMatch() ? pibMatch.captured(1) : QString());
    setBankTotals(document, opening, closing, debitTotal, creditTotal);
    document.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(document));
    statement.validateArithmetic();
    return statement;
}

namespace {

using LayoutReader = BankStatement (*)(const QList<BankPdfPage>&);

// A marker row: every text must occur in the first page's text (and `anyPage` in some page's).
struct LayoutRow
{
    // All of these must be present, and their order in the text does not matter. A null anyPage
    // sets no further condition.
    QList<const char*> markers;
    const char* anyPage = nullptr;
    LayoutReader reader = nullptr;
};

bool rowMatches(const LayoutRow& row, const QString& first, const QList<BankPdfPage>& pages)
{
    // The markers contain Serbian letters as UTF-8, so they are converted before the search; a
    // Latin-1 comparison would miss them.
    for (const char* marker : row.markers) {
        if (!first.contains(QString::fromUtf8(marker)))
            return false;
    }
    if (row.anyPage == nullptr)
        return true;
    const QString wanted = QString::fromUtf8(row.anyPage);
    // Takes the text of page after page until one contains it, which is costly, so it comes after
    // the cheaper test of the first page.
    return std::any_of(pages.begin(), pages.end(), [&](const BankPdfPage& page) { return page.text().contains(wanted); });
}

} // namespace

// The one entry that chooses a layout. The order of the checks matters: first that there is text
// at all, then the currency, then the markers.
BankStatement BankPdfReader::read(const QList<BankPdfPage>& pages)
{
    // An empty list gives false as well and fails below, so pages.first() is valid here and in the
    // readers that this method calls.
    const bool anyWord =
        std::any_of(pages.begin(), pages.end(), [](const BankPdfPage& page) { return !page.words().isEmpty(); });
    if (!anyWord)
        fail("PDF nema čitljiv tekst. Potreban je OCR ili prateći TXT/XML.");

    // Only dinar statements: a foreign currency code in the header refuses every layout.
    static const QRegularExpression kForeign(QStringLiteral("\\b(?:EUR|USD|CHF|GBP)\\b"));
    // Looks at the top 30% of the first page, so a currency named in an item further down does no
    // harm. The word borders keep "EURO" from matching.
    if (kForeign.match(pages.first().text(0, 0, 1, 0.3)).hasMatch())
        fail("Devizni izvod zahteva poseban obračun kursa; podržani su dinarski izvodi.");

    // The second group's rows come first: their pages also carry markers of the first group.
    static const QList<LayoutRow> kRows = {
        {{"ADDIKO", "IZVRSENOM", "PLATNOM"}, nullptr, &BankPdfFormats::addiko},
        {{"Izvodi MT940"}, "UniCredit Bank", &BankPdfFormats::mt940},
        {{"IZVEŠTAJ O PROMENAMA I STANJU SREDSTAVA NA DAN", "200-"}, nullptr, &BankPdfFormats::posta},
        {{"KRATAK PREGLED PROMENA", "Erste Bank"}, nullptr, &BankPdfFormats::erste},
        {{"IZVOD TEKUĆEG RAČUNA", "340-"}, nullptr, &BankPdfFormats::halcomErste},
        {{"INFORMACIJE O PLATNIM TRANSAKCIJAMA"}, nullptr, &BankPdfFormats::information},
        {{"STANJE I PROMENE SREDSTAVA NA DAN", "Head Office", "220-"}, nullptr, &BankPdfFormats::information},
        {{"UniCredit", "STANJE I PROMENE SREDSTAVA NA DAN"}, nullptr, &BankPdfReader::unicredit},
        {{"STANJE I PROMENE SREDSTAVA NA DAN"}, nullptr, &BankPdfReader::intesa},
        {{"CUSTOMER STATEMENT", "Raiffeisen"}, nullptr, &BankPdfReader::raiffeisen},
        {{"AikBank", "IZVOD BROJ"}, "UKUPNO ZA IZVOD", &BankPdfReader::aikAsseco},
        {{"IZVOD TEKU", "IB PDV:"}, nullptr, &BankPdfReader::aik},
        {{"Izvod banke za komitenta"}, nullptr, &BankPdfReader::otp},
        {{"BROJ IZVODA", "Statement No."}, nullptr, &BankPdfReader::otp},
    };
    // The table relies on its order: the bare "STANJE I PROMENE SREDSTAVA NA DAN" row for intesa
    // would also take pages meant for the two rows above it that add further markers. A new row
    // must stand above those whose markers are a subset of its own.
    const QString first = pages.first().text();
    // The first matching row decides alone: its reader's failure ends the reading.
    for (const LayoutRow& row : kRows) {
        if (rowMatches(row, first, pages))
            return row.reader(pages);
    }
    // Reached when no row matches. A recognized layout never gets here, because its reader either
    // returns a statement or throws.
    fail("PDF format banke još nije pouzdano prepoznat. Dodajte istoimeni TXT/XML.");
}

} // namespace zuv
