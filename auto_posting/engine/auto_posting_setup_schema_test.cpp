/*
 * Pins the content of the embedded setup schema: titles, counts, order, attributes, choices, table
 * columns and defaults. The expected values are written out in full, so a deliberate change to the
 * JSON has to be repeated here. The last tests cover the behaviour around the data: defaults are
 * independent copies, the schema is a single instance and unknown section keys throw. The two
 * helpers reduce a section to its key lists, which lets order be compared in one step.
 */
#include "auto_posting/engine/auto_posting_setup_schema.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zuv;

namespace {

// The section is a reference into the process-wide schema, so looping over a member of the call's
// result leaves nothing dangling.
QStringList fieldKeys(const QString& section)
{
    QStringList keys;
    for (const AutoPostingSetupField& f : autoPostingSetupSection(section).fields)
        keys.append(f.key);
    return keys;
}

// The result follows the order in the schema, so comparing it with a literal list checks count,
// names and order together.
QStringList tableKeys(const QString& section)
{
    QStringList keys;
    for (const AutoPostingSetupTable& t : autoPostingSetupSection(section).tables)
        keys.append(t.key);
    return keys;
}

} // namespace

TEST(AutoPostingSetupSchemaTest, SectionsHaveTheirTitlesCountsAndOrder)
{
    struct Case
    {
        const char* section;
        const char* title;
        int fields;
        QStringList tables;
    };
    // The fields column holds only the count; the tests below compare the keys themselves, in full
    // for the short sections and by samples for OUT and BANK.
    const Case cases[] = {
        {"SEF", "Ulazni računi SEF", 19, {}},
        {"FISK", "Fiskalni računi \u2013 ulazni", 17, {}},
        {"OUT", "Izlazni računi SEF", 53, {"entries_380", "entries_381", "entries_383", "entries_386"}},
        {"BANK", "Izvodi banaka", 21, {"accounts", "recognition"}},
        {"OTHER", "Ostala podešavanja", 4, {"separate_partners"}},
    };
    // The exact count catches an additional section, which the loop over known keys would not
    // notice. A missing one would also make the lookup in the loop throw.
    EXPECT_EQ(autoPostingSetupSchema().keys().size(), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const AutoPostingSetupSection& s = autoPostingSetupSection(QString::fromLatin1(c.section));
        // The titles contain letters outside ASCII, so the expected text must be decoded as UTF-8;
        // the section codes are plain ASCII.
        EXPECT_EQ(s.title, QString::fromUtf8(c.title));
        EXPECT_EQ(s.fields.size(), c.fields);
        EXPECT_EQ(tableKeys(s.key), c.tables);
    }
    // The FISK title has the en dash, the labels the em dash.
    EXPECT_TRUE(autoPostingSetupSection("FISK").title.contains(QChar(0x2013)));
    EXPECT_EQ(autoPostingSetupSection("SEF").field("F_method")->label, QString::fromUtf8("Finansijsko \u2014 izbor naloga"));
}

