// The stock card's byte reader gives what the general JSON reader gives (lower-cased keys, the first
// key of a field that holds a value, numbers and texts read alike), and leaves every doubtful
// body to that reader.

#include "goods/rob_report_decode.h"

#include "app/server/api_client.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace zuv;

namespace {

// Flattens a row into texts so that two readers' results can be compared with one EXPECT_EQ and a
// failure prints readable values. Numbers are compared by their text form. A field missing from
// this list would go unchecked in all the card comparisons, so a new field of the row belongs here
// too.
QStringList fields(const RobKarticaRow& r)
{
    QStringList out{r.sifra, r.vrsta, r.magacin, r.broj, r.dokument, r.datum, r.dtLast, r.brojDok, r.partner, r.nalog,
                    r.eracInvoiceId, r.eracDirection, r.eracBrdok, r.eracPartner, r.eracPib, r.eracEserv, r.eracStatus};
    for (const ZuvNumber& n : {r.ulaz, r.izlaz, r.stanje, r.cena, r.duguje, r.potrazuje, r.saldo, r.rucUlaz, r.rucIzlaz, r.rabatUlaz,
                               r.rabatIzlaz})
        out << n.toString();
    return out;
}

// The general way: the document, the first of rows/data/result holding a value, lower-cased rows.
QList<QStringList> general(const QByteArray& body)
{
    // A body that is not a JSON object becomes an empty object here, so broken input looks like an
    // answer without rows instead of an error.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    QJsonValue rows = answer.value(QStringLiteral("rows"));
    // Only a missing or null value moves on to the next key. A text such as "none" counts as a
    // value and stops the search, even when data holds a proper list.
    if (rows.isUndefined() || rows.isNull())
        rows = answer.value(QStringLiteral("data"));
    if (rows.isUndefined() || rows.isNull())
        rows = answer.value(QStringLiteral("result"));
    QList<QStringList> out;
    for (const QJsonObject& row : server::ApiClient::lowerCaseRows(rows))
        out << fields(RobKarticaRow::fromJson(row));
    return out;
}

QList<QStringList> fast(const QByteArray& body)
{
    const std::optional<QList<RobKarticaRow>> rows = robKarticaRowsFromReply(body);
    // A refusal becomes a single row with one text. A card row carries 28 texts, so the marker can
    // match neither real rows nor an empty list, and a refused body fails the comparison.
    if (!rows)
        return {{QStringLiteral("refused")}};
    QList<QStringList> out;
    for (const RobKarticaRow& r : *rows)
        out << fields(r);
    return out;
}

TEST(RobKarticaDecode, ReadsEveryFormAsTheGeneralReaderDoes)
{
    const char* const bodies[] = {
        R"({"rows":[]})",
        R"({})",
        R"({"ok":true,"meta":{"x":[1,{"y":null}],"z":"]}"},"rows":[{"sifra":"1001","dokument":"  Prijemnica ","datum":" 2026-03-01 ","ulaz":"10.250","izlaz":"0","duguje":"1234.37"}]})",
        // Aliases in both orders; the main key wins, a null gives way to the alias.
        R"({"rows":[{"dok":"A","dokument":" B ","brdok":"7","broj_dok":null,"sifoj":"2","magacin":"1","dug":"5","duguje":"6","pot":"1,5","potrazuje":null}]})",
        R"({"rows":[{"DOKUMENT":"Veliko","Dok":"malo","RUC_U":"2.5","rab_i":" 3,25 ","Rabat_Izlaz":"4"}]})",
        // JSON numbers, booleans and texts in either kind of field.
        R"({"rows":[{"broj":42,"sifra":1.5,"nalog":true,"vrsta":false,"ulaz":12.5,"izlaz":1e3,"stanje":-0,"cena":123456789012,"saldo":true,"duguje":"x","potrazuje":"  ","ruc_ulaz":"1e2","ruc_izlaz":"+7","rabat_ulaz":".5"}]})",
        // Escapes and letters beyond ASCII.
        R"({"rows":[{"partner":"Kupac \"A\" \\ \/ \u0160e\u0107er \ud83d\ude00\n\t","nalog":"Šećer đak","erac_invoice_id":"  77 ","erac_status":"Sent"}]})",
        // A null rows gives way to data, a list of anything but objects keeps the objects.
        R"({"rows":null,"data":[1,"x",null,[2],{"sifra":"D"},{}],"result":[{"sifra":"R"}]})",
        R"({"result":[{"sifra":"R"}]})",
        R"({"rows":"none","data":[{"sifra":"D"}]})",
        R"({"rows":[{"sifra":"1","extra":{"a":[1,2,{"b":"c"}]},"more":[]}]})",
        R"(  {"rows" : [ { "sifra" : "1" , "ulaz" : "2" } ] }  )",
        // The later of two keys that lower-case alike.
        R"({"rows":[{"Sifra":"first","sifra":"second","ULAZ":"1","ulaz":"2"}]})",
    };
    for (const char* body : bodies) {
        const QByteArray bytes(body);
        EXPECT_EQ(fast(bytes), general(bytes)) << body;
    }
}

