/*
 * Checks how raw ids reduce to canonical ids and file names, that the topic file table is
 * consistent, how a dialog's title becomes a topic, the registry's order, and how title widgets
 * are read. Most tests compare fixed inputs with literal results, digests included, so a change to
 * the hashed text or to its cut length shows up here. The registry is shared by the whole process
 * and its entries stay, so that test measures growth from the size it finds.
 */
#include "ui/help/zuv_help_topic.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Digests below were computed with python3's hashlib.sha256 over the UTF-8 text.
TEST(ZuvHelpTopic, RawIdsReduceToCanonicalIdsAndFileNames)
{
    // Rows in pairs show where a rule ends. "rob.items.sifra" has a file of its own, while
    // "rob.items.kolicina" falls back to the general code lookup. 180 letters stay an id as they
    // are, while 181 are replaced by "context." and a digest. The 150 letters x are kept as an id,
    // but their file name holds only 100 of them, followed by 8 hex digits.
    const struct
    {
        QString raw;
        QString id;
        // Left empty where only the id is checked.
        QString base;
    } cases[] = {
        {QStringLiteral("pdf:Faktura 12.pdf#instance:2"), QStringLiteral("viewer.pdf"), QStringLiteral("help_pregled_pdf")},
        {QStringLiteral("pdf:"), QStringLiteral("viewer.pdf"), QStringLiteral("help_pregled_pdf")},
        {QStringLiteral("fin.lookup.konto"), QStringLiteral("table.code_lookup"), QStringLiteral("help_izbor_sifre")},
        {QStringLiteral("rob.lookup.x y"), QStringLiteral("table.code_lookup"), QStringLiteral("help_izbor_sifre")},
        {QStringLiteral("rob.items.sifra"), QStringLiteral("rob.items.sifra"), QStringLiteral("help_roba_izbor_u_stavci")},
        {QStringLiteral("rob.items.kolicina"), QStringLiteral("table.code_lookup"), QStringLiteral("help_izbor_sifre")},
        {QStringLiteral("rob.inline.SIFPP"), QStringLiteral("rob.inline.SIFPP"),
         QStringLiteral("help_poslovni_partner_magacin_izbor_u_robnom_dokumentu")},
        {QStringLiteral("rob.inline.NEPOZNATO"), QStringLiteral("table.code_lookup"), QStringLiteral("help_izbor_sifre")},
        {QStringLiteral("sifarnik.roba.picker"), QStringLiteral("dictionary:roba"), QStringLiteral("help_sifarnik_roba_materijal")},
        {QStringLiteral("sifarnik.roba.editor"), QStringLiteral("dictionary:roba"), QStringLiteral("help_sifarnik_roba_materijal")},
        {QStringLiteral("sif.roba.list"), QStringLiteral("dictionary:roba"), QStringLiteral("help_sifarnik_roba_materijal")},
        {QStringLiteral("module:sifarnici"), QStringLiteral("dictionary:index"), QStringLiteral("help_sifarnici")},
        {QStringLiteral("page:RobnoApp"), QStringLiteral("module:R"), QStringLiteral("help_robno")},
        {QStringLiteral("sifarnik.zevaVoz.S.editor"), QStringLiteral("sifarnik.zevaVoz.S.picker"), QStringLiteral("help_vozaci_eotpremnice")},
        {QStringLiteral("dialog.59702f0b71de052a7f7497b6"), QStringLiteral("table.storage_usage"), QStringLiteral("help_zauzece_prostora")},
        {QStringLiteral("eknjizenje.setup.bank"), QStringLiteral("eknjizenje.setup.bank"), QStringLiteral("help_eknjizenje_setup_izvodi")},
        {QStringLiteral("rob.advances"), QStringLiteral("rob.advances"), QStringLiteral("help_robno_unos_avansa")},
        {QString(), QStringLiteral("context.e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"), {}},
        {QStringLiteral("a b"), QStringLiteral("context.c8687a08aa5d6ed2044328fa6a697ab8e96dc34291e8c2034ae8c38e6fcc6d65"), {}},
        {QStringLiteral("šifra"), QStringLiteral("context.3d95ac5f74eed4abb8612727bbd44e014b2c15907415c94ebd33748d65e0e42d"), {}},
        {QString(181, QLatin1Char('a')), QStringLiteral("context.9ce4e58a8e1314bf14ca8a52ac20fa1b1e27a78c40a24b5a287422f992b29b9d"), {}},
        {QString(180, QLatin1Char('a')), QString(180, QLatin1Char('a')), {}},
        {QStringLiteral("cmd.pdv.cmd"), QStringLiteral("cmd.pdv.cmd"), QStringLiteral("PDV_CMD")},
        {QStringLiteral("cmd.PDV.CMD"), QStringLiteral("cmd.PDV.CMD"), QStringLiteral("PDV_CMD")},
        {QStringLiteral("cmd.PDV_OBR.CMD"), QStringLiteral("cmd.PDV_OBR.CMD"), QStringLiteral("PDV_OBR_CMD")},
        {QStringLiteral("app.firm_selection"), QStringLiteral("app.firm_selection"), QStringLiteral("help_izbor_firme")},
        {QStringLiteral("eknjizenje.fiscal_sales"), QStringLiteral("eknjizenje.fiscal_sales"),
         QStringLiteral("help_eknjizenje_fiscal_sales_35e5ff42")},
        {QString(150, QLatin1Char('x')), QString(150, QLatin1Char('x')),
         QStringLiteral("help_") + QString(100, QLatin1Char('x')) + QStringLiteral("_a09244d5")},
    };
    for (const auto& c : cases) {
        // One title serves all rows, since neither the id nor the file name depends on it.
        const ZuvHelpTopic topic{c.raw, QStringLiteral("Naslov")};
        EXPECT_EQ(topic.id(), c.id) << c.raw.toStdString();
        if (!c.base.isEmpty()) {
            EXPECT_EQ(topic.baseName(), c.base) << c.raw.toStdString();
            EXPECT_EQ(topic.pdfFile(), c.base + QStringLiteral(".pdf")) << c.raw.toStdString();
        }
    }
    // A context id's generated name: "context" and the digest, cut to 100, and the digest's head.
    const ZuvHelpTopic blank{QStringLiteral("a b"), {}};
    // The dot after "context" turns into an underscore in the file name, which makes up the 13
    // characters compared.
    EXPECT_EQ(blank.baseName().left(13), "help_context_");
    // A PDF window's title is the viewer's whatever it was given.
    EXPECT_EQ((ZuvHelpTopic{QStringLiteral("pdf:x.pdf"), QStringLiteral("Faktura")}).title(), "Pregled PDF-a");
    EXPECT_EQ((ZuvHelpTopic{QStringLiteral("rob.advances"), QStringLiteral("Avansi")}).title(), "Avansi");
}