TEST(AutoPostingSetupSchemaTest, FieldsStandInTheOrderOfTheTables)
{
    // The position matters as well as the presence, since the screens show the fields in this
    // order. FISK below has the same sequence without reference_in_description and
    // use_partner_prefix, hence 17 fields against 19.
    EXPECT_EQ(fieldKeys("SEF"),
              (QStringList{"reference_in_description", "F_method", "F_date", "R_method", "R_date", "goods_20", "goods_10", "goods_0",
                           "always_replace_goods", "copy_sef_id", "undefined_only", "ask_add_partner", "client_no_vat",
                           "allow_unresolved_goods", "check_stock_items", "match_goods_barcode", "use_partner_prefix",
                           "match_goods_name", "auto_add_goods"}));
    EXPECT_EQ(fieldKeys("FISK"),
              (QStringList{"F_method", "F_date", "R_method", "R_date", "goods_20", "goods_10", "goods_0", "always_replace_goods",
                           "copy_sef_id", "undefined_only", "ask_add_partner", "client_no_vat", "allow_unresolved_goods",
                           "check_stock_items", "match_goods_barcode", "match_goods_name", "auto_add_goods"}));
    // OUT is sampled where its groups meet instead of being listed in full. Indexes 17 to 20 cover
    // the change to the ALL_ fields, 33 to 37 the last five keys for 380, and 38 is the first key
    // for 381. The last key, at index 52, belongs to 386.
    const QStringList out = fieldKeys("OUT");
    EXPECT_EQ(out.mid(0, 2), (QStringList{"per_document", "warehouse"}));
    EXPECT_EQ(out.mid(17, 4), (QStringList{"date_to", "ALL_destination", "ALL_method", "ALL_vnal"}));
    EXPECT_EQ(out.mid(33, 6), (QStringList{"380_financial_vnal", "380_stock_vnal", "380_warehouse", "380_document_kind",
                                           "380_stock_sign", "381_financial_vnal"}));
    EXPECT_EQ(out.last(), QStringLiteral("386_stock_sign"));
    EXPECT_EQ(fieldKeys("OTHER"), (QStringList{"automate_posting", "show_posting_result", "show_date", "show_number"}));
    // For BANK only the two ends are fixed here; together with the count of 21 this shows an added
    // or dropped field but not a swap in the middle.
    EXPECT_EQ(fieldKeys("BANK").first(), QStringLiteral("check_document_number"));
    EXPECT_EQ(fieldKeys("BANK").last(), QStringLiteral("mail_from_date"));
}

TEST(AutoPostingSetupSchemaTest, FieldAttributesFollowTheTables)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* label;
        // Held as a QVariant so that the table can mix bool and text defaults.
        QVariant defaultValue;
        int limit;
        const char* status;
        const char* entity;
    };
    // The rows are chosen to cover the variants: bool defaults of both values, filled and empty
    // texts, active and planned fields, and each of the lookups roba, konta and magacini besides
    // fields without one.
    const Case cases[] = {
        {"SEF", "reference_in_description", "Upiši samo poziv na broj iz XML2 u VK konta partnera", true, 100, "active", ""},
        {"SEF", "goods_20", "Zamenska šifra robe \u2014 opšta stopa", QStringLiteral("20"), 13, "active", "roba"},
        {"SEF", "copy_sef_id", "Prilikom prenosa preuzmi i ID dokumenta sa SEF-a", false, 100, "planned", ""},
        {"FISK", "goods_0", "Zamenska šifra robe \u2014 bez poreza", QStringLiteral("0"), 13, "active", "roba"},
        {"OUT", "warehouse", "Magacin (prazno = prema CMD-u)", QString(), 4, "active", "magacini"},
        {"OUT", "ALL_vnal", "Sva dokumenta \u2014 vrsta naloga", QString(), 2, "planned", ""},
        {"OUT", "383_destination", "Zaduženje \u2014 aplikacija", QStringLiteral("F"), 100, "active", ""},
        {"OUT", "386_document_kind", "Vrsta dokumenta", QString(), 1, "active", ""},
        {"BANK", "customer_account", "Konto kupaca", QStringLiteral("2040"), 8, "active", "konta"},
        {"BANK", "mail_port", "Port", QStringLiteral("993"), 5, "planned", ""},
        {"BANK", "email", "E-mail", QString(), 254, "planned", ""},
        {"OTHER", "show_number", "Prikaži broj u tabeli neraspoređenih dokumenata", true, 100, "active", ""},
    };
    for (const Case& c : cases) {
        // The trace names the section and the field, as the assertions in the loop would otherwise
        // not show which row failed.
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        const AutoPostingSetupField* f = autoPostingSetupSection(QString::fromLatin1(c.section)).field(QString::fromLatin1(c.key));
        // A missing field ends the test here, before the pointer is used.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->label, QString::fromUtf8(c.label));
        EXPECT_EQ(f->defaultValue, c.defaultValue);
        // The type is checked apart from the value because isBoolean() decides by type alone
        // whether a field is a check box.
        EXPECT_EQ(f->defaultValue.typeId(), c.defaultValue.typeId());
        EXPECT_EQ(f->limit, c.limit);
        EXPECT_EQ(f->status, QString::fromLatin1(c.status));
        EXPECT_EQ(f->entity, QString::fromLatin1(c.entity));
    }
}