TEST(RobKarticaDecode, LeavesDoubtfulBodiesToTheGeneralReader)
{
    // Being refused does not mean being invalid: the nested values, the top-level array and the
    // key with an escaped letter are all proper JSON. The control byte and the malformed UTF-8 are
    // joined on from ordinary literals, because a raw literal would keep \x01 as four characters.
    const QByteArray bodies[] = {
        QByteArray(R"({"rows":[{"sifra":{"a":1}}]})"), // a nested value of a field
        QByteArray(R"({"rows":[{"ulaz":[1]}]})"),
        QByteArray(R"({"rows":[{]})"),
        QByteArray(R"({"rows":[]} x)"),
        QByteArray(R"([{"sifra":"1"}])"),
        QByteArray(R"({"rows":[{"sifra":"a)") + '\x01' + QByteArray(R"("}]})"),
        QByteArray(R"({"rows":[{"sifra":")") + "\xC3\x28" + QByteArray(R"("}]})"), // not UTF-8
        QByteArray(R"({"rows":[{"sifra":")") + "\xED\xA0\x80" + QByteArray(R"("}]})"), // a surrogate
        QByteArray("\xEF\xBB\xBF{\"rows\":[]}"),
        QByteArray(R"({"rows":[{"sifra":"\x"}]})"),
        QByteArray(R"({"rows":[{"ulaz":01}]})"),
        QByteArray(R"({"rows":[{"ulaz":1.}]})"),
        QByteArray(R"({"ro\u0077s":[]})"),
        QByteArray(R"({"rows":[{"sifra":tru}]})"),
        QByteArray(),
    };
    // Refusal is an empty optional, which differs from an empty list: {"rows":[]} is read and
    // gives a list without rows.
    for (const QByteArray& body : bodies)
        EXPECT_FALSE(robKarticaRowsFromReply(body).has_value()) << body.toStdString();
}

TEST(RobKarticaDecode, AgreesOverManyDrawnRows)
{
    // The fixed seed draws the same rows on every run, so a failure can be repeated.
    QRandomGenerator random(67);
    const QStringList keys{"sifra", "Vrsta", "magacin", "sifoj", "broj", "dokument", "dok", "datum", "dt_last", "broj_dok", "brdok",
                           "partner", "pospar", "nalog", "erac_invoice_id", "erac_direction", "ulaz", "izlaz", "stanje", "cena", "duguje",
                           "dug", "potrazuje", "pot", "saldo", "ruc_ulaz", "ruc_u", "ruc_izlaz", "ruc_i", "rabat_ulaz", "rab_u", "rabat_izlaz",
                           "rab_i", "nepoznat"};
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. If just one of the readers went
    // through double, the result would end in 992 and the two would differ.
    const QList<QJsonValue> values{QJsonValue("12,50"), QJsonValue(" 7.125 "), QJsonValue(-3.75), QJsonValue(0.1), QJsonValue(1e21),
                                   QJsonValue(QJsonValue::Null), QJsonValue(true), QJsonValue("Čaj \"x\""), QJsonValue(" "),
                                   QJsonValue(qint64(9007199254740993LL)), QJsonValue("-0.004"), QJsonValue(QString())};
    QJsonArray rows;
    for (int i = 0; i < 3000; ++i) {
        QJsonObject row;
        // Keys are drawn with repeats and insert replaces an earlier value, so a row has at most
        // eight fields. QJsonObject keeps its keys sorted, which puts "dok" before "dokument" in
        // these rows; the opposite order is covered by the handwritten body with "DOKUMENT" first.
        for (int k = 0; k < 8; ++k)
            row.insert(keys[random.bounded(int(keys.size()))], values[random.bounded(int(values.size()))]);
        rows.append(row);
    }
    // Indented output puts line breaks and spaces between the tokens, which the fast reader has to
    // skip; the list test below uses the compact form.
    const QByteArray body = QJsonDocument(QJsonObject{{"ok", true}, {"rows", rows}}).toJson(QJsonDocument::Indented);
    const QList<QStringList> read = fast(body);
    // Stops the test before the full comparison: a refused body has size 1 and fails here, without
    // printing thousands of rows.
    ASSERT_EQ(read.size(), 3000);
    EXPECT_EQ(read, general(body));
}

