/*
 * Builds made-up bank statements and writes each as fixed-column text or as one of three XML
 * dialects, together with the document a reader is expected to return for it. A test takes a
 * `BankSampleStatement`, passes it to a writer and to the matching document function, and can turn
 * the written text into file bytes with `bankSampleEncode`. The XML writers and their documents
 * share the item field lists, so `source_fields` follows the elements written. Totals are computed
 * from the items and not stored, so a changed item changes both sides. Nothing here keeps state
 * between calls apart from constant tables.
 */
#include "testing/bank/bank_text_samples.h"

#include <QDate>
#include <QStringEncoder>

namespace zuv::test {

namespace {

// Turns an ISO date into day, month and year: "2024-03-05" with "/" and a short year gives
// "05/03/24", with "." and a long year "05.03.2024". The pattern names %2 twice, so a single
// `arg(separator)` fills both gaps; the order of the `arg` calls must follow the marker numbers.
QString dmy(const QString& isoDate, const QString& separator, bool shortYear)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    const QString year = shortYear ? QString::number(date.year() % 100).rightJustified(2, u'0')
                                   : QString::number(date.year());
    return QStringLiteral("%1%2%3%2%4")
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(separator)
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(year);
}

// Amount with a point and no grouping: 1234567 gives "12345.67". The sign is taken off before
// dividing, since -5 / 100 is 0 and would lose it; this way -5 gives "-0.05".
QString plainAmount(qint64 minor)
{
    const QString sign = minor < 0 ? QStringLiteral("-") : QString();
    const qint64 value = minor < 0 ? -minor : minor;
    return sign + QString::number(value / 100) + u'.' + QString::number(value % 100).rightJustified(2, u'0');
}

// Overwrites exactly `width` characters at `offset`: longer text loses its end, shorter text is
// filled with blanks. As the length never changes, columns can be written in any order, provided
// the line already reaches `offset + width`.
void put(QString& line, qsizetype offset, qsizetype width, const QString& text, bool right = false)
{
    const QString cut = text.left(width);
    const QString padded = right ? cut.rightJustified(width, u' ') : cut.leftJustified(width, u' ');
    line.replace(offset, width, padded);
}

QString xmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

struct XmlField
{
    QString name;
    QString text;
};

// Only the text is escaped. The name goes in as it is, so it must already be a valid element name.
QString xmlElement(const QString& name, const QString& text)
{
    return u'<' + name + u'>' + xmlText(text) + QStringLiteral("</") + name + u'>';
}

QString xmlFields(const QList<XmlField>& fields)
{
    QString out;
    for (const XmlField& field : fields)
        out += xmlElement(field.name, field.text);
    return out;
}

// Adds the fields to whatever `map` already holds, which lets the generic document put in the `id`
// attribute beside the element texts.
BankMap fieldMap(const QList<XmlField>& fields, BankMap map = {})
{
    for (const XmlField& field : fields)
        map.set(field.name, field.text);
    return map;
}

// The samples' partner accounts are 18 digits or empty.
QString counterparty(const QString& digits)
{
    // The empty case must be caught here, because hyphenating an empty string would give "--" and
    // not an empty account.
    return digits.isEmpty() ? digits : bankSampleHyphenated(digits);
}

// The keys common to the items of all formats. The account comes in ready-made from the caller,
// and value date and amounts are left to the caller, since the date's form differs by format. Some
// callers set `description` or `partner_name` again when their format changes the text.
BankMap baseItem(int sequence, const BankSampleItem& item, const QString& partnerAccount)
{
    BankMap map;
    map.set(QStringLiteral("sequence"), sequence);
    map.set(QStringLiteral("partner_name"), item.partnerName);
    map.set(QStringLiteral("partner_account"), partnerAccount);
    map.set(QStringLiteral("description"), item.description);
    map.set(QStringLiteral("payment_code"), item.paymentCode);
    map.set(QStringLiteral("reference"), item.reference);
    return map;
}

// Used both for the XML elements and for the expected `source_fields`, so a field added or renamed
// here changes both. Both amounts are written for each item; the unused side appears as "0,00".
QList<XmlField> genericItemFields(const BankSampleItem& item)
{
    return {{QStringLiteral("NazivNal"), item.partnerName},
            {QStringLiteral("RacunNal"), item.partnerAccount},
            {QStringLiteral("Opis"), item.description},
            {QStringLiteral("SifraPlacanja"), item.paymentCode},
            {QStringLiteral("Poziv"), item.reference},
            {QStringLiteral("IznosDug"), bankSampleLocalAmount(item.debitMinor)},
            {QStringLiteral("IznosPot"), bankSampleLocalAmount(item.creditMinor)},
            {QStringLiteral("DatumValute"), dmy(item.valueDate, QStringLiteral("."), false)}};
}

// The Addiko item has no element for the payment code, so it goes in front of the description:
// "221 Uplata po računu 1". Without a code the description stands alone, with no leading blank.
QString addikoPurpose(const BankSampleItem& item)
{
    return item.paymentCode.isEmpty() ? item.description : item.paymentCode + u' ' + item.description;
}

QList<XmlField> addikoItemFields(const BankSampleItem& item)
{
    // One element carries the amount of either side. The sum equals that amount only while the
    // other side is zero; the side itself is told by the `Priliv` or `Odliv` tag around these
    // fields.
    return {{QStringLiteral("Naziv"), item.partnerName},
            {QStringLiteral("TekuciRacun"), item.partnerAccount},
            {QStringLiteral("Svrha"), addikoPurpose(item)},
            {QStringLiteral("PozivNaBrojOdobrenja"), item.reference},
            {QStringLiteral("DatumValute"), dmy(item.valueDate, QStringLiteral("."), false)},
            {QStringLiteral("Iznos"), bankSampleLocalAmount(item.debitMinor + item.creditMinor)}};
}

QString intesaDate(const QString& isoDate)
{
    return isoDate + QStringLiteral("T00:00:00");
}

// The keys every statement document begins with, written here on their own so that the expected
// documents do not lean on the readers' helpers.
BankMap documentHead(const char* parserId, const BankSampleStatement& statement)
{
    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), parserId);
    // Hyphenated in the expected document for every format, also where the file itself holds the
    // bare 18 digits.
    document.set(QStringLiteral("account"), bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("number"), statement.number);
    document.set(QStringLiteral("date"), statement.date);
    return document;
}

