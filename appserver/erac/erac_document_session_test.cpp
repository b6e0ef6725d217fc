// The e-invoice document session of a legacy run against the real zuv_server: opened per token,
// firm and year, files staged within their limits, CREATE_XML asking the workstation for the
// invoice, the generator's answer checked and kept as a draft.
#include "appserver/http/identifier_check_digits.h"
#include "erac/erac_encoding.h"
#include "erac/erac_test_support.h"
#include "erac/zuv_invoice_generation.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QUrl>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <functional>

using namespace zuv;
using test::call;
using test::ZuvServerProcess;

namespace {

const QString kRoute = QStringLiteral("/rob/reports/local/document-capability");

// The entry of the draft list for a file name; empty when the list does not have it.
QJsonObject listedDraft(const QJsonArray& listed, const QString& fileName)
{
    for (const QJsonValue& v : listed)
        if (v.toObject().value(QStringLiteral("filename")).toString() == fileName)
            return v.toObject();
    return {};
}

class EracDocumentSessionTest : public test::ZuvServerSuite
{
protected:
    static test::ServerAnswer session(const QString& token, QJsonObject body)
    {
        body.insert("application", "e");
        return test::firmPost(s_server->url(), kRoute, body, token);
    }
    static QString open(const QString& token)
    {
        return session(token, {{"operation", "open"}}).body.value(QStringLiteral("session")).toString();
    }
    static test::ServerAnswer callFunction(const QString& token, const QString& id, const char* function, const QJsonArray& args,
        const QJsonObject& published = {})
    {
        QJsonObject body{{"operation", "call"}, {"session", id}, {"function", function}, {"args", args}};
        if (!published.isEmpty())
            body.insert("public", published);
        return session(token, body);
    }
    static QString firmPib(const QString& token)
    {
        const auto rows = call(s_server->url(), "GET",
            QStringLiteral("/admin/table/list?table=nvx_firme&firm_id=") + ZuvServerProcess::demoFirmId(), {}, token)
                              .body.value(QStringLiteral("rows"))
                              .toArray();
        return rows.at(0).toObject().value(QStringLiteral("pib")).toString();
    }

    // The invoice object as the run sends it: legacy values in their JSON form.
    static QJsonValue legacy(const QJsonValue& compact)
    {
        if (compact.isArray()) {
            QJsonArray items;
            for (const QJsonValue& item : compact.toArray())
                items.append(legacy(item));
            return items;
        }
        if (compact.isObject()) {
            const QJsonObject o = compact.toObject();
            if (o.contains("n"))
                return QJsonObject{{"$number", o.value("n")}};
            if (o.contains("d"))
                return QJsonObject{{"$date", o.value("d")}};
        }
        return compact;
    }
    // The answer to CREATE_XML of the compact invoice, its XML changed by text as a workstation
    // could have written it, and the session's reply to it.
    static QJsonObject answerChanged(const QString& token, const QString& id, const QString& pib, const QJsonObject& compact,
        const std::vector<std::pair<const char*, const char*>>& changes, const char* name)
    {
        return answerEdited(token, id, pib, compact, [&](QByteArray& xml) {
            for (const auto& [from, to] : changes) {
                EXPECT_TRUE(xml.contains(from)) << name << ": " << from << "\n" << xml.toStdString();
                xml.replace(from, to);
            }
        }, name);
    }
    // The same with the XML changed by `edit`.
    static QJsonObject answerEdited(const QString& token, const QString& id, const QString& pib, const QJsonObject& compact,
        const std::function<void(QByteArray&)>& edit, const char* name)
    {
        QJsonObject fields = compact.value("fields").toObject();
        fields.insert("CDOB_PIB", pib);
        QJsonObject invoice;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            invoice.insert(it.key(), legacy(it.value()));
        QJsonObject published;
        const QJsonObject preparation = compact.value("preparation").toObject();
        for (auto it = preparation.begin(); it != preparation.end(); ++it)
            published.insert(it.key(), legacy(it.value()));
        const QJsonObject asked = callFunction(token, id, "CREATE_XML", {invoice}, published).body;
        QJsonObject answer = ZuvInvoiceGeneration::handle(asked.value("prompt").toObject());
        EXPECT_TRUE(answer.value("ok").toBool()) << name << ": " << answer.value("error").toString().toStdString();
        QByteArray xml = QByteArray::fromBase64(answer.value("xml").toString().toLatin1());
        edit(xml);
        answer.insert("xml", QString::fromLatin1(xml.toBase64()));
        answer.insert("sha256", QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex()));
        return session(token, {{"operation", "answer"}, {"session", id}, {"question", asked.value("question")}, {"answer", answer}}).body;
    }
    static QJsonObject snapshot(const QString& supplierPib, const QJsonArray& attachments = {})
    {
        QJsonObject fields = erac_test::domesticInvoice().value("fields").toObject();
        fields.insert("CDOB_PIB", supplierPib);
        fields.insert("AATTACH", attachments);
        QJsonObject invoice;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            invoice.insert(it.key(), legacy(it.value()));
        return invoice;
    }
};

} // namespace

