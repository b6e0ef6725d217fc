// The VAT page's server side against the running server: the snapshot stream of a month (rows,
// fingerprints, receipt), and the approval's checks: a forged or changed figure, a field outside
// the four, a row edited since the snapshot, a missing recapitulation or a damaged archive is
// refused and writes nothing; a good one changes fin_glk in its fields only, once per id; an
// approval left "committing" ends by "recover"; the demo's every month seals, its listings paged.

#include "app/export/zuv_export_test_support.h"
#include "app/server/http_client.h"
#include "appserver/demo/demo_data.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/vat/fin_pdv_recalculation.h"
#include "appserver/vat/fin_pdv_sealed_files.h"
#include "appserver/vat/fin_pdv_sealed_prints.h"
#include "legacy/data/dbf.h"
#include "platform/pdf/zuv_pdf_engine.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_disk_sources.h"
#include "vat/books/pdv_books.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_sources.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_return_binding.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

struct Snapshot
{
    QJsonObject data;
    QJsonArray ledger;
    QStringList stages;
    int headers = 0;
    QJsonArray headerRows;
    // Each ledger row's text as it came.
    std::vector<QByteArray> ledgerTexts;
};

// Every test changes the ledger: a server of its own.
class FinPdvPage : public zuv::test::ZuvServerSuite
{
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServer());
        s_token = login();
    }
    void TearDown() override { stopServer(); }
    static test::ServerAnswer post(const QString& path, const QJsonObject& body) { return test::firmPost(s_server->url(), path, body, s_token); }
    static inline QString s_token;

    static Snapshot stream(const char* from, const char* to)
    {
        const server::HttpResponse r =
            test::send(s_server->url(), "POST", QStringLiteral("/fin/pdv/snapshot-stream"),
                       QJsonDocument(test::demoFirmBody({{"date_from", from}, {"date_to", to}})).toJson(QJsonDocument::Compact), s_token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        Snapshot s;
        for (const QByteArray& line : r.body.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            const QString kind = event.value(QStringLiteral("event")).toString();
            if (kind == u"progress")
                s.stages.append(event.value(QStringLiteral("stage")).toString());
            else if (kind == u"rows" && event.value(QStringLiteral("table")).toString() == u"ledger")
                for (const QJsonValue& row : event.value(QStringLiteral("rows")).toArray()) {
                    s.ledger.append(row);
                    s.ledgerTexts.push_back(QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact));
                }
            else if (kind == u"rows")
                for (const QJsonValue& row : event.value(QStringLiteral("rows")).toArray()) {
                    s.headerRows.append(row);
                    ++s.headers;
                }
            else if (kind == u"complete")
                s.data = event.value(QStringLiteral("data")).toObject();
        }
        return s;
    }
    // The results `calculated` made, by their table's digest: a recapitulation runs over the
    // result, as the workstation's does.
    static inline QHash<QString, std::shared_ptr<const PdvCalculationResult>> s_results;
    // The recapitulation dialog's seven display options as the workstation's run takes them.
    static QJsonArray recapOptions() { return {false, false, true, false, false, true, false}; }
    // What the workstation's recapitulation makes of a calculation: its run (vat/workflow) over the
    // period's report context and downloaded input invoices from this server, with the served
    // tree's programs, rules and SYS files, the firm's identity and the options.
    static QByteArray workstationRecap(std::shared_ptr<const PdvCalculationResult> result, const QString& from, const QString& to,
                                       const std::optional<QString>& returnId = std::nullopt)
    {
        const QJsonObject period{{"date_from", from}, {"date_to", to}};
        const auto context = post(QStringLiteral("/fin/pdv/report-context"), period);
        EXPECT_EQ(context.status, 200) << context.detail().toStdString();
        // One run per calculation and context: the refusals below file the same print many times.
        static QHash<QString, QByteArray> made;
        const QString key = pdvSha256(result->dbf()) + context.body.value(QStringLiteral("source_sha256")).toString() + from + to
                            + returnId.value_or(QString());
        if (const auto it = made.constFind(key); it != made.constEnd())
            return *it;
        const QString apl = s_server->dataDir() + QStringLiteral("/assets/APL");
        const QString sys = s_server->dataDir() + QStringLiteral("/assets/SYS");
        PdvWorkflowSetup setup;
        setup.result = std::move(result);
        setup.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(QJsonDocument(context.body).toJson(QJsonDocument::Compact)).map(), from, to);
        auto sources = std::make_shared<PdvProgramSources>(
            std::make_shared<ZuvDiskSources>(apl, QStringLiteral("00123"), ZuvServerProcess::demoUserId()), false);
        setup.sources = sources;
        const auto read = [](const QString& path) -> std::optional<QByteArray> {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            return f.readAll();
        };
        setup.readBinary = [sources, apl, read](const QString& name) -> std::optional<QByteArray> {
            const std::optional<QString> resolved = sources->resolve(name);
            return resolved ? read(apl + u'/' + *resolved) : std::nullopt;
        };
        setup.readSystem = [sys, read](const QString& name) -> QString {
            const std::optional<QByteArray> bytes = read(sys + u'/' + name);
            if (!bytes)
                throw ZuvError(QStringLiteral("Nedostaje SYS/") + name);
            return decode852(*bytes);
        };
        const QJsonObject identity = context.body.value(QStringLiteral("input")).toObject().value(QStringLiteral("legacy_variables")).toObject();
        setup.variables = {{QStringLiteral("I_DOD"), ZuvValue(QDate::fromString(from, Qt::ISODate))},
                           {QStringLiteral("I_DDO"), ZuvValue(QDate::fromString(to, Qt::ISODate))},
                           {QStringLiteral("G_PIB"), ZuvValue(setup.snapshot->pib)},
                           {QStringLiteral("POS_GOD"), ZuvValue(from.left(4))}};
        for (const char* name : {"G_FNAME", "G_ADRESA", "G_POSTA"})
            setup.variables.emplace_back(QLatin1String(name), ZuvValue(identity.value(QLatin1String(name)).toString()));
        PdvWorkflowRuntime run(std::move(setup));
        run.initialize();
        // The chosen saved return, read and bound as the recapitulation dialog reads and binds it.
        if (returnId) {
            QJsonObject detail = period;
            detail.insert(QStringLiteral("kind"), QStringLiteral("PPP"));
            detail.insert(QStringLiteral("id"), *returnId);
            detail.insert(QStringLiteral("part"), QStringLiteral("record"));
            const auto record = post(QStringLiteral("/fin/pdv/sef-detail"), detail);
            detail.insert(QStringLiteral("part"), QStringLiteral("analytics"));
            const auto analytics = post(QStringLiteral("/fin/pdv/sef-detail"), detail);
            EXPECT_EQ(record.status, 200) << record.detail().toStdString();
            EXPECT_EQ(analytics.status, 200) << analytics.detail().toStdString();
            const QByteArray file = QByteArray::fromBase64(
                analytics.body.value(QStringLiteral("document")).toObject().value(QStringLiteral("content")).toString().toLatin1());
            PdvWorkflowModels(run).bindSelected(pdvReturnBinding(
                *returnId, record.body.value(QStringLiteral("service")).toString(),
                zuvParseJson(QJsonDocument(record.body.value(QStringLiteral("document")).toObject()).toJson(QJsonDocument::Compact)).map(),
                PdvPositionAnalytics::decode(*returnId, file)));
        }
        // The list of input invoices the workstation downloads for a whole month or quarter.
        QJsonObject download = period;
        download.insert(QStringLiteral("refresh"), true);
        const auto inputs = post(QStringLiteral("/fin/pdv/sef-input-csv"), download);
        if (inputs.status == 200)
            run.inputRows(zuvParseJson(QJsonDocument(inputs.body.value(QStringLiteral("rows")).toArray()).toJson(QJsonDocument::Compact)).list());
        ZuvList options;
        for (const QJsonValue& v : recapOptions())
            options.push_back(ZuvValue(v.toBool()));
        const QByteArray pdf = run.recap(options);
        run.dispose();
        made.insert(key, pdf);
        return pdf;
    }
    // The recapitulation an archive carries among its prepared reports.
    // Real: the workstation's recapitulation of the calculation `calculated` made of `dbf` (of a
    // table no calculation made, the book lines the served REKAPITULACIJA prints of it); Forged: a
    // page reading "LAZNO 0,00"; OtherBase: the real book lines with the first book's base another;
    // WholeForged: the heading and the real book lines, then no rules, no items and "LAZNO: PDV za
    // uplatu 0,00"; Unnamed: the real print with a side file that names no options.
    enum class Recap { None, Real, NotPdf, OfAnotherCalculation, Forged, OtherBase, WholeForged, Unnamed };
    static QByteArray recapPdf(const QByteArray& dbf, Recap recap, const QString& from, const QString& to)
    {
        if (recap == Recap::NotPdf)
            return QByteArray("%PDF-1.4 rekapitulacija");
        if (recap == Recap::Forged)
            return appserver::support::onePageTextPdf({QStringLiteral("REKAPITULACIJA PDV"), QStringLiteral("LAZNO 0,00")});
        const auto result = s_results.constFind(pdvSha256(dbf));
        if ((recap == Recap::Real || recap == Recap::Unnamed || recap == Recap::OfAnotherCalculation) && result != s_results.constEnd())
            return workstationRecap(*result, from, to);
        QStringList lines = appserver::pdv::dbfProblem(dbf) ? QStringList() : appserver::pdv::recapBookLines(dbf);
        if (recap == Recap::OtherBase && !lines.isEmpty())
            lines[0] = lines[0].left(lines[0].lastIndexOf(u' ') + 1) + QStringLiteral("0.01");
        lines.prepend(QStringLiteral("REKAPITULACIJA PDV"));
        if (recap == Recap::WholeForged)
            lines << QStringLiteral("Primenjeno pravila: 0") << QStringLiteral("STAVKE PO STANJU USAGLASENOSTI: 0 stavki")
                  << QStringLiteral("LAZNO: PDV za uplatu 0,00");
        return appserver::support::onePageTextPdf(lines);
    }
    // The side file the workstation files beside its recapitulation: the calculation it shows, its
    // digest and what its run took (none for Unnamed).
    static QByteArray recapSide(const QString& calculation, const QByteArray& pdf, Recap recap = Recap::Real)
    {
        QJsonObject side{{"calculation_sha256", calculation}, {"sha256", pdvSha256(pdf)}};
        if (recap != Recap::Unnamed)
            side.insert(QStringLiteral("recapitulation"), QJsonObject{{"options", recapOptions()}, {"return_id", QJsonValue::Null}});
        return QJsonDocument(side).toJson(QJsonDocument::Compact);
    }
    // The demo firm's tax number as the central register keeps it.
    static QString firmPib() { return sql::Database(s_server->centralDatabase()).scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = '00123'")).trimmed(); }
    // `prints`: the workstation's prints beside it, as it names them; `pib`: the manifest's, the
    // firm's unless given.
    static QByteArray bundle(const QByteArray& dbf, Recap recap = Recap::Real, const QString& from = QStringLiteral("2026-01-01"),
                             const QString& to = QStringLiteral("2026-01-31"), const PdvBundleEntries& prints = {},
                             const std::optional<QString>& pib = std::nullopt)
    {
        PdvBundleEntries entries{{QStringLiteral("obracun.dbf"), dbf}};
        entries += prints;
        if (recap != Recap::None) {
            const QByteArray pdf = recapPdf(dbf, recap, from, to);
            const QString of = recap == Recap::OfAnotherCalculation ? pdvSha256("another calculation") : pdvSha256(dbf);
            entries.append({QStringLiteral("pripremljeni/Rekapitulacija.pdf"), pdf});
            entries.append({QStringLiteral("pripremljeni/Rekapitulacija.pdf.json"), recapSide(of, pdf, recap)});
        }
        return pdvWriteBundle(entries, {QStringLiteral("00123"), pib.value_or(firmPib()), from, to, pdvSha256(dbf)});
    }
    static QString periodOf(const Snapshot& s, const char* key)
    {
        return s.data.value(QStringLiteral("parameters")).toObject().value(QLatin1String(key)).toString();
    }
    // An approval of the snapshot sealing `dbf` with an archive of it and its recapitulation.
    static QJsonObject approval(const Snapshot& s, const QJsonArray& changes, const QString& id, const QByteArray& dbf,
                                const PdvBundleEntries& prints = {})
    {
        return {{"date_from", periodOf(s, "date_from")},
                {"date_to", periodOf(s, "date_to")},
                {"excluded_vnal", QJsonArray()},
                {"confirmed", true},
                {"archive_id", id},
                {"fingerprint", s.data.value(QStringLiteral("fingerprint"))},
                {"receipt", s.data.value(QStringLiteral("receipt"))},
                {"changes", changes},
                {"dbf", QString::fromLatin1(dbf.toBase64())},
                {"report_bundle",
                 QString::fromLatin1(bundle(dbf, Recap::Real, periodOf(s, "date_from"), periodOf(s, "date_to"), prints).toBase64())},
                {"source_hashes", QJsonObject()},
                {"companions", QJsonObject()}};
    }
    static QJsonObject approval(const Snapshot& s, const appserver::pdv::Recalculated& made, const QString& id)
    {
        return approval(s, made.changes, id, made.dbf);
    }
    static QJsonObject change(const Snapshot& s, int row, const QJsonObject& values)
    {
        const QJsonObject item = s.ledger[row].toObject();
        return {{"VNAL", item.value(QStringLiteral("VNAL"))},
                {"NALOG", item.value(QStringLiteral("NALOG"))},
                {"RBR", item.value(QStringLiteral("RBR"))},
                {"fingerprint", s.data.value(QStringLiteral("row_fingerprints")).toArray()[row]},
                {"values", values}};
    }
    // What the workstation's calculation over the snapshot writes and seals, made by the same
    // engine over the served programs with the page's default options.
    static appserver::pdv::Recalculated calculated(const Snapshot& s)
    {
        const QJsonObject config = post(QStringLiteral("/fin/pdv/config"), {{"action", "read"}}).body;
        QStringList prints;
        for (const QJsonValue& v : s.data.value(QStringLiteral("row_fingerprints")).toArray())
            prints.append(v.toString());
        appserver::pdv::Recalculated made =
            appserver::pdv::recalculate({s.data, s.headerRows, s.ledgerTexts, prints, s_server->dataDir() + QStringLiteral("/assets"),
                                         QStringLiteral("00123"), ZuvServerProcess::demoUserId(), QStringLiteral("2026"),
                                         config.value(QStringLiteral("file")).toString(), config.value(QStringLiteral("text")).toString(),
                                         QJsonObject(), QJsonArray()});
        s_results.insert(pdvSha256(made.dbf), made.result);
        return made;
    }
    static QStringList ledgerRows()
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        QStringList out;
        for (const QStringList& r : db.query(QStringLiteral("SELECT * FROM fin_glk ORDER BY id")))
            out.append(r.join(u'|'));
        return out;
    }
};