// Writes the four totals from the statement itself. A sample of three items opens at 12345678, has
// debit 100 and credit 8019 + 15938 = 23957, and so closes at 12369535.
void putTotals(BankMap& document, const BankSampleStatement& statement)
{
    document.set(QStringLiteral("opening_minor"), statement.openingMinor);
    document.set(QStringLiteral("closing_minor"), statement.closingMinor());
    document.set(QStringLiteral("debit_minor"), statement.debitMinor());
    document.set(QStringLiteral("credit_minor"), statement.creditMinor());
}

} // namespace

qint64 BankSampleStatement::debitMinor() const
{
    qint64 sum = 0;
    for (const BankSampleItem& item : items)
        sum += item.debitMinor;
    return sum;
}

qint64 BankSampleStatement::creditMinor() const
{
    qint64 sum = 0;
    for (const BankSampleItem& item : items)
        sum += item.creditMinor;
    return sum;
}

QString bankSampleLocalAmount(qint64 minor)
{
    const QString sign = minor < 0 ? QStringLiteral("-") : QString();
    const qint64 value = minor < 0 ? -minor : minor;
    QString whole = QString::number(value / 100);
    // Dots go in from the right, so the positions still to come are not shifted. For 123456789 the
    // whole part "1234567" gets dots at 4 and then at 1, giving "1.234.567,89". The test `at > 0`
    // keeps a three-digit number from starting with a dot.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u'.');
    return sign + whole + u',' + QString::number(value % 100).rightJustified(2, u'0');
}