TEST_F(EracDocumentSessionTest, OpensPerCallerAndEndsWithClose)
{
    const QString token = login();
    const test::ServerAnswer opened = session(token, {{"operation", "open"}});
    ASSERT_EQ(opened.status, 200) << opened.detail().toStdString();
    const QJsonObject config = opened.body.value("config").toObject();
    EXPECT_EQ(config.value("service").toString(), QStringLiteral("SEF"));
    EXPECT_EQ(config.value("paths").toArray().size(), 7);
    EXPECT_EQ(config.value("user_parameters").toArray().at(1).toString(), QStringLiteral("00"));
    EXPECT_FALSE(opened.body.value("public").toObject().value("G_MATBR").toString().isEmpty());
    const QString id = opened.body.value("session").toString();

    EXPECT_EQ(session(token, {{"operation", "keepalive"}, {"session", id}}).status, 200);
    EXPECT_EQ(session(login(), {{"operation", "keepalive"}, {"session", id}}).status, 410); // another token
    EXPECT_EQ(session(token, {{"operation", "close"}, {"session", id}}).status, 200);
    const test::ServerAnswer gone = session(token, {{"operation", "keepalive"}, {"session", id}});
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.detail(), QStringLiteral("Sesija servisa dokumenta je istekla. Pokrenite obradu ponovo."));

    const test::ServerAnswer refused = session(login(QStringLiteral("01")), {{"operation", "open"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), QStringLiteral("Operater nema pravo pristupa eRačuna"));
}

TEST_F(EracDocumentSessionTest, StagesEightMebibytesAndRefusesAByteMore)
{
    const QString token = login();
    const QString id = open(token);
    const QByteArray full(8388608, 'p');
    const test::ServerAnswer staged =
        callFunction(token, id, "STAGE_FILE", {"prilog.pdf", QString::fromLatin1(full.toBase64())});
    ASSERT_EQ(staged.status, 200) << staged.detail().toStdString();
    EXPECT_EQ(staged.body.value("value"), QJsonValue(true));
    const test::ServerAnswer tooLarge =
        callFunction(token, id, "STAGE_FILE", {"drugi.pdf", QString::fromLatin1((full + "x").toBase64())});
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.detail(), QStringLiteral("Prilog je prevelik (najviše 8 MiB)."));
    EXPECT_EQ(callFunction(token, id, "STAGE_FILE", {"..", "YQ=="}).status, 400);
}

TEST_F(EracDocumentSessionTest, CreateXmlAsksForTheInvoiceAndKeepsTheAnswerAsADraft)
{
    const QString token = login();
    const QString id = open(token);
    const QByteArray pdf = "%PDF-1.4 specifikacija";
    ASSERT_EQ(callFunction(token, id, "STAGE_FILE", {"C:\\ZUV\\PRILOZI\\spec.pdf", QString::fromLatin1(pdf.toBase64())}).status, 200);

    const QJsonObject published{{"G_MATBR", "07654321"}, {"SECRET", "ne ide"}};
    const test::ServerAnswer asked =
        callFunction(token, id, "CREATE_XML", {snapshot(firmPib(token), {"spec.pdf"})}, published);
    ASSERT_EQ(asked.status, 200) << asked.detail().toStdString();
    EXPECT_FALSE(asked.body.contains("value"));
    const QJsonObject prompt = asked.body.value("prompt").toObject();
    EXPECT_EQ(prompt.value("type").toString(), QStringLiteral("invoice_generate"));
    EXPECT_EQ(prompt.value("target").toString(), QStringLiteral("F-1_2026.xml"));
    EXPECT_EQ(prompt.value("fields").toObject().value("NTOTAL_POREZ").toObject(),
        (QJsonObject{{"type", "number"}, {"value", "180"}}));
    EXPECT_EQ(prompt.value("preparation").toObject().keys(), QStringList{"G_MATBR"});
    const QJsonObject artifact = prompt.value("artifacts").toArray().at(0).toObject();
    EXPECT_EQ(artifact.value("filename").toString(), QStringLiteral("spec.pdf")); // the last path part only
    EXPECT_EQ(artifact.value("sha256").toString(), QString::fromLatin1(erac::sha256Hex(pdf)));

    const QJsonObject answer = ZuvInvoiceGeneration::handle(prompt);
    ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    const QJsonObject question{{"operation", "answer"}, {"session", id}, {"question", asked.body.value("question")},
        {"answer", answer}};
    const test::ServerAnswer created = session(token, question);
    ASSERT_EQ(created.status, 200) << created.detail().toStdString();
    EXPECT_EQ(created.body.value("value"), QJsonValue(true));
    EXPECT_TRUE(created.body.value("prompt").isNull()); // one question per call
    EXPECT_EQ(session(token, question).status, 409); // answered once

    const QString drafts = QStringLiteral("/erac/drafts?firm_id=%1&pos_god=2026").arg(ZuvServerProcess::demoFirmId());
    const QJsonArray listed = call(s_server->url(), "GET", drafts, {}, token).body.value("drafts").toArray();
    EXPECT_FALSE(listedDraft(listed, QStringLiteral("F-1_2026.xml")).isEmpty()) << QJsonDocument(listed).toJson().toStdString();
    EXPECT_EQ(call(s_server->url(), "GET", drafts, {}, login(QStringLiteral("01"))).status, 403);
}

