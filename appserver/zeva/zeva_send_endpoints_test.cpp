// The dispatch notes zuv_server writes: every form the editor can save or send, and every note
// /zeva/xml-source serves, checked by xmllint against the UBL 2.1 DespatchAdvice schema; what the
// state system would refuse is refused here first, with the field it concerns.

#include "platform/sef_units.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// Holds an answer whose body is kept as bytes. A served note is XML, so it can't be read as a JSON
// object the way sendForm's answers are; a refusal from the same address is JSON, and the test
// that expects one parses the body itself.
struct Raw
{
    int status = 0;
    QByteArray body;
};

// The helpers form one path: form() builds a payload the server accepts as it stands, a test
// changes the fields it is about, sendForm() posts it, and xmlSource() reads a registered note
// back by its id. They are static and use the suite's shared server and token, so they work only
// once the server is running.
class ZevaSendEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // The action travels in the query, not in the body, so the same form can be posted as "save"
    // or "send" without being altered.
    static ServerAnswer sendForm(const QString& action, const QJsonObject& form)
    {
        return test::call(s_server->url(), "POST", QStringLiteral("/zeva/send-form?") + test::demoFirmQuery({{"action", action}}),
                          test::demoFirmBody(form), s_token);
    }

    // The box is fixed to IO, so only ids registered in that box can be looked up through this
    // helper.
    static Raw xmlSource(const QString& id)
    {
        const server::HttpResponse r = test::send(s_server->url(), "GET",
                                                  QStringLiteral("/zeva/xml-source?") + test::demoFirmQuery({{"id", id}, {"box", "IO"}}),
                                                  {}, s_token);
        return {r.status, r.body};
    }

    // The quantity is passed as the text a user would type, because reading that text is part of
    // what the tests check. extra_props is a string containing JSON, not a nested object, so a
    // replacement value must also be serialized text.
    static QJsonObject item(const QString& jm, const QString& kolicina)
    {
        return {{"sifra", "1001"}, {"naziv", QStringLiteral("Brašno T-400")}, {"jm", jm}, {"kolicina", kolicina}, {"barkod", ""},
                {"akcizna_kategorija", ""}, {"tip_pakovanja_gramaza", ""}, {"sifra_robne_marke", ""}, {"sifra_kupca", ""},
                {"extra_props", "{}"}};
    }

    // The open firm as the server knows it: its name and PIB.
    static QStringList firm()
    {
        // Read once, on the first call, and reused for the rest of the run, so the firm's row must
        // not change in between. The first call needs a running server because it asks for the
        // path of its central database.
        static const QStringList known = [] {
            sql::Database central(s_server->centralDatabase());
            const QList<QStringList> rows =
                central.query(QStringLiteral("SELECT naziv, pib FROM firms WHERE firm_id = ?"), {test::ZuvServerProcess::demoFirmId()});
            // With no matching row the list is empty, and callers use value(0) and value(1), which
            // then give empty strings where an index would be out of range.
            return rows.isEmpty() ? QStringList{} : rows[0];
        }();
        return known;
    }

    // The payload of the editor with its defaults, as a user who filled both parties sends it:
    // the firm sends in its own name.
    static QJsonObject form(const QString& broj)
    {
        // Builds sender and recipient alike, so they differ only in name and PIB. The sender must
        // carry the firm's own PIB, since the server answers 422 to a different one.
        const auto party = [](const char* naziv, const QString& pib) {
            return QJsonObject{{"naziv", naziv}, {"adresa", "Bulevar 1"}, {"ulica", "Bulevar 1"}, {"mesto", "Novi Sad"},
                               {"postanski_broj", "21000"}, {"pib", pib}, {"maticni_broj", "08123456"}, {"jbkjs", ""},
                               {"kontakt", ""}, {"telefon", ""}, {"email", ""}};
        };
        // One address serves as both the place of despatch and the destination; a test that has to
        // tell them apart must replace one.
        const QJsonObject address{{"ulica", "Bulevar"}, {"broj", "1"}, {"mesto", "Novi Sad"}, {"postanski_broj", "21000"}, {"sifra_objekta", "01"}};
        // These defaults have to be accepted for both actions, or rows that change a single field
        // would be refused for another reason. A zero weight passes with no unit chosen, whereas
        // "15" without a unit is refused. The issue date and the despatch dates are all
        // 05.03.2026, so a test that checks which date went where must first make them differ.
        return {{"broj_otpremnice", broj},
                {"datum_izdavanja", "05.03.2026"},
                {"tip_otpremnice", "Eksterna"},
                {"povrat_robe", false},
                {"opasne_materije", false},
                {"roba_tudje_strane", false},
                {"opasne_materije_naziv", ""},
                {"opasne_materije_opis", ""},
                {"opasne_materije_komentar", ""},
                {"broj_paketa", "0"},
                {"jm_tezine", ""},
                {"tezina_bruto", "0.000"},
                {"jm_zapremine", ""},
                {"zapremina_bruto", "0.000"},
                {"broj_ugovora", ""},
                {"broj_narudzbenice", ""},
                {"broj_okvirnog_sporazuma", ""},
                {"napomena_na_dokumentu", ""},
                {"napomena_o_isporuci", ""},
                {"stvarni_datum_otpreme", "05.03.2026"},
                {"stvarno_vreme_otpreme", "10:00"},
                {"planirani_datum_pocetka", "05.03.2026"},
                {"planirano_vreme_pocetka", "10:15"},
                {"planirani_datum_zavrsetka", "05.03.2026"},
                {"planirano_vreme_zavrsetka", "10:30"},
                {"nacin_otpreme", "Sopstveni prevoz"},
                {"mesto_utovara", ""},
                {"mesto_isporuke", ""},
                {"posiljalac", party("Demo firma doo", firm().value(1))},
                {"primalac", party("Kupac doo", "100200300")},
                {"prevoznik", QJsonObject{}},
                {"vozilo", QJsonObject{{"registracija", "NS 001-AA"}, {"tip", ""}}},
                {"vozac", QJsonObject{{"ime", "Petar"}, {"prezime", "Petrović"}}},
                {"otprema", address},
                {"odrediste", address},
                {"roba", QJsonArray{item("kom", "2")}},
                {"prilozi", QJsonArray{}}};
    }
};

