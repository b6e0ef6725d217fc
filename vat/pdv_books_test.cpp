// The pure parts of the VAT page: the books of a result (order, sorting, "U0" amounts, totals,
// money text), the draft store's checks (checksum, scope, period, links, a damaged newest draft
// passed over) and the changed ledger items an approval sends.

#include "vat/books/pdv_books.h"
#include "vat/pdv_book_details.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_calculation_archive.h"
#include "vat/pdv_draft_store.h"
#include "vat/pdv_page.h"

#include "app/export/zuv_export_test_support.h"
#include "legacy/interpreter/zuv_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QProcess>
#include <QScopeGuard>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Read as UTF-8, because the expected titles and messages contain Serbian letters and the middle
// dot.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Parses the decimal text directly, so amounts such as 0.02 reach the tests without going through
// a binary floating point number.
ZuvValue n(const char* text)
{
    return ZuvValue(ZuvNumber::parse(s(text)));
}

ZuvRecord row(std::vector<ZuvRecordData::Field> fields)
{
    return std::make_shared<ZuvRecordData>(std::move(fields));
}

// The field list declares only TIP and RBR, although the rows may carry more fields. Ledger items
// are a separate list, which the approval tests fill and the book tests leave empty.
PdvCalculationResult resultOf(std::vector<ZuvRecord> rows, std::vector<ZuvRecord> ledger = {})
{
    const QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("RBR"), s("N"), 6, 0)};
    return PdvCalculationResult(fields, std::move(rows), std::move(ledger), {}, {});
}

// The book codes in the order in which the books keep them, so a test can compare the order as
// well as the set.
QStringList keys(const PdvBooks& books)
{
    QStringList out;
    for (const auto& [code, rows] : books.rowsByBook)
        out.append(code);
    return out;
}

TEST(PdvBooks, OrderSortingAndFormRows)
{
    // The rows come out of order and with odd codes. " IR " must land in the same book as "IR".
    // Its number 10 must follow 2, although as text "10" would come first. The numbers 2 and 2.00
    // are equal, so rows "a" and "b" show what happens on a tie.
    const PdvCalculationResult result = resultOf({row({{s("TIP"), ZuvValue(s(" IR "))}, {s("RBR"), n("10")}}),
                                                  row({{s("TIP"), ZuvValue(s("UR"))}, {s("RBR"), n("1")}}),
                                                  row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("2")}, {s("BRDOK"), ZuvValue(s("a"))}}),
                                                  row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("2.00")}, {s("BRDOK"), ZuvValue(s("b"))}}),
                                                  row({{s("TIP"), ZuvValue(s("**"))}, {s("RBR"), n("1")}}),
                                                  row({{s("TIP"), ZuvValue(s("  "))}, {s("RBR"), n("1")}}),
                                                  row({{s("TIP"), ZuvValue(s("ZZ"))}, {s("RBR"), n("1")}})});
    const PdvBooks books(result);
    // Books that have rows come first, the unknown "ZZ" among them, and the empty ones follow.
    // That makes fifteen: the fourteen known books and "ZZ". Neither "**" nor the blank code
    // becomes a book.
    EXPECT_EQ(keys(books), (QStringList{s("IR"), s("UR"), s("ZZ"), s("U0"), s("DA"), s("PA"), s("IO"), s("UV"), s("IZ"), s("MP"),
                                        s("PO"), s("SD"), s("SK"), s("TT"), s("XX")}));
    // The column lists keep another order than the rows: "UR" leads although "IR" leads above, and
    // the unknown book is at the end.
    EXPECT_EQ(books.columnsByBook.front().first, s("UR"));
    EXPECT_EQ(books.columnsByBook.back().first, s("ZZ"));
    ASSERT_EQ(books.rows(s("IR")).size(), 3u);
    // On equal numbers the rows keep the order in which they came, "a" before "b"; the row with
    // number 10 is the third.
    EXPECT_EQ(zuvDisplayText(*books.rows(s("IR"))[0]->find(u"BRDOK")), s("a"));
    EXPECT_EQ(zuvDisplayText(*books.rows(s("IR"))[1]->find(u"BRDOK")), s("b"));
    // Two rows stayed outside the books, "**" and the blank one, but only one is kept as a form
    // row.
    EXPECT_EQ(books.formRows.size(), 1u);
    // A code without a title of its own is shown as the code itself.
    EXPECT_EQ(PdvBooks::title(s("ZZ")), s("ZZ"));
    QStringList fields;
    for (const PdvBooks::Column& c : books.columns(s("UR")))
        fields.append(c.field);
    EXPECT_EQ(fields, (QStringList{s("RBR"), s("POPDV_STAV"), s("SEF_VEZE"), s("DAT_PRIJ"), s("BRDOK"), s("DAT_DOK"), s("SA_PDV"), s("OSN18"),
                                   s("PDV18"), s("OSN8"), s("PDV8"), s("NAZIV"), s("PIB"), s("ADRESA"), s("DAT_NAL"), s("NALOG"),
                                   s("RBR_U_NAL"), s("UERR")}));
    // A label depends on the book as well as the field, so the code must be passed along: the same
    // field can be headed differently elsewhere.
    EXPECT_EQ(PdvBooks::label(s("OSN18"), s("IO")), s("PDV opšta 47"));
    EXPECT_EQ(PdvBooks::label(s("BEZ_PDV"), s("TT")), s("Iznos"));
}

