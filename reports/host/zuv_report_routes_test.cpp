// The routes a report run and its parameter forms use on the real zuv_server: look-ups, orders,
// financial code lists, the file route's roots, and the demo firm's own report programs.

#include "reports/host/zuv_report_host_test_support.h"
#include "reports/host/zuv_report_protocol.h"
#include "legacy/interpreter/zuv_number.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "testing/zuv_server_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::ZuvServerProcess;

class ReportRoutes : public test::DemoServerTest
{
protected:

    static ZuvReportReply post(const QString& path, QJsonObject body)
    {
        body.insert(QStringLiteral("firm_id"), QStringLiteral("00123"));
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        return test::performHttp("POST", server->url() + path, auth(), QJsonDocument(body).toJson());
    }
    static ZuvReportReply get(const QString& pathAndQuery)
    {
        return test::performHttp("GET", server->url() + pathAndQuery, auth(), {});
    }
    // The PDF of a run that asks nothing, once it is done; empty when it ends otherwise.
    static QByteArray finishedPdf(const QString& id, const QString& scope)
    {
        QElapsedTimer t;
        t.start();
        ZuvReportStatus status;
        do {
            QThread::msleep(50); // the pause between two looks at the job's state: the loop waits for the state itself
            status = ZuvReportStatus::fromJson(get(report::kJobPrefix + id + u'?' + scope).object());
        } while (status.state == report::kRunning && t.elapsed() < 60000);
        EXPECT_EQ(status.state, report::kDone) << status.error.toStdString();
        if (!status.hasPdf)
            return {};
        return get(report::kJobPrefix + id + QStringLiteral("/pdf?") + scope).body;
    }

};

TEST_F(ReportRoutes, ParameterLookupSearchesCodeListsOfTheAllowList)
{
    const QJsonObject byName = post(QStringLiteral("/rob/reports/parameter-lookup"), {{"table", "S_ROBA"}, {"search", "10"}}).object();
    EXPECT_FALSE(byName.value("rows").toArray().isEmpty());
    for (const QJsonValue& row : byName.value("rows").toArray())
        EXPECT_TRUE(row["code"].toString().startsWith(u"10") || row["name"].toString().contains(u"10")) << row["code"].toString().toStdString();

    const QJsonObject exact = post(QStringLiteral("/rob/reports/parameter-lookup"), {{"table", "s_roba"}, {"search", "1001"}, {"exact", true}}).object();
    ASSERT_EQ(exact.value("rows").toArray().size(), 1);
    EXPECT_EQ(exact.value("rows").toArray().at(0)["code"].toString(), QStringLiteral("1001"));
    EXPECT_FALSE(exact.value("more").toBool());

    const QJsonObject all = post(QStringLiteral("/rob/reports/parameter-lookup"), {{"table", "S_PP"}, {"search", ""}}).object();
    EXPECT_EQ(all.value("rows").toArray().size(), 100);
    EXPECT_TRUE(all.value("more").toBool());

    // Wildcards and quotes in the search are plain text.
    EXPECT_TRUE(post(QStringLiteral("/rob/reports/parameter-lookup"), {{"table", "S_PP"}, {"search", "%' OR 1=1 --"}})
                    .object().value("rows").toArray().isEmpty());
    for (const char* table : {"firm_access", "s_roba; DROP TABLE s_roba", "sessions"}) {
        const ZuvReportReply refused = post(QStringLiteral("/rob/reports/parameter-lookup"), {{"table", table}, {"search", ""}});
        EXPECT_EQ(refused.status, 400) << table;
        EXPECT_TRUE(refused.detail().startsWith(QStringLiteral("Nepoznat šifarnik: "))) << refused.detail().toStdString();
    }
}