TEST_F(EracDocumentSessionTest, RefusedOrUnprovenAnswersLeaveNoDraftAndSayWhy)
{
    const QString token = login();
    const QString id = open(token);
    const auto ask = [&](const QString& pib) {
        return callFunction(token, id, "CREATE_XML", {snapshot(pib)}).body;
    };
    const auto answerWith = [&](const QJsonObject& asked, const QJsonObject& answer) {
        return session(token, {{"operation", "answer"}, {"session", id}, {"question", asked.value("question")}, {"answer", answer}}).body;
    };

    QJsonObject asked = ask(firmPib(token));
    QJsonObject refused = answerWith(asked, {{"ok", false}, {"error", "XML nije pripremljen: Poreski razlog ne važi na datum računa"}});
    EXPECT_EQ(refused.value("value"), QJsonValue(false));
    EXPECT_EQ(refused.value("cerr").toString(), QStringLiteral("XML nije pripremljen: Poreski razlog ne važi na datum računa"));

    asked = ask(firmPib(token));
    QJsonObject answer = ZuvInvoiceGeneration::handle(asked.value("prompt").toObject());
    answer.insert("sha256", QString(64, u'0'));
    EXPECT_EQ(answerWith(asked, answer).value("cerr").toString(), QStringLiteral("XML nije pripremljen: Otisak XML-a se ne slaže."));

    asked = ask(QStringLiteral("100200300")); // another firm's PIB as the supplier
    answer = ZuvInvoiceGeneration::handle(asked.value("prompt").toObject());
    ASSERT_TRUE(answer.value("ok").toBool());
    EXPECT_EQ(answerWith(asked, answer).value("cerr").toString(), QStringLiteral("XML nije pripremljen: PIB dobavljača nije PIB firme."));
}