TEST(PdvBooks, EmptyResultGivesTheFourteenBooksWithZeroFooters)
{
    const PdvBooks books(resultOf({}));
    EXPECT_EQ(books.rowsByBook.size(), 14u);
    // With no rows the totals line is still there: the word "Ukupno" in the first column and zero
    // money in the six amount columns.
    const QStringList& totals = books.totals(s("IR"));
    EXPECT_EQ(totals.first(), s("Ukupno"));
    EXPECT_EQ(totals.count(s("0,00")), 6);
}

TEST(PdvBooks, DerivedAmountsOfU0)
{
    const struct
    {
        const char *bez, *g, *s8;
        // The bases are what is left after the amount of each rate: 1000 - 200 = 800 and 1000 - 50
        // = 950. A rate with a zero amount gets a base of 0 and not the full 1000, as the first
        // case shows. When both are zero, the whole 500 counts as exempt and nothing as without
        // right.
        const char *noRight, *general, *special, *exempt;
    } cases[] = {{"1000", "200", "0", "1000", "800", "0", "0"},
                 {"1000", "200", "50", "1000", "800", "950", "0"},
                 {"500", "0", "0", "0", "0", "0", "500"}};
    for (const auto& c : cases) {
        const PdvBooks books(resultOf({row({{s("TIP"), ZuvValue(s("U0"))}, {s("RBR"), n("1")}, {s("BEZ_PDV"), n(c.bez)},
                                            {s("NE_PDV18"), n(c.g)}, {s("NE_PDV8"), n(c.s8)}})}));
        const ZuvRecord& r = books.rows(s("U0")).front();
        // Compared as numbers and not as text, so a different count of decimals does not matter.
        // The inputs are printed on failure to tell the cases apart.
        EXPECT_EQ(r->find(u"U0_NO_RIGHT")->number().compareTo(ZuvNumber::parse(s(c.noRight))), 0) << c.bez << c.g << c.s8;
        EXPECT_EQ(r->find(u"U0_BASE_GENERAL")->number().compareTo(ZuvNumber::parse(s(c.general))), 0);
        EXPECT_EQ(r->find(u"U0_BASE_SPECIAL")->number().compareTo(ZuvNumber::parse(s(c.special))), 0);
        EXPECT_EQ(r->find(u"U0_EXEMPT")->number().compareTo(ZuvNumber::parse(s(c.exempt))), 0);
    }
}

TEST(PdvBooks, TotalsAreExactAndShownAsMoney)
{
    const PdvBooks books(resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("1")}, {s("SA_PDV"), n("1.5")}}),
                                   row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("2")}, {s("SA_PDV"), n("2.25")}})}));
    const auto& columns = books.columns(s("IR"));
    // Totals run parallel to the columns, so the field is looked up first and its index is used
    // for the total: 1.5 + 2.25 = 3.75, shown as "3,75".
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == u"SA_PDV")
            EXPECT_EQ(books.totals(s("IR"))[qsizetype(i)], s("3,75"));
    const struct
    {
        const char* value;
        // Two decimals with a comma, and dots between thousands. The third decimal is rounded,
        // 1234567.891 to 1.234.567,89, and -0.001 rounds to zero and must lose its sign.
        const char* shown;
    } money[] = {{"1234567.891", "1.234.567,89"}, {"-1234.5", "-1.234,50"}, {"0", "0,00"}, {"-0.001", "0,00"}, {"999", "999,00"}};
    for (const auto& m : money)
        EXPECT_EQ(PdvBooks::money(ZuvNumber::parse(s(m.value))), s(m.shown)) << m.value;
    // A row number that is text cannot be sorted as a number, so building the books throws and
    // gives no partial result.
    EXPECT_THROW(PdvBooks(resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), ZuvValue(s("x"))}})})), ZuvError);
}

// A snapshot of one ledger item with the key 30 / 1 / 3, an empty mark, a zero amount and the
// fingerprint "f1". The approval tests compare against these values; the draft tests need only the
// firm and the period, which must agree with the scope.
PdvSnapshot snapshotOf(const char* from, const char* to)
{
    ZuvJsonMap parameters;
    parameters.set(s("date_from"), s(from));
    parameters.set(s("date_to"), s(to));
    ZuvJsonMap item;
    item.set(s("VNAL"), s("30"));
    item.set(s("NALOG"), s("1"));
    item.set(s("RBR"), qint64(3));
    item.set(s("POPDV_STAV"), s(""));
    item.set(s("OSN_POR"), s("0"));
    ZuvJsonMap snapshot;
    snapshot.set(s("ok"), true);
    snapshot.set(s("firm_id"), s("00123"));
    snapshot.set(s("pos_god"), s("2026"));
    snapshot.set(s("parameters"), parameters);
    snapshot.set(s("row_fingerprints"), ZuvJsonList{ZuvJsonValue(s("f1"))});
    snapshot.set(s("ledger"), ZuvJsonList{ZuvJsonValue(item)});
    return PdvSnapshot::fromMap(snapshot);
}

// Firm and year are fixed to those of the snapshot above, so a test can vary just the period or
// the operator. A draft is found again only under the same scope.
PdvScope scopeOf(const char* from, const char* to, const char* oper = "00")
{
    return {{s("database"), s("r|db")}, {s("firm"), s("00123")}, {s("year"), s("2026")}, {s("user"), s("10001")},
            {s("operator"), s(oper)},   {s("from"), s(from)},    {s("to"), s(to)}};
}