// Each row starts from a fresh default form, replaces what it names and posts the result. A
// refused row ends with the comparison of its message; an accepted one goes on to the schema check
// and then to the search for its XML fragments.
TEST_F(ZevaSendEndpoints, EveryFormTheEditorCanSaveOrSendIsAValidNoteOrRefusedByItsField)
{
    // A row fills either inXml or detail, depending on its status, and leaves the other empty.
    struct Case
    {
        // Printed with failures, and also used as a key: the loop compares it with "empty quantity
        // kept in a draft" to run one extra check. Renaming that row here alone would silently
        // drop the check.
        const char* name;
        // The action decides how an empty quantity is treated: "save" keeps it, "send" refuses it.
        // An unreadable quantity, a zero quantity and a unit outside the list are refused under
        // both, which is why those cases appear in the table once for each action.
        const char* action;
        // A nested object is swapped whole, not merged. A row that replaces posiljalac with four
        // fields therefore posts a sender that has no other fields.
        QJsonObject changes;   // top-level keys replaced in the editor's form
        // Empty means the default goods stay. A note with no goods at all therefore can't be asked
        // for here; that row puts an empty roba array into changes instead.
        QJsonArray roba;       // the goods, when the case is about them
        int status;
        // Fragments with a measured value stop at the "<" of the closing tag, so the number must
        // end there: "2.5<" does not match 2.50.
        QStringList inXml;     // with 200: what the note says
        // Compared as a whole, so the line number, the quoted input and the punctuation all count.
        QString detail;        // otherwise: the refusal
    };
    // The bare element name, without brackets or attributes, so the element is noticed whatever
    // unit or value it carries.
    const QString missingQuantity = QStringLiteral("DeliveredQuantity");
    // In "1.250,75" the dot groups thousands and the comma marks decimals, giving 1250.75, while
    // the lone dot in "2.5" is a decimal point. Trailing zeros survive: "1.250,500" becomes
    // 1250.500. The time "9:05" is padded to 09:05:00. Quantities given as JSON numbers must keep
    // their digits; six significant digits would turn 1234567.5 into 1.23457e+06. Bad field values
    // are refused with 400, a sender PIB that is not the firm's with 422. Rows call firm() while
    // the table is built, so the table can't move to namespace scope, where no server runs yet.
    const Case cases[] = {
        {"decimal comma", "send", {}, {item("kom", "1.250,75")}, 200, {R"(<cbc:DeliveredQuantity unitCode="H87">1250.75<)"}, {}},
        {"decimal point", "send", {}, {item("kg", "2.5")}, 200, {R"(<cbc:DeliveredQuantity unitCode="KGM">2.5<)"}, {}},
        {"square metres", "save", {}, {item("m2", "3")}, 200, {R"(<cbc:DeliveredQuantity unitCode="MTK">3<)"}, {}},
        {"empty quantity kept in a draft", "save", {}, {item("kom", "")}, 200, {"<cbc:Name>Brašno T-400</cbc:Name>"}, {}},
        {"empty quantity not sent", "send", {}, {item("kom", "")}, 400, {}, QStringLiteral("Stavka 1: unesite količinu.")},
        {"unreadable quantity in a draft", "save", {}, {item("kom", "1,2,3")}, 400, {},
         QStringLiteral("Stavka 1: količina \"1,2,3\" nije ispravan broj.")},
        {"letters for a quantity", "send", {}, {item("kom", "2"), item("kom", "dva")}, 400, {},
         QStringLiteral("Stavka 2: količina \"dva\" nije ispravan broj.")},
        {"exponent for a quantity", "send", {}, {item("kom", "1e3")}, 400, {}, QStringLiteral("Stavka 1: količina \"1e3\" nije ispravan broj.")},
        {"unit outside the list", "send", {}, {item("kutija", "1")}, 400, {}, QStringLiteral("Stavka 1: izaberite JM iz liste.")},
        {"quantity of nothing", "send", {}, {item("kom", "2"), item("kg", "0,00")}, 400, {}, QStringLiteral("Stavka 2: količina je nula.")},
        {"dangerous goods", "send",
         {{"opasne_materije", true}, {"opasne_materije_naziv", "UN1203 Benzin"}, {"opasne_materije_opis", "Klasa 3"},
          {"opasne_materije_komentar", "Zapaljivo"}},
         {}, 200,
         {"<cbc:SummaryDescription>UN1203 Benzin</cbc:SummaryDescription>", "<cbc:Remarks>Klasa 3</cbc:Remarks>",
          "<cbc:HazardousRiskIndicator>true</cbc:HazardousRiskIndicator>", "<cbc:HandlingInstructions>Zapaljivo</cbc:HandlingInstructions>"},
         {}},
        {"weights and volumes", "send",
         {{"jm_tezine", "kg"}, {"tezina_bruto", "1.250,500"}, {"jm_zapremine", "m3"}, {"zapremina_bruto", "2,5"}, {"broj_paketa", "4"}},
         {}, 200,
         {R"(<cbc:GrossWeightMeasure unitCode="KGM">1250.500<)", R"(<cbc:GrossVolumeMeasure unitCode="MTQ">2.5<)",
          "<cbc:TotalTransportHandlingUnitQuantity>4<"},
         {}},
        {"litres and grams", "save", {{"jm_tezine", "g"}, {"tezina_bruto", "800"}, {"jm_zapremine", "l"}, {"zapremina_bruto", "12"}}, {}, 200,
         {R"(<cbc:GrossWeightMeasure unitCode="GRM">800<)", R"(<cbc:GrossVolumeMeasure unitCode="LTR">12<)"}, {}},
        {"weight without its unit", "send", {{"tezina_bruto", "15"}}, {}, 400, {}, QStringLiteral("Izaberite jedinicu mere za težinu.")},
        {"unreadable weight", "save", {{"jm_tezine", "kg"}, {"tezina_bruto", "petnaest"}}, {}, 400, {},
         QStringLiteral("Težina isporuke bruto nije ispravan broj: petnaest.")},
        {"planned times", "send",
         {{"stvarni_datum_otpreme", "14.03.2026"}, {"stvarno_vreme_otpreme", "9:05"}, {"planirani_datum_pocetka", "15.03.2026"},
          {"planirano_vreme_pocetka", "10:15"}, {"planirani_datum_zavrsetka", "16.03.2026"}, {"planirano_vreme_zavrsetka", "16:30"}},
         {}, 200,
         {"<cbc:EstimatedDespatchDate>2026-03-15</cbc:EstimatedDespatchDate>", "<cbc:EstimatedDespatchTime>10:15:00</cbc:EstimatedDespatchTime>",
          "<cbc:EndDate>2026-03-16</cbc:EndDate>", "<cbc:EndTime>16:30:00</cbc:EndTime>",
          "<cbc:ActualDespatchDate>2026-03-14</cbc:ActualDespatchDate>", "<cbc:ActualDespatchTime>09:05:00</cbc:ActualDespatchTime>"},
         {}},
        {"no planned times", "save",
         {{"planirani_datum_pocetka", ""}, {"planirano_vreme_pocetka", ""}, {"planirani_datum_zavrsetka", ""}, {"planirano_vreme_zavrsetka", ""}},
         {}, 200, {"<cbc:ActualDespatchDate>2026-03-05</cbc:ActualDespatchDate>"}, {}},
        {"impossible issue date", "save", {{"datum_izdavanja", "31.02.2026"}}, {}, 400, {},
         QStringLiteral("Datum izdavanja nije ispravan datum: 31.02.2026.")},
        {"impossible planned end", "send", {{"planirani_datum_zavrsetka", "30.02.2026"}}, {}, 400, {},
         QStringLiteral("Planirani datum završetka otpreme nije ispravan datum: 30.02.2026.")},
        {"impossible time", "send", {{"planirano_vreme_pocetka", "25:00"}}, {}, 400, {},
         QStringLiteral("Planirano vreme početka otpreme nije ispravno vreme: 25:00.")},
        {"issue date as entered", "save", {{"datum_izdavanja", "01.12.2026"}}, {}, 200, {"<cbc:IssueDate>2026-12-01</cbc:IssueDate>"}, {}},
        {"framework agreement and third-party goods", "send",
         {{"broj_okvirnog_sporazuma", "OS-7/2026"}, {"broj_ugovora", "UG-3"}, {"roba_tudje_strane", true}}, {}, 200,
         {"<cbc:ID>OS-7/2026</cbc:ID>", "<cbc:DocumentType>Okvirni sporazum</cbc:DocumentType>", "<cbc:ID>UG-3</cbc:ID>",
          "<cbc:Information>Roba tuđe strane</cbc:Information>"},
         {}},
        {"control character in a note", "send", {{"napomena_na_dokumentu", QStringLiteral("Lomljivo") + QChar(0x01)}}, {}, 400, {},
         QStringLiteral("Polje napomena_na_dokumentu sadrži nedozvoljen kontrolni znak.")},
        {"backspace in a draft's delivery note", "save", {{"napomena_o_isporuci", QStringLiteral("Rampa") + QChar(0x08) + QStringLiteral("2")}},
         {}, 400, {}, QStringLiteral("Polje napomena_o_isporuci sadrži nedozvoljen kontrolni znak.")},
        {"vertical tab in an item name", "send", {},
         {item("kom", "1"), QJsonObject{{"naziv", QStringLiteral("Šećer") + QChar(0x0B)}, {"jm", "kom"}, {"kolicina", "1"}}}, 400, {},
         QStringLiteral("Polje roba 2.naziv sadrži nedozvoljen kontrolni znak.")},
        {"control character in the recipient", "send",
         {{"primalac", QJsonObject{{"naziv", QStringLiteral("Kupac") + QChar(0x02)}, {"pib", "100200300"}}}}, {}, 400, {},
         QStringLiteral("Polje primalac.naziv sadrži nedozvoljen kontrolni znak.")},
        {"tabs and line breaks stay", "send", {{"napomena_na_dokumentu", "Prvi red\n\tdrugi red"}}, {}, 200,
         {"<cbc:Note>Prvi red\n\tdrugi red</cbc:Note>"}, {}},
        {"another firm's PIB as the sender", "send",
         {{"posiljalac", QJsonObject{{"naziv", "Druga Demo d.o.o."}, {"ulica", "Bulevar 1"}, {"mesto", "Novi Sad"}, {"pib", "105555557"}}}},
         {}, 422, {}, QStringLiteral("PIB pošiljaoca (105555557) nije PIB firme.")},
        {"a PIB of no firm as the sender", "send",
         {{"posiljalac", QJsonObject{{"naziv", "Demo firma doo"}, {"ulica", "Bulevar 1"}, {"mesto", "Novi Sad"}, {"pib", "101234567"}}}},
         {}, 422, {}, QStringLiteral("PIB pošiljaoca (101234567) nije PIB firme.")},
        {"the firm's PIB under another name", "send",
         {{"posiljalac", QJsonObject{{"naziv", "Neka druga firma"}, {"ulica", "Bulevar 1"}, {"mesto", "Novi Sad"}, {"pib", firm().value(1)}}}},
         {}, 200, {"<cbc:Name>" + firm().value(0).toHtmlEscaped() + "</cbc:Name>"}, {}},
        {"unit outside the list in a draft", "save", {}, {item("kom", "1"), item("KUTIJA", "3")}, 400, {},
         QStringLiteral("Stavka 2: izaberite JM iz liste.")},
        {"a draft of no line", "save", {{"roba", QJsonArray{}}}, {}, 400, {}, QStringLiteral("Unesite bar jednu stavku robe.")},
        {"quantity of nothing in a draft", "save", {}, {item("kom", "0")}, 400, {}, QStringLiteral("Stavka 1: količina je nula.")},
        {"another firm's PIB as a draft's sender", "save",
         {{"posiljalac", QJsonObject{{"naziv", "Druga Demo d.o.o."}, {"ulica", "Bulevar 1"}, {"mesto", "Novi Sad"}, {"pib", "105555557"}}}},
         {}, 422, {}, QStringLiteral("PIB pošiljaoca (105555557) nije PIB firme.")},
        {"a draft's blank sender is the firm", "save", {{"posiljalac", QJsonObject{{"naziv", ""}, {"pib", ""}}}}, {}, 200,
         {"<cbc:Name>" + firm().value(0).toHtmlEscaped() + "</cbc:Name>", "<cbc:CompanyID>RS" + firm().value(1) + "</cbc:CompanyID>"}, {}},
        {"a JSON number for a quantity keeps its digits", "send", {},
         {QJsonObject{{"naziv", "Brašno"}, {"jm", "kg"}, {"kolicina", 1234.5678}}, QJsonObject{{"naziv", "Šećer"}, {"jm", "kg"}, {"kolicina", 1234567.5}}},
         200, {R"(<cbc:DeliveredQuantity unitCode="KGM">1234.5678<)", R"(<cbc:DeliveredQuantity unitCode="KGM">1234567.5<)"}, {}},
        {"excise and buyer code", "save", {},
         {QJsonObject{{"sifra", "7"}, {"naziv", "Cigarete"}, {"jm", "kom"}, {"kolicina", "10"}, {"akcizna_kategorija", "Duvan"},
                      {"tip_pakovanja_gramaza", "20 komada"}, {"sifra_robne_marke", "RM-1"}, {"sifra_kupca", "K-77"},
                      {"extra_props", R"({"Serija":"S-9","Boja":""})"}}},
         200,
         {"<cbc:ID>K-77</cbc:ID>", "<cbc:Name>akcizna_kategorija</cbc:Name>", "<cbc:Value>Duvan</cbc:Value>",
          "<cbc:Name>Serija</cbc:Name>", "<cbc:Value>S-9</cbc:Value>"},
         {}},
    };
    // An accepted row counts as valid only through the schema check, so the schemas have to be
    // found before the first form is posted.
    ASSERT_FALSE(test::tools::schemaDir().isEmpty()) << "UBL 2.1 schemas not found";
    int n = 0;
    for (const Case& c : cases) {
        // The counter rises for refused rows too, so the number is the row's position in the
        // table, starting at T-FORM-1, and no two rows share a note number.
        QJsonObject f = form(QStringLiteral("T-FORM-%1").arg(++n));
        // Inserting under an existing key overwrites its value, so the defaults of the fields a
        // row doesn't name remain.
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            f.insert(it.key(), it.value());
        // Applied after the changes, so goods given in the row's own column win over a roba key
        // among them.
        if (!c.roba.isEmpty())
            f.insert(QStringLiteral("roba"), c.roba);
        const ServerAnswer a = sendForm(QString::fromLatin1(c.action), f);
        // A wrong status ends the whole test, not just the row, because the lines below read
        // either a refusal or a note and would make no sense of the other.
        ASSERT_EQ(a.status, c.status) << c.name << ": " << a.detail().toStdString();
        if (c.status != 200) {
            EXPECT_EQ(a.detail(), c.detail) << c.name;
            continue;
        }
        // The note is taken from the answer to the post itself, so drafts are checked the same way
        // as sent notes, with no id needed to fetch them.
        const QString xml = a.body.value(QStringLiteral("xml_text")).toString();
        // The helper returns the problems as text, empty when there are none; comparing with an
        // empty string prints them on failure.
        EXPECT_EQ(test::tools::ublProblems(xml.toUtf8()), QString()) << c.name;
        for (const QString& expected : c.inXml)
            EXPECT_TRUE(xml.contains(expected)) << c.name << ": " << expected.toStdString() << "\n" << xml.toStdString();
        // The fragments can only show what is present. This row also needs an absence: a draft
        // line without a quantity must omit the element, not write an empty or zero one.
        if (QLatin1String(c.name) == QLatin1String("empty quantity kept in a draft"))
            EXPECT_FALSE(xml.contains(missingQuantity)) << xml.toStdString();
    }
}