// The invoice cases of the generator's own table, run the way a legacy run asks for them: the
// server passes the generator's refusal on, keeps what it accepts, and recomputes the figures of
// what it is given rather than taking them on the workstation's word.
TEST_F(EracDocumentSessionTest, EachInvoiceCaseIsKeptOrRefusedAndTheServerRecomputesTheFigures)
{
    const QString token = login();
    const QString id = open(token);
    const QString pib = firmPib(token);
    const auto ask = [&](const QJsonObject& compact) {
        QJsonObject fields = compact.value("fields").toObject();
        fields.insert("CDOB_PIB", pib);
        QJsonObject invoice;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            invoice.insert(it.key(), legacy(it.value()));
        QJsonObject published;
        const QJsonObject preparation = compact.value("preparation").toObject();
        for (auto it = preparation.begin(); it != preparation.end(); ++it)
            published.insert(it.key(), legacy(it.value()));
        return callFunction(token, id, "CREATE_XML", {invoice}, published).body;
    };
    const auto answerWith = [&](const QJsonObject& asked, const QJsonObject& answer) {
        return session(token, {{"operation", "answer"}, {"session", id}, {"question", asked.value("question")}, {"answer", answer}}).body;
    };
    for (const erac_test::InvoiceCase& c : erac_test::invoiceCases()) {
        const QJsonObject asked = ask(c.compact);
        ASSERT_FALSE(asked.value("prompt").toObject().isEmpty()) << c.name;
        const QJsonObject reply = answerWith(asked, ZuvInvoiceGeneration::handle(asked.value("prompt").toObject()));
        const QString refusal = QString::fromUtf8(c.refusal);
        EXPECT_EQ(reply.value("value"), QJsonValue(refusal.isEmpty())) << c.name;
        EXPECT_EQ(reply.value("cerr").toString(), refusal.isEmpty() ? QString() : QStringLiteral("XML nije pripremljen: ") + refusal)
            << c.name;
    }

    // A written invoice whose VAT was raised afterwards, its digest made anew.
    const QJsonObject asked = ask(erac_test::linesAtTwentyPercent(100, "1", "10", "2", "1000", "200", "1200"));
    QJsonObject answer = ZuvInvoiceGeneration::handle(asked.value("prompt").toObject());
    ASSERT_TRUE(answer.value("ok").toBool());
    QByteArray xml = QByteArray::fromBase64(answer.value("xml").toString().toLatin1());
    ASSERT_TRUE(xml.contains(">200.00</cbc:TaxAmount>"));
    xml.replace(">200.00</cbc:TaxAmount>", ">200.99</cbc:TaxAmount>");
    xml.replace(">1200.00</cbc:TaxInclusiveAmount>", ">1200.99</cbc:TaxInclusiveAmount>");
    xml.replace(">1200.00</cbc:PayableAmount>", ">1200.99</cbc:PayableAmount>");
    answer.insert("xml", QString::fromLatin1(xml.toBase64()));
    answer.insert("sha256", QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(answerWith(asked, answer).value("cerr").toString(),
        QStringLiteral("XML nije pripremljen: PDV kategorije S 20.00 % iznosi 200.99, a osnovica 1000.00 × stopa daje 200.00"));
}

// Written invoices changed afterwards, their digests made anew: the server reads every line's
// unit, rate and quantity × price itself, and a category without VAT must carry none.
TEST_F(EracDocumentSessionTest, TheServerRefusesLinesThatTheirOwnFiguresDoNotGive)
{
    const QString token = login();
    const QString id = open(token);
    const QString pib = firmPib(token);
    struct Case
    {
        const char* name;
        QJsonObject compact;
        std::vector<std::pair<const char*, const char*>> changes;
        const char* refusal;
    };
    const Case cases[] = {
        {"10 × 55.00 − 100 stated as 900", erac_test::domesticInvoice(),
            {{">100.000000000000</cbc:PriceAmount>", ">55.000000000000</cbc:PriceAmount>"}},
            "Stavka 1: iznos 900.00 nije količina × cena − popust (450.00)"},
        {"quantity 20 at 100 − 100 stated as 900", erac_test::domesticInvoice(),
            {{">10</cbc:InvoicedQuantity>", ">20</cbc:InvoicedQuantity>"}},
            "Stavka 1: iznos 900.00 nije količina × cena − popust (1900.00)"},
        {"unit PAK", erac_test::domesticInvoice(), {{"unitCode=\"KGM\"", "unitCode=\"PAK\""}},
            "Stavka 1: jedinica mere PAK nije iz SEF šifarnika jedinica mere"},
        {"exempt line at 20 %", erac_test::inOneCategory("E", "PDV-RS-24-1-16", "0", "0"),
            {{"<cbc:Percent>0.00</cbc:Percent>", "<cbc:Percent>20.00</cbc:Percent>"}},
            "Stavka 1: kategorija E ne nosi PDV, a data je stopa 20.00 %"},
        {"zero-rated breakdown with VAT", erac_test::inOneCategory("Z", "PDV-RS-24-1-2", "0", "0"),
            {{"<cbc:TaxAmount currencyID=\"RSD\">0.00</cbc:TaxAmount>", "<cbc:TaxAmount currencyID=\"RSD\">100.00</cbc:TaxAmount>"}},
            "PDV kategorije Z mora biti 0, a iznosi 100.00 po stopi 0.00 %"},
        {"standard rate at 8 %", erac_test::domesticInvoice(), {{"<cbc:Percent>20.00</cbc:Percent>", "<cbc:Percent>8.00</cbc:Percent>"}},
            "Stavka 1: kategorija S nosi stopu PDV-a od 20 % ili 10 %, a data je 8.00 %"},
        {"10 % off 1000.00 stated as 50.00", erac_test::domesticInvoice(),
            {{"<cbc:Amount currencyID=\"RSD\">100.00</cbc:Amount>", "<cbc:Amount currencyID=\"RSD\">50.00</cbc:Amount>"}},
            "Stavka 1: popust 50.00 nije 10.00 % od 1000.00 (100.00)"},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = answerChanged(token, id, pib, c.compact, c.changes, c.name);
        EXPECT_EQ(reply.value("cerr").toString(), QStringLiteral("XML nije pripremljen: ") + QString::fromUtf8(c.refusal)) << c.name;
    }
}

TEST_F(EracDocumentSessionTest, TheWorkstationsXmlIsReadStrictlyAndEveryAmountHoldsItsPlaces)
{
    const QString token = login();
    const QString id = open(token);
    const QString pib = firmPib(token);
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> changes;
        const char* refusal;
    } cases[] = {
        {"a VAT base of three places", {{">900.00</cbc:TaxableAmount>", ">123.401</cbc:TaxableAmount>"}},
            "polje TaxTotal/TaxSubtotal/TaxableAmount: iznos 123.401 ima više od dve decimale."},
        {"an amount due of three places", {{">1080.00</cbc:PayableAmount>", ">1080.001</cbc:PayableAmount>"}},
            "polje LegalMonetaryTotal/PayableAmount: iznos 1080.001 ima više od dve decimale."},
        {"an amount with an exponent", {{">1080.00</cbc:PayableAmount>", ">1.0800E3</cbc:PayableAmount>"}},
            "polje LegalMonetaryTotal/PayableAmount: iznos „1.0800E3” nije decimalni broj."},
        {"a quantity with an exponent", {{">10</cbc:InvoicedQuantity>", ">1E1</cbc:InvoicedQuantity>"}},
            "stavka 1, polje InvoicedQuantity: vrednost „1E1” nije decimalni broj."},
        {"a second root element", {{"</Invoice>", "</Invoice><Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>"}},
            "XML mora imati tačno jedan korenski element, a ima ih 2."},
        {"a DOCTYPE with a SYSTEM entity", {{"?>", "?><!DOCTYPE Invoice [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"}},
            "XML sadrži DOCTYPE ili deklaraciju entiteta, a eRačun ih ne sme imati."},
        {"an entity of no declaration", {{">RSD</cbc:DocumentCurrencyCode>", ">&x;RSD</cbc:DocumentCurrencyCode>"}},
            "XML sadrži nepoznat entitet."},
        {"a root of another namespace", {{"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"", "urn:example:Invoice-2\""}},
            "XML nije eRačun (UBL 2.1 Invoice ili CreditNote)."},
    };
    const QString drafts = QStringLiteral("/erac/drafts?firm_id=%1&pos_god=2026").arg(ZuvServerProcess::demoFirmId());
    const QJsonArray before = call(s_server->url(), "GET", drafts, {}, token).body.value("drafts").toArray();
    for (const auto& c : cases) {
        const QJsonObject reply = answerChanged(token, id, pib, erac_test::domesticInvoice(), c.changes, c.name);
        EXPECT_EQ(reply.value("value"), QJsonValue(false)) << c.name;
        EXPECT_EQ(reply.value("cerr").toString(), QStringLiteral("XML nije pripremljen: ") + QString::fromUtf8(c.refusal)) << c.name;
    }
    EXPECT_EQ(call(s_server->url(), "GET", drafts, {}, token).body.value("drafts").toArray(), before) << "nothing was kept";
    // A price keeps the places the invoice rules give it; the same invoice as written is kept.
    const QJsonObject kept = answerChanged(token, id, pib, erac_test::domesticInvoice(), {}, "as written");
    EXPECT_EQ(kept.value("value"), QJsonValue(true)) << kept.value("cerr").toString().toStdString();
}