TEST_F(FinPdvPage, TheStreamCarriesTheMonthsRowsWithFingerprintsAndAReceipt)
{
    // A firm year kept before the ledger had its SEF fields gains them with its lines kept. (The
    // demo's own year has them, for its one SEF link; here they go, as an older year lacks them.)
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        for (const char* column : {"sef_box", "sef"})
            db.execute(QStringLiteral("ALTER TABLE fin_glk DROP COLUMN %1").arg(QLatin1String(column)));
    }
    const auto columns = [] {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        return db.columns(QStringLiteral("fin_glk"));
    };
    ASSERT_FALSE(columns().contains(QStringLiteral("sef_box")));
    const QStringList lines = ledgerRows();
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    EXPECT_TRUE(columns().contains(QStringLiteral("sef_box")) && columns().contains(QStringLiteral("sef")));
    const QStringList after = ledgerRows();
    ASSERT_EQ(after.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(after[i].startsWith(lines[i])) << i;
    ASSERT_TRUE(s.data.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(s.data.value(QStringLiteral("firm_id")).toString(), QStringLiteral("00123"));
    EXPECT_EQ(s.data.value(QStringLiteral("pos_god")).toString(), QStringLiteral("2026"));
    ASSERT_FALSE(s.ledger.isEmpty());
    EXPECT_GT(s.headers, 0);
    EXPECT_EQ(s.data.value(QStringLiteral("row_fingerprints")).toArray().size(), s.ledger.size());
    EXPECT_EQ(s.data.value(QStringLiteral("receipt")).toString().size(), 64);
    EXPECT_TRUE(s.stages.contains(QStringLiteral("connecting")) && s.stages.contains(QStringLiteral("ledger")));
    // Amounts as text, the firm's VAT period with its parameters.
    EXPECT_TRUE(s.ledger[0].toObject().value(QStringLiteral("DUG")).isString());
    EXPECT_EQ(s.data.value(QStringLiteral("globals")).toArray()[0].toObject().value(QStringLiteral("GZ_BR_PPP")).toString(), QStringLiteral("1"));
    for (const QJsonValue& row : s.ledger)
        EXPECT_LE(row.toObject().value(QStringLiteral("DATUM")).toString().left(10), QStringLiteral("2026-01-31"));
}

// The first requests of a year whose ledger lacks the SEF fields come at once, each on a worker of
// its own: every one is answered, the fields are added once and the lines are kept.
TEST_F(FinPdvPage, SixteenFirstRequestsOfAYearWithoutTheSefFieldsUpgradeItOnce)
{
    const QByteArray month = QJsonDocument(test::demoFirmBody({{"date_from", "2026-01-01"}, {"date_to", "2026-01-31"}})).toJson(QJsonDocument::Compact);
    const QByteArray status = QJsonDocument(test::demoFirmBody({{"archive_id", "0123456789abcdef0123456789abcdef"}})).toJson(QJsonDocument::Compact);
    const QByteArray plain = QJsonDocument(test::demoFirmBody()).toJson(QJsonDocument::Compact);
    const struct
    {
        const char* what;
        QList<std::pair<const char*, QByteArray>> requests; // taken in turn, sixteen in all
    } cases[] = {
        {"the list of sealed periods", {{"/fin/pdv/archives", plain}}},
        {"the status of an approval", {{"/fin/pdv/status", status}}},
        {"the month's snapshot", {{"/fin/pdv/snapshot-stream", month}}},
        {"all three at once", {{"/fin/pdv/archives", plain}, {"/fin/pdv/status", status}, {"/fin/pdv/snapshot-stream", month}}},
    };
    const QString path = s_server->dataDir() + QStringLiteral("/firms/00123/2026.db");
    for (const auto& c : cases) {
        {
            sql::Database db(path);
            for (const char* column : {"sef_box", "sef"})
                db.execute(QStringLiteral("ALTER TABLE fin_glk DROP COLUMN %1").arg(QLatin1String(column)));
        }
        const QStringList lines = ledgerRows();
        constexpr int kRequests = 16;
        std::vector<server::HttpResponse> answers(kRequests);
        std::latch start(kRequests);
        std::vector<std::thread> threads;
        for (int i = 0; i < kRequests; ++i)
            threads.emplace_back([&, i] {
                const auto& [route, body] = c.requests[i % c.requests.size()];
                start.arrive_and_wait();
                answers[size_t(i)] = test::send(s_server->url(), "POST", QString::fromLatin1(route), body, s_token);
            });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kRequests; ++i)
            EXPECT_EQ(answers[size_t(i)].status, 200) << c.what << ", " << c.requests[i % c.requests.size()].first << ": "
                                                      << answers[size_t(i)].body.left(300).toStdString();
        const QStringList columns = sql::Database(path, sql::Database::Mode::ReadOnly).columns(QStringLiteral("fin_glk"));
        EXPECT_EQ(columns.count(QStringLiteral("sef")), 1) << c.what;
        EXPECT_EQ(columns.count(QStringLiteral("sef_box")), 1) << c.what;
        const QStringList after = ledgerRows();
        ASSERT_EQ(after.size(), lines.size()) << c.what;
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(after[i].startsWith(lines[i])) << c.what << ", line " << i;
    }
}

