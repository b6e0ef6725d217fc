/*
 * Pairs a PDF bank statement with the XML, XMLS or TXT files of the same base name in its folder.
 * checkCompanions reads each of them, compares it with the statement already read from the PDF and
 * attaches the outcome, so a bad or different companion is recorded and does not reject the
 * statement. standInFor goes the other way: it builds the statement from a single companion, and
 * only after verifyCompanion has found its data in the PDF's text, with an exception for whatever
 * is not confirmed. Amounts stay whole cents throughout.
 */
#include "bank/bank_companion_checks.h"

#include "bank/bank_companion_items.h"
#include "bank/bank_statement_repository.h"

#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace zuv {

namespace {

// A missing key and a value that is not text both give an empty string, so a caller that must tell
// them apart has to look up the key itself, as the currency comparison does.
QString textOf(const BankMap& map, const char* key)
{
    const BankValue* value = map.find(QString::fromLatin1(key));
    return value && value->isText() ? value->text() : QString();
}

QString difference(const QString& label, const QString& pdf, const QString& companion)
{
    return label + QStringLiteral(": PDF „") + pdf + QStringLiteral("”; prateći fajl „") + companion + QStringLiteral("”.");
}

// An item amount; anything but an integer stops the comparison of that companion.
qint64 integerOf(const BankMap& item, const char* key)
{
    const BankValue* value = item.find(QString::fromLatin1(key));
    // Absence is not read as zero, since that would match a real zero on the other side. The throw
    // also discards differences already found for this companion, and it applies to the PDF's
    // items as well.
    if (!value || !value->isInteger())
        throw BankTypeError(QStringLiteral("Prateći fajl nije moguće očitati."));
    return value->toInteger();
}

// Sorts a copy, so the statement keeps its own order. An item without an integer sequence counts
// as 0, and the stable sort leaves equal ones as they were: sequences 2, none, 1 become none, 1,
// 2.
BankList bySequence(const BankStatement& statement)
{
    BankList items = statement.items();
    std::stable_sort(items.begin(), items.end(), [](const BankValue& a, const BankValue& b) {
        const BankValue* x = a.map().find(QStringLiteral("sequence"));
        const BankValue* y = b.map().find(QStringLiteral("sequence"));
        return (x && x->isInteger() ? x->toInteger() : 0) < (y && y->isInteger() ? y->toInteger() : 0);
    });
    return items;
}

BankStatement readCompanion(const QString& path)
{
    const std::optional<QByteArray> bytes = readBankTextFile(path);
    if (!bytes)
        throw BankTypeError(QStringLiteral("Prateći fajl nije moguće očitati."));
    const QString text = decodeBankText(*bytes);
    // Anything not ending in .txt goes to the XML reader, which is right only because
    // companionFiles lets through no suffix but xml, xmls and txt.
    return path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ? BankTxtReader::read(text) : BankXmlReader::read(text);
}

} // namespace

QString BankCompanionChecks::companionAmount(const BankValue* value)
{
    // A missing amount shows as empty text, a text value as it stands, and any other non-integer
    // as its JSON.
    if (!value)
        return {};
    if (!value->isInteger())
        return value->isText() ? value->text() : QString::fromUtf8(bankJson(*value));
    // Whole cents written as exact decimal digits (no double on the way): 12340 is "123.4", 12300
    // "123.0", and an amount past 2^53 cents keeps every digit.
    const qint64 cents = value->toInteger();
    // The negation is done in unsigned arithmetic because the lowest qint64 has no positive
    // counterpart and negating it as signed would overflow.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 fraction = magnitude % 100;
    QString shown = (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u'.';
    // A trailing zero is dropped but one decimal always stays. For -1205 the fraction 5 is padded
    // to "05", giving "-12.05"; for 1250 the fraction 50 becomes "5", giving "12.5".
    if (fraction % 10 == 0)
        shown += QString::number(fraction / 10);
    else
        shown += QStringLiteral("%1").arg(fraction, 2, 10, QChar(u'0'));
    return shown;
}

QStringList BankCompanionChecks::companionFiles(const QString& pdfPath)
{
    const QFileInfo pdf(pdfPath);
    const QDir folder = pdf.absoluteDir();
    if (!folder.exists())
        throw BankFormatError(QStringLiteral("Fascikla izvoda nije čitljiva."));
    // Only the last suffix is cut off: "izvod.12.pdf" pairs with "izvod.12.xml", not with
    // "izvod.xml".
    const QString stem = pdf.completeBaseName();
    QStringList files;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.isFile() || entry.completeBaseName().compare(stem, Qt::CaseInsensitive) != 0)
            continue;
        // The PDF has the same base name as its companions and is left out here by its suffix.
        const QString suffix = entry.suffix().toLower();
        if (suffix == u"xml" || suffix == u"xmls" || suffix == u"txt")
            files.append(entry.absoluteFilePath());
    }
    // The directory's listing order is not relied on; sorting gives the checks the same order on
    // each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Returns one sentence for each difference, with the PDF's value first; an empty list means a
