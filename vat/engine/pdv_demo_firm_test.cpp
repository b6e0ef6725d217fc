// The demo firm's own VAT calculation end to end: zuv_server --init-demo writes the programs into
// its signed asset tree; the firm's ledger (fin_glk) and code lists become the snapshot the VAT page
// receives; the calculation runs the written programs over it and its books and POPDV positions
// add up to the ledger's tax to the para; the books, POPDV and PP PDV forms print.

#include "vat/engine/pdv_calculation.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"
#include "testing/zuv_server_process.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_legacy_reports.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file. Where the
// difference matters, existence has to be checked separately, as the first test does for the
// programs and SYS files.
QString text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The firm's program folder of the asset tree as the workstation reads it: the firm's own folder
// (FIRMA_00123) before the shared files.
class AssetFolder : public ZuvSources
{
public:
    // The root comes without a trailing slash, since the lookups add one.
    explicit AssetFolder(QString root)
        : m_root(std::move(root))
    {}
    // Returns a path relative to the root, not a full one. For "pdv_zbir.cmd" it tries
    // FIRMA_00123/PDV_ZBIR.CMD and then PDV_ZBIR.CMD; the order of the two candidates is what lets
    // a firm's variant win over the shared program. Upper-casing matters where file names are
    // case-sensitive.
    std::optional<QString> resolve(const QString& name) override
    {
        const QString upper = name.toUpper();
        for (const QString& candidate : {QStringLiteral("FIRMA_00123/") + upper, upper})
            if (QFile::exists(m_root + u'/' + candidate))
                return candidate;
        return std::nullopt;
    }
    // Accepts a plain name as well as a result of resolve(). Given FIRMA_00123/PDV_OBR.IO, the
    // first candidate would repeat the folder and not exist, and the second is the path itself.
    QString read(const QString& name) override
    {
        const std::optional<QString> found = resolve(name);
        if (!found)
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        return text(m_root + u'/' + *found);
    }

private:
    QString m_root;
};

// Ties a field of the snapshot to the SQL expression that fills it. The pointers are not owned, so
// they must refer to string literals or other text that outlives the list.
struct Column
{
    const char* name;
    const char* type;
    // Goes into the SELECT exactly as written, so a fixed value needs its own SQL quotes, as in
    // "'0'".
    const char* sql; // the column of the server's table, or a fixed value
};

// One table of the snapshot: its schema and the server's rows of `select` (columns in order).
void addTable(QJsonObject& schemas, QJsonArray& rows, sql::Database& db, const QString& table, const QList<Column>& columns,
              const QString& from)
{
    // Adds one entry to schemas and appends to rows without clearing it, so the caller decides
    // whether tables share an array. The table name is the key in schemas; the rows themselves do
    // not carry it.
    QJsonObject schema;
    QStringList select;
    // One pass fills both the schema and the select list, which keeps r[i] below aligned with
    // columns[i].
    for (const Column& c : columns) {
        schema.insert(QString::fromLatin1(c.name), QJsonObject{{"Type", QString::fromLatin1(c.type)}});
        select.append(QString::fromLatin1(c.sql));
    }
    schemas.insert(table, schema);
    // The text of from is appended unchanged, which is how callers add ORDER BY or GROUP BY to the
    // table name.
    for (const QStringList& r : db.query(QStringLiteral("SELECT ") + select.join(u',') + QStringLiteral(" FROM ") + from)) {
        QJsonObject row;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString type = QString::fromLatin1(columns[i].type);
            QString value = r[i];
            // Blank text is no number, so an empty osn_por becomes "0". Dates and varchar fields
            // keep their empty string, where empty is a value of its own.
            if ((type.startsWith(u"decimal") || type.startsWith(u"int") || type.startsWith(u"tinyint")) && value.trimmed().isEmpty())
                value = QStringLiteral("0");
            // Integers become JSON numbers, while decimals stay strings: 1234.50 is handed on as
            // text and never turned into a JSON double.
            if (type.startsWith(u"int") || type.startsWith(u"tinyint"))
                row.insert(QString::fromLatin1(columns[i].name), value.toInt());
            else
                row.insert(QString::fromLatin1(columns[i].name), value);
        }
        rows.append(row);
    }
}