// Every row goes out as the compact JSON a JSON object of its values writes, and its fingerprint is
// that text's digest, texts with quotes, backslashes, control characters and letters beyond ASCII
// among them.
TEST_F(FinPdvPage, EachRowIsSentAsItsCompactJsonAndFingerprintedSo)
{
    const QString awkward = QString::fromUtf8("Kupac \"Đurđević\" \\ 50 % \x01\x1f\t\n\r\b\f \x7f € 😀 / <>");
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, brdok, datum, dug, pot, izvor, opis) "
                                  "VALUES('test', '30', '77', 1, '4700', ?, '2026-01-15', ' 12.50 ', '', 'test', ?)"),
                   {awkward, awkward});
    }
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    const QJsonArray prints = s.data.value(QStringLiteral("row_fingerprints")).toArray();
    ASSERT_EQ(prints.size(), s.ledger.size());
    int found = 0;
    for (qsizetype i = 0; i < s.ledger.size(); ++i) {
        const QJsonObject row = s.ledger[i].toObject();
        const QByteArray text = QJsonDocument(row).toJson(QJsonDocument::Compact);
        EXPECT_EQ(prints[i].toString(), QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex())) << text.toStdString();
        if (row.value(QStringLiteral("NALOG")).toString() != u"77")
            continue;
        ++found;
        EXPECT_EQ(row.value(QStringLiteral("OPIS")).toString(), awkward);
        EXPECT_EQ(row.value(QStringLiteral("BRDOK")).toString(), awkward);
        EXPECT_EQ(row.value(QStringLiteral("DUG")).toString(), QStringLiteral("12.50"));
        EXPECT_EQ(row.value(QStringLiteral("POT")).toString(), QStringLiteral("0"));
        EXPECT_EQ(row.value(QStringLiteral("RBR")).toInt(), 1);
        EXPECT_EQ(row.value(QStringLiteral("NE_U_PDV")).toInt(-1), 0);
    }
    EXPECT_EQ(found, 1);
}

// An amount is sent trimmed (blanks, tabs, line ends, a no-break space), "0" when it is empty; a
// line's number as the whole number its text reads, 0 when it reads none; a mark 1 only for 1, T or
// TRUE in any case and blanks around.
TEST_F(FinPdvPage, AmountsNumbersAndMarksAreSentAsTheirTextsRead)
{
    struct Case
    {
        const char* rbr;
        const char* dug;
        const char* neUPdv;
        qint64 sentRbr;
        const char* sentDug;
        int sentMark;
    };
    const Case cases[] = {
        {"7", " \t12.50\r ", "true", 7, "12.50", 1},
        {"007", "", " T ", 7, "0", 1},
        {"-3", "\t", "d", -3, "0", 0},
        {"7x", "12.50\u00a0", "", 0, "12.50", 0},
        {"12", "1 000,5", "1", 12, "1 000,5", 1},
        {"0", "-4.00", "tru", 0, "-4.00", 0},
    };
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        for (size_t i = 0; i < std::size(cases); ++i)
            db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, datum, dug, pot, izvor, ne_u_pdv) "
                                      "VALUES('test', '30', ?, ?, '4700', '2026-01-15', ?, '0', 'test', ?)"),
                       {QStringLiteral("8%1").arg(i), QString::fromUtf8(cases[i].rbr), QString::fromUtf8(cases[i].dug),
                        QString::fromUtf8(cases[i].neUPdv)});
    }
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    const QJsonArray prints = s.data.value(QStringLiteral("row_fingerprints")).toArray();
    ASSERT_EQ(prints.size(), s.ledger.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].dug);
        qsizetype at = -1;
        for (qsizetype r = 0; r < s.ledger.size(); ++r)
            if (s.ledger[r].toObject().value(QStringLiteral("NALOG")).toString() == QStringLiteral("8%1").arg(i))
                at = r;
        ASSERT_GE(at, 0);
        const QJsonObject row = s.ledger[at].toObject();
        EXPECT_EQ(row.value(QStringLiteral("RBR")).toInteger(-1), cases[i].sentRbr);
        EXPECT_EQ(row.value(QStringLiteral("DUG")).toString(), QString::fromUtf8(cases[i].sentDug));
        EXPECT_EQ(row.value(QStringLiteral("NE_U_PDV")).toInt(-1), cases[i].sentMark);
        const QByteArray text = QJsonDocument(row).toJson(QJsonDocument::Compact);
        EXPECT_EQ(prints[at].toString(), QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    }
}

// What the calculation programs read of a line, its order and its partner comes from the firm's own
// tables: the posting text, the date of receipt and the unit of a line, the status of its order,
// the partner's address, place, tax number and VAT mark ("D" a payer), an account's name; codes
// trimmed alike in the ledger and the lists. The same
// ledger streams to the same bytes.
TEST_F(FinPdvPage, TheStreamCarriesWhatTheProgramsReadAndIsTheSameBytesEachTime)
{
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                  "VALUES('9901', '30', '78', '   78', '2026-01-16', '', '*', 'T', 1), "
                                  "('9902', '30', '79', '   79', '2026-01-17', '', '', 'T', 1)"));
        db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, sifoj, brdok, vk, datum, datprij, dug, pot, izvor) "
                                  "VALUES('test', '30', '78', 1, '2020', '    1', 'MP1', 'R-78', 'Racun 20% OSN18:1000', '2026-01-16', "
                                  "'2026-01-19', '1200.00', '0', 'test'), ('test', '30', '79', 1, '2020', '', '', 'R-79', 'Racun', "
                                  "'2026-01-17', '', '10.00', '0', 'test')"));
        db.execute(QStringLiteral("UPDATE s_pp SET pdv = 'N' WHERE TRIM(sifra) = '2'"));
    }
    const auto raw = [] {
        const server::HttpResponse r =
            test::send(s_server->url(), "POST", QStringLiteral("/fin/pdv/snapshot-stream"),
                       QJsonDocument(test::demoFirmBody({{"date_from", "2026-01-01"}, {"date_to", "2026-01-31"}})).toJson(QJsonDocument::Compact), s_token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.body;
    };
    const QByteArray first = raw();
    EXPECT_EQ(raw(), first);

    const Snapshot s = stream("2026-01-01", "2026-01-31");
    QJsonObject line;
    for (const QJsonValue& row : s.ledger)
        if (row.toObject().value(QStringLiteral("NALOG")).toString() == u"78")
            line = row.toObject();
    EXPECT_EQ(line.value(QStringLiteral("VK")).toString(), QStringLiteral("Racun 20% OSN18:1000"));
    EXPECT_EQ(line.value(QStringLiteral("DATPRIJ")).toString(), QStringLiteral("2026-01-19"));
    EXPECT_EQ(line.value(QStringLiteral("SIFOJ")).toString(), QStringLiteral("MP1"));
    // The partner's code as the partner list holds it, without the blanks that pad it in the ledger.
    EXPECT_EQ(line.value(QStringLiteral("SUBANAL")).toString(), QStringLiteral("1"));
    QHash<QString, QString> status;
    for (const QByteArray& text : first.split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(text).object();
        if (event.value(QStringLiteral("table")).toString() == u"headers")
            for (const QJsonValue& h : event.value(QStringLiteral("rows")).toArray())
                status.insert(h.toObject().value(QStringLiteral("NALOG")).toString(), h.toObject().value(QStringLiteral("STATUS")).toString());
    }
    EXPECT_EQ(status.value(QStringLiteral("78")), QStringLiteral("*"));
    // An order not yet official has the blank its one-character field holds.
    EXPECT_EQ(status.value(QStringLiteral("79"), QStringLiteral("none")), QStringLiteral(" "));

    const QJsonObject schemas = s.data.value(QStringLiteral("schemas")).toObject();
    for (const char* field : {"VK", "DATPRIJ", "SIFOJ"})
        EXPECT_TRUE(schemas.value(QStringLiteral("GLK")).toObject().contains(QLatin1String(field))) << field;
    EXPECT_TRUE(schemas.value(QStringLiteral("F_NALOG")).toObject().contains(QStringLiteral("STATUS")));
    const QJsonObject dictionaries = s.data.value(QStringLiteral("dictionaries")).toObject();
    const auto partner = [&](const char* code) {
        for (const QJsonValue& p : dictionaries.value(QStringLiteral("S_PP")).toArray())
            if (p.toObject().value(QStringLiteral("SIFRA")).toString() == QLatin1String(code))
                return p.toObject();
        return QJsonObject();
    };
    const QJsonObject payer = partner("1");
    EXPECT_EQ(payer.value(QStringLiteral("ADRESA")).toString(), QStringLiteral("Kneza Miloša 2"));
    EXPECT_EQ(payer.value(QStringLiteral("POSTA")).toString(), QStringLiteral("21000 Novi Sad"));
    EXPECT_EQ(payer.value(QStringLiteral("PIB")).toString(), QStringLiteral("110000374"));
    EXPECT_EQ(payer.value(QStringLiteral("PDV")).toInt(-1), 1);
    EXPECT_EQ(partner("2").value(QStringLiteral("PDV")).toInt(-1), 0);
    // The analytics list has no VAT mark of its own: its rows are no payers.
    const QJsonArray analytics = dictionaries.value(QStringLiteral("S_SUB")).toArray();
    ASSERT_FALSE(analytics.isEmpty());
    EXPECT_TRUE(analytics[0].toObject().contains(QStringLiteral("ADRESA")));
    EXPECT_EQ(analytics[0].toObject().value(QStringLiteral("PDV")).toInt(-1), 0);
    bool named = false;
    for (const QJsonValue& account : dictionaries.value(QStringLiteral("S_KP")).toArray())
        named = named || !account.toObject().value(QStringLiteral("NAZIV")).toString().isEmpty();
    EXPECT_TRUE(named);
}