TEST_F(ZevaSendEndpoints, EveryUnitOfTheEditorsListGoesOutAsItsStateSystemCode)
{
    // One note carries a line for each unit, all with quantity 1, so the lines differ by unit
    // alone. The list that builds the goods also supplies the expected codes, so a newly added
    // unit is covered without touching this test.
    QJsonArray roba;
    for (const SefUnit& unit : sefDispatchUnits())
        roba.append(item(unit.zuv, QStringLiteral("1")));
    QJsonObject f = form(QStringLiteral("T-UNITS-1"));
    f.insert(QStringLiteral("roba"), roba);
    const ServerAnswer a = sendForm(QStringLiteral("send"), f);
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QString xml = a.body.value(QStringLiteral("xml_text")).toString();
    EXPECT_EQ(test::tools::ublProblems(xml.toUtf8()), QString());
    // The search moves forward only, so the lines must appear in the order of the list. Two units
    // sharing a code need two separate lines, because the second search starts just past the
    // beginning of the first match.
    int from = 0;
    for (const SefUnit& unit : sefDispatchUnits()) {
        const QString written = QStringLiteral("<cbc:DeliveredQuantity unitCode=\"%1\">1<").arg(unit.code);
        const int at = int(xml.indexOf(written, from));
        EXPECT_GE(at, 0) << unit.zuv.toStdString() << " as " << unit.code.toStdString();
        // After a miss the position stays where it was; passing on -1 + 1 = 0 would restart from
        // the top and let earlier lines match again.
        if (at >= 0)
            from = at + 1;
    }
}