// Builds 3 bank digits, 13 party digits and 2 control digits. Padding does not cut, so a bank
// above 999 or a party of more than 13 digits would make the number too long; neither may be
// negative.
QString bankSampleAccount(int bank, qint64 party)
{
    const QString body = QString::number(bank).rightJustified(3, u'0') + QString::number(party).rightJustified(13, u'0');
    int rest = 0;
    // The remainder is taken digit by digit because the 18-digit number need not be converted as a
    // whole; `rest` stays below 97, so the step never exceeds 969. The "00" holds the place of the
    // control digits.
    for (QChar c : body + QStringLiteral("00"))
        rest = (rest * 10 + (c.unicode() - u'0')) % 97;
    // body·100 + control ≡ 1 (mod 97)
    const int control = (98 - rest) % 97;
    // For bank 325 and party 5325 the remainder is 45 and the control 53, giving
    // 325000000000532553. The outer modulo above matters for remainders 0 and 1, where 98 and 97
    // become 1 and 0. The padding keeps a one-digit control two characters wide.
    return body + QString::number(control).rightJustified(2, u'0');
}

QString bankSampleHyphenated(const QString& digits)
{
    // Cuts by position only and checks nothing, so the input must be exactly 18 digits; anything
    // else gives a misshapen account.
    return digits.left(3) + u'-' + digits.mid(3, 13) + u'-' + digits.right(2);
}

// Each item depends only on its index, so the same arguments give the same statement, and a longer
// one begins with the items of a shorter one. The cycles have different lengths to mix names,
// purposes, sides and missing values. A count of 0 gives a statement without items whose closing
// balance equals its opening one.
BankSampleStatement bankSampleStatement(int count, int bank)
{
    static const QStringList names = {QStringLiteral("Šumadija promet d.o.o."), QStringLiteral("Đurđevak Čačak"),
                                      QStringLiteral("Žitopromet AD"), QStringLiteral("Kovačević & sinovi"),
                                      QStringLiteral("ćilim \"Niš\" <doo>")};
    static const QStringList purposes = {QStringLiteral("Uplata po računu"), QStringLiteral("Plaćanje robe"),
                                         QStringLiteral("Zakup poslovnog prostora"), QStringLiteral("Provizija banke")};
    BankSampleStatement statement;
    statement.account = bankSampleAccount(bank, 5000 + bank);
    statement.number = QStringLiteral("00015");
    statement.date = QStringLiteral("2024-03-05");
    statement.pib = QStringLiteral("101234567");
    statement.companyName = QStringLiteral("Preduzeće Šipak d.o.o.");
    statement.openingMinor = 12'345'678;
    for (int i = 0; i < count; ++i) {
        BankSampleItem item;
        item.partnerName = names[i % names.size()];
        // Items at index 3, 10, 17 and so on have no partner account, to cover the empty case. The
        // others rotate through banks 160, 205 and 250.
        item.partnerAccount = i % 7 == 3 ? QString() : bankSampleAccount(160 + (i % 3) * 45, 1000 + i);
        item.description = purposes[i % purposes.size()] + u' ' + QString::number(i + 1);
        // Index 4, 9, 14 and so on go without a code. The rest lie between 221 and 290, so they
        // fill the three-character column of the text format exactly.
        item.paymentCode = i % 5 == 4 ? QString() : QString::number(221 + (i % 70));
        item.reference = QStringLiteral("97 %1-%2").arg(10 + i % 80).arg(i + 1);
        item.valueDate = QDate(2024, 3, 1).addDays(i % 5).toString(Qt::ISODate);
        // Widened before the multiplication, which would overflow an `int` at large counts.
        // Amounts run from 100 to 2500099 and are never zero, which matters because the writers
        // tell the side by `creditMinor > 0`.
        const qint64 amount = 100 + (qint64(i) * 7919) % 2'500'000;
        // Every third item, starting with the first, is a debit. Exactly one side is set, as the
        // single-amount formats need.
        if (i % 3 == 0)
            item.debitMinor = amount;
        else
            item.creditMinor = amount;
        statement.items.append(item);
    }
    return statement;
}