// match.
QStringList BankCompanionChecks::compareCompanion(const BankStatement& pdf, const BankStatement& companion)
{
    const BankMap& a = pdf.document();
    const BankMap& b = companion.document();
    QStringList out;
    const auto text = [&](const QString& label, const QString& x, const QString& y) {
        if (x != y)
            out.append(difference(label, x, y));
    };
    text(QStringLiteral("Račun izvoda"), pdf.account(), companion.account());
    text(QStringLiteral("Broj izvoda"), pdf.number(), companion.number());
    text(QStringLiteral("Datum"), pdf.date(), companion.date());
    const auto currency = [](const BankMap& d) {
        const QString c = textOf(d, "currency");
        // A statement without the key counts as RSD, so it matches a companion that says RSD
        // outright. A key with a value that is not text gives an empty string and differs from
        // RSD.
        return d.find(QStringLiteral("currency")) ? c : QStringLiteral("RSD");
    };
    text(QStringLiteral("Valuta"), currency(a), currency(b));
    // The PIB is compared only when both sides give one; its absence on either side is not a
    // difference.
    if (!textOf(a, "pib").isEmpty() && !textOf(b, "pib").isEmpty())
        text(QStringLiteral("PIB"), textOf(a, "pib"), textOf(b, "pib"));
    const std::pair<const char*, const char*> totals[] = {{"opening_minor", "Prethodno stanje"},
                                                          {"closing_minor", "Novo stanje"},
                                                          {"debit_minor", "Ukupno duguje"},
                                                          {"credit_minor", "Ukupno potražuje"}};
    // Totals are compared in their shown form, so one that is missing on a single side is a
    // difference, while one missing on both sides is not.
    for (const auto& [key, label] : totals)
        text(QString::fromUtf8(label), companionAmount(a.find(QString::fromLatin1(key))), companionAmount(b.find(QString::fromLatin1(key))));
    const BankList x = bySequence(pdf);
    const BankList y = bySequence(companion);
    text(QStringLiteral("Broj stavki"), QString::number(x.size()), QString::number(y.size()));
    // Items are paired by position after sorting, up to the shorter list. With 5 and 4 items the
    // count is reported and four pairs are compared; an item missing in the middle shifts the
    // pairs after it, so those may differ too.
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        const BankMap& p = x[i].map();
        const BankMap& c = y[i].map();
        const QString prefix = QStringLiteral("Stavka ") + QString::number(i + 1);
        text(prefix + QStringLiteral(" — žiro račun"), textOf(p, "partner_account"), textOf(c, "partner_account"));
        text(prefix + QStringLiteral(" — poziv na broj"), textOf(p, "reference"), textOf(c, "reference"));
        for (const auto& [key, side] : {std::pair{"debit_minor", "duguje"}, std::pair{"credit_minor", "potražuje"}}) {
            const qint64 left = integerOf(p, key);
            const qint64 right = integerOf(c, key);
            if (left != right) {
                const BankValue l(left), r(right);
                out.append(difference(prefix + QStringLiteral(" — ") + QString::fromUtf8(side), companionAmount(&l), companionAmount(&r)));
            }
        }
    }
    return out;
}