// Follows one note from the form to the register: sending gives a request id, polling turns it
// into the o_id, and that id opens both the XML and the detail.
TEST_F(ZevaSendEndpoints, ASentNoteIsServedWithItsIssueDatePartiesAndWhatItWasMadeWith)
{
    QJsonObject f = form(QStringLiteral("T-SENT-1"));
    // Differs from the despatch dates, which stay at 05.03.2026, so an issue date taken from the
    // wrong field would show.
    f.insert(QStringLiteral("datum_izdavanja"), QStringLiteral("02.03.2026"));
    f.insert(QStringLiteral("jm_tezine"), QStringLiteral("kg"));
    f.insert(QStringLiteral("tezina_bruto"), QStringLiteral("12,5"));
    f.insert(QStringLiteral("opasne_materije"), true);
    f.insert(QStringLiteral("opasne_materije_naziv"), QStringLiteral("UN1993"));
    const ServerAnswer sent = sendForm(QStringLiteral("send"), f);
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    const QString requestId = sent.body.value(QStringLiteral("request_id")).toString();
    // Stays empty until the status is FOUND, and so also serves as the loop's stop condition. Ten
    // polls bound the wait, and running out of them fails the test after the loop.
    QString oId;
    // The stand-in state system answers PENDING a fixed number of times, then FOUND.
    for (int poll = 0; poll < 10 && oId.isEmpty(); ++poll) {
        const ServerAnswer status = post(QStringLiteral("/zeva/check-send-status"), {{"request_id", requestId}});
        ASSERT_EQ(status.status, 200) << status.detail().toStdString();
        if (status.body.value(QStringLiteral("status")).toString() == u"FOUND")
            oId = status.body.value(QStringLiteral("o_id")).toString();
    }
    ASSERT_FALSE(oId.isEmpty());
    const Raw source = xmlSource(oId);
    ASSERT_EQ(source.status, 200) << source.body.toStdString();
    EXPECT_EQ(test::tools::ublProblems(source.body), QString());
    // Kept in named variables because the list below stores only pointers to their characters; a
    // temporary would be gone before the loop reads it. The name is escaped, as in the XML: an "&"
    // is written as "&amp;".
    const QByteArray firmName = "<cbc:Name>" + firm().value(0).toHtmlEscaped().toUtf8() + "</cbc:Name>";
    const QByteArray firmVat = "<cbc:CompanyID>RS" + firm().value(1).toUtf8() + "</cbc:CompanyID>";
    for (const char* expected : {"<cbc:IssueDate>2026-03-02</cbc:IssueDate>", firmName.constData(), firmVat.constData(),
                                 "<cbc:Name>Kupac doo</cbc:Name>",
                                 "<cbc:CompanyID>RS100200300</cbc:CompanyID>", R"(<cbc:GrossWeightMeasure unitCode="KGM">12.5<)",
                                 "<cbc:SummaryDescription>UN1993</cbc:SummaryDescription>",
                                 "<cbc:EstimatedDespatchTime>10:15:00</cbc:EstimatedDespatchTime>",
                                 R"(<cbc:DeliveredQuantity unitCode="H87">2<)"})
        EXPECT_TRUE(source.body.contains(expected)) << expected << "\n" << source.body.toStdString();

    // The detail shows what the note was made with.
    const ServerAnswer detail = get(QStringLiteral("/zeva/xml-detail"), {{"id", oId}, {"box", "IO"}});
    const QJsonObject osnovno = detail.body.value(QStringLiteral("osnovno")).toObject();
    // The detail gives back the text as typed, "12,5", while the XML above holds the converted
    // 12.5.
    EXPECT_EQ(osnovno.value(QStringLiteral("tezina_bruto")).toString(), QStringLiteral("12,5"));
    // The flag was posted as a JSON boolean but is expected back as text; toString() on a boolean
    // would give an empty string.
    EXPECT_EQ(osnovno.value(QStringLiteral("opasne_materije")).toString(), QStringLiteral("true"));
    // Joined from two form fields, the planned end date 05.03.2026 and the planned end time 10:30.
    EXPECT_EQ(osnovno.value(QStringLiteral("planirani_period_otpreme")).toObject().value(QStringLiteral("end")).toString(),
              QStringLiteral("05.03.2026 10:30"));
    // The issue with the time the register keeps, the actual despatch with its entered time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2026-03-02 \\d\\d:\\d\\d:\\d\\d$"))
                    .match(osnovno.value(QStringLiteral("datum_izdavanja")).toString())
                    .hasMatch())
        << osnovno.value(QStringLiteral("datum_izdavanja")).toString().toStdString();
    // Both parts are the form's defaults, in the form's own date order, unlike the issue date
    // above, which comes year first.
    EXPECT_EQ(osnovno.value(QStringLiteral("stvarni_datum_otpreme")).toString(), QStringLiteral("05.03.2026 10:00"));
}