// Written invoices changed afterwards, their digests made anew, each refused before anything is
// kept and named: a text in pieces (which a reader would take only the first piece of), what the
// UBL 2.1 schema does not allow, a document other than the one asked for, a party's PIB or
// registration number out of its form.
TEST_F(EracDocumentSessionTest, AnXmlInPiecesOffTheSchemaOrOtherThanAskedIsRefusedAndNothingIsKept)
{
    const QString token = login();
    const QString id = open(token);
    const QString pib = firmPib(token);
    const QByteArray otherFirm = appserver::pibWithCheckDigit(QStringLiteral("10555555")).toLatin1();
    const auto replace = [](const QByteArray& from, const QByteArray& to) {
        return [=](QByteArray& xml) {
            EXPECT_TRUE(xml.contains(from)) << from.toStdString() << "\n" << xml.toStdString();
            xml.replace(from, to);
        };
    };
    const auto buyerPib = [](const QByteArray& to) {
        return [=](QByteArray& xml) {
            xml.replace(">100200300<", ">" + to + "<");
            xml.replace(">RS100200300<", ">RS" + to + "<");
        };
    };
    // The second supplier party a copy of the first, right after it.
    const auto secondSupplier = [](QByteArray& xml) {
        const qsizetype from = xml.indexOf("<cac:AccountingSupplierParty>");
        const QByteArray close = "</cac:AccountingSupplierParty>";
        const qsizetype to = xml.indexOf(close) + close.size();
        ASSERT_TRUE(from > 0 && to > from);
        xml.insert(to, xml.mid(from, to - from));
    };
    const struct
    {
        const char* name;
        std::function<void(QByteArray&)> edit;
        const char* refusal; // the whole reply, or its beginning up to the libxml2 detail
    } cases[] = {
        {"an amount split by a comment", replace(">1080.00</cbc:PayableAmount>", ">108<!-- -->0.00</cbc:PayableAmount>"),
            "polje LegalMonetaryTotal/PayableAmount: tekst je prekinut komentarom ili instrukcijom obrade."},
        {"a quantity split by a comment", replace(">10</cbc:InvoicedQuantity>", ">1<!-- -->0</cbc:InvoicedQuantity>"),
            "stavka 1, polje InvoicedQuantity: tekst je prekinut komentarom ili instrukcijom obrade."},
        {"an amount split by an instruction", replace(">1080.00</cbc:PayableAmount>", ">108<?x y?>0.00</cbc:PayableAmount>"),
            "polje LegalMonetaryTotal/PayableAmount: tekst je prekinut komentarom ili instrukcijom obrade."},
        {"an amount in CDATA", replace(">1080.00</cbc:PayableAmount>", "><![CDATA[1080.00]]></cbc:PayableAmount>"),
            "polje LegalMonetaryTotal/PayableAmount: tekst u CDATA odeljku nije dozvoljen."},
        {"the buyer's PIB half in CDATA", replace(">100200300<", "><![CDATA[1002]]>00300<"),
            "polje AccountingCustomerParty/Party/EndpointID: tekst u CDATA odeljku nije dozvoljen."},
        {"an element UBL does not know",
            replace("<cbc:DocumentCurrencyCode>", "<cbc:Napomena2>x</cbc:Napomena2><cbc:DocumentCurrencyCode>"),
            "XML ne odgovara UBL 2.1 šemi: element cbc:Napomena2 nije dozvoljen na tom mestu ili mu nedostaje obavezan element (red "},
        {"a second amount due",
            replace("<cbc:PayableAmount currencyID=\"RSD\">1080.00</cbc:PayableAmount>",
                "<cbc:PayableAmount currencyID=\"RSD\">1080.00</cbc:PayableAmount><cbc:PayableAmount currencyID=\"RSD\">1080.00</cbc:PayableAmount>"),
            "XML ne odgovara UBL 2.1 šemi: element cbc:PayableAmount (LegalMonetaryTotal/PayableAmount) nije dozvoljen na tom mestu "
            "ili mu nedostaje obavezan element (red "},
        {"an element of another namespace",
            replace("<cbc:DocumentCurrencyCode>", "<cbc:DocumentCurrencyCode xmlns:cbc=\"urn:example:cbc\">"),
            "XML ne odgovara UBL 2.1 šemi: element cbc:DocumentCurrencyCode iz prostora imena „urn:example:cbc” nije dozvoljen na tom "
            "mestu ili mu nedostaje obavezan element (red "},
        {"a second supplier party", secondSupplier,
            "XML ne odgovara UBL 2.1 šemi: element cac:AccountingSupplierParty nije dozvoljen na tom mestu ili mu nedostaje "
            "obavezan element (red "},
        {"the buyer the other demo firm", buyerPib(otherFirm),
            nullptr}, // its message names the PIB, below
        {"another issue date", replace("<cbc:IssueDate>2026-03-02</cbc:IssueDate>", "<cbc:IssueDate>2026-03-03</cbc:IssueDate>"),
            "Datum izdavanja u XML-u je „2026-03-03”, a u zahtevu „2026-03-02”."},
        {"another due date", replace("<cbc:DueDate>2026-03-17</cbc:DueDate>", "<cbc:DueDate>2026-04-17</cbc:DueDate>"),
            "Datum dospeća u XML-u je „2026-04-17”, a u zahtevu „2026-03-17”."},
        {"a declared ISO-8859-2", replace("encoding=\"utf-8\"", "encoding=\"ISO-8859-2\""),
            "XML mora biti u kodiranju UTF-8, a deklarisano je „ISO-8859-2”."},
        {"a buyer's PIB of 8 digits", buyerPib("10020030"), "PIB kupca mora imati 9 cifara, a glasi „10020030”."},
        {"a buyer's PIB with a letter", buyerPib("10020030A"), "PIB kupca mora imati 9 cifara, a glasi „10020030A”."},
        {"a buyer's VAT id of another PIB", replace(">RS100200300<", ">RS100200301<"),
            "PDV oznaka kupca mora biti RS i PIB (RS100200300), a glasi „RS100200301”."},
        {"a buyer's registration number of 7 digits", replace(">12345678<", ">1234567<"),
            "Matični broj kupca mora imati 8 cifara, a glasi „1234567”."},
        {"another buyer's registration number", replace(">12345678<", ">12345679<"),
            "Matični broj kupca u XML-u je „12345679”, a u zahtevu „12345678”."},
        {"another buyer's name", replace("<cbc:RegistrationName>Kupac a.d.</cbc:RegistrationName>",
                                     "<cbc:RegistrationName>Drugi kupac a.d.</cbc:RegistrationName>"),
            "Naziv kupca u XML-u je „Drugi kupac a.d.”, a u zahtevu „Kupac a.d.”."},
        {"a price raised and every figure after it",
            [](QByteArray& xml) {
                xml.replace(">100.000000000000</cbc:PriceAmount>", ">110.000000000000</cbc:PriceAmount>");
                xml.replace(">900.00<", ">1000.00<");
                xml.replace(">180.00<", ">200.00<");
                xml.replace(">1080.00<", ">1200.00<");
            },
            "Neto iznos u XML-u je 1000.00, a u zahtevu 900.00."},
    };
    const QString drafts = QStringLiteral("/erac/drafts?firm_id=%1&pos_god=2026").arg(ZuvServerProcess::demoFirmId());
    const QJsonArray before = call(s_server->url(), "GET", drafts, {}, token).body.value("drafts").toArray();
    for (const auto& c : cases) {
        const QJsonObject reply = answerEdited(token, id, pib, erac_test::domesticInvoice(), c.edit, c.name);
        EXPECT_EQ(reply.value("value"), QJsonValue(false)) << c.name;
        const QString refusal = c.refusal != nullptr
            ? QString::fromUtf8(c.refusal)
            : QStringLiteral("PIB kupca u XML-u je „%1”, a u zahtevu „100200300”.").arg(QString::fromLatin1(otherFirm));
        const QString cerr = reply.value("cerr").toString();
        const QString expected = QStringLiteral("XML nije pripremljen: ") + refusal;
        if (refusal.endsWith(u'.'))
            EXPECT_EQ(cerr, expected) << c.name << ": " << cerr.toStdString();
        else
            EXPECT_TRUE(cerr.startsWith(expected) && cerr.contains(QStringLiteral("). Detalj: "))) << c.name << ": " << cerr.toStdString();
    }
    EXPECT_EQ(call(s_server->url(), "GET", drafts, {}, token).body.value("drafts").toArray(), before) << "nothing was kept";
    const QJsonObject kept = answerEdited(token, id, pib, erac_test::domesticInvoice(), [](QByteArray&) {}, "as written");
    EXPECT_EQ(kept.value("value"), QJsonValue(true)) << kept.value("cerr").toString().toStdString();
}

