// The e-dispatch detail of zuv_server against its demo firm: the document, its files, and the
// workflow steps with their states, refusals and one transaction each.

#include "app/server/http_client.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "platform/sef_units.h"
#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

using Query = test::QueryItems;

const QByteArray kPdf = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

struct Raw
{
    int status = 0;
    QByteArray body;
    QByteArray type;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString detail() const { return json().value(QStringLiteral("detail")).toString(); }
};

class ZevaDetailEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static QUrl url(const QString& path, const Query& query, const QString& year = QStringLiteral("2026"))
    {
        return QUrl(s_server->url() + path + u'?' + test::demoFirmQuery(query, year));
    }

    static Raw send(server::HttpRequest r, const QString& token)
    {
        r.timeoutMs = 60000;
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        const server::HttpResponse response = server::HttpClient::perform(r);
        return {response.status, response.body, response.contentType()};
    }

    static Raw get(const QString& path, const Query& query, const QString& year = QStringLiteral("2026"))
    {
        server::HttpRequest r;
        r.url = url(path, query, year);
        return send(r, s_token);
    }

    static Raw postJson(const QString& path, const Query& query, const QJsonObject& body, const QString& token = s_token)
    {
        server::HttpRequest r;
        r.method = "POST";
        r.url = url(path, query);
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return send(r, token);
    }

    // Text fields first, then the files, as the detail dialog sends them.
    static Raw postMultipart(const QString& path, const Query& query, const QList<QPair<QByteArray, QByteArray>>& fields,
                             const QByteArray& fileField, const QList<QPair<QString, QByteArray>>& files,
                             const QString& token = s_token)
    {
        const QByteArray boundary = "zuvTestBoundary7e3";
        QByteArray body;
        for (const auto& [name, value] : fields)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        for (const auto& [name, bytes] : files)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fileField + "\"; filename=\""
                    + name.toUtf8() + "\"\r\n\r\n" + bytes + "\r\n";
        body += "--" + boundary + "--\r\n";
        server::HttpRequest r;
        r.method = "POST";
        r.url = url(path, query);
        r.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
        r.body = body;
        return send(r, token);
    }

    static Raw postPdf(const QString& path, const QString& autoNo, const QString& token = s_token)
    {
        return postMultipart(path, {{"auto", autoNo}}, {}, "pdf_file", {{QStringLiteral("potpisano.pdf"), kPdf}}, token);
    }

    static Query key(const char* autoNo, const char* id, const char* box)
    {
        return {{"auto", autoNo}, {"id", id}, {"box", box}};
    }

    static QJsonObject workflow(const Raw& r) { return r.json().value(QStringLiteral("workflow")).toObject(); }

    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }

    // An incoming note received like 01/00505, of its own, so that it may take a receipt advice;
    // answers its register number.
    static QString copiedReceivedNote(const QString& noteId, const QString& brdok)
    {
        sql::Database year = yearDb();
        const QString noteAuto = year.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM zeva"));
        year.execute(QStringLiteral("CREATE TEMP TABLE copied AS SELECT * FROM zeva WHERE o_id = 'D-UO-2026-000505' AND box = 'UO'"));
        year.execute(QStringLiteral("UPDATE copied SET auto = ?, o_id = ?, o_brdok = ?, p_id = '', p_brdok = ''"), {noteAuto, noteId, brdok});
        year.execute(QStringLiteral("INSERT INTO zeva SELECT * FROM copied"));
        year.execute(QStringLiteral("DROP TABLE copied"));
        return noteAuto;
    }
};