class PdvDrafts : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Makes a new store on each call, so what a test loads must have come from disk and not from
    // the memory of the store that saved it.
    PdvDraftStore store() const { return PdvDraftStore(m_dir.filePath(s("drafts"))); }
    static PdvCalculationResult result() { return resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("1")}})}); }
};

TEST_F(PdvDrafts, TheNewestValidDraftOfItsScopeComesBackWithTheSameDbf)
{
    const PdvScope scope = scopeOf("2026-01-01", "2026-01-31");
    const PdvCalculationResult r = result();
    // Both drafts have the same scope and result and differ in what they supersede. That value
    // later tells which of them was loaded: none for the first, "7" for the second.
    const QString first = store().save(scope, r, snapshotOf("2026-01-01", "2026-01-31"), {{s("APL/PDV_OBR.IO"), s("ab")}}, std::nullopt);
    const QString second = store().save(scope, r, snapshotOf("2026-01-01", "2026-01-31"), {}, s("7"));
    EXPECT_NE(first, second);
    // The mask leaves only the read bits of group and others, and none of them may be set: a draft
    // is readable by its owner alone.
    EXPECT_EQ(QFileInfo(second).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    PdvDraftStore::Loaded loaded = store().load(scope);
    ASSERT_TRUE(loaded.draft);
    EXPECT_EQ(loaded.draft->supersedes, std::optional<QString>(s("7")));
    // Compared as the complete DBF bytes, because the hash of these bytes identifies a calculation
    // elsewhere.
    EXPECT_EQ(loaded.draft->result.dbf(), r.dbf());
    // Another operator's scope has none.
    EXPECT_FALSE(store().load(scopeOf("2026-01-01", "2026-01-31", "01")).draft);

    // A tampered newest draft is reported and the one before is offered.
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.contains("saved_at"));
    // Only the case of a letter changes, so the length stays the same and writing from the start
    // covers the old content without cutting the file.
    bytes.replace("saved_at", "saved_aT");
    f.seek(0);
    f.write(bytes);
    f.close();
    loaded = store().load(scope);
    ASSERT_TRUE(loaded.draft);
    // The draft without a superseded number is the first one, so the load went back by one. The
    // refused draft is not silent: it is listed once with the checksum message.
    EXPECT_EQ(loaded.draft->supersedes, std::nullopt);
    ASSERT_EQ(loaded.skipped.size(), 1);
    EXPECT_TRUE(loaded.skipped[0].endsWith(s("Lokalni PDV paket nije prošao proveru kontrolnog zbira."))) << loaded.skipped[0].toStdString();
}

// A draft keeps what its calculation ran with, the options and the answers to its questions; a
// draft kept without them (as drafts were before) comes back without them.
TEST_F(PdvDrafts, ADraftKeepsWhatItsCalculationRanWith)
{
    // One question with its answer, kept as an ordered JSON map; the options next to it are plain
    // names with true or false.
    ZuvJsonMap asked;
    asked.set(s("question"), s("Nastaviti obračun?"));
    asked.set(s("answer"), true);
    const PdvRunChoices ran{{{s("lBrisiPOPDV"), true}, {s("lSayNeuPDV"), false}, {s("lTestP"), false}, {s("lTestUP"), true}}, {asked}};
    const struct
    {
        const char* what;
        const char* from;
        const char* to;
        std::optional<PdvRunChoices> kept;
    } cases[] = {
        {"a draft with its options and answers", "2026-01-01", "2026-01-31", ran},
        {"a draft without them", "2026-02-01", "2026-02-28", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case has its own period and so its own scope; the draft of the first case cannot be
        // loaded for the second.
        const PdvScope scope = scopeOf(c.from, c.to);
        store().save(scope, result(), snapshotOf(c.from, c.to), {}, std::nullopt, c.kept);
        const PdvDraftStore::Loaded loaded = store().load(scope);
        ASSERT_TRUE(loaded.draft) << c.what;
        ASSERT_EQ(loaded.draft->ranWith.has_value(), c.kept.has_value()) << c.what;
        if (!c.kept)
            continue;
        EXPECT_EQ(loaded.draft->ranWith->options, c.kept->options) << c.what;
        // The answers are compared as compact JSON text, which also checks that the order of keys
        // and of questions is kept.
        EXPECT_EQ(zuvCompactJson(loaded.draft->ranWith->answers), zuvCompactJson(c.kept->answers)) << c.what;
    }
}

TEST_F(PdvDrafts, DraftsThatLoadWouldRefuseAreNotWritten)
{
    const struct
    {
        const char* what;
        PdvScope scope;
        PdvSnapshot snapshot;
        const char* message;
    } cases[] = {{"snapshot of another period", scopeOf("2026-02-01", "2026-02-28"), snapshotOf("2026-01-01", "2026-01-31"),
                  "Izvorni podaci lokalnog obračuna ne odgovaraju firmi ili periodu."}};
    for (const auto& c : cases) {
        try {
            // The scope says February and the snapshot January. Saving has to find this itself,
            // with the check made before anything is written.
            store().save(c.scope, result(), c.snapshot, {}, std::nullopt);
            ADD_FAILURE() << c.what;
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), s(c.message)) << c.what;
        }
    }
    // Either outcome is accepted, no folder at all or an empty one; what counts is that no file
    // was left behind.
    EXPECT_FALSE(QDir(store().folder()).exists() && !QDir(store().folder()).isEmpty());

    // A draft copied under another scope's key is refused.
    const PdvScope january = scopeOf("2026-01-01", "2026-01-31");
    const QString path = store().save(january, result(), snapshotOf("2026-01-01", "2026-01-31"), {}, std::nullopt);
    EXPECT_THROW(
        {
            try {
                PdvDraftStore::read(path, scopeOf("2026-01-01", "2026-01-31", "01"));
            } catch (const ZuvError& e) {
                // The message is checked inside and the exception thrown on, so the outer check
                // still sees its type. The file is intact here and only the operator differs, so
                // the refusal comes from the scope.
                EXPECT_EQ(e.message(), s("Lokalni PDV obračun pripada drugom kontekstu."));
                throw;
            }
        },
        ZuvError);
    // A linked folder is refused on both sides.
    const QString link = m_dir.filePath(s("linked"));
    // The link leads to the real folder, which by now holds a valid draft for January. Loading
    // therefore fails because of the link and not because nothing is there.
    ASSERT_TRUE(QFile::link(store().folder(), link));
    EXPECT_THROW(PdvDraftStore(link).load(january), ZuvError);
    EXPECT_THROW(PdvDraftStore(link).save(january, result(), snapshotOf("2026-01-01", "2026-01-31"), {}, std::nullopt), ZuvError);
}