TEST_F(FinPdvPage, ForgedOrChangedFiguresAreRefusedAndWriteNothing)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    ASSERT_GE(s.ledger.size(), 2);
    const QStringList before = ledgerRows();
    const QJsonArray good{change(s, 0, {{"POPDV_STAV", "3.2"}})};
    const appserver::pdv::Recalculated made = calculated(s);
    const auto sealing = [](QJsonObject& b, const QByteArray& dbf, Recap recap = Recap::Real) {
        b.insert(QStringLiteral("dbf"), QString::fromLatin1(dbf.toBase64()));
        b.insert(QStringLiteral("report_bundle"), QString::fromLatin1(bundle(dbf, recap).toBase64()));
    };
    // The server's table with one letter of its first record's first field changed.
    const ZuvDbfLayout layout = ZuvDbfFile::layout(made.dbf.constData(), made.dbf.size());
    ASSERT_GT(layout.count, 0);
    QByteArray otherRecords = made.dbf;
    const qsizetype slot = layout.headerLength + 1;
    otherRecords[slot] = otherRecords[slot] == 'Q' ? 'W' : 'Q';
    const auto slotText = [&](const QByteArray& dbf) {
        return QString::fromLatin1(dbf.mid(slot, layout.fields[0].length())).trimmed();
    };
    const struct
    {
        const char* what;
        std::function<void(QJsonObject&)> edit;
        int status;
        QString detail;
    } cases[] = {
        {"forged receipt", [](QJsonObject& b) { b.insert(QStringLiteral("receipt"), QString(64, u'0')); }, 403, "nije napravljen"},
        {"changed fingerprint", [](QJsonObject& b) { b.insert(QStringLiteral("fingerprint"), QString(64, u'a')); }, 403, "nije napravljen"},
        {"not confirmed", [](QJsonObject& b) { b.insert(QStringLiteral("confirmed"), false); }, 400, "nije potvrđeno"},
        {"id not 32 hex", [](QJsonObject& b) { b.insert(QStringLiteral("archive_id"), QStringLiteral("../x")); }, 400, "Neispravan ID"},
        {"other field", [&](QJsonObject& b) { b.insert(QStringLiteral("changes"), QJsonArray{change(s, 0, {{"KONTO", "9999"}})}); }, 400, "ne menja polje KONTO"},
        {"amount not decimal", [&](QJsonObject& b) { b.insert(QStringLiteral("changes"), QJsonArray{change(s, 0, {{"OSN_POR", "1e5"}})}); }, 400, "Neispravan iznos"},
        {"amount as number", [&](QJsonObject& b) { b.insert(QStringLiteral("changes"), QJsonArray{change(s, 0, {{"OSN_POR", 100.5}})}); }, 400, "Neispravna vrednost"},
        {"row fingerprint of another row", [&](QJsonObject& b) {
             QJsonObject c = change(s, 0, {{"SEF", "X"}});
             c.insert(QStringLiteral("fingerprint"), s.data.value(QStringLiteral("row_fingerprints")).toArray()[1]);
             b.insert(QStringLiteral("changes"), QJsonArray{c});
         }, 409, "izmenjena posle preuzimanja"},
        {"row outside the snapshot", [&](QJsonObject& b) {
             QJsonObject c = change(s, 0, {{"SEF", "X"}});
             c.insert(QStringLiteral("RBR"), 9999);
             b.insert(QStringLiteral("changes"), QJsonArray{c});
         }, 400, "ne pripada preuzetim"},
        {"no recapitulation", [&](QJsonObject& b) { sealing(b, made.dbf, Recap::None); }, 400,
         "Pre zaključavanja pripremite REKAPITULACIJU ovog obračuna. Arhiviranje je ne obračunava ponovo."},
        {"archive of another DBF", [](QJsonObject& b) {
             b.insert(QStringLiteral("report_bundle"), QString::fromLatin1(bundle(QByteArray("another DBF")).toBase64()));
         }, 400, "ne odgovara manifestu"},
        {"archive in no firm's name", [&](QJsonObject& b) {
             b.insert(QStringLiteral("report_bundle"),
                      QString::fromLatin1(bundle(made.dbf, Recap::Real, QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), {}, QString()).toBase64()));
         }, 400, QStringLiteral("Polje pib manifesta arhive obračuna (\"\") nije PIB firme (%1).").arg(firmPib())},
        {"archive in another firm's name", [&](QJsonObject& b) {
             b.insert(QStringLiteral("report_bundle"), QString::fromLatin1(bundle(made.dbf, Recap::Real, QStringLiteral("2026-01-01"),
                                                                                QStringLiteral("2026-01-31"), {}, QStringLiteral("100200300"))
                                                                             .toBase64()));
         }, 400, QStringLiteral("Polje pib manifesta arhive obračuna (\"100200300\") nije PIB firme (%1).").arg(firmPib())},
        {"archive not a ZIP", [](QJsonObject& b) { b.insert(QStringLiteral("report_bundle"), QStringLiteral("bm90IGEgemlw")); }, 400, "nije ispravna"},
        {"archive of another period", [&](QJsonObject& b) {
             b.insert(QStringLiteral("report_bundle"),
                      QString::fromLatin1(bundle(made.dbf, Recap::Real, QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28")).toBase64()));
         }, 400, "ne odgovara manifestu"},
        // What would be sealed: the server's table and a recapitulation of it, nothing else.
        {"a DBF that is no table", [&](QJsonObject& b) { sealing(b, QByteArray("DBF") + QByteArray(29, ' ')); }, 409,
         "DBF obračuna nije ispravan: DBF: "},
        {"a DBF whose records differ from the server's run", [&](QJsonObject& b) {
             b.insert(QStringLiteral("changes"), made.changes);
             sealing(b, otherRecords);
         }, 409,
         QStringLiteral("DBF obračuna se ne slaže sa obračunom servera: zapis 1 ") + layout.fields[0].name() + QStringLiteral(": poslato ")
             + slotText(otherRecords) + QStringLiteral(", obračun servera ") + slotText(made.dbf)},
        {"a recapitulation that is no PDF", [&](QJsonObject& b) { sealing(b, made.dbf, Recap::NotPdf); }, 409,
         "pripremljeni/Rekapitulacija.pdf u arhivi obračuna nije PDF."},
        {"a recapitulation of another calculation", [&](QJsonObject& b) { sealing(b, made.dbf, Recap::OfAnotherCalculation); }, 409,
         "pripremljeni/Rekapitulacija.pdf u arhivi nije pripremljen iz ovog obračuna."},
        // The right table and its own changes, with a print that does not show them.
        {"a recapitulation reading LAZNO 0,00", [&](QJsonObject& b) {
             b.insert(QStringLiteral("changes"), made.changes);
             sealing(b, made.dbf, Recap::Forged);
         }, 409,
         QStringLiteral("pripremljeni/Rekapitulacija.pdf ne prikazuje obračun koji se zaključava: nedostaje red \"")
             + appserver::pdv::recapBookLines(made.dbf).value(0) + QStringLiteral("\".")},
        {"a recapitulation with one base changed", [&](QJsonObject& b) {
             b.insert(QStringLiteral("changes"), made.changes);
             sealing(b, made.dbf, Recap::OtherBase);
         }, 409, "pripremljeni/Rekapitulacija.pdf ne prikazuje obračun koji se zaključava: "},
        // The right heading and books, the rest of the recapitulation made up: the first line
        // that reads otherwise than the server's own run is named.
        {"a recapitulation whose rules, items and amount to pay are made up", [&](QJsonObject& b) {
             b.insert(QStringLiteral("changes"), made.changes);
             sealing(b, made.dbf, Recap::WholeForged);
         }, 409,
         QStringLiteral("pripremljeni/Rekapitulacija.pdf ne prikazuje obračun koji se zaključava: red %1 glasi \"Primenjeno pravila: 0\", "
                        "REKAPITULACIJA servera \"")
             .arg(appserver::pdv::recapBookLines(made.dbf).size() + 2)},
        {"a recapitulation that does not name what it ran with", [&](QJsonObject& b) {
             b.insert(QStringLiteral("changes"), made.changes);
             sealing(b, made.dbf, Recap::Unnamed);
         }, 409, "pripremljeni/Rekapitulacija.pdf ne navodi izbore sa kojima je REKAPITULACIJA pripremljena. Ponovite REKAPITULACIJU."},
    };
    int n = 0;
    for (const auto& c : cases) {
        QJsonObject body = approval(s, good, QStringLiteral("0123456789abcdef0123456789ab%1").arg(++n, 4, 10, QLatin1Char('0')), made.dbf);
        c.edit(body);
        const auto answer = post(QStringLiteral("/fin/pdv/approve"), body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.detail().toStdString();
        EXPECT_TRUE(answer.detail().contains(c.detail)) << c.what << ": " << answer.detail().toStdString();
    }
    EXPECT_TRUE(ledgerRows() == before);
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/status"), {{"archive_id", "0123456789abcdef0123456789abcdef"}}).body.value(QStringLiteral("status")).toString(),
              QStringLiteral("absent"));
}

TEST_F(FinPdvPage, AGoodApprovalWritesTheFourFieldsOnceAndSealsThePeriod)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    ASSERT_GE(s.ledger.size(), 2);
    const QStringList before = ledgerRows();
    const QString id = QStringLiteral("00000000000000000000000000000001");
    // A real calculation: the server's own changes, its table and a recapitulation of it.
    const appserver::pdv::Recalculated made = calculated(s);
    const QJsonArray changes = made.changes;
    ASSERT_FALSE(changes.isEmpty());
    ASSERT_GT(ZuvDbfFile::decode(made.dbf).rows.size(), 0u);
    const auto first = post(QStringLiteral("/fin/pdv/approve"), approval(s, made, id));
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QStringList after = ledgerRows();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (qsizetype i = 0; i < after.size(); ++i)
        changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, changes.size());
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        const QJsonObject c = changes[0].toObject();
        const QJsonObject values = c.value(QStringLiteral("values")).toObject();
        const QList<QStringList> row = db.query(QStringLiteral("SELECT popdv_stav FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ?"),
                                                {c.value(QStringLiteral("VNAL")).toString(), c.value(QStringLiteral("NALOG")).toString(),
                                                 c.value(QStringLiteral("RBR")).toInteger()});
        ASSERT_EQ(row.size(), 1);
        if (values.contains(QStringLiteral("POPDV_STAV")))
            EXPECT_EQ(row[0].value(0), values.value(QStringLiteral("POPDV_STAV")).toString());
    }
    // The same id answers again and writes nothing.
    const auto again = post(QStringLiteral("/fin/pdv/approve"), approval(s, {change(s, 0, {{"POPDV_STAV", "9.9"}})}, id, made.dbf));
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body.value(QStringLiteral("repeated")).toBool());
    EXPECT_TRUE(ledgerRows() == after);
    // The old snapshot no longer fits the ledger; the sealed period lists its calculation.
    const Snapshot fresh = stream("2026-01-01", "2026-01-31");
    const auto stale = post(QStringLiteral("/fin/pdv/approve"), approval(s, {}, QStringLiteral("00000000000000000000000000000002"), made.dbf));
    EXPECT_EQ(stale.status, 409) << stale.detail().toStdString();
    const auto sealed = post(QStringLiteral("/fin/pdv/approve"), approval(fresh, {}, QStringLiteral("00000000000000000000000000000003"), made.dbf));
    EXPECT_EQ(sealed.status, 409);
    EXPECT_EQ(sealed.detail(), QStringLiteral("Za izabrani period već postoji odobren obračun PDV-a."));
    QJsonObject correction = approval(fresh, calculated(fresh), QStringLiteral("00000000000000000000000000000004"));
    correction.insert(QStringLiteral("supersedes"), id);
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/approve"), correction).status, 200);
    const auto list = post(QStringLiteral("/fin/pdv/archives"), {});
    ASSERT_EQ(list.status, 200);
    const QJsonArray archives = list.body.value(QStringLiteral("archives")).toArray();
    ASSERT_EQ(archives.size(), 2);
    EXPECT_EQ(archives[0].toObject().value(QStringLiteral("revision")).toInt(), 2);
    EXPECT_TRUE(list.body.value(QStringLiteral("can_correct")).toBool());
    const auto download = post(QStringLiteral("/fin/pdv/download"), {{"archive_id", id}});
    ASSERT_EQ(download.status, 200);
    // The sealed period holds the calculation the server made and its recapitulation.
    EXPECT_EQ(QByteArray::fromBase64(download.body.value(QStringLiteral("dbf")).toString().toLatin1()), made.dbf);
    const PdvBundle sealedArchive = pdvReadBundle(QByteArray::fromBase64(download.body.value(QStringLiteral("report_bundle")).toString().toLatin1()));
    const auto recap = std::find_if(sealedArchive.entries.begin(), sealedArchive.entries.end(),
                                    [](const auto& e) { return e.first == u"pripremljeni/Rekapitulacija.pdf"; });
    ASSERT_NE(recap, sealedArchive.entries.end());
    EXPECT_TRUE(appserver::pdv::isPdf(recap->second));
}