TEST_F(ZevaDetailEndpoints, DetailCarriesTheWholeDocumentAndItsFiles)
{
    const Raw detail = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000031"}, {"box", "io"}});
    ASSERT_EQ(detail.status, 200) << detail.body.toStdString();
    const QJsonObject d = detail.json();
    EXPECT_TRUE(d.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(d.value(QStringLiteral("box")).toString(), "IO");
    EXPECT_EQ(d.value(QStringLiteral("zeva")).toObject().value(QStringLiteral("ESERV")).toString(), "D");
    EXPECT_EQ(d.value(QStringLiteral("osnovno")).toObject().value(QStringLiteral("broj_dokumenta")).toString(), "01/00031-2026");
    EXPECT_FALSE(d.value(QStringLiteral("roba")).toArray().isEmpty());
    EXPECT_TRUE(workflow(detail).value(QStringLiteral("can_start_drive")).toBool());
    const QByteArray xml = QByteArray::fromBase64(d.value(QStringLiteral("xml_base64")).toString().toLatin1());
    EXPECT_TRUE(xml.contains("<DespatchAdvice")) << xml.toStdString();

    const Raw source = get(QStringLiteral("/zeva/xml-source"), {{"id", "D-IO-2026-000031"}, {"box", "IO"}});
    EXPECT_EQ(source.status, 200);
    EXPECT_EQ(source.body, xml);
    const Raw pdf = get(QStringLiteral("/zeva/xml-pdf"), {{"id", "D-UP-2026-000093"}, {"box", "UP"}});
    EXPECT_EQ(pdf.status, 200);
    EXPECT_TRUE(pdf.body.startsWith("%PDF-")) << pdf.body.left(40).toStdString();
    EXPECT_TRUE(test::tools::pdfText(pdf.body).contains(QStringLiteral("Prijemnica PR-93/2026")));
    const Raw receipt = get(QStringLiteral("/zeva/xml-source"), {{"id", "D-UP-2026-000093"}, {"box", "UP"}});
    EXPECT_TRUE(receipt.body.contains("<ReceiptAdvice")) << receipt.body.toStdString();
    ASSERT_FALSE(test::tools::schemaDir().isEmpty()) << "UBL 2.1 schemas not found";
    EXPECT_EQ(test::tools::ublProblems(xml), QString());
    EXPECT_EQ(test::tools::ublProblems(receipt.body), QString());
    EXPECT_EQ(test::tools::qpdfProblems(pdf.body), QString());
}

TEST_F(ZevaDetailEndpoints, PartiesGoFromTheSenderToTheReceiverWithTheNotesTransport)
{
    struct Case
    {
        const char* id;
        const char* box;
        bool firmSends; // the firm is the goods' sender
    };
    // A receipt advice keeps its note's parties: the firm sends what it gets a receipt for.
    const Case cases[] = {{"D-IO-2026-000032", "IO", true}, {"D-UO-2026-000502", "UO", false},
                          {"D-IP-2026-000071", "IP", false}, {"D-UP-2026-000091", "UP", true}};
    for (const Case& c : cases) {
        const QJsonObject d = get(QStringLiteral("/zeva/xml-detail"), {{"id", c.id}, {"box", c.box}}).json();
        const QJsonObject firm = d.value(QString::fromLatin1(c.firmSends ? "posiljalac" : "primalac")).toObject();
        const QJsonObject partner = d.value(QString::fromLatin1(c.firmSends ? "primalac" : "posiljalac")).toObject();
        EXPECT_EQ(firm.value(QStringLiteral("ulica")).toString(), QStringLiteral("Bulevar oslobođenja 12")) << c.id;
        EXPECT_EQ(firm.value(QStringLiteral("postanski_broj")).toString(), QStringLiteral("21000")) << c.id;
        EXPECT_EQ(firm.value(QStringLiteral("mesto")).toString(), QStringLiteral("Novi Sad")) << c.id;
        EXPECT_EQ(partner.value(QStringLiteral("pib")).toString(), d.value(QStringLiteral("zeva")).toObject().value(QStringLiteral("pib")).toString())
            << c.id;
        EXPECT_FALSE(partner.value(QStringLiteral("maticni_broj")).toString().isEmpty()) << c.id << ": from the partner's card";
        EXPECT_FALSE(partner.value(QStringLiteral("ulica")).toString().isEmpty()) << c.id;
        for (const char* key : {"prevoznik", "vozac", "vozilo", "transport", "odrediste"})
            EXPECT_TRUE(d.value(QString::fromLatin1(key)).isObject()) << c.id << " " << key;
    }

    // What the note was made with replaces what the register gives.
    const QJsonObject carried = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000031"}, {"box", "IO"}}).json();
    EXPECT_EQ(carried.value(QStringLiteral("prevoznik")).toObject().value(QStringLiteral("naziv")).toString(), QStringLiteral("Brzi transport doo"));
    EXPECT_EQ(carried.value(QStringLiteral("vozilo")).toObject().value(QStringLiteral("registracija")).toString(), QStringLiteral("NS 123-AB"));
    EXPECT_EQ(carried.value(QStringLiteral("primalac")).toObject().value(QStringLiteral("kontakt")).toString(), QStringLiteral("Nenad Ilić"));
    EXPECT_FALSE(carried.value(QStringLiteral("primalac")).toObject().value(QStringLiteral("naziv")).toString().isEmpty())
        << "a contact added to the partner keeps the partner's name";
    EXPECT_EQ(carried.value(QStringLiteral("osnovno")).toObject().value(QStringLiteral("broj_dokumenta")).toString(), "01/00031-2026");
    EXPECT_EQ(carried.value(QStringLiteral("osnovno")).toObject().value(QStringLiteral("broj_paketa")).toString(), "12");
    EXPECT_FALSE(carried.value(QStringLiteral("workflow")).toObject().contains(QStringLiteral("dokument")));
}

TEST_F(ZevaDetailEndpoints, DemoDetailsShowReceiptReturnsAndManyRows)
{
    const Raw received = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-UO-2026-000505"}, {"box", "UO"}});
    ASSERT_EQ(received.status, 200);
    const QJsonArray files = received.json().value(QStringLiteral("prilozi")).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).toObject().value(QStringLiteral("naziv")).toString(), "fizicki_prijem_505.pdf");
    EXPECT_TRUE(workflow(received).value(QStringLiteral("physical_received")).toBool());
    const Raw pdf = get(QStringLiteral("/zeva/xml-attachment"), {{"id", "D-UO-2026-000505"}, {"box", "UO"}, {"index", "0"}});
    EXPECT_EQ(test::tools::qpdfProblems(pdf.body), QString());
    EXPECT_EQ(get(QStringLiteral("/zeva/xml-attachment"), {{"id", "D-UO-2026-000505"}, {"box", "UO"}, {"index", "1"}}).status,
              404);

    const Raw returned = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-UP-2026-000093"}, {"box", "UP"}});
    const QJsonArray goods = returned.json().value(QStringLiteral("roba")).toArray();
    ASSERT_EQ(goods.size(), 3);
    EXPECT_EQ(goods.at(1).toObject().value(QStringLiteral("vraceno")).toString(), "2,5");

    const Raw many = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000039"}, {"box", "IO"}});
    EXPECT_EQ(many.json().value(QStringLiteral("roba")).toArray().size(), 2000);
}