// What the VAT page would download for the first quarter of 2025: the ledger, the order headers
// and the code lists of the VAT programs.
QByteArray snapshot(sql::Database& db)
{
    // The queries set no date condition, so the ledger goes in for all dates in the database. The
    // period is chosen later through I_DOD and I_DDO, and that is why both tests can use the same
    // snapshot for different quarters. All tables share one schemas object, but their rows are
    // kept apart.
    QJsonObject schemas;
    QJsonArray ledger, headers;
    QJsonObject dictionaries;
    // VNAL and NALOG are trimmed here and in the headers, so the two tables agree on an order's
    // key. The sort keeps the items of an order together and in line order. IOS_DUG and SEF are
    // fixed values and take nothing from the ledger.
    addTable(schemas, ledger, db, QStringLiteral("GLK"),
             {{"VNAL", "varchar(2)", "TRIM(vnal)"},
              {"NALOG", "varchar(8)", "TRIM(nalog)"},
              {"RBR", "int(11)", "rbr"},
              {"KONTO", "varchar(10)", "TRIM(konto)"},
              {"SUBANAL", "varchar(10)", "subanal"},
              {"BRDOK", "varchar(30)", "brdok"},
              {"DATUM", "date", "datum"},
              {"DUG", "decimal(15,2)", "dug"},
              {"POT", "decimal(15,2)", "pot"},
              {"POPDV_STAV", "varchar(10)", "popdv_stav"},
              {"IOS_DUG", "decimal(15,2)", "'0'"},
              {"OSN_POR", "decimal(15,2)", "osn_por"},
              {"OSN_PORP", "decimal(15,2)", "osn_porp"},
              {"SEF", "varchar(20)", "''"},
              {"NE_U_PDV", "tinyint(1)", "ne_u_pdv"},
              {"DATVAL", "date", "datval"},
              {"VD_ROB", "varchar(4)", "vd_rob"},
              {"VK", "varchar(128)", "vk"},
              {"DATPRIJ", "date", "datprij"},
              {"SIFOJ", "varchar(5)", "sifoj"}},
             QStringLiteral("fin_glk ORDER BY TRIM(vnal), TRIM(nalog), rbr"));
    // Grouping by the trimmed key leaves one header per order even when the table holds several
    // rows for it; MIN then picks one date and one status. The added blank makes an empty status a
    // single space, while a one-letter status keeps its letter.
    addTable(schemas, headers, db, QStringLiteral("F_NALOG"),
             {{"VNAL", "varchar(2)", "TRIM(vnal)"}, {"NALOG", "varchar(8)", "TRIM(brnal)"}, {"DATUM", "date", "MIN(datum)"},
              {"STATUS", "varchar(1)", "substr(MIN(status) || ' ', 1, 1)"}},
             QStringLiteral("f_nalog GROUP BY TRIM(vnal), TRIM(brnal)"));
    // Derives the server's table from the snapshot name, S_TBR being read from s_tbr, and starts a
    // new array for each list so that the rows of different lists do not mix.
    const auto dictionary = [&](const char* name, const QList<Column>& columns) {
        QJsonArray rows;
        addTable(schemas, rows, db, QString::fromLatin1(name), columns, QString::fromLatin1(name).toLower());
        dictionaries.insert(QString::fromLatin1(name), rows);
    };
    dictionary("S_TBR", {{"TIP", "varchar(1)", "tip"},
                         {"SIFRA", "varchar(4)", "sifra"},
                         {"SIFOJ", "varchar(5)", "sifoj"},
                         {"DATUM", "date", "datum"},
                         {"STOPA", "decimal(6,2)", "stopa"},
                         {"KONTO_U1", "varchar(8)", "konto_u1"},
                         {"KONTO_I1", "varchar(8)", "konto_i1"},
                         {"KONTO_U2", "varchar(8)", "konto_u2"},
                         {"KONTO_I2", "varchar(8)", "konto_i2"},
                         {"KONTO_U3", "varchar(8)", "konto_u3"},
                         {"KONTO_I3", "varchar(8)", "konto_i3"}});
    dictionary("S_SS", {{"TIP", "varchar(1)", "tip"}, {"SIFRA", "varchar(3)", "sifra"}, {"DATUM", "date", "datum"}, {"STOPA", "decimal(6,2)", "stopa"}});
    dictionary("S_KP", {{"SIFRA", "varchar(8)", "TRIM(sifra)"}, {"AMG", "varchar(4)", "TRIM(amg)"}, {"NAZIV", "varchar(60)", "naziv"}});
    dictionary("S_PP", {{"SIFRA", "varchar(5)", "TRIM(sifra)"}, {"NAZIV", "varchar(60)", "naziv"}, {"ADRESA", "varchar(40)", "adresa"},
                        {"POSTA", "varchar(30)", "posta"}, {"PIB", "varchar(13)", "pib"}, {"PDV", "tinyint(1)", "pdv"}});
    dictionary("S_SUB", {{"TIP", "varchar(4)", "TRIM(tip)"}, {"SIFRA", "varchar(3)", "TRIM(sifra)"}, {"NAZIV", "varchar(60)", "naziv"},
                         {"PDV", "tinyint(1)", "'0'"}});
    return QJsonDocument(QJsonObject{{"schemas", schemas}, {"ledger", ledger}, {"headers", headers}, {"dictionaries", dictionaries}})
        .toJson(QJsonDocument::Compact);
}

