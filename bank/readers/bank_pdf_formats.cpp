/*
 * Turns the positioned words of PDF pages into bank statements, with one method for each family of
 * printed layouts. A layout method reads header fields from the first page, finds the rows by
 * their printed numbers or dates, cuts column bands around each row and collects the items. It
 * then hands the totals and items to finish, which builds the document and checks its arithmetic.
 * Crops take fractions of the page size while word positions are in points, so values are divided
 * by width or height on the way. The page list must not be empty, and a layout that cannot be read
 * unambiguously ends in BankFormatError.
 */
#include "bank/readers/bank_pdf_formats.h"

#include "bank/readers/bank_fields.h"
#include "bank/readers/bank_pdf_reader.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <optional>

namespace zuv {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw BankFormatError(QString::fromUtf8(message));
}

// Removes one equals sign wherever it stands, so "=125" becomes "125"; a second sign would remain.
QString withoutFirstEquals(QString text)
{
    const qsizetype at = text.indexOf(u'=');
    if (at >= 0)
        text.remove(at, 1);
    return text;
}

// Orders words from top to bottom. The sort is stable, so words with equal centres keep the order
// they came in.
void sortByCentre(QList<BankPdfWord>& words)
{
    std::stable_sort(words.begin(), words.end(),
                     [](const BankPdfWord& a, const BankPdfWord& b) { return a.centreY() < b.centreY(); });
}

// Searches within the word, so a pattern needs its own ^ and $ to demand a whole-word match. The
// input order is kept.
QList<BankPdfWord> wordsMatching(const QList<BankPdfWord>& words, const QRegularExpression& pattern)
{
    QList<BankPdfWord> result;
    for (const BankPdfWord& word : words) {
        if (pattern.match(word.text).hasMatch())
            result.append(word);
    }
    return result;
}

// Gives an empty string both for no match and for an empty group; callers test isEmpty() to find a
// missing field.
QString firstGroup(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// An item map in this group's key order (reference before payment code).
BankMap formatsItem(qint64 sequence, const QString& partnerName, const QString& partnerAccount,
                    const QString& description, const QString& reference, const QString& paymentCode,
                    const QString& valueDate, qint64 debit, qint64 credit, BankMap sourceFields)
{
    // The values in braces put the payment code before the reference, unlike the parameters of
    // this function. Neighbouring strings have the same type, so a swap would compile unnoticed.
    BankMap item = bankItem(sequence, {partnerName, partnerAccount, description, paymentCode, reference, valueDate, debit, credit},
                            BankItemOrder::ReferenceCodeDate);
    item.set(QStringLiteral("source_fields"), std::move(sourceFields));
    return item;
}

// Column edges as fractions of the page width. The right edge of the description is also the left
// edge of the reference column, and the values are filled by position, so the declared order
// matters.
struct InformationColumns
{
    double debit0, debit1, credit0, credit1, description0, description1, reference1;
};

} // namespace

// Takes the totals in the order opening, debit, credit, closing, which differs from the printed
// order in some layouts. Account and date are normalised here, so callers pass them as printed.
BankStatement BankPdfFormats::finish(const QString& parserId, const QString& account, const QString& number,
                                     const QString& date, const QString& pib, qint64 opening, qint64 debit,
                                     qint64 credit, qint64 closing, BankList items, const QString& name)
{
    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), parserId);
    document.set(QStringLiteral("account"), BankStatement::normalizeAccount(account));
    document.set(QStringLiteral("number"), number);
    document.set(QStringLiteral("date"), BankStatement::parseDate(date));
    document.set(QStringLiteral("pib"), pib);
    document.set(QStringLiteral("company_name"), name);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("opening_minor"), opening);
    document.set(QStringLiteral("debit_minor"), debit);
    document.set(QStringLiteral("credit_minor"), credit);
    document.set(QStringLiteral("closing_minor"), closing);
    document.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(document));
    // Runs before the statement is handed out, so a layout method cannot return totals and items
    // that this check rejects.
    statement.validateArithmetic();
    return statement;
}

// Collects the words shaped like amounts in a band, from top to bottom. An equals sign is ignored
// for the test but left in the word, so the caller has to strip it again before converting.
QList<BankPdfWord> BankPdfFormats::moneyWords(const BankPdfPage& page, double x0, double y0, double x1, double y1)
{
    QList<BankPdfWord> words;
    for (const BankPdfWord& word : page.crop(x0, y0, x1, y1)) {
        if (BankPdfReader::amountShape().match(withoutFirstEquals(word.text)).hasMatch())
            words.append(word);
    }
    sortByCentre(words);
    return words;
}

// Reads one amount from a band. With zero set, an empty band counts as 0; with first set, the
// topmost amount wins; otherwise BankPdfReader::one has to settle on a single text.
qint64 BankPdfFormats::money(const BankPdfPage& page, double x0, double y0, double x1, double y1, bool first, bool zero)
{
    const QList<BankPdfWord> words = moneyWords(page, x0, y0, x1, y1);
    if (words.isEmpty() && zero)
        return 0;
    QString text;
    // With first set but no words and no zero flag, control falls to the other branch, where the
    // empty list is passed on and not read as an amount.
    if (first && !words.isEmpty()) {
        text = words.first().text;
    } else {
        QStringList texts;
        for (const BankPdfWord& word : words)
            texts.append(word.text);
        text = BankPdfReader::one(texts, QStringLiteral("iznos"));
    }
    return BankStatement::money(withoutFirstEquals(text));
}

// Accepts an account with both dashes and a middle part of 1 to 13 digits, with one dash and 15
// digits, or as 18 bare digits. The full forms agree in length, as 3 + 13 + 2 = 18.
const QRegularExpression& BankPdfFormats::accountShape()
{
    static const QRegularExpression kAccount(
        QStringLiteral("^[0-9]{3}-[0-9]{1,13}-[0-9]{2}$|^[0-9]{3}-[0-9]{15}$|^[0-9]{18}$"));
    return kAccount;
}