TEST(AutoPostingSetupSchemaTest, ChoicesKeepTheirCaptionsExactly)
{
    const AutoPostingSetupSection& out = autoPostingSetupSection("OUT");
    const AutoPostingSetupField* sign = out.field("380_stock_sign");
    // The size is asserted first because the next lines index into the list.
    ASSERT_EQ(sign->choices.size(), 2);
    EXPECT_EQ(sign->choices[0], (AutoPostingSetupChoice{"1", "+1"}));
    // The code keeps the hyphen, the caption the minus sign.
    EXPECT_EQ(sign->choices[1], (AutoPostingSetupChoice{"-1", QString(QChar(0x2212)) + u'1'}));
    // Looking up the code, with its ASCII hyphen, must return the caption with U+2212. The two
    // look alike on screen, but a comparison or a stored value using the caption's character would
    // not match.
    EXPECT_EQ(sign->caption("-1"), QString::fromUtf8("\u22121"));
    // List equality includes the order, so these checks also fix the sequence in which the choices
    // are offered.
    EXPECT_EQ(out.field("381_destination")->choices,
              (QList<AutoPostingSetupChoice>{{"F", "Finansijsko"}, {"R", "Robno"}}));
    EXPECT_EQ(autoPostingSetupSection("SEF").field("R_method")->choices,
              (QList<AutoPostingSetupChoice>{{"last", "Poslednji neozvaničen ili novi"},
                                             {"date", "Neozvaničen prema datumu ili novi"},
                                             {"empty", "Poslednji prazan ili novi"}}));
    EXPECT_EQ(autoPostingSetupSection("FISK").field("F_date")->choices,
              (QList<AutoPostingSetupChoice>{{"document", "Datum poreske obaveze"}, {"today", "Sistemski datum"}}));
    // A field without choices has an empty list; this is not an error, unlike the name of an
    // unknown choice set.
    EXPECT_TRUE(out.field("warehouse")->choices.isEmpty());
}

TEST(AutoPostingSetupSchemaTest, TablesHaveTheirColumns)
{
    const AutoPostingSetupTable* entries = autoPostingSetupSection("OUT").table("entries_386");
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->label, QString::fromUtf8("Kontiranje 386 \u2014 Avans"));
    EXPECT_TRUE(entries->isActive());
    // An empty merge value means that the rows are not split into two lists; recognition below is
    // the table with the other setting.
    EXPECT_TRUE(entries->merge.isEmpty());
    QStringList keys;
    for (const AutoPostingSetupColumn& c : entries->columns)
        keys.append(c.key);
    // The key list is fixed first, which gives the indexes below their meaning: 0 is mode, 5 is
    // amount and 7 is description.
    EXPECT_EQ(keys, (QStringList{"mode", "category", "rate", "ledger", "side", "amount", "condition", "description"}));
    EXPECT_EQ(entries->columns[0].defaultValue, QStringLiteral("S"));
    EXPECT_EQ(entries->columns[0].choices.size(), 3);
    EXPECT_EQ(entries->columns[5].defaultValue, QStringLiteral("nIzn"));
    EXPECT_EQ(entries->columns[5].limit, 200);
    EXPECT_EQ(entries->columns[7].limit, 22);

    const AutoPostingSetupSection& bank = autoPostingSetupSection("BANK");
    const AutoPostingSetupTable* accounts = bank.table("accounts");
    EXPECT_EQ(accounts->columns.size(), 7);
    // These two defaults equal those of the BANK fields customer_account and supplier_account,
    // which the defaults test checks. They are separate entries in the JSON and have to be kept in
    // step by hand.
    EXPECT_EQ(accounts->columns[3].defaultValue, QStringLiteral("2040"));
    EXPECT_EQ(accounts->columns[4].defaultValue, QStringLiteral("4350"));
    const AutoPostingSetupTable* recognition = bank.table("recognition");
    EXPECT_EQ(recognition->merge, QStringLiteral("conditions"));
    EXPECT_EQ(recognition->columns.size(), 8);
    EXPECT_EQ(recognition->columns[6].key, QStringLiteral("partner"));
    EXPECT_EQ(recognition->columns[6].limit, 5);
    const AutoPostingSetupTable* separate = autoPostingSetupSection("OTHER").table("separate_partners");
    // With an empty status isActive() is false too, so this table counts as inactive although it
    // has columns and takes part in the defaults.
    EXPECT_TRUE(separate->status.isEmpty());
    EXPECT_EQ(separate->columns[1].limit, 160);
}