TEST(PdvApprovalChanges, OnlyChangedVatFieldsWithTheirFingerprints)
{
    const PdvSnapshot snapshot = snapshotOf("2026-01-01", "2026-01-31");
    // A ledger item with the same key as the one in the snapshot, plus the fields a case wants to
    // change. Another row number makes a key the snapshot does not know.
    const auto item = [](std::vector<ZuvRecordData::Field> extra, const char* rbr = "3") {
        std::vector<ZuvRecordData::Field> f{{s("VNAL"), ZuvValue(s("30"))}, {s("NALOG"), ZuvValue(s("1"))}, {s("RBR"), n(rbr)}};
        for (auto& e : extra)
            f.push_back(std::move(e));
        return row(std::move(f));
    };
    // Nothing changed: the amount zero against a missing or zero amount, the same mark.
    EXPECT_TRUE(PdvPage::changes(snapshot, resultOf({}, {item({{s("OSN_POR"), n("0")}, {s("POPDV_STAV"), ZuvValue(s(""))}})})).empty());
    // Both fields differ from the snapshot, the amount 0 to 1000.50 and the empty mark to "3.2",
    // and yet one item is sent, since changes are grouped by ledger item.
    const ZuvJsonList changed =
        PdvPage::changes(snapshot, resultOf({}, {item({{s("OSN_POR"), n("1000.50")}, {s("POPDV_STAV"), ZuvValue(s("3.2"))}})}));
    ASSERT_EQ(changed.size(), 1u);
    const ZuvJsonMap& c = changed[0].map();
    // The fingerprint comes from the snapshot and ties the change to the state of the item that
    // the calculation read.
    EXPECT_EQ(c.find(s("fingerprint"))->text(), s("f1"));
    EXPECT_EQ(c.find(s("RBR"))->toInteger(), 3);
    // Amounts are sent as text without trailing zeros, 1000.50 as "1000.5", while the row number
    // of the key is sent as an integer.
    EXPECT_EQ(c.find(s("values"))->map().find(s("OSN_POR"))->text(), s("1000.5"));
    EXPECT_EQ(c.find(s("values"))->map().find(s("POPDV_STAV"))->text(), s("3.2"));
    // An amount given as text is always a change.
    EXPECT_EQ(PdvPage::changes(snapshot, resultOf({}, {item({{s("OSN_POR"), ZuvValue(s("0"))}})})).size(), 1u);
    const struct
    {
        const char* rbr;
        bool changes;
        // Row 4 is not in the snapshot and fails even though its mark is the empty one, so the key
        // is checked for unchanged items too. Row 3.5 must not be cut to the existing 3.
        const char* message;
    } failures[] = {{"4", false, "Obračun je proizveo nepoznat GLK ključ."}, {"3.5", true, "Obračun je proizveo nepoznat GLK ključ."}};
    for (const auto& f : failures) {
        try {
            PdvPage::changes(snapshot, resultOf({}, {item({{s("POPDV_STAV"), ZuvValue(s(f.changes ? "3.2" : ""))}}, f.rbr)}));
            ADD_FAILURE() << f.rbr;
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), s(f.message)) << f.rbr;
        }
    }
}