BankStatement BankCompanionChecks::checkCompanions(const QString& pdfPath, const BankStatement& statement)
{
    BankList checks;
    // The folder is listed outside the try, so an unreadable folder fails the whole check, while a
    // problem with one file only marks that file.
    for (const QString& path : companionFiles(pdfPath)) {
        BankMap record;
        record.set(QStringLiteral("file"), QFileInfo(path).fileName());
        try {
            const BankStatement companion = readCompanion(path);
            // Runs before the comparison, so a companion whose own sums do not agree is reported
            // as UNREADABLE, not as DIFFERENT.
            companion.validateArithmetic();
            const QStringList differences = compareCompanion(statement, companion);
            BankList list;
            for (const QString& d : differences)
                list.push_back(d);
            record.set(QStringLiteral("status"), differences.isEmpty() ? "MATCH" : "DIFFERENT");
            record.set(QStringLiteral("differences"), std::move(list));
        } catch (const BankFormatError& error) {
            // The message of a format error is kept as the reason; other exceptions get a general
            // text. The empty differences list gives each record the same keys whatever its
            // status.
            record.set(QStringLiteral("status"), "UNREADABLE").set(QStringLiteral("differences"), BankList());
            record.set(QStringLiteral("reason"), error.message());
        } catch (const std::exception&) {
            record.set(QStringLiteral("status"), "UNREADABLE").set(QStringLiteral("differences"), BankList());
            record.set(QStringLiteral("reason"), QStringLiteral("Prateći fajl nije moguće očitati."));
        }
        checks.push_back(std::move(record));
    }
    BankMap document = statement.document();
    // Set even when no companion was found, as an empty list. The statement passed in is not
    // changed; the result is built from a copy of its document.
    document.set(QStringLiteral("companion_checks"), std::move(checks));
    return BankStatement(std::move(document));
}