TEST(ZuvHelpTopic, TheFileTableHoldsEveryAliasBesideItsCanonicalRow)
{
    const QList<ZuvHelpTopic::FileRow> rows = ZuvHelpTopic::fileTable();
    // Asserted, since the counts further down make sense only for a table of this size; adding a
    // topic means changing them together.
    ASSERT_EQ(rows.size(), 240);
    QHash<QString, ZuvHelpTopic::FileRow> byKey;
    for (const auto& row : rows)
        byKey.insert(row.key, row);
    // The hash keeps one row per key, so a repeated key would leave it smaller than the list.
    EXPECT_EQ(byKey.size(), 240) << "keys are unique";
    int canonical = 0;
    for (const auto& row : rows) {
        if (row.key == row.canonicalId) {
            // A row that names itself is canonical and needs none of the alias checks below.
            ++canonical;
            continue;
        }
        // One lookup always suffices: the canonical id is a row naming itself and the same file.
        ASSERT_TRUE(byKey.contains(row.canonicalId)) << row.key.toStdString();
        // Rules out chains: an alias of an alias would need a second lookup to reach its canonical
        // id.
        EXPECT_EQ(byKey[row.canonicalId].canonicalId, row.canonicalId) << row.key.toStdString();
        EXPECT_EQ(byKey[row.canonicalId].baseName, row.baseName) << row.key.toStdString();
        // Runs the alias through the real reduction too, so the table and id() cannot drift apart.
        EXPECT_EQ((ZuvHelpTopic{row.key, {}}).id(), row.canonicalId) << row.key.toStdString();
    }
    // That leaves 240 - 118 = 122 aliases.
    EXPECT_EQ(canonical, 118);
    int dictionaries = 0;
    for (const auto& row : rows)
        dictionaries += row.canonicalId.startsWith(QLatin1String("dictionary:"));
    // Four rows for each of 29 dictionaries and one more make 117.
    EXPECT_EQ(dictionaries, 29 * 4 + 1) << "and module:sifarnici";
}

TEST(ZuvHelpTopic, ADialogWithoutATopicGetsOneFromItsTitleAndContext)
{
    // Compares raw id and stored title together. The context "x" leaves no trace, since this title
    // is answered before anything is hashed; the empty context below gives the same id.
    EXPECT_EQ(ZuvHelpTopic::dialog(QStringLiteral("Izbor firme"), QStringLiteral("x")),
              (ZuvHelpTopic{QStringLiteral("app.firm_selection"), QStringLiteral("Izbor firme")}));
    EXPECT_EQ(ZuvHelpTopic::dialog(QStringLiteral("Izbor firme"), QString()).id(), "app.firm_selection");
    EXPECT_EQ(ZuvHelpTopic::dialog(QStringLiteral("Izbor firme"), QString()).baseName(), "help_izbor_firme");
    // Digits and the amount of white space do not count.
    const ZuvHelpTopic a = ZuvHelpTopic::dialog(QStringLiteral("  Račun 12 "), QStringLiteral("ctx"));
    const ZuvHelpTopic b = ZuvHelpTopic::dialog(QStringLiteral("Račun\t\t 7"), QStringLiteral("ctx"));
    // Both titles come down to "Račun" before hashing: the number goes, the blanks and tabs shrink
    // to one blank, and the trim removes that one at the ends.
    EXPECT_EQ(a, b);
    // The first 24 hex digits of the SHA-256 of "ctx|Račun" in UTF-8.
    EXPECT_EQ(a.rawId, "dialog.c6ea028c1bf16d48f160cb0a");
    EXPECT_EQ(a.title(), "Račun");
    EXPECT_NE(ZuvHelpTopic::dialog(QStringLiteral("Račun"), QStringLiteral("other")).rawId, a.rawId);
    // Only digits: the generic title, the id of the context and "|".
    const ZuvHelpTopic digits = ZuvHelpTopic::dialog(QStringLiteral("2026"), QStringLiteral("cmd"));
    EXPECT_EQ(digits.rawId, "dialog.7de366260bf8fffc0c158041");
    EXPECT_EQ(digits.title(), "Pomoć za dijalog");
    // An empty title takes the same way as one made of digits only, so "ctx|" is what gets hashed.
    EXPECT_EQ(ZuvHelpTopic::dialog(QString(), QStringLiteral("ctx")).rawId, "dialog.a55b077a2440b25277f2bea4");
}