TEST(PdvCalculationArchive, BuiltWithTheRecapitulationVerifiedByPythonAndRestoredOnce)
{
    QTemporaryDir home;
    // Set before the first use of the preferences and unset at the end, so this test's settings
    // belong to its own temporary folder.
    qputenv("APPDATA", home.path().toUtf8());
    ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), home.filePath(s("export"))));
    const PdvCalculationResult r = resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("1")}})});
    // The input holds a pointer to the result, which must live as long as the input. The last
    // value, true here, makes the build demand a recapitulation; the tests below pass false and
    // build without one.
    PdvArchiveInput in{s("00123"), s("101234569"), QDate(2026, 1, 1), QDate(2026, 1, 31), &r, snapshotOf("2026-01-01", "2026-01-31"),
                       {{s("APL/PDV_OBR.IO"), s("ab")}}, true};
    try {
        pdvBuildCalculationArchive(in);
        ADD_FAILURE() << "built without the recapitulation";
    } catch (const ZuvError& e) {
        // The missing recapitulation is reported with its own message, because building an archive
        // never calculates it.
        EXPECT_EQ(e.message(), s("Pre zaključavanja pripremite REKAPITULACIJU ovog obračuna. Arhiviranje je ne obračunava ponovo."));
    }
    // A report of another calculation does not count.
    pdvStorePreparedReport(s("00123"), in.from, in.to, s("Rekapitulacija.pdf"), QByteArray("%PDF old"), QString(64, u'0'));
    // The PDF exists by now, but its side file names another calculation hash, so the build still
    // refuses.
    EXPECT_THROW(pdvBuildCalculationArchive(in), ZuvError);
    // Filed under the same name with the hash of this result's DBF, which is what the build
    // compares. The older PDF and its side file move to the earlier versions.
    pdvStorePreparedReport(s("00123"), in.from, in.to, s("Rekapitulacija.pdf"), QByteArray("%PDF rekap"), pdvSha256(r.dbf()));
    const QByteArray zip = pdvBuildCalculationArchive(in);
    const QString folder = pdvCalculationFolder(s("00123"), in.from, in.to);
    const QString path = folder + s("/obracun.zip");
    ASSERT_TRUE(QFile::exists(path));
    // Building also unpacks a copy, in a folder named after the hash of the whole ZIP, so each
    // different archive gets a folder of its own.
    EXPECT_TRUE(QFile::exists(folder + s("/verzije/") + pdvSha256(zip) + s("/pripremljeni/Rekapitulacija.pdf")));
    // Lets an independent program test the archive; "-t" checks the entries without unpacking them
    // and the exit code 0 means that all are good.
    EXPECT_EQ(QProcess::execute(s("unzip"), {s("-tq"), path}), 0);
    // Checks the format with another implementation. The manifest must be the last entry, have its
    // keys in this order, and list each other entry with size and SHA-256 but not itself. The
    // calculation hash must be that of obracun.dbf within the archive.
    const QString check = s("import sys, zipfile, hashlib, json\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "names = z.namelist()\n"
                            "assert names[-1] == 'manifest.json', names\n"
                            "m = json.loads(z.read('manifest.json'))\n"
                            "assert list(m.keys()) == ['version','firm_id','pib','period','calculation_sha256','created_at','files'], m.keys()\n"
                            "assert m['calculation_sha256'] == hashlib.sha256(z.read('obracun.dbf')).hexdigest()\n"
                            "assert len(m['files']) == len(names) - 1\n"
                            "for n, f in m['files'].items():\n"
                            "    b = z.read(n)\n"
                            "    assert f['sha256'] == hashlib.sha256(b).hexdigest() and f['size'] == len(b), n\n"
                            "assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())\n"
                            "assert 'pripremljeni/Rekapitulacija.pdf' in names and 'izvori/source_hashes.json' in names\n");
    // A failed assert ends Python with a code other than 0, and so does a program that cannot be
    // started, so both fail the test.
    EXPECT_EQ(QProcess::execute(s("python3"), {s("-c"), check, path}), 0);

    // Another firm's or period's claim is refused; nothing new is unpacked.
    const struct
    {
        const char* firm;
        QDate from;
        const char* message;
    } refused[] = {{"00124", QDate(2026, 1, 1), "Arhiva pripada drugom obračunu."},
                   {"00123", QDate(2026, 1, 2), "Arhiva pripada drugom obračunu."}};
    for (const auto& c : refused) {
        try {
            // The archive and its hash are the right ones; only the firm or the start date
            // differs. One day's difference in the period is enough for a refusal.
            pdvRestoreCalculationArchive(s(c.firm), s("101234569"), c.from, in.to, zip, pdvSha256(r.dbf()));
            ADD_FAILURE() << c.firm;
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), s(c.message));
        }
    }
    // Still the one folder made by the build: the refusals came before anything was unpacked.
    EXPECT_EQ(QDir(folder + s("/verzije")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    try {
        QByteArray broken = zip;
        // Changes one byte a third of the way into the file. What that byte belongs to depends on
        // the archive's layout, so either the archive's own error or the file hash error is
        // accepted below.
        broken[broken.size() / 3] = char(broken[broken.size() / 3] ^ 0x5A);
        pdvRestoreCalculationArchive(s("00123"), s("101234569"), in.from, in.to, broken, pdvSha256(r.dbf()));
        ADD_FAILURE() << "a changed entry was restored";
    } catch (const ZuvError& e) {
        EXPECT_TRUE(e.message().startsWith(s("Arhiv")) || e.message().startsWith(s("Otisak fajla se ne slaže: "))) << e.message().toStdString();
    }
    qunsetenv("APPDATA");
}

// Every book with rows but "XX" is kept as the firm's print and as a workbook, the print first, in
// the books' order; a sealed period reads them back; a print that fails keeps no archive.
TEST(PdvCalculationArchive, KeepsEachBookAsItsPrintAndWorkbook)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), home.filePath(s("export"))));
    // Two rows in "IR", one in "UR" and one in "XX". The last one is there to show that a book
    // with rows can still be left out.
    const PdvCalculationResult r = resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("1")}, {s("SA_PDV"), n("120.10")}}),
                                             row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("2")}, {s("SA_PDV"), n("0.02")}}),
                                             row({{s("TIP"), ZuvValue(s("UR"))}, {s("RBR"), n("1")}}),
                                             row({{s("TIP"), ZuvValue(s("XX"))}, {s("RBR"), n("1")}})});
    PdvArchiveInput in{s("00123"), s("101234569"), QDate(2026, 2, 1), QDate(2026, 2, 28), &r, std::nullopt, {}, false};
    QStringList printed;
    // Stands in for the printer: it notes the order of the calls and puts the name into the bytes,
    // so a mixed-up print would be seen when read back. A call without a code means the POPDV
    // form.
    in.print = [&](const std::optional<QString>& code, const std::optional<QString>& position) {
        const QString name = code.value_or(s("POPDV")) + (position ? u'_' + *position : QString());
        printed.append(name);
        return QByteArray("%PDF-1.4 ") + name.toLatin1();
    };
    // Menu rows with their titles. Only the part before " - " is the position, so the first row is
    // printed and filed as "POPL_3.2".
    in.popdvPositions = [] { return QStringList{s("3.2 - Promet po opštoj stopi"), s("8a.2 - Nabavke")}; };
    // A print made before the approval, and the tax-portal XML saved into the calculation folder.
    const QString folder = pdvCalculationFolder(s("00123"), in.from, in.to);
    // Its hash matches the result, so the build takes it along from the prepared reports.
    pdvStorePreparedReport(s("00123"), in.from, in.to, s("TUP.pdf"), QByteArray("%PDF-1.4 TUP"), pdvSha256(r.dbf()));
    {
        // The inner block closes the file before the build reads it; otherwise the bytes could
        // still be in the buffer.
        QFile xml(folder + s("/POPDV_2026.xml"));
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write("<ePPPDV/>");
    }
    const QByteArray zip = pdvBuildCalculationArchive(in);
    // The books in their own order, then the forms and each position's detail list.
    EXPECT_EQ(printed, QStringList({s("IR"), s("UR"), s("POPDV"), s("PP"), s("POPK"), s("POPZ"), s("POPL_3.2"), s("POPL_8a.2")}));
    const QString path = folder + s("/obracun.zip");
    // Checks the order of the entries: each book as PDF then XLSX, the forms right after the
    // books, prepared reports before the XML, the manifest after them. The "IR" sheet has five
    // rows for its two invoices, with the title in the first and "Ukupno" in the fifth.
    const QString check = s("import sys, zipfile, openpyxl\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "names = z.namelist()\n"
                            "books = [n for n in names if n.startswith('knjige/')]\n"
                            "assert books == ['knjige/IR.pdf', 'knjige/IR.xlsx', 'knjige/UR.pdf', 'knjige/UR.xlsx'], books\n"
                            "forms = ['POPDV.pdf', 'PP.pdf', 'POPK.pdf', 'POPZ.pdf', 'POPL_3.2.pdf', 'POPL_8a.2.pdf']\n"
                            "assert names[names.index('knjige/UR.xlsx') + 1:names.index('knjige/UR.xlsx') + 7] == forms, names\n"
                            "assert names.index('pripremljeni/TUP.pdf') < names.index('XML/POPDV_2026.xml') < names.index('manifest.json'), names\n"
                            "assert z.read('XML/POPDV_2026.xml') == b'<ePPPDV/>'\n"
                            "ws = openpyxl.load_workbook(z.open('knjige/IR.xlsx'))['PDV']\n"
                            "assert ws.max_row == 5, ws.max_row\n"
                            "assert ws.cell(1, 1).value == 'Knjiga izlaznih računa · 2026-02-01 — 2026-02-28', ws.cell(1, 1).value\n"
                            "ws = openpyxl.load_workbook(z.open('knjige/UR.xlsx'))['PDV']\n"
                            "assert ws.cell(1, 1).value == 'Knjiga ulaznih računa · 2026-02-01 — 2026-02-28', ws.cell(1, 1).value\n"
                            "assert 'Ukupno' in [c.value for c in openpyxl.load_workbook(z.open('knjige/IR.xlsx'))['PDV'][5]]\n");
    // This script also needs openpyxl to open the workbooks, so it runs with the interpreter that
    // the test support names.
    EXPECT_EQ(QProcess::execute(test::systemPython(), {s("-c"), check, path}), 0);
    const QString digest = pdvSha256(r.dbf());
    // Reading back names the firm, tax number, period and calculation hash along with the entry.
    EXPECT_EQ(pdvReadArchivedReport(s("00123"), in.pib, in.from, in.to, digest, s("knjige/IR.pdf")), QByteArray("%PDF-1.4 IR"));
    // A sealed period's prints: the forms as archived, a print prepared before the approval from
    // "pripremljeni", and the detail lists' positions.
    const struct
    {
        const char* entry;
        // The bytes are those the print callback made for the same name. "TUP.pdf" is asked for
        // without its folder, although the archive keeps it under "pripremljeni/".
        const char* bytes;
    } prints[] = {{"POPDV.pdf", "%PDF-1.4 POPDV"}, {"PP.pdf", "%PDF-1.4 PP"}, {"POPK.pdf", "%PDF-1.4 POPK"},
                  {"POPZ.pdf", "%PDF-1.4 POPZ"}, {"POPL_8a.2.pdf", "%PDF-1.4 POPL_8a.2"}, {"TUP.pdf", "%PDF-1.4 TUP"}};
    for (const auto& p : prints)
        EXPECT_EQ(pdvReadArchivedPrint(s("00123"), in.pib, in.from, in.to, digest, s(p.entry)), QByteArray(p.bytes)) << p.entry;
    EXPECT_EQ(pdvArchivedPositions(s("00123"), in.pib, in.from, in.to, digest),
              QStringList({s("3.2 - Promet po opštoj stopi"), s("8a.2 - Nabavke")}));
    // One book that was left out although it had rows, and one position that was never in the
    // menu. Both give the same message, which ends with the requested entry.
    for (const char* missing : {"knjige/XX.pdf", "POPL_9.9.pdf"})
        try {
            pdvReadArchivedPrint(s("00123"), in.pib, in.from, in.to, digest, s(missing));
            ADD_FAILURE() << missing << " was kept";
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), s("Izveštaj nije pripremljen pre zaključavanja: ") + s(missing));
        }

    // A print that fails: its message, and the period keeps no new archive.
    const PdvCalculationResult other = resultOf({row({{s("TIP"), ZuvValue(s("IO"))}, {s("RBR"), n("1")}})});
    // Another month than above, so the check at the end cannot find the archive that was already
    // built.
    PdvArchiveInput failing{s("00123"), s("101234569"), QDate(2026, 3, 1), QDate(2026, 3, 31), &other, std::nullopt, {}, false};
    failing.print = [](const std::optional<QString>&, const std::optional<QString>&) -> QByteArray {
        throw ZuvError(s("Štampa knjige nije uspela."));
    };
    try {
        pdvBuildCalculationArchive(failing);
        ADD_FAILURE() << "archived without its book";
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), s("Štampa knjige nije uspela."));
    }
    // The print's error passes through unchanged, and the archive file is not there even in part.
    EXPECT_FALSE(QFile::exists(pdvCalculationFolder(s("00123"), failing.from, failing.to) + s("/obracun.zip")));
    qunsetenv("APPDATA");
}

