// The e-invoice window's header as an operator meets it: the product's logo, the demo mark and the
// key warning, over the real zuv_server and the real local database.

#include "erac/window/erac_home_page_test_fixture.h"

#include "erac/window/erac_window_support.h"
#include "testing/zuv_wait.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QUrl>

using namespace zuv;
using namespace zuv::erac_window_test;
using zuv::test::ZuvServerProcess;

namespace {

// Writes one setting of the demo firm under "erac" by a direct HTTP POST, so a test can prepare
// the firm's state before the page opens and reads it. The ASSERT needs a void function and
// returns only from this helper: a failed write marks the test as failed, but the calling test
// goes on.
void postSetting(const ZuvServerProcess& server, const QString& token, const char* key, const QString& value)
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/settings/set?firm_id=%1&pos_god=2025").arg(ZuvServerProcess::demoFirmId()));
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
    r.body = QJsonDocument(QJsonObject{{"apl", "erac"}, {"kljuc", key}, {"vrednost", value}}).toJson(QJsonDocument::Compact);
    ASSERT_EQ(server::HttpClient::perform(r).status, 200);
}

} // namespace

// The header opens with the product logo, fitted into its 108 by 48 box, left of the title.
TEST_F(EracWindowTest, TheHeaderCarriesTheProductLogo)
{
    open();
    QLabel* logo = visible<QLabel>(QStringLiteral("eracLogo"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(108, 48));
    ASSERT_FALSE(logo->pixmap().isNull());
    // The size is measured in device-independent pixels, so a 216 by 96 pixmap with a pixel ratio
    // of 2 counts as 108 by 48 and the check holds on any screen scale.
    const QSizeF drawn = logo->pixmap().deviceIndependentSize();
    EXPECT_LE(drawn.width(), 108.5);
    EXPECT_LE(drawn.height(), 48.5);
    // At least one side must fill the box, which rules out a logo drawn too small. A 2:1 picture,
    // for example, would come out as 96 by 48: the width is 12 short, but the height fits.
    EXPECT_TRUE(qAbs(drawn.width() - 108) < 1 || qAbs(drawn.height() - 48) < 1) << drawn.width() << "x" << drawn.height();
    // Something of it is drawn, not a clear picture.
    const QImage image = logo->pixmap().toImage();
    // Both loops stop at the first pixel that is not fully transparent; a pixmap can be non-null
    // and still show nothing.
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(inked);
    QLabel* title = nullptr;
    for (QLabel* l : logo->parentWidget()->findChildren<QLabel*>())
        if (l->text() == u"eRačuni")
            title = l;
    ASSERT_TRUE(title);
    EXPECT_LT(logo->geometry().right(), title->geometry().left());
    test::saveScreenshot(logo->parentWidget(), QStringLiteral("erac_header_logo"));
}

TEST_F(EracWindowTest, TheDemoMarkAndTheKeyWarningFollowTheFirmsSettings)
{
    const QString token = session().token;
    // The spaces around the value are deliberate: the mark must appear although the stored text is
    // not exactly "DA". Both settings have to be written before open(), because the page asks for
    // them while it loads.
    postSetting(*m_server, token, "erac_demo", QStringLiteral(" DA "));
    postSetting(*m_server, token, "api_key_company_pib", QStringLiteral("109999999"));
    open();
    // The flag arrives by a coroutine after the page is shown, so it is waited for before the mark
    // is looked up.
    ASSERT_TRUE(waitUntil([this] { return m_page->eracDemo(); }));
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("eracDemoMark")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracDemoMark"))->text(), QStringLiteral("   (Demo)"));
    QLabel* banner = nullptr;
    // The lambda stores what it finds in the outer pointer, so the banner that ended the wait is
    // the one whose text is checked next.
    ASSERT_TRUE(waitUntil([&] { return (banner = visible<QLabel>(QStringLiteral("serviceKeyStatusBanner"))) != nullptr; }));
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("API ključ za eRačune pripada drugoj firmi (PIB 109999999)"))) << banner->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_demo_key_warning"));
}