TEST_F(ReportRoutes, OrderKindsAndOrdersOfGoodsAndFinance)
{
    const QJsonArray goodsKinds = get(QStringLiteral("/rob/nalozi/vrste?firm_id=00123&pos_god=2026")).object().value("rows").toArray();
    // KAL, OTP, PRI, RNV, TRE and VPF.
    ASSERT_EQ(goodsKinds.size(), 6);
    EXPECT_EQ(goodsKinds.at(0)["vnal"].toString(), QStringLiteral("KAL"));
    EXPECT_EQ(goodsKinds.at(0)["nalog_count"].toInt(), 3);
    const QJsonArray goods = get(QStringLiteral("/rob/nalozi?firm_id=00123&pos_god=2026&vnal=KAL")).object().value("rows").toArray();
    ASSERT_EQ(goods.size(), 3);
    EXPECT_EQ(goods.at(0)["nalog"].toString(), QStringLiteral("1"));
    const QJsonArray financeKinds = get(QStringLiteral("/fin/nalozi/vrste?firm_id=00123&pos_god=2026")).object().value("rows").toArray();
    // The demo ledger adds the outgoing invoices' and the opening balance's kinds (30, 90), the
    // goods postings those of requisitions and levellings (40, 50), the finance window's demo the
    // general kind (70), the partner reports' foreign-currency kinds (95, 96), the wholesale
    // customers' invoices and statements of the open-item statements (97, 98), the foreign
    // customers' invoices (94), the VAT documents of January (80).
    ASSERT_EQ(financeKinds.size(), 13);
    EXPECT_EQ(financeKinds.at(1)["NAZIV"].toString(), QStringLiteral("Ulazne fakture"));
    const QJsonArray finance = get(QStringLiteral("/fin/nalozi?firm_id=00123&pos_god=2026&vnal=20")).object().value("rows").toArray();
    // 2, 4 and 6 of the code lists, and 12 that the demo's goods posting opened.
    ASSERT_EQ(finance.size(), 4);
    EXPECT_EQ(finance.at(0)["NALOG"].toString(), QStringLiteral("2"));
    EXPECT_EQ(finance.at(3)["NALOG"].toString(), QStringLiteral("12"));
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi?firm_id=00123&pos_god=2026")).status, 400);
}

TEST_F(ReportRoutes, FinancialCodeListsComePageByPage)
{
    const QJsonObject first = post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "partner"}, {"offset", 0}}).object();
    EXPECT_EQ(first.value("data").toArray().size(), 100);
    EXPECT_TRUE(first.value("more").toBool());
    const QJsonObject last = post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "partner"}, {"offset", 200}}).object();
    EXPECT_EQ(last.value("data").toArray().size(), 100);
    EXPECT_FALSE(last.value("more").toBool());
    const QJsonObject konta = post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "konto"}, {"parent", "2"}}).object();
    // Class 2 of the demo chart: its two accounts, automatic posting's input VAT account, the
    // employees' account the bank statements post to, the wholesale customers of the turnover and
    // those on deferred terms of the open-item statements, the customers abroad, the input VAT
    // account at the special rate, and the VAT documents' tax accounts of advances, imports, the
    // internal calculation and farmers with the day's takings.
    EXPECT_EQ(konta.value("data").toArray().size(), 13);
    EXPECT_EQ(post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "operators"}}).status, 400);
}

TEST_F(ReportRoutes, TheFileRouteReachesOnlyTheProgramSystemDocumentAndWorkFolders)
{
    const QJsonObject program = post(QStringLiteral("/rob/reports/local/file"), {{"operation", "read"}, {"name", "PATH_APL\\izvestaji.mnu"}}).object();
    EXPECT_TRUE(program.value("found").toBool());
    EXPECT_TRUE(QByteArray::fromBase64(program.value("bytes").toString().toLatin1()).contains("TITLE="));
    for (const char* name : {"PATH_ETC/passwd", "PATH_APL/../../central.db", "../central.db", "/etc/passwd"}) {
        const ZuvReportReply refused = post(QStringLiteral("/rob/reports/local/file"), {{"operation", "read"}, {"name", name}});
        EXPECT_EQ(refused.status, 400) << name;
    }
}

