/*
 * Checks that the legacy data source can read the application's real LocalDb through
 * ZuvAppLocalDatabase. Each test starts with firm 00123 and year 2025 newly opened and a few rows
 * inserted by hand. A query goes from ZuvLsqlData through the adapter to the database and comes
 * back as records, typed by the schema text in kIni. LocalDb is a single shared instance, so the
 * fixture closes it both before and after a test.
 */
#include "app/local_db/zuv_app_local_database.h"

#include "legacy/data/data_test_support.h"
#include "legacy/data/lsql_data.h"
#include "testing/zuv_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

const char kIni[] = "[TABLE]\nTABLE=S_ROBA\nSTRUC={{\"SIFRA\",\"C\",13,0},{\"NAZIV\",\"C\",40,0},{\"CENA\",\"N\",15,2}}\n"
                    "INDEX={\"SIFRA\"}\n"
                    "[TABLE]\nTABLE=ERAC\nSTRUC={{\"AUTO\",\"N\",10,0},{\"ID\",\"C\",40,0}}\nINDEX={\"ID\"}\n"
                    "[TABLE]\nTABLE=S_KP\nSTRUC={{\"SIFRA\",\"C\",10,0}}\nINDEX={\"SIFRA\"}\n";

// USE_LSQL's source over the application's real local database of a firm and year.
class AppLocalDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before init, so that a path built from LOCALAPPDATA leads into the test's own
        // folder.
        m_env = std::make_unique<test::ScopedEnv>("LOCALAPPDATA", m_dir.path());
        // Each step is waited for because the next one relies on it: close, forget the old
        // schemas, remember this one, open, insert.
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        LocalDb::instance().rememberServerSchema(QStringLiteral("00123"), QString::fromLatin1(kIni));
        LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
        LocalDb::instance()
            .run([](sql::Database& db) {
                db.execute(QStringLiteral("INSERT INTO s_roba(sifra, naziv, cena) VALUES('1','Šećer','12.50'),('2','So','3')"));
                db.execute(QStringLiteral("INSERT INTO erac(auto, id, raw_json) VALUES('7','X1','{\"pib\":\"100\"}')"));
                db.execute(QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto, box, raw_json) "
                                          "VALUES('00123','2025','3','IN','{}'),('00999','2025','4','IN','{}')"));
            })
            .waitForFinished();
    }
    void TearDown() override { LocalDb::instance().close().waitForFinished(); }

    ZuvLsqlData source()
    {
        return ZuvLsqlData(m_db, QStringLiteral("00123"), QStringLiteral("2025"), ZuvSchema::fromText(QString::fromLatin1(kIni)),
                           std::make_shared<ZuvPreloadedTables>());
    }

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the environment override ends while the
    // folder still exists.
    std::unique_ptr<test::ScopedEnv> m_env;
    ZuvAppLocalDatabase m_db;
};

TEST_F(AppLocalDatabaseTest, ReadsCodeListsAndRegistersOfTheOpenFirm)
{
    ZuvLsqlData lsql = source();
    // Prices are stored as text but must compare as numbers: 12.50 is above 5 and 3 is not, so one
    // row stays. Compared as text, "12.50" would sort before "5" and nothing would match.
    const auto rows = lsql.select(QStringLiteral("S_ROBA"), {{QStringLiteral("CENA >"), ZuvNumber::fromInt(5)}}, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->find(u"NAZIV")->text(), QStringLiteral("Šećer"));
    EXPECT_EQ(rows[0]->find(u"CENA")->number(), ZuvNumber::parse(u"12.5"));
    const auto erac = lsql.dictionary(QStringLiteral("ERAC"));
    ASSERT_EQ(erac.size(), 1u);
    // PIB is no column of ERAC in the schema; its value comes out of the row's raw_json.
    EXPECT_EQ(erac[0]->find(u"PIB")->text(), QStringLiteral("100"));
    EXPECT_EQ(erac[0]->find(u"AUTO")->number(), ZuvNumber::fromInt(7));
}

TEST_F(AppLocalDatabaseTest, AReopenedDatabaseIsRefused)
{
    ZuvLsqlData lsql = source();
    LocalDb::instance().close().waitForFinished();
    // Firm and year are the same as before, so isOpenFor still agrees; only the count of openings
    // in openIdentity tells the two databases apart.
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    EXPECT_EQ(errorOf([&] { lsql.dictionary(QStringLiteral("S_ROBA")); }),
              QStringLiteral("USE_LSQL: promenjena registracija, firma ili godina"));
}

} // namespace
} // namespace zuv