// Reads several related layouts that share a row of four totals with two item counts beside it.
// The position of that row anchors the header above it and the rows below it.
BankStatement BankPdfFormats::information(const QList<BankPdfPage>& pages)
{
    // Stricter than accountShape(): the middle part must have its full 13 digits. Word boundaries
    // replace the anchors because this searches running text.
    static const QRegularExpression kHeaderAccount(QStringLiteral("\\b[0-9]{3}-[0-9]{13}-[0-9]{2}\\b|\\b[0-9]{18}\\b"));
    // Matches "IZVOD BR. 12" as well as "Izvod 12".
    static const QRegularExpression kNumber(QStringLiteral("IZVOD\\s+(?:BR\\.\\s*)?([0-9]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kDate(QStringLiteral("NA DAN\\s+([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kPib(QStringLiteral("(?:poreski|Poreski) broj\\s+([0-9]{9})"));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kSequence(QStringLiteral("^[0-9]{1,3}$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));
    static const QRegularExpression kReferencePrefix(QStringLiteral("^\\[[0-9]{2}\\]\\s*"));

    const BankPdfPage& first = pages.first();
    const double firstHeight = first.height();
    const QString top = first.text(0, 0, 1, 0.46);
    // Two marks in the header text choose the column edges and, later, the parser id.
    const bool eurobank = top.contains(QLatin1String("Eurobank"));
    const bool procredit = top.contains(QLatin1String("Head Office")) && top.contains(QLatin1String("220-"));

    // 1. The row of four totals: amount words grouped by the vertical centre of a group's first word.
    QList<QList<BankPdfWord>> groups;
    for (const BankPdfWord& word : first.crop(0, 0, 0.47, 0.46)) {
        if (!BankPdfReader::amountShape().match(word.text).hasMatch())
            continue;
        QList<qsizetype> near;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            // The distance is taken from the group's first word, so a group cannot creep
            // downwards. With centres 100, 102 and 104 the last one is 4 away from the first and
            // opens a new group.
            if (std::abs(groups[g].first().centreY() - word.centreY()) < 3)
                near.append(g);
        }
        // A word that fits two rows cannot be placed: the amount is ambiguous.
        if (near.size() > 1)
            BankPdfReader::one({}, QStringLiteral("iznos"));
        if (near.isEmpty())
            groups.append({word});
        else
            groups[near.first()].append(word);
    }
    QList<BankPdfWord> totals;
    int fourWordGroups = 0;
    for (const QList<BankPdfWord>& group : groups) {
        // Rows with another number of amounts are passed over, but exactly one row of four must
        // exist, or the totals could come from the wrong place.
        if (group.size() == 4) {
            ++fourWordGroups;
            totals = group;
        }
    }
    if (fourWordGroups != 1)
        fail("PDF: zbirna stanja informacionog izvoda nisu jednoznačna.");
    // From left to right the four amounts are opening, debit, credit and closing, the order in
    // which finish takes them.
    std::stable_sort(totals.begin(), totals.end(), [](const BankPdfWord& a, const BankPdfWord& b) { return a.left < b.left; });
    // This vertical centre, in points, is the reference for the counts beside the totals and for
    // the first row below them.
    const double c = totals.first().centreY();

    // 2. The header above the totals.
    const QString header = first.text(0, 0, 1, (totals.first().top - 4) / firstHeight);
    QStringList accounts;
    for (const QRegularExpressionMatch& match : kHeaderAccount.globalMatch(header))
        accounts.append(match.captured(0));
    const QString account = BankPdfReader::one(accounts, QStringLiteral("račun informacionog izvoda"));
    const QString number = firstGroup(kNumber, header);
    const QString date = firstGroup(kDate, header);
    if (number.isEmpty() || date.isEmpty())
        fail("PDF: nedostaje broj/datum informacionog izvoda.");
    // May stay empty; unlike number and date it is not required in this layout.
    const QString pib = firstGroup(kPib, header);

    // 3. The two control counts beside the totals.
    QList<BankPdfWord> counts =
        wordsMatching(first.crop(0.47, (c - 5) / firstHeight, 0.72, (c + 5) / firstHeight), kDigits);
    // Exactly two whole numbers must stand within 5 points of the totals' centre line; the left
    // one counts debits and the right one credits.
    if (counts.size() != 2)
        fail("PDF: nedostaje kontrolni broj stavki informacionog izvoda.");
    std::stable_sort(counts.begin(), counts.end(), [](const BankPdfWord& a, const BankPdfWord& b) { return a.left < b.left; });
    const qint64 debitCount = counts[0].text.toLongLong();
    const qint64 creditCount = counts[1].text.toLongLong();

    const InformationColumns columns = procredit
        ? InformationColumns{0.37, 0.47, 0.48, 0.55, 0.58, eurobank ? 0.79 : 0.76, eurobank ? 0.91 : 0.92}
        : InformationColumns{0.35, 0.45, 0.45, 0.51, eurobank ? 0.57 : 0.54, eurobank ? 0.79 : 0.73,
                             eurobank ? 0.91 : 0.87};
    // The rows give no date of their own here, so each item carries the statement date.
    const QString valueDate = BankStatement::parseDate(date);

    // 4. The rows, numbered across pages.
    BankList items;
    qint64 debits = 0;
    qint64 credits = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        // Top of the highest footer word in the left tenth of the page. On the first page, words
        // at or above the totals do not count, since the header can contain the same words.
        std::optional<double> endTop;
        for (const BankPdfWord& word : page.words()) {
            if (word.centreX() >= 0.1 * page.width())
                continue;
            if (word.text != QLatin1String("Ukupno") && word.text != QLatin1String("Izvod")
                && word.text != QStringLiteral("Poštovani,"))
                continue;
            if (p == 0 && word.centreY() <= c)
                continue;
            if (!endTop || word.top < *endTop)
                endTop = word.top;
        }
        // Stops 2 points above the footer, or at 89 percent of the height when no footer word is
        // found.
        const double end = endTop ? (*endTop - 2) / h : 0.89;
        // The narrow strip at the left edge holds the row numbers. On the first page it starts 40
        // points below the totals, so that header numbers are not taken for rows.
        QList<BankPdfWord> rows = wordsMatching(page.crop(0.02, p == 0 ? (c + 40) / h : 0.01, 0.063, end), kSequence);
        sortByCentre(rows);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const double y = rows[r].centreY();
            // Neighbouring rows meet halfway between their numbers: with centres 300 and 340 the
            // border lies at 320. The first row has no neighbour above and reaches 24 points up.
            const double rowTop = (r == 0 ? y - 24 : (rows[r - 1].centreY() + y) / 2) / h;
            const double rowBottom = r + 1 < rows.size() ? (y + rows[r + 1].centreY()) / 2 / h : end;
            // Counted from the items collected so far, so numbering must go on without a gap or
            // repeat from page to page. A number picked up by mistake, or a lost row, stops the
            // import here.
            const qint64 sequence = qint64(items.size()) + 1;
            if (rows[r].text.toLongLong() != sequence)
                fail("PDF: redosled informacionog izvoda nije usaglašen.");

            const QList<BankPdfWord> partner = page.crop(0.065, rowTop, 0.255, rowBottom);
            const QList<BankPdfWord> accountWords = wordsMatching(partner, accountShape());
            if (accountWords.size() > 1)
                fail("PDF: račun partnera informacionog izvoda nije jednoznačan.");
            QList<BankPdfWord> nameWords;
            for (const BankPdfWord& word : partner) {
                // Words above the account form the name; those level with it or below are left
                // out. Without an account the whole partner cell is the name.
                if (accountWords.isEmpty() || word.centreY() < accountWords.first().centreY())
                    nameWords.append(word);
            }
            const QString partnerName = BankPdfPage::join(nameWords).replace(u'\n', u' ');
            const QString partnerAccount =
                accountWords.isEmpty() ? QString() : BankStatement::normalizeAccount(accountWords.first().text);

            const QList<BankPdfWord> codes = wordsMatching(page.crop(0.51, rowTop, 0.58, rowBottom), kCode);
            if (codes.size() != 1)
                fail("PDF: šifra plaćanja informacionog izvoda nije jednoznačna.");
            // An empty cell means 0 here, and of several amounts in the cell the topmost is taken.
            const qint64 debit = money(page, columns.debit0, rowTop, columns.debit1, rowBottom, true, true);
            const qint64 credit = money(page, columns.credit0, rowTop, columns.credit1, rowBottom, true, true);
            const QString description =
                page.text(columns.description0, rowTop, columns.description1, rowBottom).replace(u'\n', u' ');
            const QString referenceColumn = page.text(columns.description1, rowTop, columns.reference1, rowBottom);
            QString reference;
            const QStringList lines = referenceColumn.split(u'\n');
            // Walks the lines from the bottom up and takes the last one that is not empty, without
            // its bracketed prefix: "[97] 12-34" gives "12-34". The untouched column text is kept
            // in source_fields.
            for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
                if (!line->isEmpty()) {
                    reference = QString(*line).remove(kReferencePrefix);
                    break;
                }
            }
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            source.set(QStringLiteral("pdf_reference"), referenceColumn);
            items.push_back(formatsItem(sequence, partnerName, partnerAccount, description, reference,
                                        codes.first().text, valueDate, debit, credit, std::move(source)));
            // Counts nonzero amounts per side and not rows, to be compared with the two printed
            // counts.
            debits += debit != 0 ? 1 : 0;
            credits += credit != 0 ? 1 : 0;
        }
    }
    // Sequence numbers alone would not reveal missing rows at the end; the printed counts do.
    if (debits != debitCount || credits != creditCount)
        fail("PDF: ukupan broj stavki informacionog izvoda nije usaglašen.");

    // The layout marks are tested first; the account prefix decides just among statements with
    // neither mark.
    const QString parserId = procredit ? QStringLiteral("pdf-procredit-information-1")
        : eurobank                     ? QStringLiteral("pdf-eurobank-information-1")
        : account.startsWith(QLatin1String("145")) ? QStringLiteral("pdf-adriatic-information-1")
                                                   : QStringLiteral("pdf-nlb-information-1");
    return finish(parserId, account, number, date, pib, BankStatement::money(totals[0].text),
                  BankStatement::money(totals[1].text), BankStatement::money(totals[2].text),
                  BankStatement::money(totals[3].text), std::move(items));
}

namespace {

// Commas group the thousands, a dot marks the decimals and one sign may follow, as in "1,234.56-".
// A lone "-" does not match, since a digit is required.
const QRegularExpression& addikoAmount()
{
    static const QRegularExpression kAmount(QStringLiteral("^[0-9][0-9,]*\\.[0-9]{2}[+-]?$"));
    return kAmount;
}

// An Addiko amount without its trailing sign; never negative.
qint64 addikoValue(QString text)
{
    // Dropping the sign is enough for row amounts, because their side comes from the column they
    // stand in.
    if (text.endsWith(u'+') || text.endsWith(u'-'))
        text.chop(1);
    return BankStatement::money(text);
}

// The one amount on the line at y between the two x positions, negative with a trailing "-".
qint64 addikoAt(const BankPdfPage& page, double y, double from, double to)
{
    QStringList texts;
    for (const BankPdfWord& word : page.words()) {
        const double x = word.centreX();
        // The left limit is inclusive and the right one exclusive, so an amount centred on a
        // shared border belongs to one column. Vertically, centres less than 4 points away count
        // as the same line.
        if (from <= x && x < to && std::abs(word.centreY() - y) < 4 && addikoAmount().match(word.text).hasMatch())
            texts.append(word.text);
    }
    const QString text = BankPdfReader::one(texts, QStringLiteral("Addiko iznos"));
    const qint64 value = addikoValue(text);
    // The sign is read from the original text because addikoValue discards it: "100.00-" gives
    // minus 100.00.
    return text.endsWith(u'-') ? -value : value;
}

// A separate "-" printed beside a balance on the line at y.
bool addikoMinus(const BankPdfPage& page, double y)
{
    // Looks for a minus that is a word of its own, at a centre between 510 and 550 points from the
    // left.
    return std::any_of(page.words().begin(), page.words().end(), [&](const BankPdfWord& word) {
        return word.text == QLatin1String("-") && std::abs(word.centreY() - y) < 4 && word.centreX() > 510
            && word.centreX() < 550;
    });
}

// Gives the texts with their signs still attached, for BankPdfReader::one to pick from.
QStringList addikoAmounts(const QList<BankPdfWord>& words)
{
    QStringList texts;
    for (const BankPdfWord& word : words) {
        if (addikoAmount().match(word.text).hasMatch())
            texts.append(word.text);
    }
    return texts;
}

} // namespace

// Rows are numbered separately for debits and credits, and both the printed counts and the closing
// block can stand on any page. Announced and found rows are therefore summed over the pages and
// compared at the end.
BankStatement BankPdfFormats::addiko(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("\\b165-[0-9]{1,13}-[0-9]{2}\\b"));
    static const QRegularExpression kDate(QStringLiteral("\\b[0-9]{2}/[0-9]{2}/[0-9]{4}\\b"));
    static const QRegularExpression kNumber(QStringLiteral("IZVOD\\s+BROJ:\\s*([0-9]+)"));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    // The word boundary accepts three digits followed by a space or the end, but not the start of
    // a longer number such as 2891.
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}\\b"));
    static const QRegularExpression kBankReference(QStringLiteral("^[A-Z0-9]+$"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.2);
    QStringList accounts;
    for (const QRegularExpressionMatch& match : kAccount.globalMatch(header))
        accounts.append(match.captured(0));
    const QString account = BankPdfReader::one(accounts, QStringLiteral("račun Addiko"));
    const QRegularExpressionMatch dateMatch = kDate.match(header);
    const QString number = firstGroup(kNumber, header);
    if (!dateMatch.hasMatch() || number.isEmpty())
        fail("PDF: nedostaje broj ili datum Addiko izvoda.");
    // The printed slashes become dots before the date goes to parseDate, which gets dotted dates
    // from the other layouts as well.
    const QString date = dateMatch.captured(0).replace(u'/', u'.');
    const QString name = first.text(0.29, 0.15, 0.72, 0.18);

    qint64 debitsAnnounced = 0;
    qint64 creditsAnnounced = 0;
    qint64 debitRows = 0;
    qint64 creditRows = 0;
    // Holds opening, credit, debit and closing, in the order they are printed from top to bottom.
    // Being empty means that no closing block has been met yet.
    std::optional<std::array<qint64, 4>> closingBlock;
    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double w = page.width();
        const double h = page.height();
        // The first such word on the page limits the rows above it, even when it stands too far
        // left to head the closing block. The pointer needs page.words() to refer to the page's
        // own list.
        const BankPdfWord* firstPrethodni = nullptr;
        for (const BankPdfWord& word : page.words()) {
            if (word.text != QLatin1String("PRETHODNI"))
                continue;
            if (firstPrethodni == nullptr)
                firstPrethodni = &word;
            // Just a heading to the right of 200 points starts the closing block, and a second one
            // in the document is refused.
            if (word.left <= 200)
                continue;
            if (closingBlock)
                fail("PDF: više Addiko završnih stanja.");
            const double y = word.centreY();
            // The four amounts lie at fixed distances below the heading: for a heading at 600
            // points they are read at 600, 613, 626 and 649. The steps are wider than the two
            // 4-point tolerances together, so no amount is read for two lines.
            const qint64 opening = addikoAt(page, y, 450, 550);
            const qint64 credit = addikoAt(page, y + 13, 450, 550);
            const qint64 debit = addikoAt(page, y + 26, 450, 550);
            const qint64 closing = addikoAt(page, y + 49, 450, 550);
            // A minus printed apart from the balance is applied here. The two turnovers are not
            // checked for one.
            closingBlock = std::array<qint64, 4>{addikoMinus(page, y) ? -opening : opening, credit, debit,
                                                 addikoMinus(page, y + 49) ? -closing : closing};
        }
        // Count lines serve twice: their numbers are added to the announced totals, and their
        // positions end the rows above them.
        QList<const BankPdfWord*> countLines;
        for (const BankPdfWord& word : page.words()) {
            if (word.text != QLatin1String("NALOGA:") || word.left >= 150)
                continue;
            countLines.append(&word);
            const double y = word.centreY();
            QStringList counts;
            for (const BankPdfWord& other : page.words()) {
                // The count must be a whole number on the same line, starting between 125 and 180
                // points from the left.
                if (std::abs(other.centreY() - y) < 3 && other.left > 125 && other.left < 180
                    && kDigits.match(other.text).hasMatch())
                    counts.append(other.text);
            }
            const qint64 count = BankPdfReader::one(counts, QStringLiteral("Addiko broj naloga")).toLongLong();
            const QString kind = page.text(0.5, (y - 5) / h, 0.75, (y + 5) / h);
            // The text to the right on the same line tells which side the count belongs to; an
            // unknown kind stops the import, because the count could not be assigned.
            if (kind.contains(QLatin1String("POTRAZNI")))
                creditsAnnounced += count;
            else if (kind.contains(QLatin1String("DUGOVNI")))
                debitsAnnounced += count;
            else
                fail("PDF: nepoznat Addiko zbir naloga.");
        }

        QList<BankPdfWord> orders;
        for (const BankPdfWord& word : page.words()) {
            // Row numbers start in a strip from 18 up to 30 points from the left; digits at 800
            // points or lower belong to the foot of the page.
            if (word.left >= 18 && word.left < 30 && word.top < 800 && kDigits.match(word.text).hasMatch())
                orders.append(word);
        }
        sortByCentre(orders);
        for (qsizetype r = 0; r < orders.size(); ++r) {
            const BankPdfWord& order = orders[r];
            // A row ends 2 points above whatever follows first: the next row number, a count line
            // or the balance heading, and at 800 points at the latest. With a next row at 360 and
            // a count line at 340, it ends at 338.
            double end = r + 1 < orders.size() ? orders[r + 1].top - 2 : 800;
            for (const BankPdfWord* line : countLines) {
                if (line->top > order.top)
                    end = std::min(end, line->top - 2);
            }
            if (firstPrethodni != nullptr && firstPrethodni->top > order.top)
                end = std::min(end, firstPrethodni->top - 2);
            // The vertical limits are fractions for crop and text, while wc stays in points for
            // comparisons with word centres.
            const double m = (order.top - 2) / h;
            const double bottom = end / h;
            const double wc = order.centreY();

            // The line with the row number holds the partner's name and, if given, the account; 5
            // points below its centre the description begins.
            const QList<BankPdfWord> firstLine = page.crop(40 / w, m, 300 / w, (wc + 5) / h);
            const QList<BankPdfWord> accountWords = wordsMatching(firstLine, accountShape());
            if (accountWords.size() > 1)
                fail("PDF: više računa Addiko partnera.");
            QList<BankPdfWord> refs;
            for (const BankPdfWord& word : page.crop(40 / w, m, 300 / w, bottom)) {
                if (word.text == QLatin1String("REF:"))
                    refs.append(word);
            }
            // The "REF:" word closes the description, so a missing or second one would leave the
            // text block without a clear end.
            if (refs.size() != 1)
                fail("PDF: nedostaje jedinstvena Addiko referenca naloga.");
            const BankPdfWord ref = refs.first();
            const QString block = page.text(40 / w, (wc + 5) / h, 310 / w, (ref.top - 1) / h).replace(u'\n', u' ');
            // A set lets the same date appear twice in the cell; two different dates are refused.
            QSet<QString> valueDates;
            for (const QRegularExpressionMatch& match : kDate.globalMatch(page.text(310 / w, m, 355 / w, bottom)))
                valueDates.insert(match.captured(0).replace(u'/', u'.'));
            if (valueDates.size() > 1)
                fail("PDF: nejednoznačan datum valute Addiko naloga.");
            // A row without its own value date takes the statement date.
            const QString valueDate = valueDates.isEmpty() ? date : *valueDates.begin();
            const QRegularExpressionMatch codeMatch = kCode.match(block);
            const QString code = codeMatch.hasMatch() ? codeMatch.captured(0) : QString();
            // Both cells must hold an amount, so an empty one is not read as 0 here. The point
            // positions are divided by the page width to get fractions.
            const qint64 debit = addikoValue(BankPdfReader::one(addikoAmounts(page.crop(450 / w, m, 520 / w, bottom)),
                                                                QStringLiteral("Addiko zaduženje stavke")));
            const qint64 credit = addikoValue(BankPdfReader::one(addikoAmounts(page.crop(520 / w, m, 590 / w, bottom)),
                                                                 QStringLiteral("Addiko odobrenje stavke")));
            // Equal answers mean that both sides are nonzero or both are zero, and neither case
            // gives the row a direction.
            if ((debit != 0) == (credit != 0))
                fail("PDF: neispravan smer Addiko naloga.");
            // After 7 debits and 2 credits, the next credit must be numbered 3 and the next debit
            // 8. Numbers longer than 9 digits are refused.
            if (order.text.toLongLong() != (debit > 0 ? debitRows : creditRows) + 1 || order.text.size() > 9)
                fail("PDF: redosled Addiko naloga nije usaglašen.");
            const QString reference = page.text(385 / w, m, 465 / w, bottom).replace(u'\n', u' ').trimmed();
            QStringList bankReferences;
            for (const BankPdfWord& word : page.words()) {
                // Takes the capitals and digits printed on the same line as "REF:". That word
                // itself cannot match because of its colon.
                if (std::abs(word.centreY() - ref.centreY()) < 3 && word.left > 60 && word.left < 120
                    && kBankReference.match(word.text).hasMatch())
                    bankReferences.append(word.text);
            }
            const QString bankReference = BankPdfReader::one(bankReferences, QStringLiteral("referenca Addiko naloga"));
            QList<BankPdfWord> nameWords;
            for (const BankPdfWord& word : firstLine) {
                // Leaves out the account by text and left edge together, so an equal text
                // elsewhere on the line would stay in the name.
                if (accountWords.isEmpty() || word.text != accountWords.first().text || word.left != accountWords.first().left)
                    nameWords.append(word);
            }

            BankMap item;
            // Items are numbered through in reading order across both sides; the bank's own number
            // for the side is kept in source_fields as bank_sequence.
            item.set(QStringLiteral("sequence"), qint64(items.size()) + 1);
            item.set(QStringLiteral("partner_name"), BankPdfPage::join(nameWords).replace(u'\n', u' '));
            item.set(QStringLiteral("partner_account"),
                     accountWords.isEmpty() ? QString() : BankStatement::normalizeAccount(accountWords.first().text));
            // The code is always three characters long when present, so cutting three and trimming
            // leaves the plain description.
            item.set(QStringLiteral("description"), code.isEmpty() ? block : block.mid(3).trimmed());
            item.set(QStringLiteral("payment_code"), code);
            item.set(QStringLiteral("reference"), reference);
            item.set(QStringLiteral("value_date"), BankStatement::parseDate(valueDate));
            item.set(QStringLiteral("debit_minor"), debit);
            item.set(QStringLiteral("credit_minor"), credit);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            source.set(QStringLiteral("bank_sequence"), order.text);
            source.set(QStringLiteral("bank_reference"), bankReference);
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
            (debit > 0 ? debitRows : creditRows) += 1;
        }
    }
    if (!closingBlock)
        fail("PDF: nedostaju Addiko završni zbirovi.");
    // The separate numbering shows gaps inside a side, and this comparison shows rows missing from
    // its end.
    if (debitRows != debitsAnnounced || creditRows != creditsAnnounced)
        fail("PDF: broj Addiko naloga nije usaglašen.");
    // The names follow the printed order with credit before debit; finish takes debit first, so
    // the two change places in the call.
    const auto& [opening, creditTotal, debitTotal, closing] = *closingBlock;
    return finish(QStringLiteral("pdf-addiko-1"), account, number, date, QString(), opening, debitTotal, creditTotal,
                  closing, std::move(items), name);
}