// The server runs the firm's calculation again over the fingerprinted ledger: a change it would
// not make, a value it makes otherwise or a change left out is refused with the first differing
// row, and nothing is written.
TEST_F(FinPdvPage, FiguresTheServersOwnRunDoesNotGiveAreRefusedWithTheirRow)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    const appserver::pdv::Recalculated run = calculated(s);
    const QJsonArray changes = run.changes;
    ASSERT_FALSE(changes.isEmpty());
    const QStringList before = ledgerRows();
    const QJsonObject first = changes[0].toObject();
    const QString row = first.value(QStringLiteral("VNAL")).toString().trimmed() + u'/' + first.value(QStringLiteral("NALOG")).toString().trimmed()
                        + u'/' + QString::number(first.value(QStringLiteral("RBR")).toInteger());
    const QString field = first.value(QStringLiteral("values")).toObject().keys().value(0);
    const QString made = first.value(QStringLiteral("values")).toObject().value(field).toString();
    QJsonArray otherValue = changes;
    {
        QJsonObject c = first;
        QJsonObject values = c.value(QStringLiteral("values")).toObject();
        values.insert(field, field.startsWith(u"OSN_") ? QStringLiteral("123456.78") : QStringLiteral("9.9"));
        c.insert(QStringLiteral("values"), values);
        otherValue[0] = c;
    }
    QJsonArray leftOut = changes;
    leftOut.removeAt(0);
    const struct
    {
        const char* what;
        QJsonArray sent;
        QString detail;
    } cases[] = {
        {"another value", otherValue,
         QStringLiteral("Prva razlika: GLK ") + row + u' ' + field + QStringLiteral(": poslato ")
             + otherValue[0].toObject().value(QStringLiteral("values")).toObject().value(field).toString() + QStringLiteral(", obračun servera ") + made},
        {"a change left out", leftOut,
         QStringLiteral("Prva razlika: GLK ") + row + u' ' + field + QStringLiteral(": poslato bez izmene, obračun servera ") + made},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto answer = post(QStringLiteral("/fin/pdv/approve"), approval(s, c.sent, QStringLiteral("feedfacefeedfacefeedfacefeed%1").arg(++n, 4, 10, QLatin1Char('0')), run.dbf));
        EXPECT_EQ(answer.status, 409) << c.what << ": " << answer.detail().toStdString();
        EXPECT_TRUE(answer.detail().startsWith(QStringLiteral("Server je ponovio PDV obračun i dobio drugačiji rezultat. ")))
            << c.what << ": " << answer.detail().toStdString();
        EXPECT_TRUE(answer.detail().endsWith(c.detail)) << c.what << ": " << answer.detail().toStdString() << "\n" << c.detail.toStdString();
    }
    EXPECT_TRUE(ledgerRows() == before);
    EXPECT_TRUE(post(QStringLiteral("/fin/pdv/archives"), {}).body.value(QStringLiteral("archives")).toArray().isEmpty());
}