TEST(ZuvHelpTopic, TheRegistryStartsWithTheBuiltInsAndTheLastTopicOfAnIdWins)
{
    const QList<ZuvHelpTopic>& all = ZuvHelpTopic::registry();
    // A lower bound only, because tests that ran earlier in the same process may have added
    // topics; the built-ins still hold the first six places.
    ASSERT_GE(all.size(), 6);
    const QStringList builtIns = {"module:F", "module:R", "tool:calculator", "tool:calendar", "dictionary:index", "viewer.pdf"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(all[i].rawId, builtIns[i]);
    EXPECT_EQ(all[4].title(), "Šifarnici");
    // Kept as a number, since `all` refers to the live list and grows with the calls below.
    const qsizetype before = all.size();
    // This test relies on neither new id having been registered earlier in the process; otherwise
    // the list would grow by less than two.
    ZuvHelpTopic::registerTopic({QStringLiteral("dictionary:kamata"), QStringLiteral("Kamata")});
    ZuvHelpTopic::registerTopic({QStringLiteral("test.registry.b"), QStringLiteral("B")});
    // An alias replaces its canonical entry, with its own raw id and title, in the same place.
    ZuvHelpTopic::registerTopic({QStringLiteral("sif.kamata.list"), QStringLiteral("Kamatne liste")});
    // Three calls, but two new entries: "sif.kamata.list" reduces to "dictionary:kamata" and takes
    // over that entry.
    ASSERT_EQ(ZuvHelpTopic::registry().size(), before + 2);
    EXPECT_EQ(ZuvHelpTopic::registry()[before], (ZuvHelpTopic{QStringLiteral("sif.kamata.list"), QStringLiteral("Kamatne liste")}));
    EXPECT_EQ(ZuvHelpTopic::registry()[before + 1].rawId, "test.registry.b");
}

TEST(ZuvHelpTopic, ATitleWidgetReadsAsItsText)
{
    // Nothing in this test is ever shown, so it also covers reading a title before its window is
    // visible.
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    line->addWidget(new QLabel(QString(), &row)); // an icon
    line->addWidget(new QLabel(QStringLiteral("Prvi"), &row));
    line->addWidget(new QLabel(QString(), &row));
    line->addWidget(new QLabel(QStringLiteral("<b>Drugi</b>"), &row));
    // The two empty labels add no blanks, and the markup around "Drugi" is stripped, as the
    // label's automatic format detects rich text.
    EXPECT_EQ(zuvHelpTitle(&row), "Prvi Drugi");

    QWidget iconAndText;
    auto* pair = new QHBoxLayout(&iconAndText);
    auto* icon = new QLabel(&iconAndText);
    // A label with a pixmap has no text, so it drops out of the row just like an empty one.
    icon->setPixmap(QPixmap(8, 8));
    pair->addWidget(icon);
    pair->addWidget(new QLabel(QStringLiteral("Naslov"), &iconAndText));
    EXPECT_EQ(zuvHelpTitle(&iconAndText), "Naslov");

    QWidget wrapper;
    auto* column = new QVBoxLayout(&wrapper);
    // The stretch is a layout item without a widget, so the label still counts as the only child.
    column->addStretch();
    column->addWidget(new QLabel(QStringLiteral("Samo jedan"), &wrapper), 0, Qt::AlignCenter);
    EXPECT_EQ(zuvHelpTitle(&wrapper), "Samo jedan");

    QWidget two;
    auto* stacked = new QVBoxLayout(&two);
    stacked->addWidget(new QLabel(QStringLiteral("a"), &two));
    stacked->addWidget(new QLabel(QStringLiteral("b"), &two));
    // Two children in a column are neither a row nor a wrapper, so no text is picked from them.
    EXPECT_EQ(zuvHelpTitle(&two), "");
    EXPECT_EQ(zuvHelpTitle(nullptr), "");
}

} // namespace
} // namespace zuv