// Rows run from just above one row number to just above the next. Inside a row the partner's
// account divides the name above it from the description below it, so this layout needs exactly
// one account per row.
BankStatement BankPdfFormats::halcomErste(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("340-[0-9]{13}-[0-9]{2}"));
    static const QRegularExpression kPib(QStringLiteral("IB PDV:\\s*([0-9]{9})"));
    static const QRegularExpression kNumber(QStringLiteral("Broj izvoda:\\s*([0-9]+)"));
    static const QRegularExpression kDate(QStringLiteral("Datum izvoda:\\s*([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})"));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));
    // Strips one or two leading digits and any spaces after them. The spaces are optional, so "97
    // 12345" and "9712345" both give "12345".
    static const QRegularExpression kModel(QStringLiteral("^[0-9]{1,2}\\s*"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.3);
    QStringList accounts;
    for (const QRegularExpressionMatch& match : kAccount.globalMatch(header))
        accounts.append(match.captured(0));
    const QString account = BankPdfReader::one(accounts, QStringLiteral("račun Halcom Erste"));
    const QString pib = firstGroup(kPib, header);
    const QString number = firstGroup(kNumber, header);
    const QString date = firstGroup(kDate, header);
    // Number, date and tax number are all required in this layout.
    if (pib.isEmpty() || number.isEmpty() || date.isEmpty())
        fail("PDF: nepotpuno zaglavlje Halcom Erste.");
    const QString valueDate = BankStatement::parseDate(date);

    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        std::optional<double> endTop;
        for (const BankPdfWord& word : page.words()) {
            // Keeps the highest totals word in the left tenth of the page, which ends the table;
            // without one the table ends at 88 percent of the height.
            if (word.text == QLatin1String("Ukupno") && word.centreX() < 0.1 * page.width() && (!endTop || word.top < *endTop))
                endTop = word.top;
        }
        const double end = endTop ? *endTop / h : 0.88;
        QList<BankPdfWord> rows = wordsMatching(page.crop(0.02, p == 0 ? 0.4 : 0.03, 0.06, end), kDigits);
        sortByCentre(rows);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // Measured from the top of the number and not from its centre: the row starts 2 points
            // above its own number and ends 2 points above the next one.
            const double top = (rows[r].top - 2) / h;
            const double bottom = r + 1 < rows.size() ? (rows[r + 1].top - 2) / h : end;
            const qint64 sequence = qint64(items.size()) + 1;
            // Numbering continues over page breaks, since it is derived from the items already
            // collected.
            if (rows[r].text.toLongLong() != sequence || rows[r].text.size() > 9)
                fail("PDF: redosled Halcom Erste nije usaglašen.");
            const QList<BankPdfWord> partner = page.crop(0.07, top, 0.36, bottom);
            const QList<BankPdfWord> accountWords = wordsMatching(partner, accountShape());
            if (accountWords.size() != 1)
                fail("PDF: račun Halcom partnera nije jednoznačan.");
            const BankPdfWord& accountWord = accountWords.first();
            QList<BankPdfWord> nameWords;
            for (const BankPdfWord& word : partner) {
                if (word.centreY() < accountWord.centreY())
                    nameWords.append(word);
            }
            // Starts 2 points below the account word, so the account is not repeated in the
            // description.
            const QString description =
                page.text(0.07, (accountWord.bottom + 2) / h, 0.36, bottom).replace(u'\n', u' ');
            // The line breaks are kept because the reference is picked by line; at least two lines
            // are needed, as the second is read below.
            const QStringList lines = page.text(0.63, top, 0.83, bottom).split(u'\n');
            const QList<BankPdfWord> codes = wordsMatching(page.crop(0.91, top, 0.97, bottom), kCode);
            if (codes.size() != 1 || lines.size() < 2)
                fail("PDF: nedostaje šifra ili referenca Halcom stavke.");
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            source.set(QStringLiteral("pdf_reference"), lines.join(u'\n'));
            items.push_back(formatsItem(sequence, BankPdfPage::join(nameWords).replace(u'\n', u' '),
                                        BankStatement::normalizeAccount(accountWord.text), description,
                                        QString(lines[1]).remove(kModel), codes.first().text, valueDate,
                                        money(page, 0.37, top, 0.48, bottom, false, true),
                                        money(page, 0.5, top, 0.62, bottom, false, true), std::move(source)));
        }
    }
    // The totals are read from four fixed boxes on the first page, without the zero flag, so an
    // empty box is not accepted as 0.
    return finish(QStringLiteral("pdf-erste-halcom-1"), account, number, date, pib, money(first, 0.2, 0.23, 0.36, 0.25),
                  money(first, 0.37, 0.245, 0.48, 0.265), money(first, 0.5, 0.245, 0.62, 0.265),
                  money(first, 0.2, 0.265, 0.36, 0.28), std::move(items), first.text(0.58, 0.11, 0.95, 0.17));
}