// Firm "99999" matches no row and takes the first row's "0", so it is not demo; firm "2" likewise
// takes the only row's "yes" and is. The number 1 and the JSON true count as well as text, while
// "2", a missing field and an empty list give false.
TEST(EracDemoMark, TheFirmsOwnRowDecidesElseTheFirst)
{
    // The second row pads both its id and its value with spaces, so finding "00123" there shows
    // that neither comparison is an exact one.
    const QList<QJsonObject> firms{{{"firm_id", "00001"}, {"erac_demo", "0"}}, {{"firm_id", " 00123 "}, {"erac_demo", " DA "}}};
    const struct
    {
        QList<QJsonObject> rows;
        const char* firm;
        bool demo;
    } cases[] = {
        {firms, "00123", true},
        {firms, "00001", false},
        {firms, "99999", false}, // the first row
        {{{{"firm_id", "1"}, {"erac_demo", "2"}}}, "1", false},
        {{{{"firm_id", "1"}}}, "1", false},
        {{}, "1", false},
        {{{{"firm_id", "1"}, {"erac_demo", "yes"}}}, "2", true},
        {{{{"firm_id", "1"}, {"erac_demo", 1}}}, "1", true},
        {{{{"firm_id", "1"}, {"erac_demo", true}}}, "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EracHomePage::eracDemoOf(c.rows, QString::fromLatin1(c.firm)), c.demo) << c.firm;
}

TEST_F(EracWindowTest, TheKeyWarningShowsOnlyAConfirmedMismatchAndAFailedCheckChangesNothing)
{
    ServiceKeyStatusBanner banner(session(), QStringLiteral("ERAC"), m_window.get());
    m_window->layout()->addWidget(&banner);
    // The banner starts its first check by itself. That one has to end before the steps, or its
    // answer could mix with theirs.
    ASSERT_TRUE(waitUntil([&] { return banner.checks() == 1 && !banner.loading(); }));
    EXPECT_FALSE(banner.isVisible()) << "the demo firm's key is its own";
    // The order of the steps matters, since each starts from what the last one left. The first
    // shows a warning, and the next three are failures or unusable replies that must keep it. A
    // usable reply that is no confirmed mismatch, such as "confirmed" as a string, another code or
    // no message, hides it.
    const struct
    {
        int status;
        const char* body;
        const char* shown; // nullptr: hidden
    } steps[] = {
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Ključ pripada drugoj firmi."})", "Ključ pripada drugoj firmi."},
        {200, R"({"ok":false,"detail":"x"})", "Ključ pripada drugoj firmi."},
        {500, R"({"detail":"pao"})", "Ključ pripada drugoj firmi."},
        {200, R"([1,2])", "Ključ pripada drugoj firmi."},
        {200, R"({"ok":true,"confirmed":"true","code":"API_KEY_COMPANY_MISMATCH","message":"m"})", nullptr},
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Drugi tekst."})", "Drugi tekst."},
        {200, R"({"ok":true,"confirmed":true,"code":"OTHER","message":"m"})", nullptr},
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Treći."})", "Treći."},
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH"})", nullptr},
    };
    for (const auto& s : steps) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/firm/service-key-status"), s.status, s.body);
        // The count is read before refresh() because a check is counted when it starts, not when
        // it is answered; the wait therefore also needs loading() to be false.
        const int before = banner.checks();
        banner.refresh();
        ASSERT_TRUE(waitUntil([&] { return banner.checks() == before + 1 && !banner.loading(); })) << s.body;
        EXPECT_EQ(banner.isVisible(), s.shown != nullptr) << s.body;
        if (s.shown) {
            EXPECT_EQ(banner.text(), QString::fromUtf8(s.shown)) << s.body;
        }
    }
}

TEST_F(EracWindowTest, AKeyWarningAnsweredAfterTheServiceChangedIsDropped)
{
    ServiceKeyStatusBanner banner(session(), QStringLiteral("ERAC"), m_window.get());
    m_window->layout()->addWidget(&banner);
    // With the first check finished the count stands at 1, so refresh() makes it 2 and
    // reconfigure() makes it 3.
    ASSERT_TRUE(waitUntil([&] { return banner.checks() == 1 && !banner.loading(); }));
    // The next check is answered late with a mismatch; meanwhile the page asks about e-dispatch,
    // whose key nothing is known about.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/firm/service-key-status"), 200,
                           R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Kasni odgovor."})", "application/json", 700);
    banner.refresh();
    // The old request must still be on its way here, otherwise no late reply would be left to
    // drop.
    ASSERT_TRUE(banner.loading());
    banner.reconfigure(session(), QStringLiteral("ZEVA"));
    EXPECT_EQ(banner.checks(), 3) << "the new service is asked at once";
    ASSERT_TRUE(waitUntil([&] { return !banner.loading(); }));
    // This wait is meant to run out: its 1500 ms outlast the 700 ms delay, so the late answer has
    // had time to arrive and would have shown the banner.
    EXPECT_FALSE(waitUntil([&] { return banner.isVisible(); }, 1500)) << "the late reply belongs to the old service";
    server::test::clearFaults(m_server->url());
}

// In a desktop window of 690 on a 1366 x 768 screen the header keeps its title whole beside the
// logo; only the firm line gives way, cut with an ellipsis.
TEST_F(EracWindowTest, InANarrowWindowTheHeaderKeepsItsTitleWhole)
{
    // The window is narrowed before the page opens, so the header is laid out at this width from
    // the start.
    m_window->resize(690, 600);
    open();
    QLabel* logo = visible<QLabel>(QStringLiteral("eracLogo"));
    ASSERT_TRUE(logo);
    QWidget* header = logo->parentWidget();
    QLabel* title = nullptr;
    for (QLabel* l : header->findChildren<QLabel*>())
        if (l->text() == u"eRačuni")
            title = l;
    ASSERT_TRUE(title);
    // Layout settles only as events are processed, so the sizes below are read once the header has
    // really shrunk to the window.
    ASSERT_TRUE(waitUntil([&] { return header->width() <= 690 && title->isVisible(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_header_narrow"));
    // The advance is the width the whole text needs in the label's own font; a narrower label
    // would cut it.
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    EXPECT_GE(title->height(), title->fontMetrics().height());
    EXPECT_LE(title->geometry().bottom(), header->contentsRect().bottom());
    QWidget* firm = header->findChild<QWidget*>(QStringLiteral("eracFirmLine"));
    ASSERT_TRUE(firm);
    EXPECT_LE(firm->geometry().right(), header->contentsRect().right());
}