TEST_F(ZevaDetailEndpoints, DocumentOfAnotherBoxYearOrNoneIsRefused)
{
    struct Case
    {
        Query query;
        const char* year;
        int status;
    };
    const Case cases[] = {
        {{{"id", "D-IO-2026-000031"}, {"box", "UO"}}, "2026", 409},
        {{{"id", "D-IO-2026-000031"}, {"box", "IO"}}, "2025", 404},
        {{{"id", "nema-ga"}, {"box", "IO"}}, "2026", 404},
        {{{"id", "D-IO-2026-000031"}, {"box", "XX"}}, "2026", 400},
        {{{"box", "IO"}}, "2026", 400},
    };
    for (const Case& c : cases) {
        const Raw r = get(QStringLiteral("/zeva/xml-detail"), c.query, QString::fromLatin1(c.year));
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_FALSE(r.detail().isEmpty());
    }
    server::HttpRequest anonymous;
    anonymous.url = url(QStringLiteral("/zeva/xml-source"), {{"id", "D-IO-2026-000031"}, {"box", "IO"}});
    EXPECT_EQ(server::HttpClient::perform(anonymous).status, 401);
}

TEST_F(ZevaDetailEndpoints, StartOfDriveKeepsItsPdfAndHappensOnce)
{
    const Raw started = postPdf(QStringLiteral("/zeva/workflow/start-drive"), QStringLiteral("1"));
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    EXPECT_TRUE(started.json().value(QStringLiteral("sef_confirmed")).toBool());
    EXPECT_EQ(started.json().value(QStringLiteral("start_drive_pdf_source")).toString(), "xml_attachment");
    EXPECT_TRUE(workflow(started).value(QStringLiteral("drive_started")).toBool());
    EXPECT_FALSE(workflow(started).value(QStringLiteral("can_start_drive")).toBool());
    // The note reads as started from now on, with the time of its start; before it had none.
    EXPECT_EQ(started.json().value(QStringLiteral("o_stat")).toString(), QStringLiteral("9"));
    {
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT dt_sot FROM zeva WHERE auto = '1'")).isEmpty());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM zeva WHERE o_stat IN ('1', '2') AND dt_sot <> ''")), QStringLiteral("0"));
    }
    const int index = started.json().value(QStringLiteral("start_drive_attachment_index")).toInt();
    const Raw file = get(QStringLiteral("/zeva/xml-attachment"),
                         {{"id", "D-IO-2026-000031"}, {"box", "IO"}, {"index", QString::number(index)}});
    EXPECT_EQ(file.body, kPdf);

    EXPECT_EQ(get(QStringLiteral("/zeva/workflow-pdf"), {{"auto", "1"}, {"action", "start_drive"}, {"force_get", "true"}}).body,
              kPdf);
    EXPECT_EQ(get(QStringLiteral("/zeva/workflow-pdf"), {{"auto", "2"}, {"action", "start_drive"}}).status, 404);
    EXPECT_EQ(get(QStringLiteral("/zeva/workflow-pdf"), {{"auto", "1"}, {"action", "physical_receive"}}).status, 409);
    EXPECT_EQ(get(QStringLiteral("/zeva/workflow-pdf"), {{"auto", "1"}, {"action", "x"}}).status, 400);

    const Raw again = postPdf(QStringLiteral("/zeva/workflow/start-drive"), QStringLiteral("1"));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.detail(), QStringLiteral("Ovaj korak nije dozvoljen u trenutnom statusu dokumenta."));
    const Raw notPdf = postMultipart(QStringLiteral("/zeva/workflow/start-drive"), {{"auto", "11"}}, {}, "pdf_file",
                                     {{QStringLiteral("a.pdf"), QByteArray("not a pdf")}});
    EXPECT_EQ(notPdf.status, 400);
    EXPECT_EQ(notPdf.detail(), QStringLiteral("Prilog mora biti PDF fajl."));
    // An incoming note has no start of drive.
    EXPECT_EQ(postPdf(QStringLiteral("/zeva/workflow/start-drive"), QStringLiteral("12")).status, 409);
}