// Finds the rows by their numbers in the left column and splits them halfway between neighbours. A
// partner account, payment code and reference may each be missing from a row.
BankStatement BankPdfFormats::erste(const QList<BankPdfPage>& pages)
{
    // Number and date share one line, divided by a slash, and are captured together; if one is
    // malformed, both count as missing.
    static const QRegularExpression kNumberDate(
        QStringLiteral("Izvod broj i datum:\\s*([0-9]+)/([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})"));
    static const QRegularExpression kPib(QStringLiteral("PIB:\\s*([0-9]{9})"));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}\\b"));
    static const QRegularExpression kReference(QStringLiteral("PBO:\\s*([^\\n]*)"));

    const BankPdfPage& first = pages.first();
    QStringList accounts;
    // The account comes from a fixed box near the top and not from the header text, so an account
    // printed elsewhere does not interfere.
    for (const BankPdfWord& word : wordsMatching(first.crop(0.1, 0.08, 0.3, 0.11), accountShape()))
        accounts.append(word.text);
    const QString account = BankPdfReader::one(accounts, QStringLiteral("račun Erste"));
    const QString header = first.text(0, 0, 0.5, 0.2);
    const QRegularExpressionMatch numberDate = kNumberDate.match(header);
    if (!numberDate.hasMatch())
        fail("PDF: nedostaje broj/datum Erste.");
    const QString number = numberDate.captured(1);
    const QString date = numberDate.captured(2);
    QStringList pibs;
    for (const QRegularExpressionMatch& match : kPib.globalMatch(header))
        pibs.append(match.captured(1));
    const QString pib = BankPdfReader::one(pibs, QStringLiteral("PIB Erste"));
    const QString valueDate = BankStatement::parseDate(date);

    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        QList<BankPdfWord> rows = wordsMatching(page.crop(0.02, p == 0 ? 0.57 : 0.04, 0.065, 0.9), kDigits);
        sortByCentre(rows);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const double y = rows[r].centreY();
            // Borders lie midway between row numbers: centres 500 and 530 meet at 515. The first
            // row reaches 9 points up and the last one 25 points down, because they have no
            // neighbour on that side.
            const double top = (r == 0 ? y - 9 : (rows[r - 1].centreY() + y) / 2) / h;
            const double bottom = (r + 1 < rows.size() ? (y + rows[r + 1].centreY()) / 2 : y + 25) / h;
            const qint64 sequence = qint64(items.size()) + 1;
            if (rows[r].text.toLongLong() != sequence || rows[r].text.size() > 9)
                fail("PDF: redosled Erste nije usaglašen.");
            const QList<BankPdfWord> partner = page.crop(0.48, top, 0.64, bottom);
            const QList<BankPdfWord> accountWords = wordsMatching(partner, accountShape());
            if (accountWords.size() > 1)
                fail("PDF: račun partnera Erste nije jednoznačan.");
            QList<BankPdfWord> nameWords;
            for (const BankPdfWord& word : partner) {
                // Here the name is whatever in the partner cell does not look like an account,
                // wherever it stands in the cell.
                if (!accountShape().match(word.text).hasMatch())
                    nameWords.append(word);
            }
            const QString block = page.text(0.225, top, 0.48, bottom).replace(u'\n', u' ');
            const QRegularExpressionMatch code = kCode.match(block);
            QString description = block;
            if (code.hasMatch()) {
                description = block.mid(3);
                // Strips just the blanks between code and description; blanks at the end stay.
                while (!description.isEmpty() && description.front().isSpace())
                    description.remove(0, 1);
            }
            // The line breaks must stay in this text, as the capture runs to the end of a line.
            // After an empty "PBO:" the pattern's \s* also crosses the break and captures the next
            // line; a text beginning with "FT" is cleared.
            QString reference = firstGroup(kReference, page.text(0.64, top, 0.78, bottom));
            if (reference.startsWith(QLatin1String("FT")))
                reference.clear();
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            // A row without a three-digit code at the start keeps its whole text as description
            // and gets an empty payment code.
            items.push_back(formatsItem(sequence, BankPdfPage::join(nameWords).replace(u'\n', u' '),
                                        accountWords.isEmpty() ? QString()
                                                               : BankStatement::normalizeAccount(accountWords.first().text),
                                        description, reference, code.hasMatch() ? code.captured(0) : QString(), valueDate,
                                        money(page, 0.78, top, 0.86, bottom, false, true),
                                        money(page, 0.88, top, 0.97, bottom, false, true), std::move(source)));
        }
    }
    return finish(QStringLiteral("pdf-erste-1"), account, number, date, pib, money(first, 0.27, 0.29, 0.37, 0.32),
                  money(first, 0.82, 0.29, 0.9, 0.33), money(first, 0.82, 0.35, 0.9, 0.38),
                  money(first, 0.27, 0.32, 0.37, 0.35), std::move(items), first.text(0.02, 0.115, 0.3, 0.135));
}