// A sealed period's detail-list selector offers the rows the print's menu offered, from the
// archive; an archive made before it kept the menu offers the bare positions it has lists of.
TEST(PdvCalculationArchive, ASealedPeriodsSelectorOffersThePrintsMenuRows)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    // Runs when the test function is left, also when an ASSERT returns early.
    const auto unset = qScopeGuard([] { qunsetenv("APPDATA"); });
    ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), home.filePath(s("export"))));
    const PdvCalculationResult r = resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("RBR"), n("1")}})});
    const QString digest = pdvSha256(r.dbf());
    // The last row has no title, so the whole text is the position.
    const QStringList menu{s("3.2 - Promet po opštoj stopi"), s("8a.2 - Nabavke"), s("9a.1")};
    const struct
    {
        const char* what;
        // Leaves out the archive's entries it names.
        std::function<bool(const QString&)> dropped;
        // Without "POPL.json" the titles are lost and the positions come from the names of the
        // lists. With the menu present but the list of 8a.2 missing, that row is not offered,
        // since there would be nothing to open.
        QStringList offered;
    } cases[] = {
        {"an archive that keeps the menu", [](const QString&) { return false; }, menu},
        {"an archive made before it kept the menu", [](const QString& name) { return name == u"POPL.json"; },
         {s("3.2"), s("8a.2"), s("9a.1")}},
        {"a menu row whose list is missing", [](const QString& name) { return name == u"POPL_8a.2.pdf"; },
         {s("3.2 - Promet po opštoj stopi"), s("9a.1")}},
    };
    for (const auto& c : cases) {
        // All cases use the same period and result, so the archive restored last must be the one
        // that is read.
        PdvArchiveInput in{s("00123"), s("101234569"), QDate(2026, 4, 1), QDate(2026, 4, 30), &r, std::nullopt, {}, false};
        in.print = [](const std::optional<QString>& code, const std::optional<QString>& position) {
            return QByteArray("%PDF-1.4 ") + code.value_or(s("POPDV")).toLatin1() + position.value_or(QString()).toLatin1();
        };
        in.popdvPositions = [&] { return menu; };
        // Builds a complete archive first and reads its entries back, so the cases differ only in
        // what is then left out.
        const PdvBundle built = pdvReadBundle(pdvBuildCalculationArchive(in));
        PdvBundleEntries kept;
        for (const auto& [name, bytes] : built.entries)
            if (!c.dropped(name))
                kept.append({name, bytes});
        // Written again as a bundle of its own with the same firm, period and calculation hash;
        // otherwise the restore would refuse the reduced archive.
        const QByteArray zip = pdvWriteBundle(kept, {in.firmId, in.pib, s("2026-04-01"), s("2026-04-30"), digest});
        // Puts the reduced archive in the place of the complete one that the build left in the
        // period's folder.
        pdvRestoreCalculationArchive(in.firmId, in.pib, in.from, in.to, zip, digest);
        EXPECT_EQ(pdvArchivedPositions(in.firmId, in.pib, in.from, in.to, digest), c.offered) << c.what;
    }
}

