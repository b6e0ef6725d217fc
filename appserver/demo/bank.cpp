// The demo firm's bank statements: accounts at three banks, each statement with a one-page PDF of
// its own, stored as an import from the workstation leaves them.

#include "appserver/auto_posting/bank_source.h"
#include "appserver/demo/demo_data.h"
#include "appserver/http/server_state.h"

#include "bank/bank_companion_checks.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "bank/readers/bank_statement.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <stdexcept>

namespace zuv::appserver {

namespace {

// A bank code and a bare party number are enough to write an account: 160 and 100000 give
// 160-0000000100000-00. The same pairs are typed again for partner cards and rules below, so a
// number changed in one place must change in the others.
QString demoAccount(const QString& bank, qint64 party)
{
    return bankAccountWithControl(bank, party);
}

// A PDF of one page with the given lines of text in Helvetica.
QByteArray demoPdf(const QStringList& lines)
{
    // The text starts at height 800 and each T* moves down 14 points, so about 57 lines fit.
    // Nothing wraps or opens a second page.
    QByteArray content = "BT /F1 11 Tf 50 800 Td 14 TL\n";
    for (const QString& line : lines) {
        QByteArray text = line.toLatin1();
        // The backslash must be doubled first. Done last, the step would also double the
        // backslashes just put before the parentheses.
        text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        content += '(' + text + ") Tj T*\n";
    }
    content += "ET\n";
    // An object's number is its place in this list plus one, and the texts count on it: 2 0 R is
    // the page tree, 4 0 R the font, 5 0 R the content. Moving or inserting an object means
    // renumbering these references.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's first byte. The first
        // offset is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free one, so five objects give a count of 6 here and in /Size. Each entry
    // must be exactly 20 bytes, hence the ten-digit offsets and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// One movement on a statement, in hundredths; each demo row fills either debit or credit and
// leaves the other 0. The pointers refer to string literals, and name and description hold UTF-8.
struct DemoItem
{
    const char* name;
    QString account;
    const char* description;
    const char* code;
    // Owned: the references are built from the year.
    QByteArray reference;
    qint64 debit;
    qint64 credit;
};

// The closing balance is not kept here: demoStatementFiles works it out from opening and the
// items. The date is in ISO form, which the XML takes as it stands and the PDF text reformats.
struct DemoStatement
{
    QString account;
    QString number;
    QString date;
    qint64 opening;
    QList<DemoItem> items;
    bool posted;
};

// An amount as a statement prints it: 12500,00 with points between thousands.
QString printed(qint64 minor)
{
    const qint64 whole = std::llabs(minor) / 100;
    QString digits = QString::number(whole);
    // Points go in from the right, so one already set does not shift the places still to come:
    // 1234567 becomes 1234.567, then 1.234.567. Stopping at 0 keeps 500 free of a leading point.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    // The sign comes from minor and not from whole, so -50 prints as -0,50 although whole is 0.
    return (minor < 0 ? QStringLiteral("-") : QString()) + digits + u',' + QStringLiteral("%1").arg(std::llabs(minor) % 100, 2, 10, QChar(u'0'));
}

// An amount as the bank's XML export writes it: 12500.00.
QString exported(qint64 minor)
{
    // The hundredths are padded to two digits: 12305 gives 123.05.
    return QString::number(minor / 100) + u'.' + QStringLiteral("%1").arg(std::llabs(minor) % 100, 2, 10, QChar(u'0'));
}

QString element(const char* name, const QString& value)
{
    // Both values go in with one arg call, so a %1 inside value stays plain text. Only value is
    // escaped; name must already be a valid tag name.
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), value.toHtmlEscaped());
}

QList<DemoStatement> demoStatements(const QString& year)
{
    // partnerA and sharedPayer are also written on partner cards, and partnerA, partnerB and
    // bankFees have recognition rules. The account in unknown gets neither a card nor a rule in
    // the functions below.
    const QString partnerA = demoAccount(QStringLiteral("160"), 100000);
    const QString partnerB = demoAccount(QStringLiteral("205"), 5500000);
    const QString unknown = demoAccount(QStringLiteral("170"), 4400123);
    const QString bankFees = demoAccount(QStringLiteral("325"), 9300000001);
    const QString sharedPayer = demoAccount(QStringLiteral("160"), 4100041);
    // Statements 1 and 4 belong to one account and follow on: 25000000 + 1250000 - 480000 =
    // 25770000, the opening of number 4. A changed amount in the first needs a changed opening in
    // the second.
    const QList<DemoStatement> statements{
        {demoAccount(QStringLiteral("160"), 600000123),
         QStringLiteral("1"),
         year + QStringLiteral("-01-15"),
         25000000,
         {{"Agro Bačka d.o.o.", partnerA, "Uplata po računu 12", "189", "97 12-" + year.toLatin1(), 0, 1250000},
          {"Mlekara Zlatibor d.o.o.", partnerB, "Plaćanje fakture 3", "221", "3/" + year.toLatin1(), 480000, 0}},
         true},
        {demoAccount(QStringLiteral("205"), 700000456),
         QStringLiteral("2"),
         year + QStringLiteral("-02-03"),
         8000000,
         {{"Agro Bačka d.o.o.", partnerA, "Uplata avansa", "189", "", 0, 300000},
          {"Nepoznat uplatilac", unknown, "Uplata", "289", "", 0, 12345},
          {"Banka", bankFees, "Provizija banke", "221", "", 100, 0}},
         false},
        {demoAccount(QStringLiteral("325"), 800000789),
         QStringLiteral("7"),
         year + QStringLiteral("-03-10"),
         1500000,
         {{"Mlekara Zlatibor d.o.o.", partnerB, "Plaćanje fakture 9", "221", "9/" + year.toLatin1(), 250000, 0}},
         false},
        // A payer whose account two partners' cards name: the statement asks which partner paid
        // and offers their open invoices, suggesting the one of the amount.
        {demoAccount(QStringLiteral("160"), 600000123),
         QStringLiteral("4"),
         year + QStringLiteral("-02-24"),
         25770000,
         {{"Trgovinski lanac d.o.o.", sharedPayer, "Uplata po računu", "189", "", 0, 1440000}},
         false},
    };
    return statements;
}

// A missing key and a value that is not text both give an empty string, so the caller cannot tell
// them apart.
QString textOfDocument(const BankMap& document, const char* key)
{
    const BankValue* value = document.find(QString::fromLatin1(key));
    return value && value->isText() ? value->text() : QString();
}

// The PDF of a statement as a bank prints it (its date as dd.mm.yyyy, amounts with a decimal
// comma), the bank's XML export beside it, and the reading the workstation takes from the two:
// the export read by the statement readers and confirmed by the PDF's text, as an import leaves it.
DemoBankStatementFiles demoStatementFiles(const DemoStatement& s, const QString& firmPib, const QString& firmName)
{
    qint64 debit = 0, credit = 0;
    for (const DemoItem& item : s.items) {
        debit += item.debit;
        credit += item.credit;
    }
    // For statement 2 this is 8000000 + 312345 - 100 = 8312245. The PDF and the XML print the same
    // sums, so their totals agree.
    const qint64 closing = s.opening + credit - debit;
    const QString shownDate = QDate::fromString(s.date, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
    // The labels do without Serbian letters because demoPdf converts to Latin-1, which has no č or
    // ž. Partner names and descriptions therefore go into the XML alone, which is UTF-8.
    QStringList lines{QStringLiteral("Izvod br. ") + s.number + QStringLiteral(" racuna ") + s.account,
                      QStringLiteral("Datum ") + shownDate + QStringLiteral(", PIB ") + firmPib,
                      QStringLiteral("Prethodno stanje ") + printed(s.opening) + QStringLiteral("  Duguje ") + printed(debit),
                      QStringLiteral("Potrazuje ") + printed(credit) + QStringLiteral("  Novo stanje ") + printed(closing)};
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Izvod><Zaglavlje>") + element("Racun", s.account)
        + element("BrojIzvoda", s.number) + element("DatumIzvoda", s.date) + element("PIB", firmPib) + element("NazivFirme", firmName)
        + element("PrethodnoStanje", exported(s.opening)) + element("NovoStanje", exported(closing))
        + element("DugovniPromet", exported(debit)) + element("PotrazniPromet", exported(credit)) + QStringLiteral("</Zaglavlje>");
    for (const DemoItem& item : s.items) {
        lines.append(item.account + QStringLiteral("  ") + printed(item.debit) + QStringLiteral("  ") + printed(item.credit));
        xml += QStringLiteral("<Prom>") + element("NazivNal", QString::fromUtf8(item.name)) + element("RacunNal", item.account)
            + element("Opis", QString::fromUtf8(item.description)) + element("SifraPlacanja", QString::fromLatin1(item.code))
            + element("Poziv", QString::fromLatin1(item.reference)) + element("IznosDug", exported(item.debit))
            + element("IznosPot", exported(item.credit)) + element("DatumValute", s.date) + QStringLiteral("</Prom>");
    }
    xml += QStringLiteral("</Izvod>\n");
    DemoBankStatementFiles files;
    files.pdf = demoPdf(lines);
    files.companionXml = xml.toUtf8();
    const QString name = s.account + QStringLiteral(".PDF");
    const QList<BankPdfPage> pages = loadBankPdfBytes(files.pdf, name);
    QString note;
    try {
        // The reader is expected to refuse this PDF, and its message becomes the note for the
        // reading built from the XML. If it accepted the PDF there would be no note, so the
        // logic_error, which the catch below does not take, ends the demo.
        BankPdfReader::read(pages);
        throw std::logic_error("the demo's statement PDF is read by a bank's layout");
    } catch (const BankFormatError& unreadable) {
        note = unreadable.message();
    }
    BankMap document = BankCompanionChecks::standInFrom(files.companionXml, false, pages, note).document();
    document.set(QStringLiteral("pib_source"), "COMPANION");
    // Hashed over the same bytes that files.pdf hands back, so the pdf_sha256 stored with a
    // statement belongs to the PDF stored beside it.
    document.set(QStringLiteral("pdf_sha256"),
                 QString::fromLatin1(QCryptographicHash::hash(files.pdf, QCryptographicHash::Sha256).toHex()));
    files.document = std::move(document);
    return files;
}

} // namespace

// Taking one digit at a time keeps the remainder below 97, so no wide integer is needed. bank must
// have three digits, as the result is cut after the third, and party at most 13: arg pads a short
// number but does not shorten a long one.
QString bankAccountWithControl(const QString& bank, qint64 party)
{
    const QString base = bank + QStringLiteral("%1").arg(party, 13, 10, QLatin1Char('0'));
    int rest = 0;
    for (const QChar digit : base + QStringLiteral("00"))
        rest = (rest * 10 + digit.digitValue()) % 97;
    // The whole number with its control leaves 1 when divided by 97. Bank 325 with party 800000789
    // leaves 21 and gets 77. The outer % 97 turns 97 into 0: bank 160 with party 100000 leaves 1
    // and gets 00.
    const int control = (98 - rest) % 97;
    return base.left(3) + u'-' + base.mid(3) + u'-' + QStringLiteral("%1").arg(control, 2, 10, QLatin1Char('0'));
}

// The partner cards must already be in db, since the updates change nothing where a card is
// missing. The column checks skip a step whose SQL would name a column the table lacks.
void addDemoBankStatements(sql::Database& db, const QString& year, const QString& firmPib, const QString& firmName)
{
    ensureBankStatementTables(db);
    const QList<DemoStatement> statements = demoStatements(year);
    const QString partnerA = demoAccount(QStringLiteral("160"), 100000);
    const QString sharedPayer = demoAccount(QStringLiteral("160"), 4100041);
    // A partner card names its bank account: a payment from it is recognised without a rule.
    if (db.columns(QStringLiteral("s_pp")).contains(QStringLiteral("zirorac"))) {
        // Partner codes are text, right-aligned with spaces to five places; a bare 3 would match
        // no card.
        db.execute(QStringLiteral("UPDATE s_pp SET zirorac = ? WHERE sifra = ?"), {partnerA, QStringLiteral("    3")});
        db.execute(QStringLiteral("UPDATE s_pp SET zirorac = ? WHERE sifra IN ('   42', '   43')"), {sharedPayer});
    }
    // A partner with a second account at another bank, and the employees' account whose
    // subanalytics are the firm's employees (AMG group RAD) rather than business partners.
    if (db.columns(QStringLiteral("s_pp")).contains(QStringLiteral("zirorac2"))
        && db.columns(QStringLiteral("s_kp")).contains(QStringLiteral("amg"))
        && db.columns(QStringLiteral("s_sub")).contains(QStringLiteral("tip"))) {
        const qint64 rev = ServerState::nextRevision(db);
        db.execute(QStringLiteral("UPDATE s_pp SET zirorac2 = ?, _rev = ? WHERE sifra = ?"),
                   {demoAccount(QStringLiteral("265"), 3300000), rev, QStringLiteral("    3")});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, amg, _rev) VALUES('2290', ?, 'RAD', ?)"),
                   {QStringLiteral("Potraživanja od zaposlenih"), rev});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_sub(sifra, naziv, tip, _rev) VALUES('001', ?, 'RAD', ?), ('002', ?, 'RAD', ?)"),
                   {QStringLiteral("Petar Petrović"), rev, QStringLiteral("Jelena Jovanović"), rev});
    }
    const QString at = QDateTime::currentDateTime().toString(Qt::ISODate);
    for (const DemoStatement& s : statements) {
        const DemoBankStatementFiles files = demoStatementFiles(s, firmPib, firmName);
        const BankStatement statement(files.document);
        statement.validate(year, firmPib);
        // OR IGNORE leaves a row already stored as it is. A posted statement names kind 10 and its
        // own number, so statement 1 points at 10/1, which fillFirmYear writes into f_nalog.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO bank_statements(account, year, number, statement_date, basename, document_json,"
                                  " content_sha256, pdf_base64, pdf_sha256, source, created, changed, oper_id, posted_vnal,"
                                  " posted_nalog) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {statement.account(), statement.year(), statement.number(), statement.date(), statement.basename(),
                    QString::fromUtf8(bankJson(statement.document())), statement.digest(), QString::fromLatin1(files.pdf.toBase64()),
                    textOfDocument(files.document, "pdf_sha256"), QStringLiteral("DROP"), at, at, QStringLiteral("00"),
                    s.posted ? QStringLiteral("10") : QString(), s.posted ? s.number : QString()});
    }
}