// Rows have a fixed offset from their numbers: the partner's name lies level with the number or
// above it, and the description lies below.
BankStatement BankPdfFormats::posta(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("\\b200-[0-9]{13}-[0-9]{2}\\b"));
    static const QRegularExpression kNumber(QStringLiteral("IZVOD BR\\.:\\s*([0-9]+)"));
    // Has no label in front, so the first date in the header text is taken as the statement date.
    static const QRegularExpression kDate(QStringLiteral("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0, 1, 0.31);
    QStringList accounts;
    for (const QRegularExpressionMatch& match : kAccount.globalMatch(header))
        accounts.append(match.captured(0));
    const QString account = BankPdfReader::one(accounts, QStringLiteral("račun Poštanske"));
    const QString number = firstGroup(kNumber, header);
    const QRegularExpressionMatch dateMatch = kDate.match(header);
    if (number.isEmpty() || !dateMatch.hasMatch())
        fail("PDF: nedostaje broj/datum Poštanske štedionice.");
    const QString date = dateMatch.captured(0);
    const QString valueDate = BankStatement::parseDate(date);
    const QString name = first.text(0.49, 0.21, 0.8, 0.24);
    // The turnovers may be printed with a minus sign; the balances keep theirs.
    const qint64 opening = money(first, 0.26, 0.16, 0.34, 0.195);
    // The absolute value gives the same turnover whether it is printed as 500 or -500, while
    // opening and closing may really be negative.
    const qint64 debitTotal = std::abs(money(first, 0.26, 0.195, 0.34, 0.22));
    const qint64 creditTotal = std::abs(money(first, 0.26, 0.22, 0.34, 0.25));
    const qint64 closing = money(first, 0.26, 0.25, 0.34, 0.28);

    BankList items;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const BankPdfPage& page = pages[p];
        const double h = page.height();
        // The number column starts below the header on the first page and at the very top on later
        // pages; both end at 84 percent of the height.
        QList<BankPdfWord> rows = wordsMatching(page.crop(0.04, p == 0 ? 0.37 : 0, 0.07, 0.84), kDigits);
        sortByCentre(rows);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const double y = rows[r].centreY();
            // A row begins 14 points above its number's centre and ends where the next begins:
            // centres 400 and 440 give 386 to 426. The last row ends 25 points below its centre.
            const double top = (y - 14) / h;
            const double bottom = (r + 1 < rows.size() ? rows[r + 1].centreY() - 14 : y + 25) / h;
            const qint64 sequence = qint64(items.size()) + 1;
            if (rows[r].text.toLongLong() != sequence || rows[r].text.size() > 9)
                fail("PDF: redosled Poštanske stavke nije usaglašen.");
            const QList<BankPdfWord> accountWords = wordsMatching(page.crop(0.39, top, 0.51, bottom), accountShape());
            if (accountWords.size() > 1)
                fail("PDF: račun partnera Poštanske nije jednoznačan.");
            const QString partnerAccount =
                accountWords.isEmpty() ? QString() : BankStatement::normalizeAccount(accountWords.first().text);
            // One point below the number's centre is the border between name and description,
            // which share the same column.
            const QString partnerName = page.text(0.07, top, 0.39, (y + 1) / h).replace(u'\n', u' ');
            const QString description = page.text(0.07, (y + 1) / h, 0.39, bottom).replace(u'\n', u' ');
            const QString reference = page.text(0.79, top, 0.96, bottom).replace(u'\n', u' ');
            QStringList codes;
            for (const BankPdfWord& word : wordsMatching(page.crop(0.57, top, 0.63, bottom), kCode))
                codes.append(word.text);
            // The payment code is required here, unlike the partner account, which may be missing.
            const QString code = BankPdfReader::one(codes, QStringLiteral("šifra plaćanja"));
            // Neither flag is passed, so both cells need an amount of their own and an empty one
            // is not read as 0.
            const qint64 debit = money(page, 0.63, top, 0.7, bottom);
            const qint64 credit = money(page, 0.7, top, 0.79, bottom);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            items.push_back(formatsItem(sequence, partnerName, partnerAccount, description, reference, code, valueDate,
                                        debit, credit, std::move(source)));
        }
    }
    return finish(QStringLiteral("pdf-posta-1"), account, number, date, QString(), opening, debitTotal, creditTotal,
                  closing, std::move(items), name);
}

