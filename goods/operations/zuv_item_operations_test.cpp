// The bulk item operations as the operator meets them over the real zuv_server: the choices, the
// operation form, the question with the preview's count and the items as the server stored them.

#include "goods/operations/zuv_item_operations.h"

#include "appserver/goods/rob_operations_test_fixture.h"
#include "goods/operations/operations_test_support.h"
#include "goods/operations/zuv_business_operations.h"
#include "goods/robno_document_page.h"
#include "ui/table/zuv_table_menu_item.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/table/zuv_parameter_choice.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;

namespace {

// The tests share one document, KAL 2/1, on the fixture's server. Stored items outlive a test, so
// SetUp() puts the three items back before each. The helpers stand in for the operator: they find
// the dialog on top, check it and answer it, while the operation's task waits suspended.
class ItemOperations : public test::OperationsTest
{
protected:
    // The base set-up runs first because the next statements already use its server. Clearing the
    // added items comes before setItems() so that exactly three rows remain.
    void SetUp() override
    {
        OperationsTest::SetUp();
        // Each test starts from the fixture's three items, whatever an earlier one added.
        yearDb().execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr > 3"));
        // Each row is quantity, price, discount in percent. The values are 2 × 10.05 = 20.10, 1.5
        // × 3.33 less 5 % = 4.75 and 3 × 0.10 = 0.30. The expected numbers below are worked out
        // from these, so changing a row here changes them in several tests.
        setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    }
    static sql::Database yearDb() { return test::demoYearDb(*s_server); }
    static void setItems(const QList<QStringList>& rows) { test::setFixtureItems(*s_server, rows); }
    // Answers one value per item in item order, as the text the database gives, so the comparisons
    // check decimals exactly ("0.10" is not "0.1"). `field` is spliced into the SELECT, which lets
    // a test pass an SQL expression instead of a column name.
    static QStringList column(const char* field)
    {
        QStringList values;
        for (const QStringList& r : yearDb().query(QStringLiteral("SELECT %1 FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' "
                                                                  "ORDER BY rbr")
                                                       .arg(QLatin1StringView(field))))
            values.append(r[0]);
        return values;
    }
    // The key fields travel as stored: SIFOJ is padded on the left to four characters, and "2"
    // without its spaces would not equal the '   2' used in the queries here.
    static QVariantMap document()
    {
        return {{QStringLiteral("VRSTA"), QStringLiteral("KAL")}, {QStringLiteral("SIFOJ"), QStringLiteral("   2")},
                {QStringLiteral("BROJ"), QStringLiteral("1")}};
    }
    // Accepts the one-question choice on top with its preset answer.
    void acceptChoice(const QString& expectedTitle)
    {
        // A failed ASSERT leaves just this helper, not the test that called it; the test then goes
        // on with the dialog still open and fails at a later step.
        ZuvSetParamI* choice = shownDialog<ZuvSetParamI>();
        ASSERT_NE(choice, nullptr);
        // The dialog can be up before its form exists or can be accepted, so form() is tested for
        // null before its button is reached.
        ASSERT_TRUE(waitFor([&] { return choice->form() && choice->form()->acceptButton()->isEnabled(); }));
        QStringList labels;
        // The title is searched for among the texts of all labels in the dialog and must match
        // exactly. On a mismatch the failure prints the texts that were there.
        for (QLabel* l : choice->findChildren<QLabel*>())
            labels.append(l->text());
        EXPECT_TRUE(labels.contains(expectedTitle)) << labels.join(u'|').toStdString();
        ZUV_WAIT(choice->form()->accept());
    }
    // Failures and plain messages come in the same dialog type as the Da/Ne question, so the tests
    // use this for all of them and tell them apart by their text.
    ZuvConfirmDialog* question() const { return shownDialog<ZuvConfirmDialog>(); }
};

TEST_F(ItemOperations, ALinearPriceChangeAsksItsBasisPreviewsAndStoresExactPrices)
{
    // A title made at run time, as the items page gives it.
    const QString title = QString::fromUtf8("Linearna promena cene (Alt+L)");
    // The task starts at once and suspends at each dialog. Keeping it in a variable lets the test
    // play the operator between the steps and collect the result at the end, once isReady() holds.
    auto task = showZuvItemOperation(window.get(), session(), QStringLiteral("price"), 1, document(), title);
    ZuvReportParameters* form = shownDialog<ZuvReportParameters>();
    ASSERT_NE(form, nullptr);
    // keys() of the value map comes sorted by name, so this checks which fields there are and not
    // the order in which the form shows them.
    EXPECT_EQ(form->values().keys(), (QStringList{"amount", "coefficient", "mode"}));
    // Typed with a decimal comma, as the operator types it; the stored prices further down have a
    // point.
    typeInto(form, QStringLiteral("coefficient"), QStringLiteral("1,1"));
    // A coefficient other than 0 leaves no room for an amount.
    ASSERT_TRUE(waitFor([&] { return !form->input(QStringLiteral("amount"))->isEnabled() || form->text(QStringLiteral("amount")) == u"0"; }));
    EXPECT_EQ(form->text(QStringLiteral("amount")), QStringLiteral("0"));
    test::saveScreenshot(form, QStringLiteral("goods_bulk_price_form"));
    ZUV_WAIT(form->accept());

    // One price column: no question about it; then the basis of the change.
    acceptChoice(QStringLiteral("U odnosu na cenu"));
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked), QStringLiteral("Linearna promena cene (Alt+L)\nBroj stavki za obradu: 3.\nPotvrdite izvršenje."));
    test::saveScreenshot(asked, QStringLiteral("goods_bulk_price_question"));
    // Checked while the question is still open: by now the server has counted the items for the
    // preview, and the stored prices must still be the old ones.
    EXPECT_EQ(column("cena"), (QStringList{"10.05", "3.33", "0.10"})) << "the preview changed nothing";
    // The letter D answers Da, as N answers Ne in the next test.
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_TRUE(ZUV_WAIT(task));
    // 10.05 × 1.1 = 11.055 is stored as 11.06, 3.33 × 1.1 = 3.663 as 3.66 and 0.10 × 1.1 as 0.11.
    // The first is an exact half cent, which shows whether the price was calculated in decimals.
    EXPECT_EQ(column("cena"), (QStringList{"11.06", "3.66", "0.11"}));
}