TEST(PdvProcessingReport, ErrorsAreFoundInTheResultTheTextAndTheDiagnostics)
{
    // A blank status and an empty error text are the normal state of a row and must not count as
    // errors.
    const std::vector<ZuvRecord> plain{row({{s("TIP"), ZuvValue(s("IR"))}, {s("USTAT"), ZuvValue(s(" "))}, {s("UERR"), ZuvValue(s(""))}})};
    const PdvCalculationResult clean = resultOf(plain);
    // The mark has blanks around it, so the status must be trimmed before it is compared.
    const PdvCalculationResult marked = resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("USTAT"), ZuvValue(s(" E "))}})});
    const PdvCalculationResult noted = resultOf({row({{s("TIP"), ZuvValue(s("IR"))}, {s("UERR"), ZuvValue(s("Nema PIB"))}})});
    // The fourth argument holds the diagnostics. The word is in capitals inside a longer line, so
    // neither case nor place may matter.
    const PdvCalculationResult diagnosed(QList<ZuvField>{}, {}, {}, {s("Knjiga: NEISPRAVNA stavka 3")}, {});
    const struct
    {
        const char* what;
        // May be null, as when an approved calculation was only fetched; the text alone decides
        // then. The failed flag outweighs a clean result.
        const PdvCalculationResult* result;
        bool failed;
        const char* text;
        bool errors;
    } cases[] = {{"clean", &clean, false, "Obračun je pripremljen lokalno.", false},
                 {"failed", &clean, true, "", true},
                 {"USTAT E", &marked, false, "", true},
                 {"UERR note", &noted, false, "", true},
                 {"period text", nullptr, false, "Period mora pripadati poslovnoj godini.", true},
                 {"Latin letters without marks", nullptr, false, "Doslo je do greske", true},
                 {"diagnostics", &diagnosed, false, "", true},
                 {"no result, plain text", nullptr, false, "Preuzet odobreni obračun.", false}};
    for (const auto& c : cases)
        EXPECT_EQ(pdvProcessingHasErrors(c.result, c.failed, s(c.text)), c.errors) << c.what;
}

} // namespace