// The workstation resends an approval whose answer it did not see: copies of one approval that
// arrive together are sealed once, and every one answers the seal.
TEST_F(FinPdvPage, OneApprovalSentSeveralTimesAtOnceIsSealedOnceAndEachAnswersTheSeal)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    ASSERT_GE(s.ledger.size(), 2);
    const QString id = QStringLiteral("0000000000000000000000000000aa01");
    const QByteArray body = QJsonDocument(test::demoFirmBody(approval(s, calculated(s), id))).toJson(QJsonDocument::Compact);
    std::vector<QFuture<server::HttpResponse>> replies;
    for (int i = 0; i < 4; ++i) {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + QStringLiteral("/fin/pdv/approve"));
        r.timeoutMs = 120000;
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + s_token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = body;
        replies.push_back(server::HttpClient::send(r));
    }
    QSet<QString> sealed;
    for (QFuture<server::HttpResponse>& reply : replies) {
        const server::HttpResponse response = reply.result();
        ASSERT_EQ(response.status, 200) << response.body.toStdString();
        const QJsonObject archive = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("archive")).toObject();
        EXPECT_EQ(archive.value(QStringLiteral("id")).toString(), id);
        sealed.insert(QString::fromUtf8(QJsonDocument(archive).toJson(QJsonDocument::Compact)));
    }
    EXPECT_EQ(sealed.size(), 1) << "every copy answers the one seal";
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/archives"), {}).body.value(QStringLiteral("archives")).toArray().size(), 1);
}

TEST_F(FinPdvPage, AnApprovalLeftCommittingEndsByRecover)
{
    const Snapshot s = stream("2026-02-01", "2026-02-28");
    ASSERT_FALSE(s.ledger.isEmpty());
    ASSERT_EQ(test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/approve#committing"}, {"status", 502}, {"body", "<html>"}, {"content_type", "text/html"}})
                  .status,
              200);
    const QString id = QStringLiteral("abcdefabcdefabcdefabcdefabcdef01");
    const auto lost = post(QStringLiteral("/fin/pdv/approve"), approval(s, calculated(s), id));
    EXPECT_EQ(lost.status, 502);
    const QStringList written = ledgerRows();
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/status"), {{"archive_id", id}}).body.value(QStringLiteral("status")).toString(), QStringLiteral("committing"));
    EXPECT_TRUE(post(QStringLiteral("/fin/pdv/archives"), {}).body.value(QStringLiteral("archives")).toArray().isEmpty());
    const auto recovered = post(QStringLiteral("/fin/pdv/recover"), {{"archive_id", id}, {"confirmed", true}});
    ASSERT_EQ(recovered.status, 200) << recovered.detail().toStdString();
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/status"), {{"archive_id", id}}).body.value(QStringLiteral("status")).toString(), QStringLiteral("approved"));
    EXPECT_TRUE(ledgerRows() == written);
}

} // namespace

// The VAT parameter file: a save only against the revision shown, a delete only when confirmed,
// nothing at all for an operator who has the firm for reading.
TEST_F(FinPdvPage, TheParameterFileIsWrittenOnlyAgainstItsRevisionAndNeverReadOnly)
{
    const QString firmFile = s_server->dataDir() + QStringLiteral("/assets/SYS/FIRMA_00123/PDV.INI");
    const test::ServerAnswer read = post(QStringLiteral("/fin/pdv/config"), {{"action", "read"}});
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_EQ(read.body.value("scope").toString(), QStringLiteral("firm"));
    EXPECT_EQ(read.body.value("fields").toArray().size(), 35);
    EXPECT_EQ(read.body.value("fields").toArray().at(4).toObject().value("value").toString(), QStringLiteral("{'4350'}"));
    const QJsonValue revision = read.body.value("revision");
    EXPECT_TRUE(read.body.value("targets").toObject().contains("firm"));

    struct Case
    {
        const char* what;
        QJsonObject body;
        int status;
        const char* detail;
    };
    const Case refused[] = {
        {"an old revision", {{"action", "save"}, {"scope", "firm"}, {"text", "X=1\n"}, {"revision", "firm:0"}}, 409,
         "PDV.INI je u međuvremenu promenjen. Ponovo učitajte parametre."},
        {"over the shared file", {{"action", "save"}, {"scope", "shared"}, {"text", "X=1\n"}, {"revision", revision}}, 400,
         "PDV.INI se čuva samo kao FIRMA ili USER verzija."},
        {"a delete not confirmed", {{"action", "delete"}, {"scope", "firm"}, {"revision", revision}}, 400,
         "Brisanje PDV.INI nije potvrđeno."},
        {"no text", {{"action", "save"}, {"scope", "user"}, {"revision", revision}}, 400, "Nedostaje sadržaj PDV.INI."},
    };
    QFile before(firmFile);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    for (const Case& c : refused) {
        const test::ServerAnswer a = post(QStringLiteral("/fin/pdv/config"), c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail)) << c.what;
    }
    QFile after(firmFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);

    {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    const QString token = login();
    const test::ServerAnswer shown = test::firmPost(s_server->url(), QStringLiteral("/fin/pdv/config"), {{"action", "read"}}, token);
    EXPECT_TRUE(shown.body.value("readonly").toBool());
    const test::ServerAnswer a = test::firmPost(s_server->url(), QStringLiteral("/fin/pdv/config"),
                                                {{"action", "delete"}, {"scope", "firm"}, {"confirmed", true}, {"revision", revision}}, token);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    EXPECT_TRUE(QFile::exists(firmFile));
}

namespace {

// A PDF's text as a reader shows it, its lines with blanks run together.
QStringList pdfLines(const QByteArray& pdf)
{
    QStringList lines;
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdf, QStringLiteral("print.pdf"));
    for (int page = 0; page < engine->pageCount(); ++page)
        for (const QString& line : engine->pageText(page).text.split(QRegularExpression(QStringLiteral("[\\r\\n]+"))))
            if (const QString shown = line.simplified(); !shown.isEmpty())
                lines.append(shown);
    return lines;
}

QByteArray entryOf(const PdvBundle& bundle, const QString& name)
{
    for (const auto& [entry, bytes] : bundle.entries)
        if (entry == name)
            return bytes;
    return {};
}

// The books of a calculation with rows, "XX" left out.
QStringList booksOf(const appserver::pdv::Recalculated& made)
{
    QStringList books;
    for (const auto& [code, rows] : PdvBooks(*made.result).rowsByBook)
        if (!rows.empty() && code != u"XX")
            books.append(code);
    return books;
}

} // namespace