QString bankSampleTxtItemLine(const QString& account, const BankSampleItem& item)
{
    // An item with no credit is written as a debit, even when both amounts are zero.
    const bool credit = item.creditMinor > 0;
    // Starts as blanks, so columns not written below stay blank. The last column ends at 419 + 22
    // = 441, the full length.
    QString line(441, u' ');
    put(line, 0, 1, QStringLiteral("M"));
    put(line, 1, 18, account);
    put(line, 19, 7, QStringLiteral("0000001"));
    put(line, 26, 8, dmy(item.valueDate, QStringLiteral("/"), true));
    put(line, 34, 29, item.description);
    put(line, 63, 1, credit ? QStringLiteral("+") : QStringLiteral("-"));
    // Right-aligned, unlike the other columns: a credit of 8019 becomes "80.19" after 11 blanks.
    // The sign has its own column just before.
    put(line, 64, 16, plainAmount(credit ? item.creditMinor : item.debitMinor), true);
    put(line, 153, 65, item.partnerName);
    put(line, 218, 18, item.partnerAccount);
    put(line, 287, 3, item.paymentCode);
    // The other side's reference column holds something else: only one of them is ever read.
    put(line, 354, 22, credit ? item.reference : QStringLiteral("NE-CITA-SE"));
    put(line, 419, 22, credit ? QStringLiteral("NE-CITA-SE") : item.reference);
    return line;
}

QString bankSampleTxt(const BankSampleStatement& statement)
{
    QString out;
    QString header(60, u' ');
    put(header, 0, 1, QStringLiteral("H"));
    put(header, 1, 18, statement.account);
    // The column is as wide as the number, so nothing is padded or cut. The number must end before
    // offset 30, where the next `put` would overwrite it; "00015" takes 21 to 25.
    put(header, 21, statement.number.size(), statement.number);
    // An earlier date of another meaning stands before the statement date: the last one counts.
    put(header, 30, 8, QStringLiteral("01/01/24"));
    put(header, 40, 8, dmy(statement.date, QStringLiteral("/"), true));
    out += header + QStringLiteral("\r\n");
    for (const BankSampleItem& item : statement.items)
        out += bankSampleTxtItemLine(statement.account, item) + QStringLiteral("\r\n");
    QString closing = QStringLiteral("T") + statement.account + QStringLiteral("     ");
    // Gives a plus sign to zero and above; a negative amount already has its minus from
    // `plainAmount`. The opening balance 12345678 becomes "+123456.78".
    const auto signedAmount = [](qint64 minor) {
        return (minor < 0 ? QString() : QStringLiteral("+")) + plainAmount(minor);
    };
    // These amounts are split by blanks and not by fixed columns, so their order carries the
    // meaning: opening, closing, a zero, debit, credit.
    closing += signedAmount(statement.openingMinor) + u' ' + signedAmount(statement.closingMinor()) + u' '
        + signedAmount(0) + u' ' + signedAmount(statement.debitMinor()) + u' '
        + signedAmount(statement.creditMinor());
    out += closing + QStringLiteral("\r\n");
    return out;
}

