// The code fields of the partner report pages as a user meets them: F2 opens the code list with
// only the codes on offer, a row taken by Enter is the page's choice, a code typed that is not on
// offer is refused by opening the list again, and the representative is picked the same way.

#include "finance/partner_reports/fin_partner_page_test_support.h"
#include "finance/partner_reports/fin_partner_report_page.h"
#include "finance/partner_reports/fin_potrazivanja_obaveze_page.h"
#include "finance/partner_reports/fin_rekapitulacija_partnera_page.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "ui/desktop/zuv_inner_window_frame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace zuv;

namespace {

using test::waitFor;

class PartnerCodeFields : public test::PartnerPageSuite
{
protected:
    ZuvSifarnikRowsDialog* openedPicker() { return test::openedPicker(m_window.get()); }
    // The picker's rows by their codes.
    static QStringList pickerCodes(ZuvSifarnikRowsDialog* picker)
    {
        QStringList codes;
        for (int i = 0; i < picker->visibleCount(); ++i)
            codes << picker->lineOf(i).trimmed().section(u' ', 0, 0);
        return codes;
    }
    // F2 in the field, the code searched and its row taken by Enter.
    bool pickByF2(FinCodeChoice* field, const QString& code)
    {
        field->edit()->setFocus();
        QTest::keyClick(field->edit(), Qt::Key_F2);
        ZuvSifarnikRowsDialog* picker = openedPicker();
        if (!picker)
            return false;
        picker->searchField()->setFocus();
        QTest::keyClicks(picker->searchField(), code);
        const auto onCode = [&] { return picker->lineOf(picker->selectedIndex()).trimmed().section(u' ', 0, 0) == code; };
        if (!waitFor([&] { return picker->visibleCount() >= 1; }))
            return false;
        for (int i = 0; i < picker->visibleCount() && !onCode(); ++i)
            test::press(Qt::Key_Down);
        if (!onCode()) {
            ADD_FAILURE() << "no row " << code.toStdString() << " in " << pickerCodes(picker).join(u',').toStdString();
            return false;
        }
        // Enter in the search field goes to the list; Enter there takes the row.
        QPointer<ZuvSifarnikRowsDialog> open(picker);
        test::press(Qt::Key_Return);
        if (open && open->isVisible())
            test::press(Qt::Key_Return);
        const bool taken = waitFor([field, code] { return field->code() == code && field->edit()->text() == code; });
        EXPECT_TRUE(taken) << field->code().toStdString() << " / " << field->edit()->text().toStdString();
        return taken;
    }
};

// On each of the three pages "Konto" is a code field on "s_kp": its F2 offers the page's accounts
// only, the account taken is what the request sends; a code not on offer typed and Enter opens the
// list again, and closing it keeps the account chosen.
TEST_F(PartnerCodeFields, TheAccountIsPickedByF2FromTheAccountsOnOfferOnEveryPage)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_kp", "s_pp", "s_kom"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    struct Case
    {
        const char* name;
        std::function<FinPartnerAccountPage*(const AppSession&)> make;
        std::function<QString(FinPartnerAccountPage*)> sentKonto;
    };
    const auto konto = [](const server::JsonFields& fields) {
        for (const auto& [key, value] : fields)
            if (key == u"konto")
                return value.toString();
        return QString();
    };
    const Case cases[] = {
        {"Potraživanja i obaveze", [](const AppSession& s) { return new FinPotrazivanjaObavezePage(s, {}); },
         [konto](FinPartnerAccountPage* p) { return konto(static_cast<FinPotrazivanjaObavezePage*>(p)->request()); }},
        {"Rekapitulacija partnera", [](const AppSession& s) { return new FinRekapitulacijaPartneraPage(s); },
         [konto](FinPartnerAccountPage* p) { return konto(static_cast<FinRekapitulacijaPartneraPage*>(p)->request()); }},
        {"Pregled obaveza po ročištima", [](const AppSession& s) { return new FinPartnerReportPage(s, QStringLiteral("fin.pro_o")); },
         [konto](FinPartnerAccountPage* p) { return konto(static_cast<FinPartnerReportPage*>(p)->request()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = place(c.make(m_session));
        FinCodeChoice* field = p->kontoBox();
        // What the user sees: the label over an outlined line with the code list's button.
        EXPECT_EQ(field->selector()->field()->label()->text(), QStringLiteral("Konto"));
        EXPECT_TRUE(field->selector()->field()->button()->isVisible());
        EXPECT_EQ(field->selector()->field()->button()->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
        ASSERT_TRUE(field->offers(QStringLiteral("2040")));

        field->edit()->setFocus();
        QTest::keyClick(field->edit(), Qt::Key_F2);
        QPointer<ZuvSifarnikRowsDialog> picker = openedPicker();
        ASSERT_NE(picker, nullptr);
        QStringList offered;
        for (const FinCode& k : field->codes())
            offered << k.sifra.trimmed();
        QStringList listed = pickerCodes(picker);
        std::sort(offered.begin(), offered.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, offered) << "the list holds only the accounts on offer";
        test::press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !picker || !picker->isVisible(); }));
        EXPECT_FALSE(field->hasChoice());

        ASSERT_TRUE(pickByF2(field, QStringLiteral("2040")));
        EXPECT_EQ(c.sentKonto(p), QStringLiteral("2040"));

        // An account not on offer: Enter opens the list again; Esc leaves the choice as it was.
        field->edit()->setFocus();
        field->edit()->selectAll();
        QTest::keyClicks(field->edit(), QStringLiteral("9999"));
        QTest::keyClick(field->edit(), Qt::Key_Return);
        picker = openedPicker();
        ASSERT_NE(picker, nullptr) << "a code not on offer is refused";
        test::press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !picker || !picker->isVisible(); }));
        EXPECT_EQ(field->code(), QStringLiteral("2040"));
        EXPECT_EQ(c.sentKonto(p), QStringLiteral("2040"));
        delete p;
    }
}