// Builds the files anew from the table above and not from the database; with the same arguments
// the PDFs equal the stored ones.
QList<DemoBankStatementFiles> demoBankStatementFiles(const QString& year, const QString& firmPib, const QString& firmName)
{
    QList<DemoBankStatementFiles> out;
    for (const DemoStatement& s : demoStatements(year))
        out.append(demoStatementFiles(s, firmPib, firmName));
    return out;
}

void addDemoBankSettings(sql::Database& central, const QString& userId, const QString& firmId)
{
    ensureBankSettingsTable(central);
    // A rule carries all eight keys, and a condition it does not use is an empty string, not a
    // missing key.
    const auto rule = [](const QString& account, const char* ledger, const char* partner, const char* code, const char* reference,
                         const char* description, const char* comment) {
        return QJsonObject{{"account", account}, {"ledger", ledger}, {"partner", partner}, {"payment_code", code},
                           {"reference", reference}, {"description", description}, {"collective", ""}, {"comment", comment}};
    };
    // These are the three accounts the demo statements are drawn on, so each statement has an
    // entry here.
    const QJsonArray accounts{
        QJsonObject{{"account", demoAccount(QStringLiteral("160"), 600000123)}, {"vnal", "10"}, {"ledger", "2410"}, {"customer_ledger", "2020"}, {"supplier_ledger", "4350"}},
        QJsonObject{{"account", demoAccount(QStringLiteral("205"), 700000456)}, {"vnal", "10"}, {"ledger", "2410"}, {"customer_ledger", "2020"}, {"supplier_ledger", "4350"}},
        QJsonObject{{"account", demoAccount(QStringLiteral("325"), 800000789)}, {"vnal", "10"}, {"ledger", "2410"}, {"customer_ledger", "2020"}, {"supplier_ledger", "4350"}}};
    const QJsonArray firmRules{rule(demoAccount(QStringLiteral("160"), 100000), "2020", "    1", "189", "97 *", "", "Kupac, uplate po računima"),
                               rule(demoAccount(QStringLiteral("325"), 9300000001), "2410", "", "221", "", "Provizija", "Troškovi banke")};
    const QJsonArray userRules{rule(demoAccount(QStringLiteral("205"), 5500000), "4350", "    2", "", "", "", "Dobavljač")};
    // others is taken by value, so the prepend changes a copy and BANK stands first in either
    // scope.
    const auto document = [](const QJsonObject& values, QJsonArray others) {
        others.prepend(QJsonObject{{"section", "BANK"}, {"values", values}});
        return QString::fromUtf8(QJsonDocument(others).toJson(QJsonDocument::Compact));
    };
    // Both scopes hold every section: the firm's own values, and the user's standard ones that
    // hold where a firm keeps none.
    const QJsonArray userStandard{QJsonObject{{"section", "SEF"}, {"values", QJsonObject{{"client_no_vat", false}}}}};
    central.execute(QStringLiteral("INSERT OR IGNORE INTO ap_settings(scope, owner, revision, rules_json) VALUES('FIRM', ?, 1, ?)"),
                    {firmId, document({{"accounts", accounts}, {"recognition", firmRules}}, demoAutoPostingFirmSections())});
    central.execute(QStringLiteral("INSERT OR IGNORE INTO ap_settings(scope, owner, revision, rules_json) VALUES('USER', ?, 1, ?)"),
                    {userId, document({{"recognition", userRules}}, userStandard)});
}

} // namespace zuv::appserver