TEST(PdvBookDetailsTest, TheAllocationHasNineRowsAndTheDocumentTwelveFields)
{
    // Carries one full allocation, one position without an amount, a real date and the date that
    // stands for none. "BRDOK" and "SEF_ID" are left out to show how missing fields look.
    const ZuvRecord row = std::make_shared<ZuvRecordData>(std::vector<ZuvRecordData::Field>{
        {QStringLiteral("PDV_STP_1"), ZuvValue(QStringLiteral("3.2 "))},
        {QStringLiteral("PDV_STI_1"), ZuvValue(ZuvNumber::parse(u"12345.5"))},
        {QStringLiteral("PDV_STP_2"), ZuvValue(QStringLiteral("3.4"))},
        {QStringLiteral("PIB"), ZuvValue(QStringLiteral("101010101"))},
        {QStringLiteral("DAT_DOK"), ZuvValue(QDate(2026, 1, 8))},
        {QStringLiteral("DAT_PRIJ"), ZuvValue(QDate(1901, 1, 1))},
        {QStringLiteral("SEF_BOX"), ZuvValue(QStringLiteral("ZE"))}});
    const QList<QStringList> allocation = pdvBookDetailsRows(row, true);
    ASSERT_EQ(allocation.size(), 9);
    EXPECT_EQ(allocation[0], (QStringList{"1", "3.2", "12.345,50"}));
    EXPECT_EQ(allocation[1], (QStringList{"2", "3.4", ""})); // a position without an amount
    // The record has nothing for position 9, and yet the row is there with its number.
    EXPECT_EQ(allocation[8], (QStringList{"9", "", ""}));
    const QList<QStringList> data = pdvBookDetailsRows(row, false);
    ASSERT_EQ(data.size(), 12);
    EXPECT_EQ(data[0], (QStringList{"PIB", "101010101"}));
    EXPECT_EQ(data[4], (QStringList{"Datum dokumenta", "08.01.2026"}));
    // The stored 01.01.1901 is shown as empty; the row itself stays, so the index of the later
    // fields does not move.
    EXPECT_EQ(data[5], (QStringList{"Datum prijema", ""}));
    EXPECT_EQ(data[10], (QStringList{"SEF izvor", "ZE"}));
    EXPECT_EQ(data[11], (QStringList{"SEF ID", ""}));
    // Without a document number the title keeps its separator and the blank after it.
    EXPECT_EQ(pdvBookDetailsTitle(row, false), QStringLiteral("Podaci dokumenta · "));
    EXPECT_EQ(pdvBookDetailsColumns(true), (QStringList{"R.br.", "POPDV stav", "Iznos"}));

    // The predicates of the row menu and the filters.
    EXPECT_TRUE(pdvBookHasSef(row)); // "ZE" alone is a SEF mark
    const ZuvValue zero(ZuvNumber::fromInt(0)), blanks(QStringLiteral("  ")), text(QStringLiteral("x"));
    EXPECT_TRUE(pdvBookBlank(nullptr));
    EXPECT_TRUE(pdvBookBlank(&blanks));
    // A zero is a value, so a filter for empty cells must not catch it, while text of blanks only
    // is empty.
    EXPECT_FALSE(pdvBookBlank(&zero));
    EXPECT_FALSE(pdvBookBlank(&text));
    const ZuvRecord linkOnly = std::make_shared<ZuvRecordData>(
        std::vector<ZuvRecordData::Field>{{QStringLiteral("SEF_VEZE"), ZuvValue(QStringLiteral("12"))}});
    // The link field alone is enough, without a box or an id; a record with no fields at all has
    // no SEF mark.
    EXPECT_TRUE(pdvBookHasSef(linkOnly));
    EXPECT_FALSE(pdvBookHasSef(std::make_shared<ZuvRecordData>()));
}
