// The e-invoice record, its write path into the local table and the UBL readers, case by case.
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"

#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

using namespace zuv;

namespace {

// QVariantMap compares names by exact case, so "Pib" and "pib" can stand side by side in one
// record, while an exact repeat keeps the later value.
QVariantMap map(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap m;
    for (const auto& [k, v] : entries)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

QByteArray fixture(const char* name)
{
    // A fixture that cannot be opened yields empty bytes. The UBL readers then return empty
    // results, so a wrong name shows up as failed expectations on the content and not as a file
    // error.
    QFile f(test::sourceDir() + QStringLiteral("/appserver/resources/sef/%1.xml").arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names that make up a row's identity, in this order. The identity text is a JSON array of
// their values, as in ["M","S","1"], so reordering the list changes every expected identity.
const QStringList kIndex{QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")};

} // namespace

TEST(EracRow, ServerAndLocalRowsReadAlike)
{
    // The server spelling uses INVOICE_ID and invoice_no where the local table uses id and brdok.
    // The spaces around 42 and the small "i" check that the id is trimmed and the box is read in
    // either case.
    const EracRow server = EracRow::fromJson(map({{"INVOICE_ID", " 42 "}, {"invoice_no", "F-1"}, {"BOX", "i"}}));
    const EracRow local = EracRow::fromJson(map({{"id", "42"}, {"brdok", "F-1"}, {"box", "O"}}));
    EXPECT_EQ(server.invoiceId, local.invoiceId);
    EXPECT_EQ(server.invoiceNo, local.invoiceNo);
    EXPECT_EQ(server.direction, QStringLiteral("IN"));
    EXPECT_EQ(local.direction, QStringLiteral("OUT"));
    // VAT records of the register (S individual, T input-VAT, Z summary) are neither received nor sent invoices.
    for (const char* box : {"S", "T", "Z", "s"})
        EXPECT_EQ(EracRow::fromJson(map({{"id", "42"}, {"box", box}})).direction, QString()) << box;
    // With true as the second argument the id keeps its spaces, whereas the reads above, without
    // it, trim the same text to 42.
    EXPECT_EQ(EracRow::fromJson(map({{"id", " 42 "}}), true).invoiceId, QStringLiteral(" 42 "));
}

TEST(EracRow, ANameInAnyCaseReadsTheSameAndTheFirstFilledNameWins)
{
    // Lower-case rows take a faster road than rows with upper-case names: both read alike.
    const EracRow lower = EracRow::fromJson(map({{"invoice_no", ""}, {"brdok", "F-2"}, {"naziv", "Kupac"}, {"id", "7"}, {"iznos", "1.50"}}));
    // The empty INVOICE_NO stands beside a filled BRDOK, so the number must come from the second
    // name. An empty text counts as not given, in both spellings.
    const EracRow upper = EracRow::fromJson(map({{"INVOICE_NO", ""}, {"BRDOK", "F-2"}, {"Naziv", "Kupac"}, {"ID", "7"}, {"IZNOS", "1.50"}}));
    for (const EracRow* r : {&lower, &upper}) {
        EXPECT_EQ(r->invoiceNo, QStringLiteral("F-2"));
        EXPECT_EQ(r->partnerName, QStringLiteral("Kupac"));
        EXPECT_EQ(r->invoiceId, QStringLiteral("7"));
        // The stored text has a decimal dot and the shown one a decimal comma, always with two
        // places.
        EXPECT_EQ(r->amountText(), QStringLiteral("1,50"));
    }
    // The same lower-case record read many times keeps every field.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(EracRow::fromJson(map({{"brdok", "F-3"}, {"komentar", "x"}})).comment, QStringLiteral("x"));
}

TEST(EracRow, AmountsStampsDatesAndTexts)
{
    // The first case mixes a thousands dot with a decimal comma and counts as no amount, and so do
    // the empty text and "x". A currency is appended only when given, and 1234567.891 is cut to
    // two places with dots between the thousands.
    struct Case
    {
        const char* amount;
        const char* currency;
        const char* text;
    } const amounts[] = {{"1.234,50", "", ""}, {"12,5", "EUR", "12,50 EUR"}, {" 7 ", "", "7,00"}, {"3180", "RSD", "3.180,00 RSD"},
                         {"1234567.891", "", "1.234.567,89"}, {"", "", ""}, {"x", "", ""}};
    for (const Case& c : amounts)
        EXPECT_EQ(EracRow::fromJson(map({{"iznos", c.amount}, {"currency", c.currency}})).amountText(), QString::fromUtf8(c.text)) << c.amount;

    // ST_50 wins over st_40 because its moment is later. The st_90 stamp names an even later day
    // but has only 12 digits, without seconds, and it is not chosen.
    const EracRow stamped = EracRow::fromJson(map({{"st_40", "2026-03-02 10:00:00"}, {"ST_50", "20260303111213"}, {"st_90", "202603041112"}}));
    EXPECT_EQ(stamped.statusTimestamp, QStringLiteral("20260303111213"));
    EXPECT_EQ(stamped.statusTimestampText, QStringLiteral("03.03.2026. 11:12:13"));

    // The two formatters differ in the closing dot: formatDateTime writes 02.03.2026. and
    // formatDate writes 02.03.2026 for the same eight digits.
    EXPECT_EQ(EracRow::formatDateTime(QStringLiteral("20260302")), QStringLiteral("02.03.2026."));
    EXPECT_EQ(EracRow::formatDate(QStringLiteral("20260302")), QStringLiteral("02.03.2026"));
    EXPECT_EQ(EracRow::formatDate(QStringLiteral("2026-03-02")), QStringLiteral("02.03.2026"));
    // A text in neither of the two accepted date forms comes back unchanged, so a date that is
    // already in display form survives a second formatting.
    EXPECT_EQ(EracRow::formatDate(QStringLiteral("2.3.2026")), QStringLiteral("2.3.2026"));
    EXPECT_EQ(EracRow::formatDateTime(QStringLiteral("2.3.2026")), QStringLiteral("2.3.2026"));

    // A known code gets its name whether or not it is in brackets, an unknown one such as (999)
    // stays bare, zero means no subject in either form, and free text passes through.
    struct Subject
    {
        const char* subject;
        const char* shown;
    } const subjects[] = {{"380", "(380) Račun"}, {"(380)", "(380) Račun"}, {"(999)", "(999)"}, {"0", ""}, {"(0)", ""}, {"Avans", "Avans"}};
    for (const Subject& s : subjects)
        EXPECT_EQ(EracRow::fromJson(map({{"subject", s.subject}})).subjectDisplay(), QString::fromUtf8(s.shown)) << s.subject;
    // A filled code decides the subject even though predmet holds a text of its own.
    EXPECT_EQ(EracRow::fromJson(map({{"code", "380"}, {"predmet", "ir"}})).subject, QStringLiteral("(380) Račun"));
    EXPECT_EQ(EracRow::fromJson(map({{"status", "NEW"}})).statusText, QStringLiteral("Poslat"));
    // Status names are matched by exact case, so "new" is shown as it came, unlike field names,
    // which are read in any case.
    EXPECT_EQ(EracRow::fromJson(map({{"status", "new"}})).statusText, QStringLiteral("new"));
    EXPECT_EQ(EracRow::fromJson(map({{"pib", "123"}, {"naziv", "Kupac"}})).partnerPibText(), QStringLiteral("123, Kupac"));
}

TEST(EracLocalIdentity, MergesLinksAndRefusesTwoDifferentOnes)
{
    // Row a carries VNAL as an empty text inside raw_json, and b has the filled link as a column.
    // The merge has to fill both places, as an empty link does not conflict with a filled one.
    const QVariantMap a = map({{"eserv", "M"}, {"box", "I"}, {"id", "1"}, {"raw_json", R"({"VNAL":"","x":1})"}});
    const QVariantMap b = map({{"eserv", "M"}, {"box", "I"}, {"id", "1"}, {"vnal", "20"}, {"nalog", "7"}});
    const QList<QVariantMap> merged = uniqueEracReplicaRows({a, b}, kIndex);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].value("vnal").toString(), QStringLiteral("20"));
    EXPECT_EQ(merged[0].value("nalog").toString(), QStringLiteral("7"));
    // The value lands under the spelling already present in raw_json, VNAL in capitals, and does
    // not add a second lower-case key.
    EXPECT_TRUE(merged[0].value("raw_json").toString().contains(QStringLiteral("\"VNAL\":\"20\"")));

    // Two filled values that differ, 7 and 8, cannot be merged without losing a posting link, so
    // this pair must be refused and the message must name the column.
    QVariantMap c = b;
    c.insert(QStringLiteral("nalog"), QStringLiteral("8"));
    try {
        uniqueEracReplicaRows({b, c}, kIndex);
        // FAIL records the failure and returns from the test. It throws no AppError, so the
        // handler below cannot swallow it.
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dokument 1 ima različite veze knjiženja (nalog)."));
    }
    // Fiscal rows and unknown boxes have no identity; the VAT records' boxes S, T and Z keep theirs;
    // an unreadable raw_json passes unchanged.
    EXPECT_FALSE(eracReplicaIdentity(map({{"eserv", "F"}, {"box", "I"}, {"id", "1"}}), kIndex));
    EXPECT_FALSE(eracReplicaIdentity(map({{"eserv", "M"}, {"box", "X"}, {"id", "1"}}), kIndex));
    for (const char* box : {"S", "T", "Z"})
        EXPECT_EQ(eracReplicaIdentity(map({{"eserv", "M"}, {"box", box}, {"id", "1"}}), kIndex),
                  QStringLiteral("[\"M\",\"%1\",\"1\"]").arg(QLatin1String(box))) << box;
    EXPECT_EQ(mergeEracReplicaRows({map({{"raw_json", "{broken"}})}).value("raw_json").toString(), QStringLiteral("{broken"));
}

TEST(EracLocalIdentity, ABatchWithARowWithoutIdLeavesNothing)
{
    // An in-memory database lives as long as this connection, so each test starts from an empty
    // one and leaves nothing on disk.
    sql::Database db(QStringLiteral(":memory:"));
    QStringList columns;
    // Every column defaults to an empty text, so a row may leave names out. Only auto is unique in
    // this table: the schema itself does not stop two rows with the same eserv, box and id.
    for (const QString& c : eracLocalColumns())
        columns.append(c + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("CREATE TABLE erac(%1, PRIMARY KEY(auto))").arg(columns.join(u',')));
    // The row without an id stands last, after two rows that could be written. That makes the
    // count of zero below say something about the whole batch.
    const QList<QJsonObject> rows{{{"eserv", "M"}, {"box", "I"}, {"id", "1"}, {"auto", "1"}},
                                  {{"eserv", "M"}, {"box", "I"}, {"id", "2"}, {"auto", "2"}},
                                  {{"eserv", "M"}, {"box", "I"}, {"id", ""}, {"auto", "3"}}};
    try {
        // The transaction is declared inside the try block, so unwinding destroys it, uncommitted,
        // before the handler and the count query run.
        sql::Transaction tx(db);
        applyEracLocalRows(db, rows, kIndex);
        tx.commit();
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ERAC zapis nema potpuni identitet."));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM erac")), QStringLiteral("0"));
    {
        // The same database accepts a new transaction after the failed one. The second call
        // repeats id 2 with a status, so it has to update that row and leave the count at two.
        sql::Transaction tx(db);
        applyEracLocalRows(db, rows.mid(0, 2), kIndex);
        applyEracLocalRows(db, {{{"eserv", "M"}, {"box", "I"}, {"id", "2"}, {"auto", "2"}, {"status", "50"}}}, kIndex);
        tx.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM erac")), QStringLiteral("2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM erac WHERE id = '2'")), QStringLiteral("50"));
    // An update must reach raw_json as well as the status column, or the stored record and its
    // columns would disagree.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT raw_json FROM erac WHERE id = '2'")).contains(QStringLiteral("\"status\":\"50\"")));
    try {
        // The fiscal path has a check of its own: this row, with eserv M, is refused with a
        // different message from the one for a missing identity.
        applyFiscalReplicaRows(db, {{{"eserv", "M"}, {"box", "I"}, {"id", "9"}}}, kIndex);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neispravan ERAC odgovor fiskalnog snimanja."));
    }
}

TEST(EracLocalIdentity, ADeltaWritesEachRowAsItWouldBeWrittenAlone)
{
    // Rows with and without a SEF identity, names in either case, posting links as numbers, a
    // name given twice in two cases, and one identity sent twice: a batch stores the very texts
    // that writing the normalised rows one by one stores.
    const QList<QJsonObject> rows{
        {{"eserv", "M"}, {"box", "I"}, {"id", "1"}, {"auto", "1"}, {"VNAL", 20}, {"nalog", "7"}, {"Rbr", 3}, {"x", 1.5}},
        {{"ESERV", "D"}, {"BOX", "O"}, {"ID", "2"}, {"AUTO", "2"}, {"status", "50"}, {"app", ""}, {"naziv", "Kupac „Č”"}},
        {{"eserv", "F"}, {"box", "I"}, {"id", "3"}, {"auto", "3"}, {"vnal", "9"}},
        {{"eserv", "M"}, {"box", "S"}, {"id", "4"}, {"auto", "4"}, {"iznos", "120.50"}},
        {{"eserv", "M"}, {"box", "I"}, {"id", "5"}, {"auto", "5"}, {"Pib", "101"}, {"pib", "102"}, {"raw_json", "ignored"}},
        {{"eserv", "M"}, {"box", "I"}, {"id", "1"}, {"auto", "6"}, {"status", "60"}, {"VNAL", "21"}}};
    // Each call opens a separate in-memory database, so the batch and the one-by-one writes cannot
    // see each other's rows. The pointer lets the factory hand the connection over without moving
    // it.
    const auto table = [] {
        auto db = std::make_unique<sql::Database>(QStringLiteral(":memory:"));
        QStringList columns;
        for (const QString& c : eracLocalColumns())
            columns.append(c + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
        db->execute(QStringLiteral("CREATE TABLE erac(%1, PRIMARY KEY(auto))").arg(columns.join(u',')));
        return db;
    };
    // Without the ordering SQLite may return rows in any order, and the two tables could not be
    // compared as lists.
    const auto dump = [](sql::Database& db) { return db.query(QStringLiteral("SELECT * FROM erac ORDER BY auto")); };
    const auto batch = table();
    applyEracLocalRows(*batch, rows, kIndex);
    const auto alone = table();
    for (const QJsonObject& row : rows)
        upsertEracReplicaRow(*alone, normalizeEracServerRow(row), kIndex);
    const QList<QStringList> written = dump(*batch);
    // Six rows go in and five remain, because the first and the last share the identity M, I, 1
    // although their auto values are 1 and 6. Checking the size first also keeps two empty tables
    // from passing as equal.
    ASSERT_EQ(written.size(), 5);
    EXPECT_EQ(written, dump(*alone));
}

TEST(EracRow, RowsOfOneListReadTheirOwnValues)
{
    // Local rows share their names; each row still reads its own values, and a row with other
    // names (one more, or one in capitals) after them reads its own as well.
    QList<QVariantMap> rows;
    for (int i = 0; i < 3; ++i)
        rows.append(normalizeEracServerRow({{"eserv", "M"}, {"box", "I"}, {"id", QString::number(i)}, {"brdok", QStringLiteral("F-%1").arg(i)},
                                            {"naziv", QStringLiteral("Kupac %1").arg(i)}, {"iznos", QStringLiteral("%1.25").arg(i)}}));
    // This copy of the first row has one name more than the others and a changed naziv. If the
    // reader reused the name positions of the earlier rows, it would pick up a neighbouring value
    // here.
    QVariantMap more = rows[0];
    more.insert(QStringLiteral("zzz_extra"), QStringLiteral("x"));
    more.insert(QStringLiteral("naziv"), QStringLiteral("Kupac sa još jednim poljem"));
    rows.append(more);
    rows.append(map({{"INVOICE_ID", "77"}, {"INVOICE_NO", "F-77"}, {"PARTNER", "Veliki kupac"}, {"BOX", "I"}}));
    // An ordinary row follows the two odd ones, so the reader also has to find its way back to the
    // first set of names.
    rows.append(rows[1]);
    QStringList numbers;
    QStringList partners;
    for (const QVariantMap& r : rows) {
        const EracRow row = EracRow::fromJson(r);
        numbers.append(row.invoiceId + u'/' + row.invoiceNo);
        partners.append(row.partnerName);
    }
    // The fourth entry repeats 0/F-0 because the copy kept its id and number. Only its partner
    // name, checked in the next list, tells it apart from the first.
    EXPECT_EQ(numbers, (QStringList{"0/F-0", "1/F-1", "2/F-2", "0/F-0", "77/F-77", "1/F-1"}));
    EXPECT_EQ(partners, (QStringList{"Kupac 0", "Kupac 1", "Kupac 2", "Kupac sa još jednim poljem", "Veliki kupac", "Kupac 1"}));
}

TEST(EracUbl, SummaryTakesThePartnerByDirection)
{
    const QByteArray xml = fixture("invoice_380");
    // One document serves both directions: a sent invoice shows the customer as partner, a
    // received one the supplier.
    const QVariantMap sent = ubl::summary(xml, QStringLiteral("OUT"));
    const QVariantMap received = ubl::summary(xml, QStringLiteral("IN"));
    EXPECT_EQ(sent.value("partner").toString(), QStringLiteral("Maloprodaja Sunce a.d."));
    EXPECT_EQ(received.value("partner").toString(), QStringLiteral("Zuv Demo d.o.o."));
    EXPECT_EQ(sent.value("issueDate").toString(), QStringLiteral("02.03.2026"));
    // Postal code and city come from two elements and are joined with one space.
    EXPECT_EQ(sent.value("partnerPlace").toString(), QStringLiteral("21000 Novi Sad"));
    EXPECT_TRUE(sent.contains("totalAmount"));
    // Neither XML that does not parse nor a document with a DOCTYPE throws. Both give an empty
    // map, which callers treat as no summary.
    EXPECT_TRUE(ubl::summary("<broken", QStringLiteral("OUT")).isEmpty());
    EXPECT_TRUE(ubl::summary("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><Invoice/>", QStringLiteral("OUT")).isEmpty());
    EXPECT_TRUE(ubl::summary(xml, QStringLiteral("OUT")).value("subject").toString() == u"380");
    // The subject is read from InvoiceTypeCode alone, and for this credit note it is expected to
    // be empty although its type is 381.
    EXPECT_TRUE(ubl::summary(fixture("credit_note_381"), QStringLiteral("OUT")).value("subject").toString().isEmpty());
}

TEST(EracUbl, AmountsAdvancesLinesAndAttachments)
{
    const EracAmounts plain = ubl::amounts(fixture("invoice_380"), QStringLiteral("RSD"));
    EXPECT_TRUE(plain.taxInclusiveAmount);
    EXPECT_TRUE(plain.vat20 || plain.vat10);
    EXPECT_FALSE(plain.hasReducedTotals);

    const QByteArray final = fixture("final_with_advance");
    // The final invoice has a ReducedTotals block because an advance was deducted, and the plain
    // invoice above has none.
    const EracAmounts reduced = ubl::amounts(final, QStringLiteral("RSD"));
    EXPECT_TRUE(reduced.hasReducedTotals);
    const QList<EracAdvance> used = ubl::advances(final);
    // The size is asserted, not just expected, because the lines below index the list.
    ASSERT_EQ(used.size(), 1);
    EXPECT_FALSE(used[0].number.isEmpty());
    EXPECT_TRUE(used[0].grossAmount);
    EXPECT_FALSE(used[0].taxes.isEmpty());

    const QList<EracLine> lines = ubl::lines(fixture("invoice_380"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0].ordinal, 1);
    // The field count equals the number of names in lineKeys, so adding or dropping a line field
    // means changing this number too.
    EXPECT_EQ(lines[0].fields.size(), 50);
    EXPECT_FALSE(lines[0].value(QStringLiteral("naziv")).isEmpty());
    // zuv_sifra is a listed field that the XML reader leaves empty. It is filled through
    // withValue, which returns a changed copy.
    EXPECT_EQ(lines[0].withValue(QStringLiteral("zuv_sifra"), QStringLiteral("R1")).value(QStringLiteral("zuv_sifra")), QStringLiteral("R1"));

    const QList<EracAttachment> attached = ubl::attachments(fixture("with_attachment"));
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached[0].name, QStringLiteral("specifikacija.pdf"));
    EXPECT_EQ(attached[1].mime, QStringLiteral("image/png"));
    ASSERT_TRUE(attached[0].bytes);
    EXPECT_TRUE(attached[0].bytes->startsWith("%PDF"));
    EXPECT_TRUE(ubl::hasEmbeddedAttachments(fixture("with_attachment")));
    EXPECT_FALSE(ubl::hasEmbeddedAttachments(fixture("invoice_380")));
    EXPECT_TRUE(ubl::lines("<broken").isEmpty());
    // An unreadable document still gives back the fallback currency, so the caller has one to
    // show.
    EXPECT_EQ(ubl::amounts("<broken", QStringLiteral("EUR")).currency, QStringLiteral("EUR"));
}