// "Komercijalista" is a code field on "s_kom": a representative picked by F2 narrows the accounts
// on offer to his, and the emptied field offers every partner account again.
TEST_F(PartnerCodeFields, TheRepresentativeIsPickedByF2AndNarrowsTheAccountsOnOffer)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_kp", "s_kom"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    auto* p = place(new FinPotrazivanjaObavezePage(m_session, {}));
    FinCodeChoice* komer = p->komerBox();
    ASSERT_TRUE(komer->isVisible()) << "the demo firm has representatives";
    EXPECT_EQ(komer->selector()->field()->label()->text(), QStringLiteral("Komercijalista"));
    EXPECT_TRUE(komer->edit()->isEnabled());
    EXPECT_EQ(komer->edit()->text(), QString());
    ASSERT_FALSE(komer->codes().isEmpty());
    const qsizetype every = p->kontoBox()->codes().size();
    const QString first = komer->codes().first().sifra.trimmed();
    ASSERT_TRUE(pickByF2(komer, first));
    ASSERT_TRUE(waitFor([&] { return p->kontoBox()->codes().size() < every && p->kontoBox()->choiceEnabled(); }))
        << p->kontoBox()->codes().size() << " of " << every;
    ASSERT_TRUE(test::chooseCode(komer, QString()));
    ASSERT_TRUE(waitFor([&] { return p->kontoBox()->codes().size() == every; }));
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_partner_code_fields"));
}

// Esc in the account field closes the page, as it does anywhere in it: the code field leaves the
// key to the page.
TEST_F(PartnerCodeFields, EscInTheAccountFieldClosesThePage)
{
    const std::function<FinPartnerAccountPage*(const AppSession&)> makers[] = {
        [](const AppSession& s) { return new FinPotrazivanjaObavezePage(s, {}); },
        [](const AppSession& s) { return new FinPartnerReportPage(s, QStringLiteral("fin.pro_o")); },
    };
    for (const auto& make : makers) {
        auto* frame = new ZuvInnerWindowFrame(QStringLiteral("fin.obaveze"), QStringLiteral("Izveštaj"), true, zuvReportDesktopSession(m_session),
                                              m_window.get());
        frame->setGeometry(0, 0, 1200, 800);
        frame->show();
        QPointer<FinPartnerAccountPage> p = make(m_session);
        frame->navigator()->push(p);
        ASSERT_TRUE(waitFor([p] { return p && p->isVisible() && p->startLoaded() && !p->loading(); }));
        p->kontoBox()->edit()->setFocus();
        ASSERT_TRUE(waitFor([p] { return p->kontoBox()->edit()->hasFocus(); }));
        QTest::keyClick(p->kontoBox()->edit(), Qt::Key_Escape);
        EXPECT_TRUE(waitFor([p] { return !p || !p->isVisible(); }));
        delete frame;
    }
}

} // namespace