// Throws at the first thing the PDF does not confirm and returns normally only when all of it is
// confirmed. Without pages the header is empty and the account check already fails.
void BankCompanionChecks::verifyCompanion(const QList<BankPdfPage>& pages, const BankStatement& companion)
{
    // Account, date and totals must appear in this upper area of the first page; the statement
    // number may stand on any page.
    const QString header = pages.isEmpty() ? QString() : pages.first().text(0, 0, 1, 0.4);
    QStringList texts;
    for (const BankPdfPage& page : pages)
        texts.append(page.text());
    const QString full = texts.join(u'\n');

    // Accepts an account with two dashes, with one dash, or as 18 plain digits. Normalising brings
    // them to one form, so the way the PDF writes it does not matter.
    static const QRegularExpression accounts(QStringLiteral("\\d{3}-\\d{1,13}-\\d{2}|\\d{3}-\\d{15}|\\b\\d{18}\\b"));
    QSet<QString> found;
    for (auto it = accounts.globalMatch(header); it.hasNext();) {
        try {
            found.insert(BankStatement::normalizeAccount(it.next().captured()));
        } catch (const BankFormatError&) {
            // a number of another form is no account of this statement
        }
    }
    if (!found.contains(companion.account()))
        throw BankFormatError(QStringLiteral("Račun u pratećem fajlu nije potvrđen u zaglavlju PDF-a."));

    static const QRegularExpression numbers(QStringLiteral("(?:broj\\s+izvoda|izvod\\s+(?:broj|br\\.))\\s*:?\\s*(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A set, because the number may be repeated: "12" on three pages is one entry, while "12" and
    // "13" make two and are refused as ambiguous.
    QSet<QString> named;
    for (auto it = numbers.globalMatch(full); it.hasNext();)
        named.insert(it.next().captured(1));
    // The size is tested first, so an empty set is never dereferenced. The comparison is between
    // texts, so "012" does not equal "12".
    if (named.size() != 1 || *named.begin() != companion.number())
        throw BankFormatError(QStringLiteral("Broj izvoda u PDF-u i pratećem fajlu nije isti ili nije čitljiv."));

    const QString date = companion.date();
    // The date is cut by position as year-month-day: "2026-03-05" gives "05.03.", and the header
    // must contain "05.03.2026" or "05.03.26".
    const QString dayMonth = date.mid(8, 2) + u'.' + date.mid(5, 2) + u'.';
    if (!header.contains(dayMonth + date.left(4)) && !header.contains(dayMonth + date.mid(2, 2)))
        throw BankFormatError(QStringLiteral("Datum PDF-a nije usaglašen sa pratećim fajlom."));

    // Takes either separator for thousands and decimals, such as "1.234,56" and "1,234.56", but
    // requires two digits at the end.
    static const QRegularExpression amounts(QStringLiteral("=?-?(?:\\d+[.,])*\\d+[.,]\\d{2}"));
    QSet<qint64> shown;
    for (auto it = amounts.globalMatch(header); it.hasNext();) {
        QString amount = it.next().captured();
        if (amount.startsWith(u'='))
            amount.remove(0, 1);
        try {
            shown.insert(BankStatement::money(amount));
        } catch (const BankFormatError&) {
            // a text that is no amount is not among the amounts shown
        }
    }
    // Each total must be an integer and its value must be among the amounts found in the header.
    // Values are matched without their labels, so two equal totals are confirmed by one printed
    // amount.
    for (const char* key : {"opening_minor", "closing_minor", "debit_minor", "credit_minor"}) {
        const BankValue* value = companion.document().find(QString::fromLatin1(key));
        if (!value || !value->isInteger() || !shown.contains(value->toInteger()))
            throw BankFormatError(QStringLiteral("Stanja/promet iz pratećeg fajla nisu potvrđeni u PDF-u."));
    }
    companion.validateArithmetic();
    BankCompanionItems::confirm(pages, companion);
}

std::optional<QString> BankCompanionChecks::standInFile(const QString& pdfPath)
{
    QStringList companions = companionFiles(pdfPath);
    QStringList xml;
    for (const QString& file : companions) {
        if (file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || file.endsWith(QLatin1String(".xmls"), Qt::CaseInsensitive))
            xml.append(file);
    }
    // XML goes before TXT: one .xml beside one .txt picks the .xml. Two XML files leave no single
    // choice and give no result, even if there is also one TXT.
    if (!xml.isEmpty())
        companions = xml;
    if (companions.size() != 1)
        return std::nullopt;
    return companions.first();
}

BankStatement BankCompanionChecks::standInFrom(const QByteArray& bytes, bool txt, const QList<BankPdfPage>& pages,
                                               const QString& pdfReaderNote)
{
    const BankDecodedText decoded = decodeBankTextNoting(bytes);
    const BankStatement companion = txt ? BankTxtReader::read(decoded.text) : BankXmlReader::read(decoded.text);
    // Must come before the document is built, so that no statement leaves here with data the PDF
    // did not confirm.
    verifyCompanion(pages, companion);
    BankMap document = companion.document();
    // The prefix and the fields after it record that the data came from the companion, with the
    // reader's note on the PDF kept beside them.
    document.set(QStringLiteral("parser_id"), QStringLiteral("paired-") + textOf(companion.document(), "parser_id"));
    document.set(QStringLiteral("pdf_reader_note"), pdfReaderNote);
    document.set(QStringLiteral("source_companion"), txt ? "TXT" : "XML");
    if (!decoded.note.isEmpty())
        document.set(QStringLiteral("source_encoding_note"), decoded.note);
    return BankStatement(std::move(document));
}

// An empty result means only that there was no single companion to use. Once one is chosen, a
// failure to read or confirm it is thrown, so the caller can tell the two cases apart.
std::optional<BankStatement> BankCompanionChecks::standInFor(const QString& pdfPath, const QList<BankPdfPage>& pages,
                                                             const QString& pdfReaderNote)
{
    const std::optional<QString> file = standInFile(pdfPath);
    if (!file)
        return std::nullopt;
    const bool txt = file->endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const std::optional<QByteArray> bytes = readBankTextFile(*file);
    if (!bytes)
        throw BankServiceError(QStringLiteral("Fajl ") + QFileInfo(*file).fileName() + QStringLiteral(" nije moguće pročitati."));
    return standInFrom(*bytes, txt, pages, pdfReaderNote);
}

} // namespace zuv