TEST_F(ReportRoutes, TheDemoFirmsReportsRunOnTheServer)
{
    const QJsonObject menu = get(QStringLiteral("/rob/reports/order-menu?firm_id=00123&pos_god=2026&choices=%5B%5D")).object();
    EXPECT_EQ(menu.value("title").toString(), QStringLiteral("Izveštaji demo firme"));
    QStringList labels;
    for (const QJsonValue& e : menu.value("entries").toArray())
        labels.append(e["label"].toString());
    EXPECT_TRUE(labels.contains(QStringLiteral("Porudžbina robe"))) << labels.join(u'|').toStdString();

    const QString id = test::performHttp("POST", server->url() + QStringLiteral("/rob/reports/order-jobs?firm_id=00123&pos_god=2026&choices=%5B0%5D"),
                                         auth(), {})
                           .object().value("job_id").toString();
    ASSERT_FALSE(id.isEmpty());
    QElapsedTimer t;
    t.start();
    ZuvReportStatus status;
    do {
        QThread::msleep(50); // the pause between two looks at the job's state: the loop waits for the state itself
        status = ZuvReportStatus::fromJson(get(report::kJobPrefix + id + QStringLiteral("?firm_id=00123&pos_god=2026")).object());
    } while (status.state == report::kRunning && t.elapsed() < 60000);
    EXPECT_EQ(status.state, report::kDone) << status.error.toStdString();
    EXPECT_TRUE(status.hasPdf);
    const ZuvReportReply pdf = get(report::kJobPrefix + id + QStringLiteral("/pdf?firm_id=00123&pos_god=2026"));
    ASSERT_TRUE(pdf.body.startsWith("%PDF-"));
    // Prices and their total are written alike, as amounts are in Serbian ("2.415,38"), never 437.29.
    const QString text = test::PdfFile(pdf.body).text();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\d,\\d\\d\\b")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d\\.\\d\\d\\b")))) << text.toStdString();
}

TEST_F(ReportRoutes, TheDemoReportThatAsksEveryQuestionIsAnsweredToTheEnd)
{
    const QString scope = QStringLiteral("firm_id=00123&pos_god=2026");
    const QString id = test::performHttp("POST", server->url() + QStringLiteral("/rob/reports/order-jobs?") + scope + QStringLiteral("&choices=%5B2%5D"),
                                         auth(), {})
                           .object().value("job_id").toString();
    ASSERT_FALSE(id.isEmpty());
    QStringList kinds;
    QString answered;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        const ZuvReportStatus status = ZuvReportStatus::fromJson(get(report::kJobPrefix + id + u'?' + scope).object());
        if (status.state != report::kRunning && status.state != report::kQuestion) {
            EXPECT_EQ(status.state, report::kDone) << status.error.toStdString();
            break;
        }
        if (!status.question || status.question->value("id").toString() == answered) {
            QThread::msleep(20); // the pause between two looks at the job's state: the loop waits for the state itself
            continue;
        }
        const QString kind = status.question->value("kind").toString();
        kinds.append(kind);
        answered = status.question->value("id").toString();
        QByteArray payload;
        if (kind == u"parameters")
            payload = R"({"values": {"I_PP": "1", "I_PP2": "300"}})";
        else if (kind == u"choice_options" || kind == u"vmenu")
            payload = R"({"selected": 2})";
        else if (kind == u"keyboard")
            payload = R"({"shift": false, "ctrl": false})";
        else if (kind == u"browse")
            payload = R"({"close": true})";
        else if (kind == u"debug_command")
            payload = R"({"action": "close"})";
        test::performHttp("POST", server->url() + report::kJobPrefix + id + QStringLiteral("/signal?") + scope +
                              QStringLiteral("&action=answer&question_id=") + answered + QStringLiteral("&answer=true"),
                          auth(), payload);
    }
    EXPECT_EQ(kinds, (QStringList{"parameters", "choice", "choice_options", "vmenu", "keyboard", "browse", "info", "break",
                                  "debug_command"}));
}