// The calculation of a quarterly period of 2025 over the demo's programs and SYS files.
PdvCalculationInput demoCalculationInput(const QString& assets, const std::shared_ptr<ZuvSources>& programs, const PdvInput& from,
                                         QDate first, QDate last, const QString& tempFolder)
{
    // first and last must lie in 2025, because POS_GOD is fixed to that year. No question callback
    // is set here; each test adds its own before the run.
    PdvCalculationInput in;
    in.tables = from.tables;
    in.emptyRecords = from.emptyRecords;
    in.variables = {{QStringLiteral("I_DOD"), ZuvValue(first)}, {QStringLiteral("I_DDO"), ZuvValue(last)},
                    {QStringLiteral("G_BRPPP"), ZuvValue(QStringLiteral("3"))}, {QStringLiteral("POS_GOD"), ZuvValue(QStringLiteral("2025"))},
                    {QStringLiteral("A_FNAL"), ZuvValue(QStringLiteral("F_NALOG"))}};
    // The name and the text of the configuration travel separately. The name appears in the
    // diagnostics, where the first test looks for it.
    in.configFile = QStringLiteral("SYS/FIRMA_00123/PDV.INI");
    in.configText = text(assets + QStringLiteral("/SYS/FIRMA_00123/PDV.INI"));
    in.popdvIni = text(assets + QStringLiteral("/SYS/POPDV.INI"));
    in.systemFiles.insert(QStringLiteral("PPPDV.INI"), text(assets + QStringLiteral("/SYS/PPPDV.INI")));
    in.sources = std::make_shared<PdvSources>(programs);
    in.tempFolder = tempFolder;
    return in;
}

// Adds field over the rows whose trimmed TIP equals tip and whose POPDV_STAV begins with
// markPrefix. The default empty prefix accepts every mark, which suits the totals of a book. Since
// it is a prefix, "3.2" would also take a longer mark such as "3.21". No match gives zero, so
// callers that need rows must check for them. The field has to exist in each matching row, because
// the result of find is dereferenced.
ZuvNumber sumOf(const std::vector<ZuvRecord>& rows, const QString& tip, const QString& field, const QString& markPrefix = {})
{
    ZuvNumber sum = ZuvNumber::fromInt(0);
    for (const ZuvRecord& row : rows)
        if (zuvDisplayText(*row->find(u"TIP")).trimmed() == tip && zuvDisplayText(*row->find(u"POPDV_STAV")).startsWith(markPrefix))
            sum = sum + row->find(field)->number();
    return sum;
}

} // namespace