// The firm's e-invoice program run as a job of the server: the server runs ERAC_DOK.CMD for the
// document and asks the job's caller for the invoice; the answer goes through the same checks as
// a workstation's before the draft is kept, and the program's message is the next question.
class EracServerJobTest : public EracDocumentSessionTest
{
protected:
    static test::ServerAnswer cmd(const QString& token, const char* operation, QJsonObject body)
    {
        body.insert("application", "e");
        // The demo firm's invoices for SEF are of 2025.
        return test::firmPost(s_server->url(), QStringLiteral("/rob/reports/local/cmd-document/") + QLatin1String(operation), body, token,
                              QStringLiteral("2025"));
    }
    static QString start(const QString& token, const char* broj)
    {
        const test::ServerAnswer started = cmd(token, "start", {{"document", QJsonObject{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", broj}}}});
        EXPECT_EQ(started.status, 200) << started.detail().toStdString();
        return started.body.value("job").toString();
    }
    // The job's next state other than "running".
    // The job's state once it stopped running; with `answered`, once it left that question too
    // (an answer is taken up by the job's thread a moment later).
    static QJsonObject settled(const QString& token, const QString& job, const QJsonValue& answered = {})
    {
        QJsonObject state;
        (void)QTest::qWaitFor([&] {
            state = cmd(token, "state", {{"job", job}}).body;
            const bool stillAsked = !answered.isUndefined() && state.value("prompt").toObject().value("id") == answered;
            return state.value("state") != QJsonValue("running") && !stillAsked;
        }, 30000);
        return state;
    }
    static test::ServerAnswer answer(const QString& token, const QString& job, const QJsonValue& question, const QJsonValue& value)
    {
        return cmd(token, "answer", {{"job", job}, {"question", question}, {"answer", value}});
    }
};

TEST_F(EracServerJobTest, TheCallerBuildsTheInvoiceAndTheServerKeepsTheDraft)
{
    const QString token = login();
    // The advance, and the domestic invoice with the delivery list attached.
    const struct
    {
        const char* broj;
        const char* payable;
        bool attachment;
    } cases[] = {{"12", "480.00", false}, {"10", "6475.00", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broj);
        const QString job = start(token, c.broj);
        ASSERT_FALSE(job.isEmpty());
        QJsonObject state = settled(token, job);
        ASSERT_EQ(state.value("state").toString(), QStringLiteral("question")) << state.value("error").toString().toStdString();
        const QJsonObject prompt = state.value("prompt").toObject();
        const QString target = QStringLiteral("PO-%1_2025.xml").arg(QLatin1String(c.broj));
        EXPECT_EQ(prompt.value("type").toString(), QStringLiteral("invoice_generate"));
        EXPECT_EQ(prompt.value("target").toString(), target);
        EXPECT_EQ(prompt.value("artifacts").toArray().size(), c.attachment ? 1 : 0);
        // Another operator's job is answered as one that does not exist.
        EXPECT_EQ(cmd(login(QStringLiteral("01")), "state", {{"job", job}}).status, 404);
        EXPECT_EQ(answer(token, job, "local-99", true).status, 409); // not the open question

        const QJsonObject built = ZuvInvoiceGeneration::handle(prompt);
        ASSERT_TRUE(built.value("ok").toBool()) << built.value("error").toString().toStdString();
        ASSERT_EQ(answer(token, job, prompt.value("id"), built).status, 200);
        state = settled(token, job, prompt.value("id"));
        ASSERT_EQ(state.value("state").toString(), QStringLiteral("question")) << state.value("error").toString().toStdString();
        const QJsonObject message = state.value("prompt").toObject();
        EXPECT_EQ(message.value("kind").toString(), QStringLiteral("info"));
        EXPECT_EQ(message.value("message").toString(),
                  QStringLiteral("eRačun PO-%1/2025 je pripremljen za slanje na SEF.").arg(QLatin1String(c.broj)));
        ASSERT_EQ(answer(token, job, message.value("id"), true).status, 200);
        EXPECT_EQ(settled(token, job, message.value("id")).value("state").toString(), QStringLiteral("done"));

        const QJsonArray listed =
            test::firmGet(s_server->url(), QStringLiteral("/erac/drafts"), {}, token, QStringLiteral("2025")).body.value("drafts").toArray();
        EXPECT_FALSE(listedDraft(listed, target).isEmpty()) << QJsonDocument(listed).toJson().toStdString();
        const server::HttpResponse file = test::send(
            s_server->url(), "GET", QStringLiteral("/erac/drafts/file?") + test::demoFirmQuery({{"filename", target}}, QStringLiteral("2025")), {},
            token);
        ASSERT_EQ(file.status, 200);
        // The listed digest is the draft's, so a workstation can tell a changed draft from a kept one.
        EXPECT_EQ(listedDraft(listed, target).value(QStringLiteral("sha256")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(erac_test::ublSchemaErrors(file.body), QString());
        EXPECT_TRUE(file.body.contains("<cbc:PayableAmount currencyID=\"RSD\">" + QByteArray(c.payable) + "</cbc:PayableAmount>"));
        EXPECT_EQ(file.body.contains("EmbeddedDocumentBinaryObject"), c.attachment);
    }
}

TEST_F(EracServerJobTest, AnAnswerThatFailsTheChecksLeavesNoDraftAndTheProgramSaysWhy)
{
    const QString token = login();
    const QString job = start(token, "13");
    QJsonObject state = settled(token, job);
    ASSERT_EQ(state.value("state").toString(), QStringLiteral("question")) << state.value("error").toString().toStdString();
    const QJsonObject prompt = state.value("prompt").toObject();
    QJsonObject built = ZuvInvoiceGeneration::handle(prompt);
    ASSERT_TRUE(built.value("ok").toBool()) << built.value("error").toString().toStdString();
    built.insert("sha256", QString(64, u'0'));
    ASSERT_EQ(answer(token, job, prompt.value("id"), built).status, 200);
    state = settled(token, job, prompt.value("id"));
    EXPECT_EQ(state.value("prompt").toObject().value("message").toString(), QStringLiteral("XML nije pripremljen: Otisak XML-a se ne slaže."));
    const QString drafts = QStringLiteral("/erac/drafts?firm_id=%1&pos_god=2025").arg(ZuvServerProcess::demoFirmId());
    EXPECT_TRUE(listedDraft(call(s_server->url(), "GET", drafts, {}, token).body.value("drafts").toArray(), QStringLiteral("PO-13_2025.xml")).isEmpty());

    // A cancel ends the job where it waits.
    EXPECT_EQ(cmd(token, "state", {{"job", job}, {"cancel", true}}).status, 200);
    EXPECT_EQ(settled(token, job).value("state").toString(), QStringLiteral("cancelled"));
}

TEST_F(EracServerJobTest, AJobNeedsADocumentAndTheEInvoiceRight)
{
    const QString token = login();
    const test::ServerAnswer bare = cmd(token, "start", {{"document", QJsonObject{{"vrsta", "FAK"}}}});
    EXPECT_EQ(bare.status, 400);
    EXPECT_EQ(bare.detail(), QStringLiteral("CMD dokument: nedostaje dokument"));
    const test::ServerAnswer clerk = cmd(login(QStringLiteral("01")), "start",
                                         {{"document", QJsonObject{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "12"}}}});
    EXPECT_EQ(clerk.status, 403) << clerk.detail().toStdString();
}

TEST_F(EracDocumentSessionTest, MojERacunAnswersTheCataloguesAndTheRegistry)
{
    const QString token = login();
    const QString id = open(token);
    const QJsonArray reasons = callFunction(token, id, "MOJ_ERACUN", {"REASONS"}).body.value("value").toArray();
    QStringList categories;
    bool expired = false;
    for (const QJsonValue& reason : reasons) {
        categories << reason.toObject().value("Category").toString();
        expired |= !reason.toObject().value("ActiveTo").toString().isEmpty();
    }
    for (const char* category : {"E", "Z", "O", "AE", "SS"})
        EXPECT_TRUE(categories.contains(QLatin1String(category))) << category;
    EXPECT_TRUE(expired);
    const QJsonArray units = callFunction(token, id, "MOJ_ERACUN", {"JM"}).body.value("value").toArray();
    EXPECT_TRUE(units.contains(QJsonObject{{"Code", "H87"}, {"NameSrbLtn", "komad"}}));
    EXPECT_EQ(callFunction(token, id, "MOJ_ERACUN", {"FIRM_EXIST", "123"}).body.value("value"), QJsonValue(false));
    EXPECT_EQ(callFunction(token, id, "MOJ_ERACUN", {"FIRM_EXIST", firmPib(token)}).body.value("value"), QJsonValue(true));
    EXPECT_EQ(callFunction(token, id, "ISLOCKREPL", {}).body.value("value"), QJsonValue(false));
}

// A draft kept beside the answer's checks (an older server's, or one written into its table) is
// read again as strictly before SEF gets it: refused by what is wrong, and nothing is sent.
TEST_F(EracDocumentSessionTest, ADraftThatIsNoStrictInvoiceIsNotSentAndStoresNothing)
{
    const QString token = login();
    const QString id = open(token);
    const QString pib = firmPib(token);
    ASSERT_EQ(answerChanged(token, id, pib, erac_test::domesticInvoice(), {}, "as written").value("value"), QJsonValue(true));
    sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    const QByteArray good = QByteArray::fromBase64(
        year.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = 'F-1_2026.xml'")).toLatin1());
    ASSERT_TRUE(good.contains("</cbc:PayableAmount>"));
    const struct
    {
        const char* name;
        QByteArray xml;
        const char* refusal;
    } cases[] = {
        {"a second root", QByteArray(good).append("<Invoice/>"), "XML mora imati tačno jedan korenski element, a ima ih 2."},
        {"an amount of three places", QByteArray(good).replace(">1080.00</cbc:PayableAmount>", ">1080.001</cbc:PayableAmount>"),
            "polje LegalMonetaryTotal/PayableAmount: iznos 1080.001 ima više od dve decimale."},
        {"a total the lines do not give", QByteArray(good).replace(">1080.00</cbc:PayableAmount>", ">1081.00</cbc:PayableAmount>"),
            "Iznos za uplatu se ne slaže sa bruto iznosom i avansima."},
        {"an amount split by a comment", QByteArray(good).replace(">1080.00</cbc:PayableAmount>", ">108<!-- -->0.00</cbc:PayableAmount>"),
            "polje LegalMonetaryTotal/PayableAmount: tekst je prekinut komentarom ili instrukcijom obrade."},
        {"an element UBL does not know",
            QByteArray(good).replace("<cbc:DocumentCurrencyCode>", "<cbc:Napomena2>x</cbc:Napomena2><cbc:DocumentCurrencyCode>"),
            "XML ne odgovara UBL 2.1 šemi: element cbc:Napomena2 nije dozvoljen na tom mestu ili mu nedostaje obavezan element (red "},
        {"a buyer's PIB of 8 digits", QByteArray(good).replace(">100200300<", ">10020030<").replace(">RS100200300<", ">RS10020030<"),
            "PIB kupca mora imati 9 cifara, a glasi „10020030”."},
    };
    const QString sent = QStringLiteral("SELECT count(*) FROM _zuv_erac_sef WHERE box = 'O'");
    for (const auto& c : cases) {
        const QString file = QStringLiteral("T-STRIKT-%1.xml").arg(&c - cases);
        year.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_drafts(filename, xml, sha256, pib, naziv, created_at, created_by) "
                                    "VALUES(?,?,'','','','2026-01-01T00:00:00Z','00')"),
            {file, QString::fromLatin1(c.xml.toBase64())});
        const QString before = year.scalar(sent);
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + QStringLiteral("/erac/draft/send?") + test::demoFirmQuery());
        r.timeoutMs = 60000;
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=zuvstrict")));
        r.body = "--zuvstrict\r\nContent-Disposition: form-data; name=\"draft_filename\"\r\n\r\n" + file.toUtf8()
            + "\r\n--zuvstrict--\r\n";
        const test::ServerAnswer a = test::answerOf(server::HttpClient::perform(r));
        EXPECT_EQ(a.status, 422) << c.name;
        const QString refusal = QStringLiteral("Pripremljeni XML nije ispravan UBL dokument: ") + QString::fromUtf8(c.refusal);
        if (refusal.endsWith(u'.'))
            EXPECT_EQ(a.detail(), refusal) << c.name;
        else // the schema's own detail follows
            EXPECT_TRUE(a.detail().startsWith(refusal)) << c.name << ": " << a.detail().toStdString();
        EXPECT_EQ(year.scalar(sent), before) << c.name << ": nothing went to SEF";
        EXPECT_FALSE(year.scalar(QStringLiteral("SELECT 1 FROM _zuv_erac_drafts WHERE filename = ?"), {file}).isEmpty()) << c.name;
    }
}