// What the reader must give for `bankSampleTxt`. That text holds neither the pib nor the company
// name, so the pib is expected empty with its source marked, and no `company_name` is set.
BankMap bankSampleTxtDocument(const BankSampleStatement& statement)
{
    BankMap document = documentHead("txt-otp-hmt-1", statement);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    putTotals(document, statement);
    BankList items;
    for (const BankSampleItem& item : statement.items) {
        BankMap map = baseItem(int(items.size() + 1), item,
                               item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount));
        // Repeats what the 29-character column does to the text: the end is cut, and blanks at the
        // edges cannot be told from padding. This width and the 65 below must change together with
        // those in `bankSampleTxtItemLine`.
        map.set(QStringLiteral("description"), item.description.left(29).trimmed());
        map.set(QStringLiteral("partner_name"), item.partnerName.left(65).trimmed());
        // Expected in ISO form although the line holds "dd/MM/yy"; the XML documents keep the date
        // as their file writes it.
        map.set(QStringLiteral("value_date"), item.valueDate);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        items.push_back(std::move(map));
    }
    document.set(QStringLiteral("items"), std::move(items));
    return document;
}

QString bankSampleGenericXml(const BankSampleStatement& statement)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Izvod>\n<Zaglavlje>");
    out += xmlFields({{QStringLiteral("Racun"), bankSampleHyphenated(statement.account)},
                      {QStringLiteral("BrojIzvoda"), statement.number},
                      {QStringLiteral("DatumIzvoda"), dmy(statement.date, QStringLiteral("."), false)},
                      {QStringLiteral("OznakaValute"), QStringLiteral("RSD")},
                      {QStringLiteral("PIB"), statement.pib},
                      {QStringLiteral("NazivUcesnikaPP"), statement.companyName},
                      {QStringLiteral("PrethodnoStanje"), bankSampleLocalAmount(statement.openingMinor)},
                      {QStringLiteral("NovoStanje"), bankSampleLocalAmount(statement.closingMinor())},
                      {QStringLiteral("DugovniPromet"), bankSampleLocalAmount(statement.debitMinor())},
                      {QStringLiteral("PotrazniPromet"), bankSampleLocalAmount(statement.creditMinor())}});
    out += QStringLiteral("</Zaglavlje>\n");
    int sequence = 0;
    // `arg` is applied to the opening tag alone, before the fields are joined on, so a percent
    // sign in an item's text cannot be taken for a marker.
    for (const BankSampleItem& item : statement.items)
        out += QStringLiteral("<Prom id=\"%1\">").arg(++sequence) + xmlFields(genericItemFields(item))
            + QStringLiteral("</Prom>\n");
    out += QStringLiteral("</Izvod>\n");
    return out;
}

BankMap bankSampleGenericDocument(const BankSampleStatement& statement)
{
    BankMap document = documentHead("xml-Izvod-1", statement);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    putTotals(document, statement);
    BankList items;
    for (const BankSampleItem& item : statement.items) {
        // Taken before the item is appended, so numbering starts at 1 and agrees with the `id`
        // that `bankSampleGenericXml` counts up.
        const int sequence = int(items.size() + 1);
        BankMap map = baseItem(sequence, item, counterparty(item.partnerAccount));
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        map.set(QStringLiteral("value_date"), dmy(item.valueDate, QStringLiteral("."), false));
        // The attribute is expected among the source fields as text, while `sequence` stays a
        // number.
        BankMap fields;
        fields.set(QStringLiteral("id"), QString::number(sequence));
        map.set(QStringLiteral("source_fields"), fieldMap(genericItemFields(item), fields));
        items.push_back(std::move(map));
    }
    document.set(QStringLiteral("items"), std::move(items));
    return document;
}