// The counterpart of fields() for the stock list. The layout belongs to the report and not to a
// row, so generalList and fastList add it themselves.
QStringList listFields(const RobLagerRow& r)
{
    QStringList out{r.sifra, r.naziv, r.jm, r.acquisitionDate, r.activationDate, QString::number(r.brojac)};
    for (const ZuvNumber& n : {r.ulaz, r.izlaz, r.stanje, r.cena, r.duguje, r.potrazuje, r.saldo, r.amortizationRate, r.taxRate})
        out << n.toString();
    return out;
}

QList<QStringList> generalList(const QByteArray& body)
{
    const RobLagerReport report = RobLagerReport::fromJson(QJsonDocument::fromJson(body).object());
    // The layout goes in as the first entry, so a wrong layout shows up even when the report has
    // no rows.
    QList<QStringList> out{{report.assets ? QStringLiteral("assets") : QStringLiteral("goods")}};
    for (const RobLagerRow& r : report.rows)
        out << listFields(r);
    return out;
}

QList<QStringList> fastList(const QByteArray& body)
{
    const std::optional<RobLagerReport> report = robLagerReportFromReply(body);
    // A report without rows is also one entry long, so here only the word tells a refusal from
    // "assets" or "goods".
    if (!report)
        return {{QStringLiteral("refused")}};
    QList<QStringList> out{{report->assets ? QStringLiteral("assets") : QStringLiteral("goods")}};
    for (const RobLagerRow& r : report->rows)
        out << listFields(r);
    return out;
}

TEST(RobLagerDecode, ReadsTheListAsTheGeneralReaderDoes)
{
    // The counter brojac comes as a padded text, a fraction, a boolean, a word and a negative
    // number, since it is a whole number with conversions of its own. The last two bodies put
    // layout after rows, so the reader cannot count on knowing the layout before it meets the
    // rows.
    const char* const bodies[] = {
        R"({"ok":true,"layout":"assets","rows":[{"sifra":" 1287","naziv":" Poslovni prostor ","jm":"kom","stanje":"1","duguje":"6000000.00",
            "acquisition_date":"2018-03-01","activation_date":"2018-04-01","amortization_rate":"2.5","tax_rate":2.5,"brojac":3}]})",
        R"({"layout":"goods","rows":[{"SIFRA":"1","Brojac":"  12 ","ULAZ":"1,5","izlaz":1e2,"saldo":null,"cena":true},{"brojac":7.9},
            {"brojac":true},{"brojac":"x"},{"brojac":-3}]})",
        R"({"layout":null,"rows":null})",
        R"({"rows":"none","layout":"assets"})",
        R"({"rows":[1,{"sifra":"A"},[]],"layout":"assets"})",
    };
    for (const char* body : bodies) {
        const QByteArray bytes(body);
        EXPECT_EQ(fastList(bytes), generalList(bytes)) << body;
    }
    EXPECT_FALSE(robLagerReportFromReply(QByteArray(R"({"rows":[{"naziv":{"a":1}}]})")).has_value());
    EXPECT_FALSE(robLagerReportFromReply(QByteArray(R"({"rows":[}")")).has_value());

    QRandomGenerator random(49);
    const QStringList keys{"sifra", "naziv", "JM", "ulaz", "izlaz", "stanje", "cena", "duguje", "potrazuje", "saldo", "acquisition_date",
                           "activation_date", "amortization_rate", "tax_rate", "brojac", "drugo"};
    const QList<QJsonValue> values{QJsonValue("12,50"), QJsonValue(" 7 "), QJsonValue(-3.75), QJsonValue(1e21), QJsonValue(QJsonValue::Null),
                                   QJsonValue(false), QJsonValue("Čaj"), QJsonValue(qint64(42)), QJsonValue("2019-06-01")};
    QJsonArray rows;
    for (int i = 0; i < 2000; ++i) {
        QJsonObject row;
        // Seven draws with repeats, so a row can have fewer fields and the absent ones must get
        // the same defaults from both readers.
        for (int k = 0; k < 7; ++k)
            row.insert(keys[random.bounded(int(keys.size()))], values[random.bounded(int(values.size()))]);
        rows.append(row);
    }
    const QByteArray body = QJsonDocument(QJsonObject{{"layout", "assets"}, {"rows", rows}}).toJson(QJsonDocument::Compact);
    // 2000 rows and the layout entry in front of them make 2001; a refused body would give 1 and
    // stop the test here.
    ASSERT_EQ(fastList(body).size(), 2001);
    EXPECT_EQ(fastList(body), generalList(body));
}

} // namespace
