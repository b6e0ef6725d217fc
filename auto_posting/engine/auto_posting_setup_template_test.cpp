/*
 * Checks the template functions with small hand-built templates and compares the standard template
 * with a readable fixture. The helpers build on each other, from one entry to a valid template of
 * four rules, and changed() alters one rule of it for a failing case. Refusals are compared by
 * their message text, so rewording a message in the engine breaks these tests. The last test can
 * also rewrite the asset in the source tree when an environment variable asks for it.
 */
#include "auto_posting/engine/auto_posting_setup_template.h"

#include "auto_posting/engine/auto_posting_local_engine.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "platform/app_error.h"
#include "testing/zuv_test_support.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace zuv;

namespace {

// Names the empty columns too, because the import refuses an entry that lacks one.
QJsonObject entry(const QString& account = QStringLiteral("2020"), const QString& side = QStringLiteral("D"))
{
    return {{"mode", "S"}, {"category", ""}, {"rate", ""}, {"account", account}, {"side", side},
            {"amount", "nIzn"}, {"condition", ""}, {"description", ""}};
}

// Leaves out the newer kinds, the sign and the order method, so an import of this rule has to use
// its fallbacks. What it does hold is enough for autoPostingRuleTemplate as well.
QJsonObject rule(const QString& type, const QString& destination = QStringLiteral("F"))
{
    return {{"document_type", type}, {"destination", destination}, {"vnal", "10"}, {"entries", QJsonArray{entry()}}};
}

QJsonObject templateOf(const QJsonArray& rules)
{
    return {{"version", 1}, {"rules", rules}};
}

// Tests address these by position: index 0 is 380, 2 is 383 and 3 is 386.
QJsonArray fourRules()
{
    return {rule("380"), rule("381"), rule("383"), rule("386")};
}

// An empty result means that nothing was refused. Exceptions other than AppError are not caught
// and fail the test through gtest.
QString importFailure(const QJsonValue& document)
{
    try {
        importOutgoingSetupTemplate(document);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// The four rules with one changed by `edit`.
QJsonObject changed(const std::function<void(QJsonObject&)>& edit, int index = 0)
{
    QJsonArray rules = fourRules();
    // toObject() returns a copy, so the edited rule has to be put back into the array below.
    QJsonObject r = rules[index].toObject();
    edit(r);
    rules[index] = r;
    return templateOf(rules);
}

} // namespace

// The types get different values on purpose of coverage: 386 is a goods type, 381 holds just the
// older kind, and 380 and 383 hold the newer financial one.
TEST(OutgoingSetupTemplateTest, ExportThenImportGivesTheSameTypeValues)
{
    QVariantMap values;
    // Draft rows say `ledger`; the exported entry is expected to say `account`, and the import has
    // to turn it back.
    const QVariantList rows{QVariantMap{{"mode", "L"}, {"category", "S"}, {"rate", "20"}, {"ledger", "2020"}, {"side", "D"},
                                        {"amount", "nIzn + nPor"}, {"condition", ""}, {"description", "Kupac"}}};
    for (const QString& type : autoPostingTemplateTypes()) {
        values.insert(type + "_destination", type == u"386" ? "R" : "F");
        values.insert(type + "_vnal", type == u"381" ? "77" : "");
        values.insert(type + "_financial_vnal", type == u"381" ? "" : "30");
        // Set for the financial types as well, to show that the kind not used by the destination
        // survives the round trip.
        values.insert(type + "_stock_vnal", "40");
        values.insert(type + "_warehouse", type == u"386" ? "1" : "");
        values.insert(type + "_document_kind", type == u"386" ? "X" : "");
        values.insert(type + "_stock_sign", "-1");
        values.insert(type + "_method", "date");
        values.insert("entries_" + type, rows);
    }
    const QJsonObject exported = exportOutgoingSetupTemplate(values);
    EXPECT_EQ(exported.value("rules").toArray().at(0).toObject().value("entries").toArray().at(0).toObject().value("account"), "2020");
    // The older single kind travels as the financial kind of a financial type.
    EXPECT_EQ(exported.value("rules").toArray().at(1).toObject().value("financial_vnal"), "77");
    const QByteArray text = autoPostingTemplateText(exported, true);
    // Pins the key order of writeJson. QJsonDocument alone would sort the keys and put "rules"
    // before "version".
    EXPECT_TRUE(text.startsWith("{\n  \"version\": 1,\n  \"rules\": [\n    {\n      \"document_type\": \"380\""));
    const QVariantMap back = decodeOutgoingSetupTemplate(text);
    for (const QString& type : autoPostingTemplateTypes()) {
        SCOPED_TRACE(type.toStdString());
        // Empty for 381 too: its "77" went in as the older kind and comes back as the financial
        // one.
        EXPECT_EQ(back.value(type + "_vnal"), QString());
        EXPECT_EQ(back.value(type + "_destination"), values.value(type + "_destination"));
        EXPECT_EQ(back.value(type + "_financial_vnal"), type == u"381" ? "77" : "30");
        EXPECT_EQ(back.value(type + "_stock_vnal"), "40");
        EXPECT_EQ(back.value(type + "_warehouse"), values.value(type + "_warehouse"));
        EXPECT_EQ(back.value(type + "_document_kind"), values.value(type + "_document_kind"));
        EXPECT_EQ(back.value(type + "_stock_sign"), "-1");
        EXPECT_EQ(back.value(type + "_method"), "date");
        // Equal rows prove that the names were mapped back and that no column was lost or added.
        EXPECT_EQ(back.value("entries_" + type).toList(), rows);
    }
    // A setup the import would refuse is not exported.
    values.insert("entries_380", QVariantList{QVariantMap{{"mode", "S"}, {"ledger", " "}, {"side", "D"}, {"amount", "nIzn"},
                                                          {"category", ""}, {"rate", ""}, {"condition", ""}, {"description", ""}}});
    // A ledger of one blank passes the checks of the single columns and fails the one for trimmed
    // text. The exception comes from the import that the export runs on its own result; without it
    // the next line but one reports the failure.
    try {
        exportOutgoingSetupTemplate(values);
        ADD_FAILURE() << "exported";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Konto i izraz iznosa su obavezni."));
    }
}

TEST(OutgoingSetupTemplateTest, ImportFallbacks)
{
    // fourRules() gives just `vnal` "10" and destination "F", so the values compared below come
    // from the fallbacks.
    const QVariantMap values = importOutgoingSetupTemplate(templateOf(fourRules()));
    EXPECT_EQ(values.value("380_financial_vnal"), "10");
    EXPECT_EQ(values.value("380_stock_vnal"), "");
    EXPECT_EQ(values.value("380_stock_sign"), "1");
    EXPECT_EQ(values.value("380_method"), "last");
    // The draft keys carry their type, as in 380_warehouse; the plain name of the template must
    // not appear.
    EXPECT_FALSE(values.contains("warehouse"));
    // With the destination changed to "R", the same "10" has to move from the financial to the
    // stock kind.
    const QVariantMap goods = importOutgoingSetupTemplate(changed([](QJsonObject& r) { r.insert("destination", "R"); }));
    EXPECT_EQ(goods.value("380_stock_vnal"), "10");
    EXPECT_EQ(goods.value("380_financial_vnal"), "");
}

TEST(OutgoingSetupTemplateTest, EveryFailureHasItsText)
{
    struct Case
    {
        const char* name;
        QJsonValue document;
        QString expected;
    };
    // Five rules fail on their number before the repeated type is reached.
    QJsonArray five = fourRules();
    five.append(rule("380"));
    // Keeps the number at four, so this case gets as far as the check for repeated types.
    QJsonArray twice = fourRules();
    twice[3] = rule("380");
    QJsonArray thousandAndOne;
    // One over the limit of 1000. Each entry is valid, so the number alone is the cause.
    for (int i = 0; i < 1001; ++i)
        thousandAndOne.append(entry());
    // Where a case could break several checks, the order of the checks in the import decides the
    // text. The case with nine characters also gives a valid financial_vnal, which shows that
    // `vnal` is measured even where it is not needed as a fallback.
    const Case cases[] = {
        {"not an object", QJsonArray{}, "Nepodržan format šablona (potrebna je verzija 1)."},
        {"version as text", QJsonObject{{"version", "1"}, {"rules", fourRules()}}, "Nepodržan format šablona (potrebna je verzija 1)."},
        {"five rules", templateOf(five), "Šablon mora sadržati sva četiri tipa dokumenta."},
        {"a type twice", templateOf(twice), "Tipovi 380, 381, 383 i 386 moraju biti navedeni po jednom."},
        {"no destination", changed([](QJsonObject& r) { r.remove("destination"); }), "Izaberite Finansijsko ili Robno."},
        {"destination X", changed([](QJsonObject& r) { r.insert("destination", "X"); }), "Izaberite Finansijsko ili Robno."},
        {"vnal of nine", changed([](QJsonObject& r) { r.insert("vnal", "123456789"); r.insert("financial_vnal", "1"); }),
         "Neispravno polje šablona: vnal."},
        {"warehouse as number", changed([](QJsonObject& r) { r.insert("warehouse", 1); }), "Neispravno polje šablona: warehouse."},
        {"sign 2", changed([](QJsonObject& r) { r.insert("stock_sign", "2"); }), "Neispravan znak količine ili izbor naloga."},
        {"method x", changed([](QJsonObject& r) { r.insert("order_method", "first"); }), "Neispravan znak količine ili izbor naloga."},
        {"no entries", changed([](QJsonObject& r) { r.remove("entries"); }), "Neispravni stavovi šablona (najviše 1000)."},
        {"1001 entries", changed([&](QJsonObject& r) { r.insert("entries", thousandAndOne); }), "Neispravni stavovi šablona (najviše 1000)."},
        {"entry not an object", changed([](QJsonObject& r) { r.insert("entries", QJsonArray{1}); }), "Neispravan stav šablona."},
        {"entry without condition", changed([](QJsonObject& r) {
             QJsonObject e = entry();
             // The message names the column by its schema label, "Uslov", and not by the key
             // `condition`.
             e.remove("condition");
             r.insert("entries", QJsonArray{e});
         }),
         "Neispravan stav: Uslov."},
        {"side X", changed([](QJsonObject& r) { r.insert("entries", QJsonArray{entry("2020", "X")}); }), "Neispravan stav: D/P."},
        {"description of 23", changed([](QJsonObject& r) {
             QJsonObject e = entry();
             // Plain letters in a free-text column, so the length is the one thing to refuse.
             e.insert("description", QString(23, u'a'));
             r.insert("entries", QJsonArray{e});
         }),
         "Neispravan stav: Opis."},
        {"account of blanks", changed([](QJsonObject& r) { r.insert("entries", QJsonArray{entry("   ")}); }), "Konto i izraz iznosa su obavezni."},
    };
    for (const Case& c : cases) {
        // Puts the case's name into the failure output, since several cases expect the same text.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importFailure(c.document), c.expected);
    }
}

TEST(OutgoingSetupTemplateTest, EightMebibytesAreReadAndOneByteMoreRefused)
{
    QByteArray text = QJsonDocument(templateOf(fourRules())).toJson(QJsonDocument::Compact);
    // Blanks after the root value are valid JSON, so the text reaches the limit without a change
    // in its content.
    text.append(QByteArray(kAutoPostingTemplateMaxBytes - text.size(), ' '));
    // Written as a number, 8 * 1024 * 1024 = 8388608, so a changed constant is noticed. The test
    // stops here if the size is off, as the checks below depend on it.
    ASSERT_EQ(text.size(), 8388608);
    EXPECT_EQ(decodeOutgoingSetupTemplate(text).value("386_financial_vnal"), "10");
    EXPECT_EQ(decodeRuleTemplateFile(text).size(), 4);
    // Now 8388609 bytes: still valid JSON, so the refusal can come from the size alone.
    text.append(' ');
    // Both decoders read through parsedTemplate and so must give the same message.
    for (const auto& decode : {std::function<void()>([&] { decodeOutgoingSetupTemplate(text); }),
                               std::function<void()>([&] { decodeRuleTemplateFile(text); })}) {
        try {
            decode();
            ADD_FAILURE() << "read";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("JSON šablon je prevelik."));
        }
    }
}

TEST(RuleTemplateTest, FilesAndTemplatesAreCheckedBeforeAnyRuleChanges)
{
    // toVariantList() turns the JSON objects into QVariantMap values, the type
    // autoPostingRuleTemplate asks for.
    const QVariantList rules = templateOf(fourRules()).value("rules").toArray().toVariantList();
    // A file written by the editor loads back the same rules, without partner, name or id.
    QVariantList withPartner = rules;
    QVariantMap first = withPartner[0].toMap();
    first.insert("partner", "101");
    first.insert("id", 7);
    // Unlike `partner` and `id`, this is a portable key, so it has to survive the file as a
    // boolean.
    first.insert("no_input_vat", true);
    withPartner[0] = first;
    const QVariantList portable = autoPostingPortableRules(withPartner);
    EXPECT_FALSE(portable[0].toMap().contains("partner"));
    EXPECT_FALSE(portable[0].toMap().contains("id"));
    // Takes the rules through the compact text and back. The comparison includes the value types,
    // so the boolean may not return as text.
    EXPECT_EQ(decodeRuleTemplateFile(encodeRuleTemplateFile(portable)), portable);
    EXPECT_EQ(autoPostingRuleTemplate(portable).value("386").value("vnal"), "10");

    // Does for any call what importFailure does for the import: the message of an AppError, or an
    // empty text when nothing was thrown.
    const auto failure = [](const std::function<void()>& run) -> QString {
        try {
            run();
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    };
    // The version is at fault here, not the empty list, which this decoder does not refuse.
    EXPECT_EQ(failure([] { decodeRuleTemplateFile(R"({"version": "1", "rules": []})"); }), QStringLiteral("Nepodržana verzija šablona."));
    // The three lists fail in different places: five rules with four types, four rules with three
    // types, and the right number with one rule that lacks its `vnal`.
    QVariantList five = rules;
    five.append(rules[0]);
    QVariantList twice = rules;
    twice[3] = rules[0];
    QVariantList noVnal = rules;
    QVariantMap bad = noVnal[2].toMap();
    bad.remove("vnal");
    noVnal[2] = bad;
    for (const QVariantList& list : {five, twice, noVnal})
        EXPECT_EQ(failure([&] { autoPostingRuleTemplate(list); }), QStringLiteral("Šablon mora sadržati ispravne postavke za sva četiri tipa."));

    // The server's library: named entries of valid templates, stored in their portable form.
    const QJsonArray library{QJsonObject{{"name", "Izlazni"}, {"rules", QJsonArray::fromVariantList(withPartner)}}};
    // The input still has `partner` and `id`, so their absence afterwards shows that the check
    // itself reduces the rules.
    const QJsonArray stored = checkedAutoPostingTemplateLibrary(library);
    EXPECT_FALSE(stored[0].toObject().value("rules").toArray()[0].toObject().contains("partner"));
    // The rules are wrong as well, but the name is checked first.
    EXPECT_EQ(failure([] { checkedAutoPostingTemplateLibrary(QJsonArray{QJsonObject{{"name", ""}, {"rules", QJsonArray{}}}}); }),
              QStringLiteral("Šablon mora imati naziv do 100 znakova."));
    // The prefix with the name comes from the library check, the rest from
    // autoPostingRuleTemplate.
    EXPECT_EQ(failure([&] { checkedAutoPostingTemplateLibrary(QJsonArray{QJsonObject{{"name", "A"}, {"rules", QJsonArray::fromVariantList(five)}}}); }),
              QStringLiteral("Šablon A: Šablon mora sadržati ispravne postavke za sva četiri tipa."));
}

// The built-in standard template is the readable fixture encoded as a legacy binary variable
// string; ZUV_WRITE_ASSETS=1 writes it again after the fixture changed.
TEST(StandardRuleTemplateTest, TheAssetIsTheReadableRowsEncodedAndDecodesToAllFourTypes)
{
    QFile fixture(test::sourceDir() + QStringLiteral("/testdata/auto_posting/erac_urk.json"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // Kept outside the loop because the refusal of an incomplete template below encodes the first
    // three pairs again.
    ZuvList pairs;
    // Each pair in the fixture is an array of the type and its rows, and each row is an array of
    // texts in the cell order that decodeStandardRuleTemplate expects.
    for (const QJsonValue& pair : QJsonDocument::fromJson(fixture.readAll()).object().value("types").toArray()) {
        ZuvList rows;
        for (const QJsonValue& row : pair[1].toArray()) {
            ZuvList cells;
            for (const QJsonValue& cell : row.toArray())
                cells.push_back(ZuvValue(cell.toString()));
            rows.push_back(apList(cells));
        }
        pairs.push_back(apList({ZuvValue(pair[0].toString()), apList(rows)}));
    }
    // The encoder returns one character per byte, so Latin-1 gives the exact bytes; the decoder
    // goes the opposite way with fromLatin1.
    const QByteArray encoded = ZuvXbaseBinary().encode(apList(pairs)).toLatin1();
    const QString assetPath = test::sourceDir() + QStringLiteral("/auto_posting/engine/assets/ERAC_URK.VAR");
    // Gives 0 when the variable is unset or no number, so a normal run writes nothing.
    if (qEnvironmentVariableIntValue("ZUV_WRITE_ASSETS") == 1) {
        QFile out(assetPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encoded);
    }
    // Reads the asset from the program's resources and not from the path above, so a file just
    // rewritten counts once the program has been built again.
    EXPECT_EQ(autoPostingStandardTemplateAsset(), encoded) << "run with ZUV_WRITE_ASSETS=1 after changing the fixture";

    const QHash<QString, QVariantList> rows = decodeStandardRuleTemplate(autoPostingStandardTemplateAsset());
    // Stops the test on an empty list, because first() below must not be called on one.
    for (const QString& type : autoPostingTemplateTypes())
        ASSERT_FALSE(rows.value(type).isEmpty()) << type.toStdString();
    const QVariantMap first = rows.value("380").first().toMap();
    EXPECT_EQ(first.value("account"), QStringLiteral("5400"));
    // The decoder adds this key itself; the encoded rows do not hold it.
    EXPECT_EQ(first.value("description"), QString());
    EXPECT_EQ(rows.value("386").first().toMap().value("account"), QStringLiteral("1510"));
    // A type without rows, and a string that is no legacy value, are refused.
    const QByteArray three = ZuvXbaseBinary().encode(apList({pairs[0], pairs[1], pairs[2]})).toLatin1();
    // The three pairs decode without trouble, so the refusal comes from the check of the types
    // after decoding.
    try {
        decodeStandardRuleTemplate(three);
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Šablon mora sadržati sva četiri tipa dokumenta."));
    }
    // The decoder's own exception passes through unchanged, so the test asks for std::exception
    // and leaves the exact type open.
    EXPECT_THROW(decodeStandardRuleTemplate("nije binarni string"), std::exception);
}