TEST(AutoPostingSetupSchemaTest, DefaultsOfEachSection)
{
    const QVariantMap out = autoPostingSetupDefaults("OUT");
    // The same key can have different defaults in different sections: goods_20 is empty for OUT
    // but 20 for SEF, so defaults cannot be carried from one section to another.
    EXPECT_EQ(out.value("warehouse"), QString());
    EXPECT_EQ(out.value("goods_20"), QString());
    EXPECT_EQ(out.value("380_destination"), QStringLiteral("F"));
    EXPECT_EQ(out.value("380_stock_sign"), QStringLiteral("1"));
    for (const char* table : {"entries_380", "entries_381", "entries_383", "entries_386"})
        EXPECT_EQ(out.value(table), QVariantList()) << table;
    // The sum also proves that no table key equals a field key in this section; a clash would
    // overwrite an entry and make the map smaller.
    EXPECT_EQ(out.size(), 53 + 4);

    const QVariantMap sef = autoPostingSetupDefaults("SEF");
    EXPECT_EQ(sef.value("goods_20"), QStringLiteral("20"));
    EXPECT_EQ(sef.value("goods_10"), QStringLiteral("10"));
    EXPECT_EQ(sef.value("goods_0"), QStringLiteral("0"));
    EXPECT_EQ(sef.value("reference_in_description"), true);

    const QVariantMap bank = autoPostingSetupDefaults("BANK");
    // Account numbers stay text. The type is checked because a numeric default would change how
    // the value is compared and stored.
    EXPECT_EQ(bank.value("customer_account").typeId(), QMetaType::QString);
    EXPECT_EQ(bank.value("customer_account"), QStringLiteral("2040"));
    EXPECT_EQ(bank.value("supplier_account"), QStringLiteral("4350"));
    EXPECT_EQ(bank.value("mail_port"), QStringLiteral("993"));
    EXPECT_EQ(bank.value("accounts"), QVariantList());
    EXPECT_EQ(bank.value("recognition"), QVariantList());

    const QVariantMap fisk = autoPostingSetupDefaults("FISK");
    // contains() is used because value() gives an invalid QVariant for an absent key and would not
    // tell absence apart clearly.
    EXPECT_FALSE(fisk.contains("reference_in_description"));
    EXPECT_FALSE(fisk.contains("use_partner_prefix"));
    // FISK has no tables, so the size is just its field count.
    EXPECT_EQ(fisk.size(), 17);
}

TEST(AutoPostingSetupSchemaTest, DefaultsAreFreshAndTheSchemaIsOneInstance)
{
    // Changes one default and removes another in the first map, then checks that neither the next
    // map nor the schema itself has noticed.
    QVariantMap first = autoPostingSetupDefaults("SEF");
    first.insert("goods_20", "X");
    first.remove("F_method");
    const QVariantMap second = autoPostingSetupDefaults("SEF");
    EXPECT_EQ(second.value("goods_20"), QStringLiteral("20"));
    EXPECT_EQ(second.value("F_method"), QStringLiteral("last"));
    EXPECT_EQ(autoPostingSetupSection("SEF").field("goods_20")->defaultValue, QStringLiteral("20"));
    // The addresses are compared, not the contents, as a second parse would give an equal but
    // separate map.
    EXPECT_EQ(&autoPostingSetupSchema(), &autoPostingSetupSchema());
}

TEST(AutoPostingSetupSchemaTest, AnUnknownSectionRaises)
{
    // The defaults function has no check of its own; the exception comes from the section lookup
    // it starts with.
    EXPECT_THROW(autoPostingSetupDefaults("XYZ"), std::invalid_argument);
    // The right letters in lower case are refused as well, since keys are matched exactly.
    EXPECT_THROW(autoPostingSetupSection("sef"), std::invalid_argument);
}