// Here the header has the bare account and the ISO date, while item dates use dots. The opening
// balance stands before the items inside `Izvrseni`, the closing balance and the sums after them.
QString bankSampleAddikoXml(const BankSampleStatement& statement)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IzvodPravnogLica>\n");
    out += xmlFields({{QStringLiteral("Racun"), statement.account},
                      {QStringLiteral("BrojIzvoda"), statement.number},
                      {QStringLiteral("DatumIzvoda"), statement.date},
                      {QStringLiteral("PIB"), statement.pib},
                      {QStringLiteral("Naziv"), statement.companyName}});
    out += QStringLiteral("\n<Izvrseni>") + xmlElement(QStringLiteral("PrethodniSaldo"), bankSampleLocalAmount(statement.openingMinor))
        + u'\n';
    for (const BankSampleItem& item : statement.items) {
        // The tag is the only place where the item's side is written, as `Iznos` has no sign.
        const QString tag = item.creditMinor > 0 ? QStringLiteral("Priliv") : QStringLiteral("Odliv");
        out += u'<' + tag + u'>' + xmlFields(addikoItemFields(item)) + QStringLiteral("</") + tag + QStringLiteral(">\n");
    }
    out += xmlFields({{QStringLiteral("SALDO"), bankSampleLocalAmount(statement.closingMinor())},
                      {QStringLiteral("SumaOdliva"), bankSampleLocalAmount(statement.debitMinor())},
                      {QStringLiteral("SumaPriliva"), bankSampleLocalAmount(statement.creditMinor())}});
    out += QStringLiteral("</Izvrseni>\n</IzvodPravnogLica>\n");
    return out;
}

BankMap bankSampleAddikoDocument(const BankSampleStatement& statement)
{
    BankMap document = documentHead("xml-addiko-1", statement);
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    document.set(QStringLiteral("currency"), "RSD");
    putTotals(document, statement);
    BankList items;
    for (const BankSampleItem& item : statement.items) {
        BankMap map = baseItem(int(items.size() + 1), item, counterparty(item.partnerAccount));
        // Replaces the plain description from `baseItem` with the text of `Svrha`, code included.
        // `payment_code` still holds the code on its own.
        map.set(QStringLiteral("description"), addikoPurpose(item));
        map.set(QStringLiteral("value_date"), dmy(item.valueDate, QStringLiteral("."), false));
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        map.set(QStringLiteral("source_fields"), fieldMap(addikoItemFields(item)));
        items.push_back(std::move(map));
    }
    document.set(QStringLiteral("items"), std::move(items));
    return document;
}

namespace {

// Keeps the fields flat, as `source_fields` expects them; `bankSampleIntesaXml` does the nesting.
// The amount has no sign, so `benefit` tells the side.
QList<XmlField> intesaItemFields(const BankSampleItem& item)
{
    const bool credit = item.creditMinor > 0;
    return {{QStringLiteral("benefit"), credit ? QStringLiteral("credit") : QStringLiteral("debit")},
            {QStringLiteral("trnamt"), plainAmount(credit ? item.creditMinor : item.debitMinor)},
            {QStringLiteral("payeeinfo"), item.partnerName},
            {QStringLiteral("payeeaccountinfo"), item.partnerAccount},
            {QStringLiteral("purpose"), item.description},
            {QStringLiteral("purposecode"), item.paymentCode},
            {QStringLiteral("payeerefnumber"), item.reference},
            {QStringLiteral("dtavail"), intesaDate(item.valueDate)}};
}

} // namespace

QString bankSampleIntesaXml(const BankSampleStatement& statement)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<stmtrslist><stmtrs>");
    out += xmlFields({{QStringLiteral("curdef"), QStringLiteral("RSD")},
                      {QStringLiteral("acctid"), statement.account},
                      {QStringLiteral("stmtnumber"), statement.number}});
    out += QStringLiteral("\n<trnlist count=\"%1\">\n").arg(statement.items.size());
    for (const BankSampleItem& item : statement.items) {
        QString fields;
        // Nesting depends on matching the names set in `intesaItemFields`; renaming one there
        // without changing it here would write that field as a plain element.
        for (const XmlField& field : intesaItemFields(item)) {
            // The partner's name and account sit in blocks of their own.
            if (field.name == QLatin1String("payeeinfo"))
                fields += QStringLiteral("<payeeinfo>") + xmlElement(QStringLiteral("name"), field.text)
                    + QStringLiteral("</payeeinfo>");
            else if (field.name == QLatin1String("payeeaccountinfo"))
                fields += QStringLiteral("<payeeaccountinfo>") + xmlElement(QStringLiteral("acctid"), field.text)
                    + QStringLiteral("</payeeaccountinfo>");
            else
                fields += xmlElement(field.name, field.text);
        }
        out += QStringLiteral("<stmttrn>") + fields + QStringLiteral("</stmttrn>\n");
    }
    // The closing balance is the only total this format holds; opening balance and turnovers are
    // not written.
    out += QStringLiteral("</trnlist>\n<ledgerbal>") + xmlElement(QStringLiteral("balamt"), plainAmount(statement.closingMinor()))
        + xmlElement(QStringLiteral("dtasof"), intesaDate(statement.date)) + QStringLiteral("</ledgerbal>");
    out += QStringLiteral("<extension>") + xmlElement(QStringLiteral("PID"), statement.pib)
        + xmlElement(QStringLiteral("companyname"), statement.companyName) + QStringLiteral("</extension>");
    out += QStringLiteral("</stmtrs></stmtrslist>\n");
    return out;
}