TEST_F(ZevaSendEndpoints, RegisterNotesAreServedWithTheirStoredDateAndParties)
{
    // These notes are already in the register, not sent by the test, so the expected values are
    // taken from their detail and compared with the XML.
    for (const char* id : {"D-IO-2026-000031", "D-IO-2026-000032", "D-IO-2026-000033"}) {
        const QJsonObject detail = get(QStringLiteral("/zeva/xml-detail"), {{"id", id}, {"box", "IO"}}).body;
        // The first ten characters are the date: "2026-03-02 09:30:00" gives "2026-03-02", the
        // form IssueDate uses.
        const QString issued = detail.value(QStringLiteral("zeva")).toObject().value(QStringLiteral("dt_izd")).toString().left(10);
        // Without a date the search below would look for an empty IssueDate element and report the
        // wrong problem.
        ASSERT_FALSE(issued.isEmpty()) << id;
        const Raw source = xmlSource(QString::fromLatin1(id));
        ASSERT_EQ(source.status, 200) << id;
        EXPECT_EQ(test::tools::ublProblems(source.body), QString()) << id;
        const QString xml = QString::fromUtf8(source.body);
        EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:IssueDate>%1</cbc:IssueDate>").arg(issued))) << id << "\n" << xml.toStdString();
        for (const char* role : {"posiljalac", "primalac"}) {
            const QJsonObject party = detail.value(QLatin1String(role)).toObject();
            ASSERT_FALSE(party.value(QStringLiteral("naziv")).toString().isEmpty()) << id << " " << role;
            EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:Name>%1</cbc:Name>").arg(party.value(QStringLiteral("naziv")).toString().toHtmlEscaped())))
                << id << " " << role;
            EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:CompanyID>RS%1</cbc:CompanyID>").arg(party.value(QStringLiteral("pib")).toString())))
                << id << " " << role;
        }
        // If a party's PIB were empty, the search above would look for exactly this bare "RS" and
        // could succeed; this line turns that into a failure.
        EXPECT_FALSE(xml.contains(QStringLiteral("<cbc:CompanyID>RS</cbc:CompanyID>"))) << id;
    }
}