// The recapitulation a sealed period keeps is the server's own run of the firm's REKAPITULACIJA
// with what the workstation's run took, its options and the saved return it had bound: a filed
// print must read line for line as the server's (a line made up, one more or one less, the lines
// of a run without the return it names refused naming the line; a return the server does not keep
// for the period refused; nothing written), and the print sealed is the server's, not the bytes
// sent.
TEST_F(FinPdvPage, TheSealedRecapitulationIsTheServersOwnRun)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    const appserver::pdv::Recalculated made = calculated(s);
    const QString from = QStringLiteral("2026-01-01");
    const QString to = QStringLiteral("2026-01-31");
    const QStringList honest = pdfLines(workstationRecap(made.result, from, to));
    ASSERT_GT(honest.size(), 3);
    ASSERT_EQ(honest[0], QStringLiteral("REKAPITULACIJA PDV"));
    const QStringList before = ledgerRows();
    // The workstation's archive with a recapitulation of these lines and this side file.
    const auto sending = [&](const QStringList& lines, const QJsonObject& side) {
        const QByteArray pdf = appserver::support::onePageTextPdf(lines);
        QJsonObject tie = side;
        tie.insert(QStringLiteral("calculation_sha256"), pdvSha256(made.dbf));
        tie.insert(QStringLiteral("sha256"), pdvSha256(pdf));
        const PdvBundleEntries entries{{QStringLiteral("obracun.dbf"), made.dbf},
                                       {QStringLiteral("pripremljeni/Rekapitulacija.pdf"), pdf},
                                       {QStringLiteral("pripremljeni/Rekapitulacija.pdf.json"), QJsonDocument(tie).toJson(QJsonDocument::Compact)}};
        QJsonObject body = approval(s, made, QStringLiteral("00000000000000000000000000000031"));
        body.insert(QStringLiteral("report_bundle"),
                    QString::fromLatin1(pdvWriteBundle(entries, {QStringLiteral("00123"), firmPib(), from, to, pdvSha256(made.dbf)}).toBase64()));
        return std::pair{body, pdf};
    };
    const QJsonObject ran{{"recapitulation", QJsonObject{{"options", recapOptions()}, {"return_id", QJsonValue::Null}}}};
    const QString prefix = QStringLiteral("pripremljeni/Rekapitulacija.pdf ne prikazuje obračun koji se zaključava: ");
    QStringList changed = honest;
    changed[changed.size() - 1] = QStringLiteral("LAZNO: PDV za uplatu 0,00");
    const struct
    {
        const char* what;
        QStringList lines;
        QJsonObject side;
        QString detail;
    } refused[] = {
        {"its last line another", changed, ran,
         prefix + QStringLiteral("red %1 glasi \"LAZNO: PDV za uplatu 0,00\", REKAPITULACIJA servera \"%2\".").arg(honest.size()).arg(honest.last())},
        {"a line more", honest + QStringList{QStringLiteral("LAZNO: PDV za uplatu 0,00")}, ran,
         prefix + QStringLiteral("red %1 glasi \"LAZNO: PDV za uplatu 0,00\", a REKAPITULACIJA servera nema tog reda.").arg(honest.size() + 1)},
        {"its last line left out", honest.first(honest.size() - 1), ran,
         prefix + QStringLiteral("nedostaje red %1, REKAPITULACIJA servera \"%2\".").arg(honest.size()).arg(honest.last())},
        {"made against a return the server does not keep", honest,
         QJsonObject{{"recapitulation", QJsonObject{{"options", recapOptions()}, {"return_id", "9999"}}}},
         QStringLiteral("pripremljeni/Rekapitulacija.pdf je pripremljena uz prijavu ID 9999, a server nema tu prijavu ovog perioda.")},
        {"made against another period's return", honest,
         QJsonObject{{"recapitulation", QJsonObject{{"options", recapOptions()}, {"return_id", "1017"}}}},
         QStringLiteral("pripremljeni/Rekapitulacija.pdf je pripremljena uz prijavu ID 1017, a server nema tu prijavu ovog perioda.")},
        {"six options", honest, QJsonObject{{"recapitulation", QJsonObject{{"options", QJsonArray{true, true, true, true, true, true}},
                                                                             {"return_id", QJsonValue::Null}}}},
         QStringLiteral("pripremljeni/Rekapitulacija.pdf ne navodi izbore sa kojima je REKAPITULACIJA pripremljena. Ponovite REKAPITULACIJU.")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const auto answer = post(QStringLiteral("/fin/pdv/approve"), sending(c.lines, c.side).first);
        EXPECT_EQ(answer.status, 409);
        EXPECT_EQ(answer.detail().toStdString(), c.detail.toStdString());
    }
    EXPECT_TRUE(ledgerRows() == before);
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/status"), {{"archive_id", "00000000000000000000000000000031"}}).body.value(QStringLiteral("status")).toString(),
              QStringLiteral("absent"));

    // The honest lines written by another writer, of the recapitulation made with the month's
    // saved return bound: sealed, as the server printed them with the return it keeps bound.
    const QJsonObject bound{{"recapitulation", QJsonObject{{"options", recapOptions()}, {"return_id", "1003"}}}};
    const QStringList withReturn = pdfLines(workstationRecap(made.result, from, to, QStringLiteral("1003")));
    ASSERT_NE(withReturn, honest) << "the bound return shows in the recapitulation";
    // The lines made without the return under a side file naming it are refused.
    {
        const auto unbound = post(QStringLiteral("/fin/pdv/approve"), sending(honest, bound).first);
        EXPECT_EQ(unbound.status, 409);
        EXPECT_TRUE(unbound.detail().startsWith(prefix + QStringLiteral("red "))) << unbound.detail().toStdString();
    }
    const auto [body, sent] = sending(withReturn, bound);
    ASSERT_EQ(pdfLines(sent), withReturn);
    const auto sealed = post(QStringLiteral("/fin/pdv/approve"), body);
    ASSERT_EQ(sealed.status, 200) << sealed.detail().toStdString();
    const auto download = post(QStringLiteral("/fin/pdv/download"), {{"archive_id", "00000000000000000000000000000031"}});
    ASSERT_EQ(download.status, 200);
    const PdvBundle archive = pdvReadBundle(QByteArray::fromBase64(download.body.value(QStringLiteral("report_bundle")).toString().toLatin1()));
    const QByteArray kept = entryOf(archive, QStringLiteral("pripremljeni/Rekapitulacija.pdf"));
    EXPECT_NE(kept, sent) << "the server's print is sealed, not the sent bytes";
    EXPECT_EQ(pdfLines(kept), withReturn);
    const QJsonObject tie = QJsonDocument::fromJson(entryOf(archive, QStringLiteral("pripremljeni/Rekapitulacija.pdf.json"))).object();
    EXPECT_EQ(tie.value(QStringLiteral("sha256")).toString(), pdvSha256(kept));
    EXPECT_EQ(tie.value(QStringLiteral("calculation_sha256")).toString(), pdvSha256(made.dbf));
    EXPECT_EQ(tie.value(QStringLiteral("recapitulation")), bound.value(QStringLiteral("recapitulation")));
}

// The prints of the books and forms a sealed period keeps are the server's own: a forged book print
// and workbook, POPDV and PP print and a forged print filed before the approval are sealed as the server made them
// from its own run (the prepared one's side file naming the server's), and the prints the
// workstation left out are sealed all the same.
TEST_F(FinPdvPage, TheSealedArchiveHoldsTheServersOwnPrintsNotTheSentOnes)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    const appserver::pdv::Recalculated made = calculated(s);
    const QStringList books = booksOf(made);
    ASSERT_FALSE(books.isEmpty());
    const QString book = QStringLiteral("knjige/") + books[0] + QStringLiteral(".pdf");
    const QString prepared = QStringLiteral("pripremljeni/") + books[0] + QStringLiteral(".pdf");
    const QByteArray forged = appserver::support::onePageTextPdf({QStringLiteral("LAZNO 0,00")});
    const QString workbook = QStringLiteral("knjige/") + books[0] + QStringLiteral(".xlsx");
    // A print of a book without rows, viewed before the approval.
    ASSERT_FALSE(books.contains(QStringLiteral("SK")));
    const QString emptyBook = QStringLiteral("pripremljeni/SK.pdf");
    const PdvBundleEntries prints{
        {emptyBook, forged},
        {emptyBook + QStringLiteral(".json"),
         QJsonDocument(QJsonObject{{"calculation_sha256", pdvSha256(made.dbf)}, {"sha256", pdvSha256(forged)}}).toJson(QJsonDocument::Compact)},
        {book, forged},
        {workbook, QByteArray("PK\x03\x04 forged workbook", 22)},
        {QStringLiteral("POPDV.pdf"), forged},
        {QStringLiteral("PP.pdf"), forged},
        {prepared, forged},
        {prepared + QStringLiteral(".json"),
         QJsonDocument(QJsonObject{{"calculation_sha256", pdvSha256(made.dbf)}, {"sha256", pdvSha256(forged)}}).toJson(QJsonDocument::Compact)}};
    // What the server prints none of is sealed as the workstation filed it: the sources, the SEF
    // records, the period's XML and the recapitulation run's own reports.
    const QByteArray linkCheck = appserver::support::onePageTextPdf({QStringLiteral("Kontrola SEF veza")});
    const PdvBundleEntries filed{
        {QStringLiteral("izvori/source_hashes.json"), QByteArray("{}")},
        {QStringLiteral("SEF/liste.json"), QByteArray("null")},
        {QStringLiteral("XML/PPPDV_2026_01.xml"), QByteArray("<PPPDV/>")},
        {QStringLiteral("pripremljeni/Kontrola SEF veza.pdf"), linkCheck},
        {QStringLiteral("pripremljeni/Kontrola SEF veza.pdf.json"),
         QJsonDocument(QJsonObject{{"calculation_sha256", pdvSha256(made.dbf)}, {"sha256", pdvSha256(linkCheck)}}).toJson(QJsonDocument::Compact)}};
    const auto sealed = post(QStringLiteral("/fin/pdv/approve"), approval(s, made.changes, QStringLiteral("00000000000000000000000000000011"), made.dbf, prints + filed));
    ASSERT_EQ(sealed.status, 200) << sealed.detail().toStdString();

    const auto download = post(QStringLiteral("/fin/pdv/download"), {{"archive_id", "00000000000000000000000000000011"}});
    ASSERT_EQ(download.status, 200);
    // The sealed archive reads back whole, every entry its manifest's digest.
    const PdvBundle archive = pdvReadBundle(QByteArray::fromBase64(download.body.value(QStringLiteral("report_bundle")).toString().toLatin1()));
    EXPECT_TRUE(pdvBundleBelongsTo(archive.manifest, {QStringLiteral("00123"), firmPib(), QStringLiteral("2026-01-01"),
                                                      QStringLiteral("2026-01-31"), pdvSha256(made.dbf)}));
    for (const auto& [name, bytes] : filed)
        EXPECT_EQ(entryOf(archive, name), bytes) << name.toStdString();
    QStringList expected{QStringLiteral("POPDV.pdf"), QStringLiteral("PP.pdf"), QStringLiteral("POPK.pdf"), QStringLiteral("POPZ.pdf"), prepared,
                         emptyBook};
    for (const QString& code : books) {
        expected.append(QStringLiteral("knjige/") + code + QStringLiteral(".pdf"));
        EXPECT_FALSE(entryOf(archive, QStringLiteral("knjige/") + code + QStringLiteral(".xlsx")).isEmpty()) << code.toStdString();
    }
    for (const QString& name : expected) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray pdf = entryOf(archive, name);
        ASSERT_TRUE(appserver::pdv::isPdf(pdf));
        const QStringList lines = pdfLines(pdf);
        EXPECT_FALSE(lines.contains(QStringLiteral("LAZNO 0,00")));
        EXPECT_GT(lines.size(), 3);
    }
    // The book's print is the server's own: the same text as its print of its own run.
    const appserver::pdv::SealedPrints own({s_server->dataDir() + QStringLiteral("/assets"), QStringLiteral("00123"), ZuvServerProcess::demoUserId(),
                                            QDate(2026, 1, 1), QDate(2026, 1, 31), s.data.value(QStringLiteral("legacy_variables")).toObject()},
                                           made.result);
    const PdvBundleEntries ownPrints = own.archivePrints();
    const auto ownBook = std::find_if(ownPrints.begin(), ownPrints.end(), [&](const auto& e) { return e.first == book; });
    ASSERT_NE(ownBook, ownPrints.end());
    EXPECT_EQ(pdfLines(entryOf(archive, book)), pdfLines(ownBook->second));
    EXPECT_EQ(pdfLines(entryOf(archive, prepared)), pdfLines(ownBook->second));
    // Its workbook is the one the workstation's own writer makes of the server's book (part by part:
    // the package's entries carry the time they were written).
    const auto parts = test::zipEntries(entryOf(archive, workbook));
    EXPECT_FALSE(parts.isEmpty());
    EXPECT_EQ(parts, test::zipEntries(pdvBookWorkbook(PdvBooks(*made.result), books[0], QDate(2026, 1, 1), QDate(2026, 1, 31))));
    // The prepared print's side file names the print in its place, still of this calculation.
    const QJsonObject tie = QJsonDocument::fromJson(entryOf(archive, prepared + QStringLiteral(".json"))).object();
    EXPECT_EQ(tie.value(QStringLiteral("sha256")).toString(), pdvSha256(entryOf(archive, prepared)));
    EXPECT_EQ(tie.value(QStringLiteral("calculation_sha256")).toString(), pdvSha256(made.dbf));
    EXPECT_EQ(QJsonDocument::fromJson(entryOf(archive, emptyBook + QStringLiteral(".json"))).object().value(QStringLiteral("sha256")).toString(),
              pdvSha256(entryOf(archive, emptyBook)));
    // Every position of the detail list the server offers is kept with its menu.
    const QJsonArray menu = QJsonDocument::fromJson(entryOf(archive, QStringLiteral("POPL.json"))).array();
    for (const QJsonValue& row : menu) {
        const QString position = row.toString().section(QStringLiteral(" - "), 0, 0).trimmed();
        EXPECT_TRUE(appserver::pdv::isPdf(entryOf(archive, QStringLiteral("POPL_") + position + QStringLiteral(".pdf")))) << position.toStdString();
    }
}