// Works in stages that depend on each other: the server creates the demo data, the ledger's tax is
// summed straight from SQL, the programs run over the snapshot, and the books, the return and the
// prints are compared with those sums. The SQL sums do not pass through the calculation, so an
// error in it cannot hide in both sides.
TEST(PdvDemoFirm, TheWrittenProgramsCalculateTheLedgersTaxExactlyAndPrint)
{
    test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString assets = server.dataDir() + QStringLiteral("/assets");
    // EXPECT keeps going, so one run names every file that was not written.
    for (const char* name : {"APL/PDV_OBR.IO", "APL/PDV_GET.IO", "APL/PDV_STSG.CMD", "APL/PDV_USRC.CMD", "APL/PDV_UTOT.CMD",
                             "APL/PDV_UBAL.CMD", "APL/PDV_PPST.CMD", "APL/PDV_SPOP.CMD", "APL/PDV_ZBIR.CMD", "APL/PDV_POPO.FRP",
                             "APL/PDV_IR.FRP", "APL/PDV_UR.FRP", "APL/PDV_PP.FRP", "APL/PDV_PP.CMD", "SYS/POPDV.INI", "SYS/PPPDV.INI", "SYS/FIRMA_00123/PDV.INI"})
        EXPECT_TRUE(QFile::exists(assets + u'/' + QString::fromLatin1(name))) << name;

    // Read-only, because the database belongs to the server process, which is still running.
    sql::Database db(server.dataDir() + QStringLiteral("/firms/00123/2025.db"), sql::Database::Mode::ReadOnly);
    const PdvInput input(zuvParseJson(snapshot(db)).map());
    // The ledger's own tax of the quarter, outside the calculation: output on 47, input on 27,
    // without the opening balance.
    const auto ledgerTax = [&](const char* account, const char* sign) {
        // Taking the first ten characters of datum drops a time of day; otherwise "2025-03-31
        // 10:00" would sort after the upper bound and the last day would be lost. Accounts are
        // matched by prefix, so "47%" covers all accounts under 47.
        ZuvNumber sum = ZuvNumber::fromInt(0);
        for (const QStringList& r : db.query(QStringLiteral("SELECT dug, pot FROM fin_glk WHERE TRIM(konto) LIKE ? AND TRIM(vnal) <> '90' "
                                                            "AND substr(datum, 1, 10) BETWEEN '2025-01-01' AND '2025-03-31' "
                                                            "AND ne_u_pdv NOT IN ('1', 'T', 'true')"),
                                             {QString::fromLatin1(account)})) {
            const ZuvNumber dug = ZuvNumber::parse(r[0].isEmpty() ? QStringLiteral("0") : r[0]);
            const ZuvNumber pot = ZuvNumber::parse(r[1].isEmpty() ? QStringLiteral("0") : r[1]);
            // The sign names the side that counts as positive. On a 47 account a credit of 200
            // adds 200 and a debit of 50 takes 50 away; on a 27 account it is the reverse.
            sum = sum + (QByteArray(sign) == "pot" ? pot - dug : dug - pot);
        }
        return sum;
    };
    const ZuvNumber output = ledgerTax("47%", "pot");
    const ZuvNumber inputTax = ledgerTax("27%", "dug");
    // Stops the test if there is no tax to compare, since equal zeros would let the checks of the
    // books pass on an empty quarter.
    ASSERT_FALSE(output.isZero());
    ASSERT_FALSE(inputTax.isZero());

    // Declared before the calculations and the reports, so the folder is removed only after they
    // have been destroyed.
    QTemporaryDir folder;
    auto programs = std::make_shared<AssetFolder>(assets + QStringLiteral("/APL"));
    QStringList questions;
    // Used for both runs of this test. The input it returns refers to the local questions list, so
    // it must not outlive the test body.
    const auto calculationInput = [&](const PdvInput& from) {
        PdvCalculationInput in = demoCalculationInput(assets, programs, from, QDate(2025, 1, 1), QDate(2025, 3, 31), folder.path());
        in.onQuestion = [&](const QString& question, bool yes) {
            questions.append(question);
            return yes;
        };
        return in;
    };
    PdvCalculationInput in = calculationInput(input);
    // Has to be taken before in is moved away. The vector is a copy but its records are shared, so
    // the marks the programs write can be read from it after the run.
    const std::vector<ZuvRecord> glk = in.tables.value(QStringLiteral("GLK"));
    PdvCalculation calculation(std::move(in));
    // The optional lets the result be created inside the try block and used after it.
    std::optional<PdvCalculationResult> result;
    try {
        result.emplace(calculation.run());
    } catch (const ZuvError& e) {
        // FAIL leaves the test function, so the code after the catch can rely on result holding a
        // value.
        FAIL() << e.message().toStdString() << "\n" << calculation.diagnostics().join(u'\n').toStdString();
    }
    // The callback would have accepted each default and let the run go on, so a question is caught
    // here and not by a failed run.
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
    const std::vector<ZuvRecord>& rows = result->rows();

    // The books hold the items, and their tax is the ledger's on the tax accounts PDV.INI gives them.
    const auto count = [&](const char* book) {
        return std::count_if(rows.begin(), rows.end(), [&](const ZuvRecord& r) { return zuvDisplayText(*r->find(u"TIP")).trimmed() == QLatin1String(book); });
    };
    EXPECT_GT(count("IR"), 0);
    EXPECT_GT(count("UR"), 0);
    const auto bookTax = [&](const char* book) {
        // The tax of a book is split over two columns by rate: PDV8 carries the items at 10 %, as
        // the second test checks, and PDV18 the others. Both are needed to match the ledger.
        return sumOf(rows, QString::fromLatin1(book), QStringLiteral("PDV18")) + sumOf(rows, QString::fromLatin1(book), QStringLiteral("PDV8"));
    };
    // The comparison is exact and allows no tolerance, so a difference of 0.01 fails.
    EXPECT_EQ(bookTax("IR").compareTo(output), 0) << output.toString().toStdString() << " against " << bookTax("IR").toString().toStdString();
    EXPECT_EQ(bookTax("UR").compareTo(inputTax), 0) << inputTax.toString().toStdString() << " against " << bookTax("UR").toString().toStdString();
    // The return: output less input tax in whole dinars.
    const auto field = [&](const char* code) { return sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_1"), QString::fromLatin1(code)); };
    // The balance is taken from the rounded figures. With 105 at 100 and 109 at 51 it is 49,
    // whereas rounding the exact difference 100.40 - 50.60 = 49.80 would give 50.
    EXPECT_EQ(field("110").compareTo(field("105") - field("109")), 0);
    EXPECT_EQ(field("105").compareTo(output.round(0)), 0) << field("105").toString().toStdString();
    const QStringList& lines = calculation.diagnostics();
    EXPECT_TRUE(lines.contains(QStringLiteral("PDV konfiguracija: SYS/FIRMA_00123/PDV.INI"))) << lines.join(u'\n').toStdString();
    // The ledger items got their position; the result INI went beside the table.
    int marked = 0;
    // Reads the records saved before the run, which shows that the programs marked the ledger
    // items themselves and not just the rows of the result.
    for (const ZuvRecord& item : glk)
        marked += zuvDisplayText(*item->find(u"POPDV_STAV")).startsWith(u"3.") ? 1 : 0;
    EXPECT_GT(marked, 0);
    EXPECT_FALSE(result->companions().isEmpty());

    // With every option on, the checks of the tax accounts run too and the return still balances.
    {
        // Takes a new snapshot because the first run has written its marks into the records that
        // input shares. Starting from those would test a ledger that is already marked.
        const PdvInput again(zuvParseJson(snapshot(db)).map());
        PdvCalculationInput all = calculationInput(again);
        for (const char* option : {"lTestP", "lTestUP", "lSayNeuPDV", "lBrisiPOPDV"})
            all.options.insert(QString::fromLatin1(option), true);
        PdvCalculation checked(std::move(all));
        try {
            const PdvCalculationResult second = checked.run();
            // Hides the snapshot of the same name from here on; calculationInput has already taken
            // what it needs from that.
            const auto again = [&](const char* code) {
                return sumOf(second.rows(), QStringLiteral("**"), QStringLiteral("PDV_STI_1"), QString::fromLatin1(code));
            };
            EXPECT_EQ(again("110").compareTo(again("105") - again("109")), 0);
            // The balance would hold with the options ignored too. The call count shows that they
            // really led into the checking program.
            EXPECT_GT(checked.programStats().value(QStringLiteral("PDV_STSG.CMD")).calls, 0);
        } catch (const ZuvError& e) {
            // Records the failure without leaving the test, so the prints of the first result are
            // still checked.
            ADD_FAILURE() << e.message().toStdString() << "\n" << checked.diagnostics().join(u'\n').toStdString();
        }
    }

    // Uses the same program folder as the calculation, while names from SYS are read through the
    // lambda. That lambda refers to assets, which must live as long as reports. The last two
    // callbacks return constants, so no answer from a person is needed.
    PdvLegacyReports reports({programs, [&](const QString& name) { return text(assets + QStringLiteral("/SYS/") + name); },
                              {{QStringLiteral("I_DOD"), ZuvValue(QDate(2025, 1, 1))}, {QStringLiteral("I_DDO"), ZuvValue(QDate(2025, 3, 31))},
                               {QStringLiteral("G_FNAME"), ZuvValue(QStringLiteral("Demo firma"))},
                               {QStringLiteral("G_PIB"), ZuvValue(QStringLiteral("100000123"))}},
                              [](const QStringList&) { return 0; }, [] { return false; }});
    // Writes an amount with a decimal comma and points between thousands, as the prints show it.
    // 1234567.8 becomes "1234567,80"; points go in at positions 4 and 1, giving "1.234.567,80".
    // Working from right to left keeps the positions still to come valid.
    const auto money = [](const ZuvNumber& n) {
        QString t = n.round(2).fixed(2);
        t.replace(u'.', u',');
        const qsizetype comma = t.indexOf(u',');
        // The bound keeps a point from landing right after a minus sign: in "-123,00" the first
        // position is 1, which is not above 1, so nothing is inserted.
        for (qsizetype at = comma - 3; at > (t.startsWith(u'-') ? 1 : 0); at -= 3)
            t.insert(at, u'.');
        return t;
    };
    const struct
    {
        // No value asks for the POPDV form; a code asks for that book or, with PP, for the tax
        // return.
        std::optional<QString> book;
        const char* title;
        // The figures for IR and UR come from the ledger, so those prints are held against the
        // source data. The two forms are held against the rows of the result.
        QString figure; // a book's total as its footer writes it, a form's figure as the form does
    } prints[] = {{std::nullopt, "POPDV",
                   money(sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_1"), QStringLiteral("3.2"))
                         + sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_3"), QStringLiteral("3.2")))},
                  {QStringLiteral("IR"), "Knjiga izlaznih", money(output)},
                  {QStringLiteral("UR"), "Knjiga ulaznih", money(inputTax)},
                  {QStringLiteral("PP"), "PORESKA PRIJAVA", money(field("110"))}};
    for (const auto& p : prints) {
        QByteArray bytes;
        try {
            bytes = reports.render(*result, p.book);
        } catch (const ZuvError& e) {
            // A print that throws is reported by its title and skipped, because there are no bytes
            // to examine; the remaining prints still run.
            ADD_FAILURE() << p.title << ": " << e.message().toStdString();
            continue;
        }
        const test::PdfFile pdf(bytes);
        EXPECT_TRUE(pdf.structureIsValid()) << p.title;
        const QString shown = pdf.text();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(p.title))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(p.figure)) << p.title << " " << p.figure.toStdString() << "\n" << shown.toStdString();
        // Without a book code the picture takes the form's name, giving vat_demo_firm_popdv; the
        // book IR gives vat_demo_firm_ir.
        pdf.savePagePng(1, QStringLiteral("vat_demo_firm_") + p.book.value_or(QStringLiteral("POPDV")).toLower());
    }
}

// The demo's last quarter of 2025: each tax account's items reach their own book (advances,
// import, the firm's internal calculation, retail, tax without deduction, returns beside the
// invoices, the export, the correction of the form's totals, the items left out of the
// calculation), each book's tax is the ledger's on its accounts, the items at 10 % carry their rate,
// every book of the table has rows and every one of those books prints.
TEST(PdvDemoFirm, TheLastQuarterReachesEachBookOfItsTaxAccounts)
{
    // Starts its own server and reads its own snapshot, so it does not depend on the first test or
    // on the marks written there.
    test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString assets = server.dataDir() + QStringLiteral("/assets");
    sql::Database db(server.dataDir() + QStringLiteral("/firms/00123/2025.db"), sql::Database::Mode::ReadOnly);
    const PdvInput input(zuvParseJson(snapshot(db)).map());
    QTemporaryDir folder;
    auto programs = std::make_shared<AssetFolder>(assets + QStringLiteral("/APL"));
    PdvCalculationInput in = demoCalculationInput(assets, programs, input, QDate(2025, 10, 1), QDate(2025, 12, 31), folder.path());
    // Takes each question's default and keeps no record of it; unlike the first test, this one
    // does not require that no question comes.
    in.onQuestion = [](const QString&, bool yes) { return yes; };
    PdvCalculation calculation(std::move(in));
    std::optional<PdvCalculationResult> result;
    try {
        result.emplace(calculation.run());
    } catch (const ZuvError& e) {
        FAIL() << e.message().toStdString() << "\n" << calculation.diagnostics().join(u'\n').toStdString();
    }
    // Compares whole account numbers, not prefixes, because several books divide the accounts
    // under 47 and 27 between them: 4700 belongs to IR and 4701 to PA. With output true, credit
    // less debit is summed, otherwise debit less credit.
    const auto ledgerTax = [&](const QStringList& accounts, bool output) {
        ZuvNumber sum = ZuvNumber::fromInt(0);
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE TRIM(vnal) <> '90' "
                                                            "AND substr(datum, 1, 10) BETWEEN '2025-10-01' AND '2025-12-31'")))
            if (accounts.contains(r[0])) {
                const ZuvNumber dug = ZuvNumber::parse(r[1].isEmpty() ? QStringLiteral("0") : r[1]);
                const ZuvNumber pot = ZuvNumber::parse(r[2].isEmpty() ? QStringLiteral("0") : r[2]);
                sum = sum + (output ? pot - dug : dug - pot);
            }
        return sum;
    };
    const std::vector<ZuvRecord>& rows = result->rows();
    const auto bookTax = [&](const char* book) {
        return sumOf(rows, QString::fromLatin1(book), QStringLiteral("PDV18")) + sumOf(rows, QString::fromLatin1(book), QStringLiteral("PDV8"));
    };
    // Each book's tax is the ledger's on the tax accounts PDV.INI gives that book.
    const struct
    {
        // A new tax account has to be entered under its book here, or the ledger's side of the
        // comparison will lack its amount. IR and UR have two accounts each, the second one for
        // the items at 10 %.
        const char* book;
        QStringList accounts;
        bool output;
    } books[] = {{"IR", {QStringLiteral("4700"), QStringLiteral("4706")}, true},
                 {"PA", {QStringLiteral("4701")}, true},
                 {"MP", {QStringLiteral("4703")}, true},
                 {"IO", {QStringLiteral("4702")}, true},
                 {"UR", {QStringLiteral("2700"), QStringLiteral("2706")}, false},
                 {"DA", {QStringLiteral("2701")}, false},
                 {"UV", {QStringLiteral("2702")}, false},
                 {"PO", {QStringLiteral("2708")}, false}};
    for (const auto& b : books) {
        const ZuvNumber tax = ledgerTax(b.accounts, b.output);
        // An account without items would make the next comparison zero against zero, so each book
        // must have some tax in the quarter.
        EXPECT_FALSE(tax.isZero()) << b.book;
        EXPECT_EQ(bookTax(b.book).compareTo(tax), 0) << b.book << " " << tax.toString().toStdString() << " against "
                                                     << bookTax(b.book).toString().toStdString();
    }
    // The items at 10 % carry the special rate's columns.
    for (const ZuvRecord& row : rows)
        if (zuvDisplayText(*row->find(u"KONTO")).contains(u"4706") || zuvDisplayText(*row->find(u"KONTO")).contains(u"2706")) {
            // An item at 10 % must leave the other rate's tax column at zero. Its tax is exactly a
            // tenth of its base: an OSN8 of 500 requires a PDV8 of 50.
            EXPECT_TRUE(row->find(u"PDV18")->number().isZero());
            EXPECT_EQ((row->find(u"OSN8")->number() / ZuvNumber::fromInt(10)).compareTo(row->find(u"PDV8")->number()), 0);
        }
    // The export is the foreign turnover free of tax, the cancellations lower their positions, the
    // fee outside VAT stands in XX, the correction's amount reaches its position.
    EXPECT_EQ(sumOf(rows, QStringLiteral("IZ"), QStringLiteral("BEZ_PDV")).compareTo(ledgerTax({QStringLiteral("6120")}, true)), 0);
    // The same turnover has to reach both the book IZ and position 1.1 of the form. Account 6120
    // is summed on the credit side, as revenue.
    EXPECT_EQ(sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_1"), QStringLiteral("1.1")).compareTo(ledgerTax({QStringLiteral("6120")}, true)), 0);
    // The expected amount is negative because these positions hold reductions. A sign lost on the
    // way would give 300 and fail.
    EXPECT_EQ(sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_2"), QStringLiteral("3.6")).compareTo(ZuvNumber::fromInt(-300)), 0);
    EXPECT_EQ(sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_2"), QStringLiteral("8a.5")).compareTo(ZuvNumber::fromInt(-300)), 0);
    // This count and the next are exact and follow from the demo's documents, so adding such a
    // document in this quarter changes them.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ZuvRecord& r) { return zuvDisplayText(*r->find(u"TIP")).trimmed() == u"XX"; }), 3);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ZuvRecord& r) { return zuvDisplayText(*r->find(u"TIP")).trimmed() == u"TT"; }), 3);
    // The return's balance is its output tax less its input tax.
    const auto field = [&](const char* code) { return sumOf(rows, QStringLiteral("**"), QStringLiteral("PDV_STI_1"), QString::fromLatin1(code)); };
    // Ensures that the balance checked next is a real amount, since three zero figures would
    // satisfy it as well.
    EXPECT_FALSE(field("110").isZero());
    EXPECT_EQ(field("110").compareTo(field("105") - field("109")), 0);
    // Every book of the VAT page that the demo's documents reach has rows in the quarter.
    for (const char* book : {"UR", "U0", "DA", "IR", "PA", "IO", "UV", "IZ", "MP", "PO", "TT", "XX", "**"})
        EXPECT_GT(std::count_if(rows.begin(), rows.end(),
                                [&](const ZuvRecord& r) { return zuvDisplayText(*r->find(u"TIP")).trimmed() == QLatin1String(book); }),
                  0)
            << book;
    PdvLegacyReports reports({programs, [&](const QString& name) { return text(assets + QStringLiteral("/SYS/") + name); },
                              {{QStringLiteral("I_DOD"), ZuvValue(QDate(2025, 10, 1))}, {QStringLiteral("I_DDO"), ZuvValue(QDate(2025, 12, 31))},
                               {QStringLiteral("G_FNAME"), ZuvValue(QStringLiteral("Demo firma"))},
                               {QStringLiteral("G_PIB"), ZuvValue(QStringLiteral("100000123"))}},
                              [](const QStringList&) { return 0; }, [] { return false; }});
    // These are the books from the list above except XX and **, which must have rows but are not
    // printed here.
    for (const char* book : {"IR", "PA", "MP", "UR", "DA", "UV", "IO", "U0", "PO", "IZ", "TT"}) {
        try {
            // Checks just that a PDF comes out; the titles and figures of IR and UR are compared
            // in the first test.
            EXPECT_TRUE(reports.render(*result, QString::fromLatin1(book)).startsWith("%PDF")) << book;
        } catch (const ZuvError& e) {
            // The catch sits inside the loop, so a book that fails to print does not stop the ones
            // after it.
            ADD_FAILURE() << book << ": " << e.message().toStdString();
        }
    }
}