TEST_F(ZevaSendEndpoints, AStoredImpossibleDateIsRefusedNeverReplacedByToday)
{
    // A note the other tests don't use, because its stored date is overwritten here and not
    // restored.
    const char* id = "D-IO-2026-000034";
    // Shows that the note is served before the change, so the later refusal can only be due to the
    // date.
    ASSERT_EQ(xmlSource(QString::fromLatin1(id)).status, 200);
    // The form can't produce this state, since an impossible date is refused on entry, so the row
    // is changed directly in the firm's database for the year.
    sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(test::ZuvServerProcess::demoFirmId())));
    // If no row matched, the note would still be served with 200 and the status check below would
    // fail.
    year.execute(QStringLiteral("UPDATE zeva SET dt_izd = '2026-02-31 09:30:00' WHERE o_id = ? AND box = 'IO'"),
                                        {QString::fromLatin1(id)});
    const Raw source = xmlSource(QString::fromLatin1(id));
    // The request itself is well formed and the stored note is what prevents an answer, hence 409
    // and not the 400 given to a bad form.
    EXPECT_EQ(source.status, 409);
    // The message must quote the stored value unchanged, time included, so the operator can see
    // which date to look for.
    EXPECT_EQ(QJsonDocument::fromJson(source.body).object().value(QStringLiteral("detail")).toString(),
              QStringLiteral("XML otpremnice nije moguće napraviti: Datum izdavanja nije ispravan datum: 2026-02-31 09:30:00."));
    // The detail still opens and says why it has no XML.
    const ServerAnswer detail = get(QStringLiteral("/zeva/xml-detail"), {{"id", id}, {"box", "IO"}});
    ASSERT_EQ(detail.status, 200);
    EXPECT_TRUE(detail.body.value(QStringLiteral("xml_base64")).toString().isEmpty());
    EXPECT_TRUE(detail.body.value(QStringLiteral("xml_error")).toString().contains(QStringLiteral("31"))) << detail.body.value("xml_error").toString().toStdString();
}

} // namespace
