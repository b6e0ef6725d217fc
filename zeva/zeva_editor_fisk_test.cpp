// A fiscal receipt's link, items, units and quantities read as the internal note takes them.

#include "zeva/zeva_editor_fisk.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Puts a whole item list on one line, name, unit and quantity parted by "|" and items by ";", so
// that one comparison checks the values, their order and how many there are: two items read
// "Hleb|kom|2;Mleko|kom|1.500".
QString items(const QList<QVariantMap>& list)
{
    QStringList out;
    for (const QVariantMap& i : list)
        out.append(i.value("naziv").toString() + u'|' + i.value("jm").toString() + u'|' + i.value("kolicina").toString());
    return out.join(u';');
}

// Text that is not JSON, or whose top value is not an object, gives an empty object here and no
// error, so a slip in a test's literal shows up as missing items.
QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(ZevaFiskReceipt, OnlyAVerificationLinkOfTheConfiguredSiteIsTaken)
{
    // This process's own preferences, kept until it ends.
    static QTemporaryDir settings;
    // setPath acts on QSettings objects made after it, so it stands before the first one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings().setValue(QStringLiteral("fisk/verification_host"), QStringLiteral("suf.example.rs"));
    // Outer spaces and letter case do not matter, and http counts like https. The path must be
    // "/v/?", so "/v/abc" is refused, and the host must match to its end: one that only begins
    // with the configured host is refused too.
    const std::pair<const char*, bool> cases[] = {
        {"https://suf.example.rs/v/?vl=abc", true},
        {"  HTTPS://SUF.EXAMPLE.RS/V/?VL=ABC  ", true},
        {"http://suf.example.rs/v/?vl=abc", true},
        {"https://suf.example.rs/v/abc", false},
        {"https://www.example.rs/", false},
        {"https://suf.example.rs.evil.rs/v/?vl=abc", false},
        {"", false},
    };
    for (const auto& [text, taken] : cases)
        EXPECT_EQ(zevaIsTaxCoreUrl(QString::fromUtf8(text)), taken) << text;
    // The checks above are EXPECT, which go on after a failure, so this line is reached and the
    // host does not stay set for the tests that follow.
    QSettings().remove(QStringLiteral("fisk/verification_host"));
}