// A sales invoice of the demo firm prints from its document menu: the paper invoice comes first,
// its e-invoice is an entry of its own, so a refused e-invoice never stands in the way of the print.
TEST_F(ReportRoutes, TheDemoInvoicePrintsItsItemsAndTaxBesideItsEInvoice)
{
    const QString scope = QStringLiteral("firm_id=00123&pos_god=2026");
    const QString document = QStringLiteral("&vrsta=FAK&sifoj=%20%20%201&broj=1");
    const QJsonObject menu = get(QStringLiteral("/rob/reports/document-menu?") + scope + document + QStringLiteral("&choices=%5B%5D")).object();
    QStringList labels;
    for (const QJsonValue& e : menu.value("entries").toArray())
        labels.append(e["label"].toString());
    ASSERT_FALSE(labels.isEmpty()) << QJsonDocument(menu).toJson().toStdString();
    EXPECT_EQ(labels.first(), QStringLiteral("Faktura")) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Priprema eRačuna"))) << labels.join(u'|').toStdString();

    const QJsonObject detail = get(QStringLiteral("/rob/dokument?") + scope + document).object();
    const QJsonArray items = detail.value("rows").toArray();
    ASSERT_FALSE(items.isEmpty());
    const QString id = test::performHttp("POST", server->url() + QStringLiteral("/rob/reports/document-jobs?") + scope + document
                                                     + QStringLiteral("&choices=%5B0%5D"),
                                         auth(), {})
                           .object().value("job_id").toString();
    ASSERT_FALSE(id.isEmpty());
    const QByteArray pdf = finishedPdf(id, scope);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    const test::PdfFile file(pdf);
    const QString text = file.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Faktura"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kupac: ") + detail.value("header").toObject().value("partner_naziv").toString())) << text.toStdString();
    EXPECT_TRUE(text.contains(items.first()["naziv"].toString().trimmed())) << text.toStdString();
    // The amount to pay is the document's own total, written as every amount of the print is.
    const ZuvNumber total = ZuvNumber::parse(detail.value("totals").toObject().value("ukupno").toString());
    QString shown = total.fixed(2).replace(u'.', u',');
    for (qsizetype at = shown.indexOf(u',') - 3; at > 0; at -= 3)
        shown.insert(at, u'.');
    EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
    file.savePagePng(1, QStringLiteral("demo_invoice_print"));
}

// The trial menu of the goods page runs TEST.CMD as its entry; the demo's tells which document
// it was run on.
TEST_F(ReportRoutes, TheTrialEntryProgramRunsOnTheDocument)
{
    const QString scope = QStringLiteral("firm_id=00123&pos_god=2026");
    const QString document = QStringLiteral("&vrsta=FAK&sifoj=%20%20%201&broj=1&report_entry=TEST.CMD");
    const QString id = test::performHttp("POST", server->url() + QStringLiteral("/rob/reports/document-jobs?") + scope + document
                                                     + QStringLiteral("&choices=%5B%5D"),
                                         auth(), {})
                           .object().value("job_id").toString();
    ASSERT_FALSE(id.isEmpty());
    QJsonObject status;
    QElapsedTimer t;
    t.start();
    do {
        QThread::msleep(50); // the pause between two looks at the job's state: the loop waits for the state itself
        status = get(report::kJobPrefix + id + u'?' + scope).object();
    } while (status.value("question").isNull() && status.value("state").toString() == report::kRunning && t.elapsed() < 60000);
    const QString asked = QString::fromUtf8(QJsonDocument(status.value("question").toObject()).toJson());
    EXPECT_TRUE(asked.contains(QStringLiteral("Probni izveštaj za dokument 1/1"))) << QJsonDocument(status).toJson().toStdString();
}

} // namespace
} // namespace zuv