// Rows here have no printed numbers, so a date in the left column starts each of them. The page
// bodies are laid below each other into one tall strip, rows are cut from that strip, and tags in
// the text give account, reference and code.
BankStatement BankPdfFormats::mt940(const QList<BankPdfPage>& pages)
{
    static const QRegularExpression kAccount(QStringLiteral("170-[0-9]{15}"));
    static const QRegularExpression kNumber(QStringLiteral("Broj izvoda\\s+([0-9]+)"));
    static const QRegularExpression kDate(QStringLiteral("Datum izvoda\\s+([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})"));
    // The header prints the number of items in brackets after the label; the two counts are later
    // compared with the rows found.
    static const QRegularExpression kCredits(QStringLiteral("Ukupno odobrenje\\s*\\(([0-9]+)\\)"));
    static const QRegularExpression kDebits(QStringLiteral("Ukupno zaduženje\\s*\\(([0-9]+)\\)"));
    static const QRegularExpression kRowDate(QStringLiteral("^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$"));
    // The tags are searched in the row's joined text, where the line breaks have already become
    // blanks.
    static const QRegularExpression kPartnerAccount(QStringLiteral("ACC-([0-9]{3}-[0-9]{1,13}-[0-9]{2})"));
    static const QRegularExpression kReference(QStringLiteral("PBO-([^\\s]+)"));
    static const QRegularExpression kCode(QStringLiteral("SIF-([0-9]{3})"));

    const BankPdfPage& first = pages.first();
    const QString header = first.text(0, 0.12, 1, 0.3);
    QStringList accounts;
    for (const QRegularExpressionMatch& match : kAccount.globalMatch(header))
        accounts.append(match.captured(0));
    const QString account = BankPdfReader::one(accounts, QStringLiteral("račun MT940"));
    const QString number = firstGroup(kNumber, header);
    const QString date = firstGroup(kDate, header);
    const QString creditCountText = firstGroup(kCredits, header);
    const QString debitCountText = firstGroup(kDebits, header);
    if (number.isEmpty() || date.isEmpty() || creditCountText.isEmpty() || debitCountText.isEmpty())
        fail("PDF: nepotpuno zaglavlje MT940.");

    // The bodies of all pages, one below the other, so that a row may run over a page break.
    const double pageHeight = first.height();
    QList<BankPdfWord> joinedWords;
    for (qsizetype k = 0; k < pages.size(); ++k) {
        for (BankPdfWord word : pages[k].crop(0.07, k == 0 ? 0.37 : 0.1, 0.91, 0.9)) {
            // Pages are taken to be as tall as the first one. With a height of 800, a word at 100
            // on the third page moves to 1700. The words are copies, so the pages stay unchanged.
            word.top += double(k) * pageHeight;
            word.bottom += double(k) * pageHeight;
            joinedWords.append(word);
        }
    }
    const double joinedHeight = double(pages.size()) * pageHeight;
    QList<BankPdfWord> dates;
    for (const BankPdfWord& word : joinedWords) {
        // A full date in the left 19 percent marks a new row; dates further right are part of the
        // text.
        if (word.centreX() < 0.19 * first.width() && kRowDate.match(word.text).hasMatch())
            dates.append(word);
    }
    sortByCentre(dates);
    // Sorted by centre (stably, so equal centres keep their order), a row's words are one slice:
    // each row looks at its own words only, and a long statement stays linear.
    sortByCentre(joinedWords);
    const auto rowSlice = [&](double top, double bottom) {
        const auto centreBelow = [](const BankPdfWord& word, double y) { return word.centreY() < y; };
        // The binary search depends on joinedWords being sorted by centre and takes the borders
        // converted from fractions to points. A word centred exactly on a border goes to the lower
        // row, so no word falls into two slices.
        const auto from = std::lower_bound(joinedWords.cbegin(), joinedWords.cend(), top * joinedHeight, centreBelow);
        const auto to = std::lower_bound(from, joinedWords.cend(), bottom * joinedHeight, centreBelow);
        // The slice keeps the height of the whole strip, so the same top and bottom fractions
        // still fit when it is cropped.
        return BankPdfPage(first.width(), joinedHeight, QList<BankPdfWord>(from, to));
    };

    BankList items;
    qint64 debits = 0;
    qint64 credits = 0;
    for (qsizetype r = 0; r < dates.size(); ++r) {
        const double top = (dates[r].top - 2) / joinedHeight;
        // The last row runs to the end of the strip.
        const double bottom = r + 1 < dates.size() ? (dates[r + 1].top - 2) / joinedHeight : 1;
        const BankPdfPage joined = rowSlice(top, bottom);
        const qint64 amount = money(joined, 0.75, top, 0.85, bottom);
        // The description holds the whole text between date and amount, including the right part
        // that is read again as the partner's name.
        const QString text = joined.text(0.2, top, 0.75, bottom).replace(u'\n', u' ');
        const QString partnerName = joined.text(0.52, top, 0.75, bottom).replace(u'\n', u' ');
        const QString partnerAccountText = firstGroup(kPartnerAccount, text);
        const QString partnerAccount =
            partnerAccountText.isEmpty() ? QString() : BankStatement::normalizeAccount(partnerAccountText);
        // One signed column gives both sides: -150 becomes a debit of 150 and 150 a credit of 150.
        // An amount of 0 sets neither and is not counted on either side.
        const qint64 debit = amount < 0 ? -amount : 0;
        const qint64 credit = amount > 0 ? amount : 0;
        BankMap source;
        // Leads back from the strip to the page: with height 800, a centre at 1700 gives 2 after
        // truncation, so page 3. A row that crosses a page break is given the page where its date
        // stands.
        source.set(QStringLiteral("pdf_page"), qint64(dates[r].centreY() / pageHeight) + 1);
        items.push_back(formatsItem(qint64(items.size()) + 1, partnerName, partnerAccount, text,
                                    firstGroup(kReference, text), firstGroup(kCode, text),
                                    BankStatement::parseDate(dates[r].text), debit, credit, std::move(source)));
        debits += debit != 0 ? 1 : 0;
        credits += credit != 0 ? 1 : 0;
    }
    // With no row numbers to follow, these counts are what reveals a lost or extra row.
    if (debits != debitCountText.toLongLong() || credits != creditCountText.toLongLong())
        fail("PDF: broj MT940 stavki nije usaglašen.");

    const qint64 opening = money(first, 0.53, 0.21, 0.66, 0.235);
    // The credit band ends where the debit band begins, so no word is read as both totals.
    const qint64 creditTotal = std::abs(money(first, 0.53, 0.235, 0.66, 0.25));
    const qint64 debitTotal = std::abs(money(first, 0.53, 0.25, 0.66, 0.27));
    const qint64 closing = money(first, 0.53, 0.27, 0.66, 0.29);
    // Credit is printed above debit in the header, but finish expects debit first.
    return finish(QStringLiteral("pdf-unicredit-mt940-1"), account, number, date, QString(), opening, debitTotal,
                  creditTotal, closing, std::move(items), first.text(0.31, 0.165, 0.92, 0.18));
}

} // namespace zuv