TEST(ZevaFiskReceipt, UnitsAndQuantitiesTakeTheNotesForm)
{
    // Case, dots and inner spaces drop out: " KG. " becomes "kg" and "k o m" becomes "kom". An
    // empty unit counts as pieces, "kom".
    const std::pair<const char*, const char*> units[] = {{" KG. ", "kg"}, {"", "kom"}, {"Komad", "kom"}, {"k o m", "kom"}, {"L", "l"}};
    for (const auto& [in, out] : units)
        EXPECT_EQ(zevaNormalizeFiscalUnit(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // A whole quantity has no decimals, another has three after a point. A single point is a
    // decimal mark, so "1.000" is 1, while two points can only part thousands, so "1.000.000" is a
    // million. Empty text means 1, and text that is no number comes back trimmed.
    const std::pair<const char*, const char*> quantities[] = {{"1,500", "1.500"}, {"2", "2"},       {"1.000", "1"},
                                                              {"2.5", "2.500"},   {"0,75", "0.750"}, {"1.000.000", "1000000"},
                                                              {"", "1"},          {" abc ", "abc"}};
    for (const auto& [in, out] : quantities)
        EXPECT_EQ(zevaNormalizeFiscalQty(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(zevaNormalizeFiscalQty(QJsonValue(3.0)), QStringLiteral("3"));
    EXPECT_EQ(zevaNormalizeFiscalQty(QJsonValue(0.25)), QStringLiteral("0.250"));
}

TEST(ZevaFiskReceipt, ItemsComeFromTheStructuredListElseFromTheJournal)
{
    // The item section starts after "Artikli" and ends at the total, so "Ignorisano" is left out.
    // The middle number of a price line is the quantity: "1.200,00 1,5 1.800,00" gives 1.500. Kafa
    // has no price line before the next name and gets 1; Mleko names no unit and gets "kom".
    const char* journal = "============ ФИСКАЛНИ РАЧУН ============\r\nArtikli\r\n========================================\r\n"
                          "Naziv   Cena   Kol.   Ukupno\r\nHleb /KOM (Đ)\r\n65,00 2 130,00\r\nKafa 1/2 kg /kom\r\n"
                          "Mleko   \r\n1.200,00 1,5 1.800,00\r\nUkupan iznos: 130,00\r\nIgnorisano /kom\r\n";
    EXPECT_EQ(items(zevaReceiptItemsFromJournal(QString::fromUtf8(journal))), QStringLiteral("Hleb|kom|2;Kafa 1|2|1;Mleko|kom|1.500"));
    EXPECT_TRUE(zevaReceiptItemsFromJournal(QStringLiteral("Hleb /kom\n65,00 2 130,00")).isEmpty()); // no items section

    // Names and units are found under several keys, and runs of spaces in a name shrink to one.
    // The entry with only a unit and the bare 5 have no name to show and are left out.
    EXPECT_EQ(items(zevaReceiptItemsFromStructured(object(R"({"stavke": [{"Naziv": "  Sok   od  jabuke ", "unit": "L.", "qty": "2,5"},
        {"naziv": "Voda", "kolicina": ""}, {"jm": "kg"}, 5]})"))),
              QStringLiteral("Sok od jabuke|l|2.500;Voda|kom|1"));
    // The list may sit in raw_json; an empty list gives way to the journal, also one inside raw_json.
    EXPECT_EQ(items(zevaReceiptItems(object(R"({"raw_json": "{\"stavke\": [{\"name\": \"Čaj\", \"quantity\": 3}]}"})"))),
              QStringLiteral("Čaj|kom|3"));
    // The line breaks are escaped twice: the outer parse turns the doubled backslash into one, and
    // the parse of raw_json then makes the real line break the journal reader needs.
    EXPECT_EQ(items(zevaReceiptItems(object(R"({"stavke": [], "raw_json": "{\"journal\": \"Artikli\\nSo /kg\\n50,00 1 50,00\"}"})"))),
              QStringLiteral("So|kg|1"));
    EXPECT_TRUE(zevaReceiptItems(object(R"({"raw_json": "nije json"})")).isEmpty());
}

TEST(ZevaFiskReceipt, ThePreviewReadsTheJournalFromTheFileItsRawJsonOrItsData)
{
    // Hands over the parsed value as an object when it is one, else as an array, the two shapes a
    // JSON document can have here.
    const auto text = [](const char* json) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
        return ZevaFiskReceiptPreview::extractReceiptText(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    };
    EXPECT_EQ(text(R"({"journal": "  A\r\nB\rC\n"})"), QStringLiteral("  A\nB\nC\n")) << "untrimmed, every line ending one LF";
    EXPECT_EQ(text(R"({"journal": "  ", "receipt_text": "R"})"), QStringLiteral("R")) << "a blank journal is passed over";
    EXPECT_EQ(text(R"({"raw_json": "{\"text\": \"iz raw_json\"}", "data": {"journal": "iz data"}})"), QStringLiteral("iz raw_json"));
    EXPECT_EQ(text(R"({"raw_json": "nije json", "data": {"journal": "iz data"}})"), QStringLiteral("iz data"));
    EXPECT_EQ(text(R"({"data": {"body": "telo"}})"), QStringLiteral("telo"));
    EXPECT_EQ(ZevaFiskReceiptPreview::extractReceiptTextDirect(QJsonValue(QStringLiteral("  tekst  "))), QStringLiteral("tekst"));
    EXPECT_EQ(ZevaFiskReceiptPreview::extractReceiptTextDirect(QJsonValue(7)), QString());
    // With no text field anywhere the whole value is shown, indented by two spaces.
    const QString pretty = text(R"({"pfr": "P-1", "type": "xml"})");
    EXPECT_TRUE(pretty.contains(QStringLiteral("\n  \"pfr\": \"P-1\""))) << pretty.toStdString();
}

TEST(ZevaFiskReceipt, AChosenReceiptsFileIsMergedBeforeTheRowsOwnTexts)
{
    // The row and the file disagree on purpose in pfr ("P-1" against "drugi") and iznos ("120.00"
    // against "999"), so the checks below show which source wins. Iz_Raw exists only in the row's
    // raw_json and Mesto only in a nested object of the file.
    const QJsonObject row{{"pfr", "P-1"}, {"fpib", "101"}, {"fnaziv", "Prodavac"}, {"iznos", "120.00"},
                          {"raw_json", R"({"Iz_Raw": "r"})"}};
    const QJsonObject file{{"ok", true}, {"pfr", "drugi"}, {"type", "json"},
                           {"data", QJsonObject{{"journal", "ŽURNAL"}, {"iznos", "999"}, {"stavke", QJsonArray{QJsonObject{{"naziv", "Hleb"}}}},
                                                {"prodavac", QJsonObject{{"Mesto", "Novi Sad"}}}}}};
    const QJsonObject data = ZevaFiskReceiptPicker::dataForReceipt(row, file);
    EXPECT_EQ(data.value("journal").toString(), QStringLiteral("ŽURNAL"));
    EXPECT_EQ(data.value("type").toString(), QStringLiteral("json"));
    EXPECT_EQ(data.value("mesto").toString(), QStringLiteral("Novi Sad")) << "nested objects flatten, keys also in lower case";
    EXPECT_EQ(data.value("Mesto").toString(), QStringLiteral("Novi Sad"));
    EXPECT_EQ(data.value("iz_raw").toString(), QStringLiteral("r"));
    // Flattening opens objects but leaves arrays whole, which the item reader relies on to find
    // the list.
    EXPECT_TRUE(data.value("stavke").isArray());
    EXPECT_EQ(data.value("pfr").toString(), QStringLiteral("P-1")) << "the row's own texts win";
    EXPECT_EQ(data.value("iznos").toString(), QStringLiteral("120.00"));
    EXPECT_EQ(data.value("seller_name").toString(), QStringLiteral("Prodavac"));
    EXPECT_TRUE(data.value("exists").toBool());
    // Without a file the row alone gives the data, as before.
    EXPECT_FALSE(ZevaFiskReceiptPicker::dataForReceipt(row).contains(QStringLiteral("journal")));
}