// A print of a book or a detail-list position the server's run does not have is refused naming the
// file and what the run lacks, and nothing is written.
TEST_F(FinPdvPage, APrintOfWhatTheServersRunDoesNotHaveIsRefused)
{
    const Snapshot s = stream("2026-01-01", "2026-01-31");
    const appserver::pdv::Recalculated made = calculated(s);
    ASSERT_FALSE(booksOf(made).contains(QStringLiteral("SK")));
    const QStringList before = ledgerRows();
    const QByteArray forged = appserver::support::onePageTextPdf({QStringLiteral("LAZNO 0,00")});
    const QByteArray workbook("PK\x03\x04 workbook", 14);
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* detail;
    } cases[] = {
        {"knjige/SK.pdf", forged, "knjige/SK.pdf ne prikazuje obračun koji se zaključava: knjiga SK nije u obračunu servera."},
        {"knjige/SK.xlsx", workbook, "knjige/SK.xlsx ne prikazuje obračun koji se zaključava: knjiga SK nije u obračunu servera."},
        {"POPL_99.9.pdf", forged, "POPL_99.9.pdf ne prikazuje obračun koji se zaključava: POPDV stav 99.9 nije u obračunu servera."},
        {"pripremljeni/POPL_99.9.pdf", forged,
         "pripremljeni/POPL_99.9.pdf ne prikazuje obračun koji se zaključava: POPDV stav 99.9 nije u obračunu servera."},
        // Names the server makes no print of.
        {"POPDV_ispravka.pdf", forged, "POPDV_ispravka.pdf ne prikazuje obračun koji se zaključava: server ne pravi fajl tog naziva."},
        {"Knjige/IR.pdf", forged, "Knjige/IR.pdf ne prikazuje obračun koji se zaključava: server ne pravi fajl tog naziva."},
        {"pripremljeni/Rekapitulacija_2.pdf", forged,
         "pripremljeni/Rekapitulacija_2.pdf ne prikazuje obračun koji se zaključava: server ne pravi fajl tog naziva."},
        {"SEF/PPP/1017.pdf", forged, "SEF/PPP/1017.pdf ne prikazuje obračun koji se zaključava: server ne pravi fajl tog naziva."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PdvBundleEntries prints{{QString::fromUtf8(c.file), c.bytes}};
        if (QString::fromUtf8(c.file).startsWith(u"pripremljeni/"))
            prints.append({QString::fromUtf8(c.file) + QStringLiteral(".json"),
                           QJsonDocument(QJsonObject{{"calculation_sha256", pdvSha256(made.dbf)}, {"sha256", pdvSha256(c.bytes)}})
                               .toJson(QJsonDocument::Compact)});
        const auto refused =
            post(QStringLiteral("/fin/pdv/approve"), approval(s, made.changes, QStringLiteral("00000000000000000000000000000021"), made.dbf, prints));
        EXPECT_EQ(refused.status, 409);
        EXPECT_EQ(refused.detail(), QString::fromUtf8(c.detail));
    }
    EXPECT_TRUE(ledgerRows() == before);
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/status"), {{"archive_id", "00000000000000000000000000000021"}}).body.value(QStringLiteral("status")).toString(),
              QStringLiteral("absent"));
}

namespace {

// Each page's lines of a PDF as a reader shows them, blanks run together.
QList<QStringList> pageLines(const QByteArray& pdf)
{
    QList<QStringList> pages;
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdf, QStringLiteral("print.pdf"));
    for (int page = 0; page < engine->pageCount(); ++page) {
        QStringList lines;
        for (const QString& line : engine->pageText(page).text.split(QRegularExpression(QStringLiteral("[\\r\\n]+"))))
            if (const QString shown = line.simplified(); !shown.isEmpty())
                lines.append(shown);
        pages.append(lines);
    }
    return pages;
}

} // namespace

// The demo's whole year seals month by month, in order, as the workstation calculates each month
// (its firm files monthly, so the page offers no quarter). A month of some three hundred ledger
// lines lists its books over several pages: each page begins with the listing's title and the
// column headings of the book it goes on with, and every row of the books is on one of them.
TEST_F(FinPdvPage, EveryMonthOfTheDemoYearSealsAndItsListingsPageThemselves)
{
    std::shared_ptr<const PdvCalculationResult> december;
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        const QDate from(2026, month, 1);
        const Snapshot s = stream(from.toString(Qt::ISODate).toLatin1().constData(),
                                  from.addMonths(1).addDays(-1).toString(Qt::ISODate).toLatin1().constData());
        ASSERT_EQ(s.data.value(QStringLiteral("globals")).toArray()[0].toObject().value(QStringLiteral("GZ_BR_PPP")).toString(), QStringLiteral("1"));
        const appserver::pdv::Recalculated made = calculated(s);
        const QString id = QStringLiteral("5ea1%1").arg(month, 28, 10, QLatin1Char('0'));
        const auto sealed = post(QStringLiteral("/fin/pdv/approve"), approval(s, made.changes, id, made.dbf));
        ASSERT_EQ(sealed.status, 200) << sealed.detail().toStdString();
        if (month == 12)
            december = made.result;
    }
    const auto list = post(QStringLiteral("/fin/pdv/archives"), {});
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body.value(QStringLiteral("archives")).toArray().size(), 12);

    const auto download = post(QStringLiteral("/fin/pdv/download"), {{"archive_id", QStringLiteral("5ea1%1").arg(12, 28, 10, QLatin1Char('0'))}});
    ASSERT_EQ(download.status, 200);
    const PdvBundle archive = pdvReadBundle(QByteArray::fromBase64(download.body.value(QStringLiteral("report_bundle")).toString().toLatin1()));
    // The books' rows, each book heading its part of the listing.
    qsizetype bookRows = 0;
    QStringList books;
    for (const ZuvRecord& row : december->rows())
        if (const QString tip = zuvDisplayText(*row->find(u"TIP")).trimmed(); tip != u"**") {
            ++bookRows;
            if (!books.contains(tip))
                books.append(tip);
        }
    ASSERT_GT(bookRows, 200);
    const QList<QStringList> pages = pageLines(entryOf(archive, QStringLiteral("POPK.pdf")));
    ASSERT_GT(pages.size(), 2);
    qsizetype rows = 0;
    QStringList totals;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QStringList& page = pages[i];
        ASSERT_GE(page.size(), 3) << page.join(u'\n').toStdString();
        EXPECT_EQ(page[0], QStringLiteral("DETALJNI PREGLED POPDV PREMA U/I KNJIGAMA"));
        EXPECT_TRUE(page[1].startsWith(QStringLiteral("Knjiga ")) && page[1].endsWith(QStringLiteral("Partner Stav Osnovica PDV")))
            << page[1].toStdString();
        for (qsizetype line = 1; line < page.size(); ++line)
            if (page[line].startsWith(QStringLiteral("UKUPNO KNJIGA ")))
                totals.append(page[line].section(u' ', 2, 2));
            else if (!page[line].startsWith(QStringLiteral("Knjiga ")))
                ++rows;
    }
    EXPECT_EQ(rows, bookRows) << "every row of the books on a page";
    EXPECT_EQ(totals, books) << "each book ends with its total";
    // The other listings the archive keeps begin every page with their own title and headings.
    for (const auto& [name, bytes] : archive.entries) {
        if (!name.endsWith(QLatin1String(".pdf")) || (name != u"POPZ.pdf" && !name.startsWith(QLatin1String("POPL_"))))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QList<QStringList> listing = pageLines(bytes);
        ASSERT_FALSE(listing.isEmpty());
        for (const QStringList& page : listing) {
            ASSERT_GE(page.size(), 2);
            EXPECT_EQ(page[0], listing[0][0]);
            EXPECT_EQ(page[1], listing[0][1]);
        }
    }
}