TEST_F(ZevaDetailEndpoints, UnconfirmedOrFailedStepChangesNothing)
{
    const auto setAnswer = [](const char* mode) {
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        db.execute(QStringLiteral("INSERT INTO _zeva_meta(key, value) VALUES('sef_test_answer', ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {QString::fromLatin1(mode)});
    };
    setAnswer("unconfirmed");
    const Raw unconfirmed = postPdf(QStringLiteral("/zeva/workflow/start-drive"), QStringLiteral("10"));
    setAnswer("error");
    const Raw failed = postPdf(QStringLiteral("/zeva/workflow/physical-receive"), QStringLiteral("14"));
    setAnswer("");
    EXPECT_EQ(unconfirmed.status, 200) << unconfirmed.body.toStdString();
    EXPECT_FALSE(unconfirmed.json().contains(QStringLiteral("sef_confirmed")));
    EXPECT_FALSE(workflow(unconfirmed).value(QStringLiteral("drive_started")).toBool());
    EXPECT_EQ(failed.status, 502);
    EXPECT_FALSE(failed.detail().isEmpty());
    const Raw note = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000040"}, {"box", "IO"}});
    EXPECT_TRUE(workflow(note).value(QStringLiteral("can_start_drive")).toBool());
    EXPECT_TRUE(note.json().value(QStringLiteral("prilozi")).toArray().isEmpty());
    const Raw incoming = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-UO-2026-000503"}, {"box", "UO"}});
    EXPECT_EQ(incoming.json().value(QStringLiteral("o_stat")).toString(), "4");
    // Answered normally again, the step goes through.
    EXPECT_EQ(postPdf(QStringLiteral("/zeva/workflow/physical-receive"), QStringLiteral("14")).status, 200);
}

TEST_F(ZevaDetailEndpoints, CancellationNeedsASentNoteAndAReason)
{
    const QString path = QStringLiteral("/zeva/workflow/cancel");
    EXPECT_EQ(postJson(path, key("3", "D-IO-2026-000033", "IO"), {{"reason", "  "}}).status, 400);
    EXPECT_EQ(postJson(path, key("3", "D-IO-2026-000033", "UO"), {{"reason", "Greška"}}).status, 409);
    const Raw done = postJson(path, key("3", "D-IO-2026-000033", "IO"), {{"reason", "Pogrešan kupac"}});
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_EQ(done.json().value(QStringLiteral("o_stat")).toString(), "5");
    EXPECT_TRUE(workflow(done).value(QStringLiteral("cancelled")).toBool());
    EXPECT_EQ(postJson(path, key("3", "D-IO-2026-000033", "IO"), {{"reason", "Opet"}}).status, 409);
    // Already cancelled in the register.
    EXPECT_EQ(postJson(path, key("6", "D-IO-2026-000036", "IO"), {{"reason", "x"}}).status, 409);
}

TEST_F(ZevaDetailEndpoints, PhysicalReceiptThenOneReceiptAdvice)
{
    const Raw received = postPdf(QStringLiteral("/zeva/workflow/physical-receive"), QStringLiteral("12"));
    ASSERT_EQ(received.status, 200) << received.body.toStdString();
    EXPECT_EQ(received.json().value(QStringLiteral("o_stat")).toString(), "F");
    EXPECT_TRUE(workflow(received).value(QStringLiteral("physical_received")).toBool());
    EXPECT_TRUE(workflow(received).value(QStringLiteral("can_create_receipt")).toBool());
    EXPECT_EQ(postPdf(QStringLiteral("/zeva/workflow/physical-receive"), QStringLiteral("12")).status, 409);

    const QString path = QStringLiteral("/zeva/workflow/create-receipt");
    const QByteArray data = R"({"broj_prijemnice":"PR-501/2026","roba":[{"naziv":"Brašno","primljena_kolicina":"9.5"}]})";
    const Raw created = postMultipart(path, key("12", "D-UO-2026-000501", "UO"), {{"data_json", data}}, "attachments",
                                      {{QStringLiteral("prijem.pdf"), kPdf}});
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const QString requestId = created.json().value(QStringLiteral("request_id")).toString();
    EXPECT_FALSE(requestId.isEmpty());
    EXPECT_FALSE(workflow(created).value(QStringLiteral("can_create_receipt")).toBool());
    // The same request again answers with the first one; another number is refused.
    const Raw repeated = postMultipart(path, key("12", "D-UO-2026-000501", "UO"), {{"data_json", data}}, "attachments", {});
    EXPECT_EQ(repeated.status, 200);
    EXPECT_EQ(repeated.json().value(QStringLiteral("request_id")).toString(), requestId);
    const Raw other = postMultipart(path, key("12", "D-UO-2026-000501", "UO"),
                                    {{"data_json", R"({"broj_prijemnice":"PR-2"})"}}, "attachments", {});
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(postMultipart(path, key("12", "D-UO-2026-000501", "UO"), {{"data_json", "[1"}}, "attachments", {}).status,
              400);

    const QString receiptAuto = created.json().value(QStringLiteral("receipt_auto")).toString();
    const Raw list = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IP-2026-000501"}, {"box", "IP"}});
    ASSERT_EQ(list.status, 200) << list.body.toStdString();
    EXPECT_EQ(list.json().value(QStringLiteral("zeva")).toObject().value(QStringLiteral("auto")).toString(), receiptAuto);
    EXPECT_EQ(list.json().value(QStringLiteral("prilozi")).toArray().size(), 1);
    EXPECT_EQ(list.json().value(QStringLiteral("roba")).toArray().at(0).toObject().value(QStringLiteral("naziv")).toString(),
              QStringLiteral("Brašno"));
    const Raw linked = get(QStringLiteral("/zeva/linked-despatch-pdf"), {{"id", "D-IP-2026-000501"}, {"box", "IP"}});
    EXPECT_EQ(linked.status, 200);
    // The partner keeps his Serbian letters in the drawn note.
    const QString linkedText = test::tools::pdfText(linked.body);
    EXPECT_TRUE(linkedText.contains(QStringLiteral("Otpremnica 01/00501-2026"))) << linkedText.toStdString();
    EXPECT_TRUE(linkedText.contains(QStringLiteral("Partner: Trgovina Kovačević d.o.o."))) << linkedText.toStdString();
    EXPECT_EQ(get(QStringLiteral("/zeva/linked-despatch-pdf"), {{"id", "D-UO-2026-000501"}, {"box", "UO"}}).status, 409);
    EXPECT_EQ(test::tools::ublProblems(
                  QByteArray::fromBase64(list.json().value(QStringLiteral("xml_base64")).toString().toLatin1())),
              QString());
}

TEST_F(ZevaDetailEndpoints, ReceiptAdviceIsAnsweredOnceWhileOpen)
{
    const QString path = QStringLiteral("/zeva/workflow/receipt-response");
    EXPECT_EQ(postJson(path, key("22", "D-UP-2026-000093", "UP"), {{"action", "maybe"}}).status, 400);
    EXPECT_EQ(postJson(path, key("22", "D-UP-2026-000093", "IP"), {{"action", "accept"}}).status, 409);
    EXPECT_EQ(postJson(path, key("22", "D-UP-2026-000091", "UP"), {{"action", "accept"}}).status, 409);
    const Raw accepted = postJson(path, key("22", "D-UP-2026-000093", "UP"), {{"action", "accept"}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    EXPECT_EQ(accepted.json().value(QStringLiteral("p_stat")).toString(), "3");
    EXPECT_FALSE(workflow(accepted).value(QStringLiteral("can_receipt_response")).toBool());
    const Raw again = postJson(path, key("22", "D-UP-2026-000093", "UP"), {{"action", "reject"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.detail(), QStringLiteral("Prijemnica je već finalno obrađena."));
    EXPECT_EQ(postJson(path, key("21", "D-UP-2026-000092", "UP"), {{"action", "reject"}}).status, 409);
}

TEST_F(ZevaDetailEndpoints, OperatorWithoutTheModuleAndReadOnlyFirmAreRefused)
{
    const Raw noRight = postJson(QStringLiteral("/zeva/workflow/cancel"), key("11", "D-IO-2026-000041", "IO"),
                                 {{"reason", "x"}}, s_token01);
    EXPECT_EQ(noRight.status, 403);
    EXPECT_FALSE(noRight.detail().isEmpty());
    server::HttpRequest read;
    read.url = url(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000041"}, {"box", "IO"}});
    EXPECT_EQ(send(read, s_token01).status, 403);

    {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    const Raw readOnly = postJson(QStringLiteral("/zeva/workflow/cancel"), key("11", "D-IO-2026-000041", "IO"), {{"reason", "x"}});
    const Raw readOnlyPdf = postPdf(QStringLiteral("/zeva/workflow/start-drive"), QStringLiteral("11"));
    const Raw stillReadable = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000041"}, {"box", "IO"}});
    {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"), {});
    }
    EXPECT_EQ(readOnly.status, 403);
    EXPECT_EQ(readOnly.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    EXPECT_EQ(readOnlyPdf.status, 403);
    EXPECT_EQ(stillReadable.status, 200);
    // Nothing of the refused steps was stored.
    const Raw after = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IO-2026-000041"}, {"box", "IO"}});
    EXPECT_EQ(after.json().value(QStringLiteral("o_stat")).toString(), "1");
    EXPECT_TRUE(after.json().value(QStringLiteral("prilozi")).toArray().isEmpty());
}

} // namespace

TEST_F(ZevaDetailEndpoints, AReceiptAdviceFromTheDetailIsFollowedByItsNotesNumber)
{
    const Raw note = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-UO-2026-000505"}, {"box", "UO"}});
    ASSERT_EQ(note.status, 200) << note.body.toStdString();
    const QString noteAuto = note.json().value(QStringLiteral("zeva")).toObject().value(QStringLiteral("auto")).toString();
    // The first row names no unit and takes its note row's; kilograms and litres stay what they are.
    const QByteArray data = R"({"receipt_no":"PR-505/2026","note":"","items":[{"rbr":"1","naziv":"Šećer","kolicina_otpremnice":"10",)"
                            R"("pristigla_kolicina":"10","primljeno":"8,5","vraceno":"1.5"},)"
                            R"({"rbr":"2","naziv":"Brašno","kolicina_otpremnice":"41.5","pristigla_kolicina":"41,5","primljeno":"41,5","jm":"kg"},)"
                            R"({"rbr":"3","naziv":"Ulje","kolicina_otpremnice":"1045.25","pristigla_kolicina":"1045.25","primljeno":"1045.25","jm":"l"},)"
                            R"({"rbr":"4","naziv":"Palete","kolicina_otpremnice":"2","pristigla_kolicina":"2","primljeno":"2","jm":"kom"}],)"
                            R"("attachments":[],"wait_for_status":false})";
    const QString firstUnit = sefUnitCode(note.json().value(QStringLiteral("roba")).toArray().at(0).toObject().value(QStringLiteral("jm")).toString());
    const Raw created = postMultipart(QStringLiteral("/zeva/workflow/create-receipt"),
                                      {{"auto", noteAuto}, {"id", "D-UO-2026-000505"}, {"box", "UO"}}, {{"data_json", data}},
                                      "attachments", {});
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const QString requestId = created.json().value(QStringLiteral("request_id")).toString();
    const Query status{{"request_id", requestId}, {"broj_otpremnice", "PR-505/2026"}, {"original_auto", noteAuto},
                       {"max_pages", "20"}, {"all_dl", "false"}};
    // Another note's number is not this request's.
    EXPECT_EQ(postJson(QStringLiteral("/zeva/check-send-status"), {{"request_id", requestId}, {"original_auto", "1"}}, {}).status,
              409);
    QStringList answers;
    QJsonObject last;
    for (int i = 0; i < 3; ++i) {
        const Raw r = postJson(QStringLiteral("/zeva/check-send-status"), status, {});
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        last = r.json();
        answers.append(last.value(QStringLiteral("status")).toString());
    }
    EXPECT_EQ(answers, (QStringList{"PENDING", "PENDING", "FOUND"}));
    EXPECT_EQ(last.value(QStringLiteral("p_brdok")).toString(), QStringLiteral("PR-505/2026"));
    EXPECT_FALSE(last.value(QStringLiteral("p_id")).toString().isEmpty());
    EXPECT_EQ(last.value(QStringLiteral("rows_count")).toInt(), 1);
    EXPECT_EQ(last.value(QStringLiteral("saved_rows")).toInt(), 1);
    // The receipt's goods carry the quantities as the receipt editor sent them.
    const Raw receipt = get(QStringLiteral("/zeva/xml-detail"), {{"id", last.value(QStringLiteral("p_id")).toString()}, {"box", "IP"}});
    ASSERT_EQ(receipt.status, 200) << receipt.body.toStdString();
    const QJsonObject item = receipt.json().value(QStringLiteral("roba")).toArray().at(0).toObject();
    EXPECT_EQ(item.value(QStringLiteral("naziv")).toString(), QStringLiteral("Šećer"));
    EXPECT_EQ(item.value(QStringLiteral("primljena_kolicina")).toString(), QStringLiteral("8,5"));
    EXPECT_EQ(item.value(QStringLiteral("vraceno")).toString(), QStringLiteral("1.5"));
    const QByteArray xml = QByteArray::fromBase64(receipt.json().value(QStringLiteral("xml_base64")).toString().toLatin1());
    EXPECT_EQ(test::tools::ublProblems(xml), QString());
    // What was returned goes with what was received.
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:ReceivedQuantity unitCode=\"%1\">8.5</cbc:ReceivedQuantity>"
                                            "<cbc:RejectedQuantity unitCode=\"%1\">1.5</cbc:RejectedQuantity>")
                                 .arg(firstUnit)
                                 .toUtf8()))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<cbc:ReceivedQuantity unitCode="KGM">41.5</cbc:ReceivedQuantity>)")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<cbc:ReceivedQuantity unitCode="LTR">1045.25</cbc:ReceivedQuantity>)")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<cbc:ReceivedQuantity unitCode="H87">2</cbc:ReceivedQuantity><cac:Item>)")) << xml.toStdString();
}

// A receipt advice says what was received: a quantity that does not read, or reads as less than
// nothing, a unit the state system does not know and a text XML cannot carry are refused before
// anything is stored, each naming its line or field.
TEST_F(ZevaDetailEndpoints, AReceiptAdvicesQuantitiesUnitsAndTextsAreRefusedWhenTheyCannotStand)
{
    const QString noteId = QStringLiteral("D-UO-2026-000599");
    const QString noteAuto = copiedReceivedNote(noteId, QStringLiteral("01/00599-2026"));
    const auto row = [](const char* rbr, const char* arrived, const char* received, const char* returned, const char* unit) {
        return QJsonObject{{"rbr", rbr}, {"naziv", "Šećer"}, {"kolicina_otpremnice", "10"}, {"pristigla_kolicina", arrived},
            {"primljeno", received}, {"vraceno", returned}, {"jm", unit}};
    };
    struct Case
    {
        const char* name;
        QJsonObject data;
        QString detail;
    };
    const QJsonObject good = row("1", "10", "10", "0", "kom");
    const Case cases[] = {
        {"letters received", {{"items", QJsonArray{good, row("2", "10", "abc", "0", "kom")}}},
            QStringLiteral("Stavka 2: primljena količina \"abc\" nije ispravan broj.")},
        {"negative received", {{"items", QJsonArray{row("1", "10", "-3", "0", "kom")}}},
            QStringLiteral("Stavka 1: primljena količina ne može biti negativna (-3).")},
        {"negative return", {{"items", QJsonArray{good, row("7", "10", "12", "-2", "kom")}}},
            QStringLiteral("Stavka 7: vraćena količina ne može biti negativna (-2).")},
        {"unreadable arrival", {{"items", QJsonArray{row("1", "1,2,3", "1", "0", "kom")}}},
            QStringLiteral("Stavka 1: pristigla količina \"1,2,3\" nije ispravan broj.")},
        {"goods row of words", {{"roba", QJsonArray{QJsonObject{{"naziv", "Brašno"}, {"primljena_kolicina", "dva"}}}}},
            QStringLiteral("Stavka 1: primljena količina \"dva\" nije ispravan broj.")},
        {"unit without a code", {{"items", QJsonArray{row("1", "10", "10", "0", "kutija")}}},
            QStringLiteral("Nerazrešena jedinica mere: kutija (stavka 1)")},
        {"control character in the note", {{"note", QStringLiteral("Oštećeno") + QChar(0x0B)}, {"items", QJsonArray{good}}},
            QStringLiteral("Polje note sadrži nedozvoljen kontrolni znak.")},
    };
    for (const Case& c : cases) {
        QJsonObject data = c.data;
        data.insert(QStringLiteral("receipt_no"), QStringLiteral("PR-REFUSED-1"));
        const Raw refused = postMultipart(QStringLiteral("/zeva/workflow/create-receipt"), {{"auto", noteAuto}, {"id", noteId}, {"box", "UO"}},
            {{"data_json", QJsonDocument(data).toJson(QJsonDocument::Compact)}}, "attachments", {});
        EXPECT_EQ(refused.status, 400) << c.name << ": " << refused.body.toStdString();
        EXPECT_EQ(refused.detail(), c.detail) << c.name;
    }
    // Nothing was stored: the note still takes its receipt advice.
    const Raw after = get(QStringLiteral("/zeva/xml-detail"), {{"id", noteId}, {"box", "UO"}});
    EXPECT_TRUE(workflow(after).value(QStringLiteral("can_create_receipt")).toBool()) << after.body.toStdString();
}


// A receipt advice answers its note: each line is one of the note's, once, receives no more than
// was sent and arrived, and returns what arrived and was not received. Anything else is refused,
// naming the line, and nothing is stored; the right advice of the same note is accepted.
TEST_F(ZevaDetailEndpoints, AReceiptAdvicesLinesAreHeldToTheNotesLines)
{
    const QString noteId = QStringLiteral("D-UO-2026-000598");
    const QString noteAuto = copiedReceivedNote(noteId, QStringLiteral("01/00598-2026"));
    // The note sent 17 pieces on line 1 and 5 kilograms on line 2.
    const QJsonArray noteGoods{QJsonObject{{"rb", 1}, {"naziv", "Šećer"}, {"jm", "kom"}, {"kolicina", "17"}},
        QJsonObject{{"rb", 2}, {"naziv", "Brašno"}, {"jm", "kg"}, {"kolicina", "5"}}};
    yearDb().execute(QStringLiteral("INSERT INTO _zeva_workflow(auto, workflow, history) VALUES(?, ?, '[]')"),
        {noteAuto, QString::fromUtf8(QJsonDocument(QJsonObject{{"physical_received", true}, {"roba", noteGoods}}).toJson(QJsonDocument::Compact))});

    // Each line in its note line's unit unless a case names another.
    const auto item = [](const char* rbr, const char* sent, const char* arrived, const char* received, const char* returned,
                         const char* unit = nullptr) {
        return QJsonObject{{"rbr", rbr}, {"naziv", "Šećer"}, {"kolicina_otpremnice", sent}, {"pristigla_kolicina", arrived},
            {"primljeno", received}, {"vraceno", returned}, {"jm", unit ? unit : QString::fromLatin1(rbr) == u"2" ? "kg" : "kom"}};
    };
    const QJsonObject second = item("2", "5", "5", "5", "0");
    struct Case
    {
        const char* name;
        QJsonObject data;
        QString detail;
    };
    const Case cases[] = {
        {"received more than was sent", {{"items", QJsonArray{item("1", "17", "", "40", "0"), second}}},
            QStringLiteral("Stavka 1: primljena količina (40) je veća od poslate (17).")},
        {"arrived more than was sent", {{"items", QJsonArray{item("1", "17", "30", "17", "13"), second}}},
            QStringLiteral("Stavka 1: pristigla količina (30) je veća od poslate (17).")},
        {"arrived and received more than was sent", {{"items", QJsonArray{second, item("1", "17", "40", "40", "0")}}},
            QStringLiteral("Stavka 1: pristigla količina (40) je veća od poslate (17).")},
        {"pieces received as pallets", {{"items", QJsonArray{item("1", "17", "17", "17", "0", "XPX"), second}}},
            QStringLiteral("Nerazrešena jedinica mere: XPX (stavka 1)")},
        {"pieces received as kilograms", {{"items", QJsonArray{item("1", "17", "17", "17", "0", "kg"), second}}},
            QStringLiteral("Stavka 1: jedinica mere (KGM) nije ista kao na otpremnici (H87).")},
        {"kilograms received as pieces", {{"items", QJsonArray{item("1", "17", "17", "17", "0"), item("2", "5", "5", "5", "0", "KOM")}}},
            QStringLiteral("Stavka 2: jedinica mere (H87) nije ista kao na otpremnici (KGM).")},
        {"millilitres, a unit no dispatch note carries", {{"items", QJsonArray{item("1", "17", "17", "17", "0", "ml"), second}}},
            QStringLiteral("Nerazrešena jedinica mere: ml (stavka 1)")},
        {"received more than arrived", {{"items", QJsonArray{second, item("1", "17", "10", "12", "0")}}},
            QStringLiteral("Stavka 1: primljena količina (12) je veća od pristigle (10).")},
        {"returned what was received", {{"items", QJsonArray{item("1", "17", "17", "17", "30"), second}}},
            QStringLiteral("Stavka 1: vraćena količina (30) mora biti pristigla umanjena za primljenu (0).")},
        {"received and returned above arrived", {{"items", QJsonArray{item("1", "17", "10", "8", "5"), second}}},
            QStringLiteral("Stavka 1: vraćena količina (5) mora biti pristigla umanjena za primljenu (2).")},
        {"one line twice", {{"items", QJsonArray{item("1", "17", "17", "17", "0"), item("1", "17", "17", "17", "0")}}},
            QStringLiteral("Stavka 1 je navedena više puta.")},
        {"a line the note lacks", {{"items", QJsonArray{item("1", "17", "17", "17", "0"), item("3", "1", "1", "1", "0")}}},
            QStringLiteral("Stavka 3 nije na otpremnici.")},
        {"another sent quantity", {{"items", QJsonArray{item("1", "20", "17", "17", "0")}}},
            QStringLiteral("Stavka 1: količina sa otpremnice (20) nije ista kao na otpremnici (17).")},
        {"a goods row past the note's", {{"roba", QJsonArray{QJsonObject{{"primljena_kolicina", "1"}}, QJsonObject{{"primljena_kolicina", "1"}},
                                                QJsonObject{{"primljena_kolicina", "1"}}}}},
            QStringLiteral("Stavka 3 nije na otpremnici.")},
        {"returned without an arrival", {{"items", QJsonArray{item("2", "5", "", "4,5", "1")}}},
            QStringLiteral("Stavka 2: vraćena količina (1) mora biti pristigla umanjena za primljenu (0).")},
    };
    const auto create = [&](QJsonObject data, const char* number) {
        data.insert(QStringLiteral("receipt_no"), QString::fromLatin1(number));
        return postMultipart(QStringLiteral("/zeva/workflow/create-receipt"), {{"auto", noteAuto}, {"id", noteId}, {"box", "UO"}},
            {{"data_json", QJsonDocument(data).toJson(QJsonDocument::Compact)}}, "attachments", {});
    };
    for (const Case& c : cases) {
        const Raw refused = create(c.data, "PR-598-REFUSED");
        EXPECT_EQ(refused.status, 400) << c.name << ": " << refused.body.toStdString();
        EXPECT_EQ(refused.detail(), c.detail) << c.name;
    }
    // Nothing was stored; the advice that fits its note (in any order, commas as typed, a line
    // naming no unit and none its sent quantity) is taken.
    QJsonObject shortLine = item("2", "", "4,5", "4", "0,5");
    shortLine.remove(QStringLiteral("jm"));
    const Raw right = create({{"items", QJsonArray{shortLine, item("1", "17.000", "17", "15,5", "1.5")}}}, "PR-598/2026");
    ASSERT_EQ(right.status, 200) << right.body.toStdString();
    EXPECT_FALSE(right.json().value(QStringLiteral("request_id")).toString().isEmpty());
    // Its XML counts each line in the note's unit and says what was short of the note and what
    // went back.
    const Raw receipt = get(QStringLiteral("/zeva/xml-detail"), {{"id", "D-IP-2026-000598"}, {"box", "IP"}});
    ASSERT_EQ(receipt.status, 200) << receipt.body.toStdString();
    const QByteArray xml = QByteArray::fromBase64(receipt.json().value(QStringLiteral("xml_base64")).toString().toLatin1());
    EXPECT_EQ(test::tools::ublProblems(xml), QString());
    EXPECT_TRUE(xml.contains(R"(<cbc:ID>1</cbc:ID><cbc:ReceivedQuantity unitCode="KGM">4</cbc:ReceivedQuantity>)"
                             R"(<cbc:ShortQuantity unitCode="KGM">0.5</cbc:ShortQuantity>)"
                             R"(<cbc:RejectedQuantity unitCode="KGM">0.5</cbc:RejectedQuantity><cac:Item>)"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<cbc:ID>2</cbc:ID><cbc:ReceivedQuantity unitCode="H87">15.5</cbc:ReceivedQuantity>)"
                             R"(<cbc:RejectedQuantity unitCode="H87">1.5</cbc:RejectedQuantity><cac:Item>)"))
        << xml.toStdString();
}