TEST_F(ItemOperations, NeToTheQuestionChangesNothing)
{
    auto task = showZuvItemOperation(window.get(), session(), QStringLiteral("quantity"), 1, document(),
                                     QStringLiteral("Linearna promena količine"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    typeInto(form, QStringLiteral("coefficient"), QStringLiteral("2"));
    ZUV_WAIT(form->accept());
    // A quantity change goes from its form straight to the question; the choice of a basis belongs
    // to the price change.
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    // The question opens with the focus on Da. Waiting for it makes sure that the next key reaches
    // the question, and shows that N means Ne even while Da has the focus.
    ASSERT_TRUE(waitFor([&] { return focusedButtonText() == QStringLiteral("Da"); })) << focusedButtonText().toStdString();
    test::press(Qt::Key_N);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_FALSE(ZUV_WAIT(task));
    // Had the operation run, the coefficient 2 would have made these 4, 3 and 6.
    EXPECT_EQ(column("kolicina"), (QStringList{"2", "1.5", "3"}));
}

TEST_F(ItemOperations, AnExportWritesTheDocumentsPricesIntoTheChosenList)
{
    // Here the choice of the price list comes before the form, the reverse of the price change,
    // because the fields of the form depend on the kind of the chosen list.
    auto task = showZuvItemOperation(window.get(), session(), QStringLiteral("price_export"), 1, document(),
                                     QStringLiteral("Eksportovanje cena u cenovnik"));
    // One price field: no question about it; the lists of the firm are offered, the goods list first.
    acceptChoice(QStringLiteral("Cenovnik"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // The goods list asks for no price date. A list of kind "2" adds `price_date`, as the field
    // test below shows.
    EXPECT_EQ(form->values().keys(), (QStringList{"coefficient", "goods_type", "mode", "price_column"}));
    typeInto(form, QStringLiteral("coefficient"), QStringLiteral("1,1"));
    test::saveScreenshot(form, QStringLiteral("goods_price_export_form"));
    ZUV_WAIT(form->accept());
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked), QStringLiteral("Eksportovanje cena u cenovnik\nBroj stavki za obradu: 3.\nPotvrdite izvršenje."));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_TRUE(ZUV_WAIT(task));
    QStringList exported;
    // The export is read back through the article of each item, from the goods list's own price.
    // The rows are ordered by item, so the result lines up with the fixture's rows.
    for (const QStringList& r : yearDb().query(QStringLiteral("SELECT r.cena FROM rob_stavke s JOIN s_roba r ON r.sifra = s.sifra "
                                                              "WHERE s.vrsta = 'KAL' AND s.sifoj = '   2' AND s.broj = '1' ORDER BY s.rbr")))
        exported.append(r[0]);
    // The same products as in the price change, 11.055, 3.663 and 0.11, rounded to the cent, but
    // stored with the articles.
    EXPECT_EQ(exported, (QStringList{"11.06", "3.66", "0.11"}));
    EXPECT_EQ(column("cena"), (QStringList{"10.05", "3.33", "0.10"})) << "the document keeps its prices";
}

TEST(ItemOperationForms, DatesTravelAsIsoAndFieldsFollowTheAction)
{
    // Conversion needs both a date parameter's name and a full dd.mm.yyyy. "31.12.2024" becomes
    // "2024-12-31"; the empty text and "1.1.2024", which lacks the leading zeros, stay as they
    // are; `coefficient` keeps its text although it looks like a date.
    const QVariantMap sent = zuvItemOperationDates(
        {{QStringLiteral("price_date"), QStringLiteral("31.12.2024")}, {QStringLiteral("as_of"), QString()},
         {QStringLiteral("date_from"), QStringLiteral("1.1.2024")}, {QStringLiteral("coefficient"), QStringLiteral("01.02.2024")}});
    EXPECT_EQ(sent.value(QStringLiteral("price_date")).toString(), QStringLiteral("2024-12-31"));
    EXPECT_EQ(sent.value(QStringLiteral("as_of")).toString(), QString());
    EXPECT_EQ(sent.value(QStringLiteral("date_from")).toString(), QStringLiteral("1.1.2024"));
    EXPECT_EQ(sent.value(QStringLiteral("coefficient")).toString(), QStringLiteral("01.02.2024"));

    AppSession s;
    s.posGod = QStringLiteral("2024");
    // The server's default carries a time part, which must not show in the form: the last check
    // expects 05.03.2024.
    const QVariantMap defaults{{QStringLiteral("date"), QStringLiteral("2024-03-05T00:00:00")}};
    // Collects the field names in display order, unlike the sorted keys of a shown form. The price
    // source is "list" for each action, so what differs between the answers comes from the action
    // and the list's kind.
    const auto names = [&](const char* action, const QString& listKind = {}) {
        QStringList list;
        for (const QVariant& f : zuvItemOperationFields(QString::fromLatin1(action), defaults, s, {}, QStringLiteral("list"), listKind))
            list.append(f.toMap().value(QStringLiteral("name")).toString());
        return list;
    };
    EXPECT_EQ(names("round_price"), QStringList{"decimals"});
    EXPECT_EQ(names("price_export", QStringLiteral("2")), (QStringList{"coefficient", "mode", "goods_type", "price_date", "price_column"}));
    // Even with the price source "list" this form has no `price_column`. The source is chosen
    // after the form, so the column is asked in a second one.
    EXPECT_EQ(names("level"), (QStringList{"sifra_od", "sifra_do", "as_of", "include_zero_stock"}));
    EXPECT_GT(names("from_stock").size(), 5);
    for (const QVariant& f : zuvItemOperationFields(QStringLiteral("from_stock"), defaults, s, {}, {}, {})) {
        const QVariantMap field = f.toMap();
        const QString name = field.value(QStringLiteral("name")).toString();
        if (name == u"date_from") {
            // The period starts on 1 January of the session's year, here 2024, while `as_of` takes
            // the date from the server's defaults.
            EXPECT_EQ(field.value(QStringLiteral("value")).toString(), QStringLiteral("01.01.2024"));
        } else if (name == u"as_of") {
            EXPECT_EQ(field.value(QStringLiteral("value")).toString(), QStringLiteral("05.03.2024"));
        }
    }
}

TEST(CopyItemChoices, ComeFromTheDefinitionPositionsInTheirOrder)
{
    // Ten characters end just before position 11, the first one looked at. Positions past the end
    // count as not set, whatever the characters before them are.
    EXPECT_TRUE(zuvCopyItemChoices(QStringLiteral("DDDDDDDDDD")).isEmpty());
    QString def(30, u' ');
    // Positions count from 1 and indexes from 0: index 10 is position 11 (discount), 27 is
    // position 28 (second discount) and 18 is position 19 (margin).
    def[10] = u'D';
    def[27] = u'2';
    EXPECT_EQ(zuvCopyItemChoices(def), (ZuvChoiceList{{"RABAT", "Rabat"}, {"RABAT2", "Rabat 2"}}));
    def[18] = u'D';
    // Margin was set last and still comes first, so the order is the function's own.
    EXPECT_EQ(zuvCopyItemChoices(def).first().first, QStringLiteral("MARZA"));
}

TEST_F(ItemOperations, CopyingFieldsAsksForOneAtLeastThenCopiesTheDiscount)
{
    // Twelve characters reach position 11 but neither 19 nor 28, so the form offers the discount
    // alone.
    QString def(12, u' ');
    def[10] = u'D';
    auto task = showZuvCopyItemFields(window.get(), session(), def, 2, document());
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->acceptButton()->text(), QStringLiteral("Kopiraj"));
    // Accepted with nothing ticked. This must bring the message below instead of ending the
    // operation.
    ZUV_WAIT(form->accept());
    ZuvConfirmDialog* none = question();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(textOf(none), QStringLiteral("Označite makar jedno polje za kopiranje."));
    test::press(Qt::Key_Return);

    ASSERT_TRUE(waitFor([&] { return test::dialogContent<ZuvReportParameters>(window.get()) != nullptr; }));
    // After the message the operator is back in a form. It is looked up again, because the earlier
    // pointer may belong to a dialog that has closed.
    form = test::dialogContent<ZuvReportParameters>(window.get());
    auto* rabat = qobject_cast<QAbstractButton*>(form->input(QStringLiteral("RABAT")));
    ASSERT_NE(rabat, nullptr);
    // The box is still clear, so nothing would be copied without the operator's own tick.
    EXPECT_FALSE(rabat->isChecked());
    rabat->setChecked(true);
    test::settle();
    ZUV_WAIT(form->accept());
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    // Item 2 is the source, so 3 − 1 = 2 items are to be changed.
    EXPECT_EQ(textOf(asked), QStringLiteral("Preneti odabrane vrednosti i njihove tipove sa stavke 2 na 2 ostalih stavki?"));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_TRUE(ZUV_WAIT(task));
    // Items 1 and 3 had 0 and take the 5 of item 2.
    EXPECT_EQ(column("rabat"), (QStringList{"5", "5", "5"}));
}

TEST_F(ItemOperations, TheDiscountGoesOntoRabatIIOrComesFromThePartnersScale)
{
    const QString title = QStringLiteral("Raspodela rabata po svim pozicijama (Alt+R)");
    // Trimmed because the refusal names the partner's code without padding. Reading it from the
    // database keeps the expected text right for whichever partner the fixture's document has.
    const QString partner = yearDb().scalar(QStringLiteral("SELECT TRIM(sifpp) FROM rob_dokumenti WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    const struct
    {
        const char* ticked;
        const char* amount;
        QString refusal; // empty when the distribution is applied
    } cases[] = {
        {"second", "2,52", {}},
        // The demo partner has no scale of his own.
        {"scale", "0", QStringLiteral("Partner ") + partner + QStringLiteral(" nema rabatnu skalu.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticked);
        // The first case leaves a rabat II on the items; clearing it gives both cases the same
        // start.
        yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
        auto task = showZuvItemOperation(window.get(), session(), QStringLiteral("discount_amount"), 1, document(), title);
        ZuvReportParameters* form = readyForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->values().keys(), (QStringList{"amount", "scale", "second"}));
        typeInto(form, QStringLiteral("amount"), QString::fromLatin1(c.amount));
        auto* box = qobject_cast<QAbstractButton*>(form->input(QString::fromLatin1(c.ticked)));
        ASSERT_NE(box, nullptr);
        // Ticked with the space bar, as from the keyboard, so the form's reaction to a real key is
        // covered too.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        test::settle();
        EXPECT_TRUE(box->isChecked());
        ZUV_WAIT(form->accept());
        ZuvConfirmDialog* asked = question();
        ASSERT_NE(asked, nullptr);
        // The refusal appears where the question would have been, before any Da, so the case ends
        // here: Enter closes it, the task answers false and the discounts are as before.
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(textOf(asked), c.refusal);
            test::press(Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
            EXPECT_FALSE(ZUV_WAIT(task));
            EXPECT_EQ(column("rabat"), (QStringList{"0", "5", "0"}));
            continue;
        }
        // The title given to the operation heads the question unchanged, including its key hint.
        EXPECT_EQ(textOf(asked), title + QStringLiteral("\nBroj stavki za obradu: 3.\nPotvrdite izvršenje."));
        test::press(Qt::Key_D);
        ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
        EXPECT_TRUE(ZUV_WAIT(task));
        // The items keep their first discount; 2.52 of what it leaves them (20.10, 4.75 and 0.30)
        // lands on rabat II to the cent.
        EXPECT_EQ(column("rabat"), (QStringList{"0", "5", "0"}));
        // The items leave 20.10 + 4.75 + 0.30 = 25.15, of which 2.52 is about 10.02 %. The shares
        // to the cent are 2.01, 0.48 and 0.03, which add up to 2.52. Stored as percentages they
        // are 2.01 / 20.10 = 10.0000, 0.48 / 4.75 = 10.1053 and 0.03 / 0.30 = 10.0000. The value
        // sits in JSON as exact text under "$number"; an item without one reads as ''.
        EXPECT_EQ(column("COALESCE(json_extract(extra, '$.rabat2.\"$number\"'), '')"), (QStringList{"10.0000", "10.1053", "10.0000"}));
    }
    // SetUp() states quantity, price and first discount, so the rabat II is removed here and not
    // left for the next test.
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
}

TEST_F(ItemOperations, TheBarCodeSearchAnswersTheItemOrShowsWhyNot)
{
    // The code is put on the article of item 3 while item 1 is passed as selected, so the right
    // answer cannot come from the selection.
    const QString sifra = yearDb().scalar(QStringLiteral("SELECT sifra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 3"));
    yearDb().execute(QStringLiteral("UPDATE s_roba SET barkod = '8600000000031' WHERE sifra = ?"), {sifra});
    // One code that an item carries and one that none does. The second must end in a message and
    // an empty answer, not in an item number.
    for (const auto& [typed, found] : QList<QPair<QString, std::optional<int>>>{{QStringLiteral("8600000000031"), 3}, {QStringLiteral("999"), std::nullopt}}) {
        auto task = showZuvItemInformation(window.get(), session(), QStringLiteral("barcode"), 1, document(), QStringLiteral("Pretraga po bar kodu"));
        ZuvReportParameters* form = readyForm();
        ASSERT_NE(form, nullptr);
        typeInto(form, QStringLiteral("barcode"), typed);
        ZUV_WAIT(form->accept());
        if (!found) {
            ZuvConfirmDialog* failed = question();
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(textOf(failed), QStringLiteral("U dokumentu nema stavke sa bar kodom 999."));
            // Titled by the search, its one button "Zatvori", which Enter presses.
            EXPECT_EQ(failed->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"))->text(), QStringLiteral("Pretraga po bar kodu"));
            // There is nothing to decide in a failure message, so it has a single button and Enter
            // is enough to leave it.
            ASSERT_EQ(failed->actions().size(), 1);
            EXPECT_EQ(failed->actions().first()->text(), QStringLiteral("Zatvori"));
            test::press(Qt::Key_Return);
        }
        ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
        EXPECT_EQ(ZUV_WAIT(task), found);
    }
}

TEST(ArticleInformationValues, FollowTheirRowsLabel)
{
    const struct
    {
        const char* label;
        QJsonValue value;
        const char* shown;
    } cases[] = {{"Planska cena", 12.5, "12.50000"}, {"Ulaz", 3, "3.000"}, {"Duguje", 1200, "1200.00"}, {"Marža %", 2, "2.00000"},
                 // Exact text past a double's digits, and the places of the row's kind rounded half away from zero.
                 {"Proknjiženo stanje", QJsonObject{{"$number", "12345678901234.567"}}, "12345678901234.567"},
                 {"Planska cena", QJsonObject{{"$number", "99999999999.123456"}}, "99999999999.12346"},
                 {"Ulaz", QJsonObject{{"$number", "0.0005"}}, "0.001"},
                 {"Saldo", QJsonObject{{"$number", "-1234567890123.455"}}, "-1234567890123.46"},
                 {"Planska cena", 0.1 + 0.2, "0.30000"},
                 {"Datum poslednjeg ulaza", "2024-03-05", "05.03.2024"}, {"Naziv", "Brašno", "Brašno"}, {"Naziv", QJsonValue(), ""}};
    // The label decides the format, not the value: 3 under "Ulaz" shows as 3.000 and 2 under
    // "Marža %" as 2.00000. The double 0.1 + 0.2, slightly more than 0.3, shows as 0.30000, and a
    // null shows as an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(zuvArticleValueText(QString::fromUtf8(c.label), c.value), QString::fromUtf8(c.shown)) << c.label;
}

TEST_F(ItemOperations, TheArticlesDataIsShownPerWarehouse)
{
    auto task = showZuvItemInformation(window.get(), session(), QStringLiteral("general_all"), 1, document(),
                                       QStringLiteral("Prikaz generalija artikla"));
    ZuvTable* table = nullptr;
    // The table is there only after the server has answered, so it is looked up by its object name
    // until it appears.
    ASSERT_TRUE(waitFor([&] { return (table = window->findChild<ZuvTable*>(QStringLiteral("robArticleInformationTable"))) != nullptr; }));
    // The table is turned on its side: the first column holds the names of the values, and each
    // warehouse is a column of its own after it.
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("Šifra"));
    EXPECT_TRUE(table->config().columns[1].title.startsWith(QStringLiteral("Magacin: ")));
    // F1 in the grid opens the dialog's own help.
    const std::optional<ZuvHelpTopic> help = ZuvHelpScope::at(table);
    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(help->id(), QStringLiteral("table.article_information"));
    EXPECT_EQ(help->title(), QStringLiteral("Prikaz generalija artikla"));
    test::saveScreenshot(table->window(), QStringLiteral("goods_article_information"));
    table->setFocus();
    // Esc closes the dialog, and only then can the task finish. This action has no item to answer,
    // hence the empty result.
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_FALSE(ZUV_WAIT(task).has_value());
}

TEST_F(ItemOperations, AnOrderFromTheStockListTakesThePickedArticles)
{
    // The officialized retail sale MP 2/2 issued from warehouse 2 early in the year: its articles
    // are short there and proposed for the missing quantity.
    yearDb().execute(QStringLiteral("UPDATE rob_dokumenti SET datum = '2026-01-02' WHERE vrsta = 'MP' AND sifoj = '   2' AND broj = '2'"));
    // One count serves both rounds: the first closes the grid and must leave the document as it
    // was, so the second still starts from it.
    const int before = int(column("kolicina").size());
    for (const bool take : {false, true}) {
        auto task = showZuvItemOperation(window.get(), session(), QStringLiteral("stock_order"), 1, document(),
                                         QStringLiteral("Formiranje porudžbine selekcijom artikala u lager listi"));
        // Accepted once its opening resolve has answered, as the operator can only then.
        ZuvReportParameters* form = readyForm();
        ASSERT_NE(form, nullptr);
        // The period begins on 1 January, so the sale dated 2 January above falls inside it.
        EXPECT_EQ(form->values().value(QStringLiteral("date_from")).toString(), QStringLiteral("01.01.2026"));
        ZUV_WAIT(form->accept());
        ZuvTable* grid = nullptr;
        // The grid is shown after the form's values have gone to the server and the articles have
        // come back, so the test waits until it is visible and not merely created.
        ASSERT_TRUE(waitFor([&] { return (grid = window->findChild<ZuvTable*>(QStringLiteral("robBusinessRowsTable"))) && grid->isVisible(); }));
        ASSERT_GT(grid->displayedCount(), 0);
        EXPECT_EQ(grid->config().columns.last().title, QStringLiteral("Količina porudžbine"));
        const std::optional<ZuvHelpTopic> help = ZuvHelpScope::at(grid);
        ASSERT_TRUE(help.has_value());
        EXPECT_EQ(help->id(), QStringLiteral("table.business_rows"));
        EXPECT_EQ(help->title(), QStringLiteral("Poslovni podaci i izbor artikala za porudžbinu"));
        // In, out, stock and minimum come as exact text and show with the quantity's three places.
        static const QRegularExpression quantityShown(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{3}$"));
        // Inside this loop `column` is the index and hides the fixture's method of that name.
        for (int column = 3; column <= 6; ++column)
            EXPECT_TRUE(quantityShown.match(grid->cellText(0, column)).hasMatch())
                << grid->config().columns[column].title.toStdString() << ": " << grid->cellText(0, column).toStdString();
        if (!take) {
            // Closed with Esc: nothing more goes to the server.
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
            EXPECT_FALSE(ZUV_WAIT(task));
            EXPECT_EQ(int(column("kolicina").size()), before);
            continue;
        }
        test::saveScreenshot(grid->window(), QStringLiteral("goods_stock_order_rows"));
        // The grid sits in a dialog of the same type as the question that follows. The pointer is
        // kept so that the wait below can tell the new dialog from this one.
        auto* rows = test::dialogContent<ZuvConfirmDialog>(window.get());
        ASSERT_NE(rows, nullptr);
        // The last button takes the articles as the grid proposes them; no quantity is edited
        // first.
        test::click(rows->actions().last());
        ZuvConfirmDialog* asked = nullptr;
        ASSERT_TRUE(waitFor([&] { return (asked = test::dialogContent<ZuvConfirmDialog>(window.get())) && asked != rows; }));
        EXPECT_TRUE(textOf(asked).contains(QStringLiteral("Broj stavki za obradu: "))) << textOf(asked).toStdString();
        // Da is found by its text, so the test does not depend on the order of the buttons.
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* b : asked->actions())
            if (b->text() == u"Da")
                yes = b;
        ASSERT_NE(yes, nullptr);
        test::click(yes);
        ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
        EXPECT_TRUE(ZUV_WAIT(task));
        // How many articles are short depends on the fixture's stock, so the test asks for more
        // items and not for a fixed number. SetUp() removes them before the next test.
        EXPECT_GT(int(column("kolicina").size()), before);
    }
}

// In a window narrower than the grid's 1100 the selection stays inside its dialog, its quantity
// column reached by scrolling sideways.
TEST_F(ItemOperations, TheArticleSelectionKeepsInsideANarrowWindow)
{
    // Narrowed before the operation starts, so the dialog is laid out for this width from the
    // beginning.
    window->resize(1000, 760);
    ASSERT_TRUE(waitFor([&] { return window->width() == 1000; }));
    yearDb().execute(QStringLiteral("UPDATE rob_dokumenti SET datum = '2026-01-02' WHERE vrsta = 'MP' AND sifoj = '   2' AND broj = '2'"));
    auto task = showZuvItemOperation(window.get(), session(), QStringLiteral("stock_order"), 1, document(),
                                     QStringLiteral("Formiranje porudžbine selekcijom artikala u lager listi"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    ZUV_WAIT(form->accept());
    ZuvTable* grid = nullptr;
    ASSERT_TRUE(waitFor([&] { return (grid = window->findChild<ZuvTable*>(QStringLiteral("robBusinessRowsTable"))) && grid->isVisible(); }));
    auto* rows = test::dialogContent<ZuvConfirmDialog>(window.get());
    ASSERT_NE(rows, nullptr);
    // The sizes are read after the pending layout work is done; before that they could still be
    // the initial ones.
    test::settle();
    // Both rectangles are mapped to the window, since positions relative to different parents
    // could not be compared.
    const QRect dialog(rows->mapTo(window.get(), QPoint(0, 0)), rows->size());
    const QRect shown(grid->mapTo(window.get(), QPoint(0, 0)), grid->size());
    // At a width of 1000 the dialog's last pixel column may be 960 at most, which keeps a margin
    // on the right.
    EXPECT_LE(dialog.right(), window->width() - 40) << dialog.right();
    EXPECT_TRUE(dialog.contains(shown)) << shown.right() << " > " << dialog.right();
    EXPECT_EQ(grid->height(), 360);
    test::saveScreenshot(window.get(), QStringLiteral("goods_stock_order_rows_narrow"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_FALSE(ZUV_WAIT(task));
}

// The items page offers the operations once they are installed and runs them from its keys.
TEST_F(ItemOperations, TheItemsPageRunsAltLAndReloadsTheChangedItems)
{
    giveItemOperations();
    // Given the window as its parent, the layout becomes the window's own layout and belongs to
    // it; window->layout() below returns it.
    new QVBoxLayout(window.get());
    RobDokument doc;
    doc.vrsta = QStringLiteral("KAL");
    doc.sifoj = QStringLiteral("   2");
    doc.broj = QStringLiteral("1");
    doc.vnal = QStringLiteral("KAL");
    doc.nalog = QStringLiteral("3");
    // The window is the parent and deletes the page, so the test does not.
    auto* page = new RobnoDocumentPage(session(), doc, window.get());
    window->layout()->addWidget(page);
    page->show();
    // Both conditions are needed: a page whose loading failed is no longer loading either, but it
    // has no detail. The page's own error text then explains the failure.
    ASSERT_TRUE(waitFor([&] { return !page->loading() && page->detail().has_value(); })) << page->errorText().toStdString();
    QStringList enabled;
    // The menu lists its entries with a flag each, so a disabled entry is present but not
    // collected here.
    for (const auto& [text, on] : page->itemsMenu())
        if (on)
            enabled.append(text);
    EXPECT_TRUE(enabled.contains(QStringLiteral("Linearna promena cene (Alt+L)")));
    EXPECT_TRUE(enabled.contains(QStringLiteral("Pretraga po bar kodu")));
    // Levelling is off for this KAL document; the tests of the N document further down find it on.
    EXPECT_FALSE(enabled.contains(QStringLiteral("Obračun razlike u ceni (formiranje nivelacije)")));
    EXPECT_FALSE(enabled.contains(QStringLiteral("Kopiranje po svim pozicijama")));

    QWidget* grid = page->findChild<ZuvTable*>();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_L, Qt::AltModifier);
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // The page is busy from the key press until the operation has ended, so also while the form
    // waits for the operator.
    EXPECT_TRUE(page->busy());
    typeInto(form, QStringLiteral("amount"), QStringLiteral("1"));
    ZUV_WAIT(form->accept());
    acceptChoice(QStringLiteral("U odnosu na cenu"));
    ASSERT_NE(question(), nullptr);
    test::press(Qt::Key_D);
    // Not busy is not enough: the applied change makes the page load its items again, and the rows
    // are checked after that.
    ASSERT_TRUE(waitFor([&] { return !page->busy() && !page->loading(); }));
    // The coefficient is left alone and the amount 1 is added to each price: 10.05 + 1 = 11.05,
    // 3.33 + 1 = 4.33 and 0.10 + 1 = 1.10.
    EXPECT_EQ(column("cena"), (QStringList{"11.05", "4.33", "1.10"}));
    EXPECT_EQ(page->detail()->rows.size(), 3);
    // No form, choice or question may be left over the page once the operation is done.
    EXPECT_EQ(test::dialogContent<QWidget>(window.get()), nullptr);
}

} // namespace

namespace {

// The items page of a document of warehouse 3 (the levelling fixture) and its items menu.
class ItemsPageOperations : public ItemOperations
{
protected:
    // This hides the base class's function of the same name, so it has to call it, and first,
    // because the levelling data goes onto the server started there. The data is seeded once for
    // the whole suite; a test that changes it leaves the change to the next.
    static void SetUpTestSuite()
    {
        ItemOperations::SetUpTestSuite();
        test::seedLevelling(*s_server);
    }
    // Opens the page in the window and waits for its items. A function that returns a value cannot
    // use ASSERT, so the page is returned even when loading failed; the callers check detail()
    // before going on.
    RobnoDocumentPage* openPage(const char* vrsta, const char* sifoj, const char* broj, const char* vnal, const char* nalog)
    {
        giveItemOperations();
        new QVBoxLayout(window.get());
        RobDokument doc;
        doc.vrsta = QString::fromLatin1(vrsta);
        doc.sifoj = QString::fromLatin1(sifoj);
        doc.broj = QString::fromLatin1(broj);
        doc.vnal = QString::fromLatin1(vnal);
        doc.nalog = QString::fromLatin1(nalog);
        auto* page = new RobnoDocumentPage(session(), doc, window.get());
        window->layout()->addWidget(page);
        page->show();
        waitFor([&] { return !page->loading() && page->detail().has_value(); });
        return page;
    }
    // Opens the items menu and takes its entry with the keyboard: the arrows down to it, then Enter.
    static void runFromMenu(RobnoDocumentPage* page, const QString& entry)
    {
        test::click(page->itemsMenuButton());
        ZuvTableMenu* menu = nullptr;
        // The menu opens after the click has been handled, so it is polled until it is active and
        // visible.
        ASSERT_TRUE(waitFor([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }));
        const ZuvTableMenuItem* wanted = nullptr;
        for (const ZuvTableMenuItem* item : menu->items())
            if (item->options().text == entry)
                wanted = item;
        ASSERT_NE(wanted, nullptr) << entry.toStdString();
        ASSERT_TRUE(wanted->isEntryEnabled()) << entry.toStdString();
        // Answers the text of the entry with the focus, or an empty text when the focus is on
        // something else, which no entry searched for here equals.
        const auto focusedEntry = [] {
            auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
            return item ? item->options().text : QString();
        };
        // The first Down goes to the menu itself and brings the focus to an entry; the later ones
        // go to whichever widget has the focus then.
        QTest::keyClick(menu, Qt::Key_Down);
        // At most as many steps as there are entries, so an entry that the arrows cannot reach
        // ends in the failed check below and not in an endless loop.
        for (int i = 0; i < menu->items().size() && focusedEntry() != entry; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(focusedEntry(), entry);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        test::settle();
    }
    // Picks `code` in the one-question choice on top by typing its first letters.
    void pickChoice(const QString& expectedTitle, const QString& typed, const QString& code)
    {
        // The question before this one may still be closing.
        ZuvSetParamI* choice = nullptr;
        // Two choices of the same type can follow each other, so the type alone does not tell
        // which one is on top. The dialog is looked up anew at each poll and accepted only once
        // its form is ready and a label carries the expected title.
        const auto titled = [&] {
            choice = test::dialogContent<ZuvSetParamI>(window.get());
            if (!choice || !choice->form() || !choice->form()->acceptButton()->isEnabled())
                return false;
            for (QLabel* l : choice->findChildren<QLabel*>())
                if (l->text() == expectedTitle)
                    return true;
            return false;
        };
        ASSERT_TRUE(waitFor(titled)) << expectedTitle.toStdString();
        auto* field = choice->findChild<ZuvParameterChoiceField*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Space opens the field's list, and the typing below goes to that list and not to the
        // field.
        QTest::keyClick(field, Qt::Key_Space);
        test::settle();
        ZuvParameterChoiceList* list = ZuvParameterChoiceList::active();
        ASSERT_NE(list, nullptr);
        QTest::keyClicks(list, typed);
        QTest::keyPress(list, Qt::Key_Return);
        QTest::keyRelease(list, Qt::Key_Return);
        test::settle();
        // The field's value is the code, not the label shown, and it is checked before the choice
        // is accepted so that a wrong pick is reported here.
        ASSERT_EQ(field->value(), std::optional<QString>(code));
        ZUV_WAIT(choice->form()->accept());
    }
};

TEST_F(ItemsPageOperations, ALevellingDocumentGetsItsStockAtTheLastReceiptsPrice)
{
    RobnoDocumentPage* page = openPage("N", "   3", "1", "KAL", "90");
    ASSERT_TRUE(page->detail().has_value()) << page->errorText().toStdString();
    runFromMenu(page, QStringLiteral("Obračun razlike u ceni (formiranje nivelacije)"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->values().keys(), (QStringList{"as_of", "include_zero_stock", "sifra_do", "sifra_od"}));
    EXPECT_EQ(form->values().value(QStringLiteral("as_of")).toString(), QStringLiteral("30.06.2026"));
    test::saveScreenshot(form, QStringLiteral("goods_levelling_form"));
    ZUV_WAIT(form->accept());
    // The last receipt's price is offered first.
    acceptChoice(QStringLiteral("Izravnanje knjigovodstvene cene na cenu"));
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked), QStringLiteral("Obračun razlike u ceni (formiranje nivelacije)\nBroj stavki za obradu: 2.\nPotvrdite izvršenje."));
    test::saveScreenshot(asked, QStringLiteral("goods_levelling_question"));
    test::press(Qt::Key_D);
    // The new items reach the page by its reload, so the wait also asks for the two rows before
    // the database is compared.
    ASSERT_TRUE(waitFor([&] { return !page->busy() && !page->loading() && page->detail()->rows.size() == 2; }));
    // 12 worth 1230.00 brought to 106.00, 4 worth 180.00 to 50.00.
    EXPECT_EQ(test::levellingItems(*s_server), (QList<QStringList>{{"9001", "12.000", "106.00", "102.50", "42.00"},
                                                                   {"9002", "4.000", "50.00", "45.00", "20.00"}}));
}

TEST_F(ItemsPageOperations, ALevellingToAPriceListAsksItsColumnInASecondForm)
{
    // SetUp() does not touch this document, so the items that the levelling test before may have
    // stored are deleted here.
    yearDb().execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'N' AND sifoj = '   3' AND broj = '1'"));
    // Prices of a warehouse's list lie in pos_prices under its padded number, here '   3' for the
    // list MP3. Article 9001 alone gets a price here, and the question then counts one item.
    yearDb().execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) VALUES('   3', '9001', '120.00')"));
    RobnoDocumentPage* page = openPage("N", "   3", "1", "KAL", "90");
    ASSERT_TRUE(page->detail().has_value()) << page->errorText().toStdString();
    runFromMenu(page, QStringLiteral("Obračun razlike u ceni (formiranje nivelacije)"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    ZUV_WAIT(form->accept());
    // Typing "li" is enough to reach the entry, whose code is "list". This choice makes the
    // operation ask for the list and then for its price column.
    pickChoice(QStringLiteral("Izravnanje knjigovodstvene cene na cenu"), QStringLiteral("li"), QStringLiteral("list"));
    pickChoice(QStringLiteral("Cenovnik"), QStringLiteral("MP3"), QStringLiteral("MP3"));
    ZuvReportParameters* second = nullptr;
    // The second form has the same type as the first, so a form counts only when it is not the one
    // already accepted.
    ASSERT_TRUE(waitFor([&] { return (second = test::dialogContent<ZuvReportParameters>(window.get())) != nullptr && second != form; }));
    EXPECT_EQ(second->values().keys(), QStringList{"price_column"});
    EXPECT_EQ(second->text(QStringLiteral("price_column")), QStringLiteral("0"));
    test::saveScreenshot(second, QStringLiteral("goods_levelling_price_form"));
    ZUV_WAIT(second->accept());
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(textOf(asked).contains(QStringLiteral("Broj stavki za obradu: 1.")));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return !page->busy() && !page->loading() && page->detail()->rows.size() == 1; }));
    // 12 × 120.00 = 1440.00 against the book value 1230.00 gives the difference 210.00.
    EXPECT_EQ(test::levellingItems(*s_server), (QList<QStringList>{{"9001", "12.000", "120.00", "102.50", "210.00"}}));
}

TEST_F(ItemsPageOperations, AnOfficializedDocumentStillExportsItsPrices)
{
    // Receipt KAL 1/1 of the officialized order KAL/1.
    RobnoDocumentPage* page = openPage("KAL", "   1", "1", "KAL", "1");
    ASSERT_TRUE(page->detail().has_value()) << page->errorText().toStdString();
    QStringList enabled;
    for (const auto& [text, on] : page->itemsMenu())
        if (on)
            enabled.append(text);
    // The price change is off for this document while the export stays on: the export writes to
    // the price list and leaves the document's own items alone.
    EXPECT_FALSE(enabled.contains(QStringLiteral("Linearna promena cene (Alt+L)")));
    runFromMenu(page, QStringLiteral("Eksportovanje cena u cenovnik"));
    pickChoice(QStringLiteral("Cenovnik"), QStringLiteral("MP2"), QStringLiteral("MP2"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // Accepted with its preset values, which pass the prices on unchanged; the last check relies
    // on this when it compares them for equality.
    ZUV_WAIT(form->accept());
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked), QStringLiteral("Eksportovanje cena u cenovnik\nBroj stavki za obradu: 6.\nPotvrdite izvršenje."));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return !page->busy() && !page->loading(); }));
    // Counts the items whose article now has exactly the item's price in the list of warehouse 2.
    // All 6 items of the preview must be found. The article codes are trimmed on both sides so
    // that padding in one table does not lose a match.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM rob_stavke s JOIN pos_prices p ON p.sifoj = '   2' AND TRIM(p.sifra) = TRIM(s.sifra) "
                                             "AND p.cena = s.cena WHERE s.vrsta = 'KAL' AND s.sifoj = '   1' AND s.broj = '1'")),
              QStringLiteral("6"));
}

} // namespace