BankMap bankSampleIntesaDocument(const BankSampleStatement& statement)
{
    BankMap document = documentHead("xml-intesa-1", statement);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    putTotals(document, statement);
    BankList items;
    for (const BankSampleItem& item : statement.items) {
        BankMap map = baseItem(int(items.size() + 1), item, counterparty(item.partnerAccount));
        map.set(QStringLiteral("value_date"), intesaDate(item.valueDate));
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        map.set(QStringLiteral("source_fields"), fieldMap(intesaItemFields(item)));
        items.push_back(std::move(map));
    }
    document.set(QStringLiteral("items"), std::move(items));
    // Names the totals that have no element in the XML and must be worked out from the items:
    // opening = closing - credit + debit, in the sample of three 12369535 - 23957 + 100 =
    // 12345678.
    document.set(QStringLiteral("derived_fields"),
                 BankList{BankValue("opening_minor"), BankValue("debit_minor"), BankValue("credit_minor")});
    return document;
}

// Turns the text into file bytes. UTF-8 without a mark and Windows-1250 start directly with the
// text; the other encodings put a byte order mark first.
QByteArray bankSampleEncode(const QString& text, BankSampleEncoding encoding)
{
    switch (encoding) {
    case BankSampleEncoding::Utf8: return text.toUtf8();
    case BankSampleEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case BankSampleEncoding::Utf16Le:
    case BankSampleEncoding::Utf16Be: {
        const bool little = encoding == BankSampleEncoding::Utf16Le;
        QByteArray out = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        // Goes by 16-bit units and splits them by shifting, so the result does not depend on the
        // machine's byte order. "Š" (0x0160) gives 60 01 in little-endian and 01 60 in big-endian.
        for (QChar c : text) {
            const char low = char(c.unicode() & 0xFF);
            const char high = char(c.unicode() >> 8);
            out.append(little ? low : high);
            out.append(little ? high : low);
        }
        return out;
    }
    case BankSampleEncoding::Windows1250: {
        // The letters the samples use; the tests check the result against iconv.
        static const QList<std::pair<char16_t, char>> table = {
            {u'Š', '\x8A'}, {u'š', '\x9A'}, {u'Ž', '\x8E'}, {u'ž', '\x9E'}, {u'Č', '\xC8'},
            {u'č', '\xE8'}, {u'Ć', '\xC6'}, {u'ć', '\xE6'}, {u'Đ', '\xD0'}, {u'đ', '\xF0'}};
        QByteArray out;
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                out.append(char(c.unicode()));
                continue;
            }
            // A character outside ASCII and the table becomes "?", so a new letter in the samples
            // needs an entry in the table or it is lost without an error.
            char mapped = '?';
            for (const auto& [letter, byte] : table) {
                if (letter == c.unicode())
                    mapped = byte;
            }
            out.append(mapped);
        }
        return out;
    }
    }
    // Reached only by a value that is none of the enumerators; it gives empty bytes.
    return {};
}

} // namespace zuv::test
