/*
 * Pins down what callers of the global variable store rely on: which rows it accepts, how keys are
 * normalised, when the counter moves and when listeners run. The store is static and shared by the
 * whole process, so the fixture empties it around the tests, and they compare the counter with a
 * value read beforehand instead of a fixed number.
 */
#include "app/server/zuv_global_variables.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {
// The token has a "Bearer " prefix and the server two trailing slashes, so tests that use this key
// also pass through the normalising.
QString key()
{
    return ZuvGlobalVariables::key(QStringLiteral("Bearer tok"), QStringLiteral("http://srv//"), QStringLiteral("00123"),
                                   QStringLiteral("2026"));
}
class ZuvGlobalVariablesTest : public testing::Test
{
protected:
    // The counter isn't reset here: a clear counts as a change itself.
    void SetUp() override { ZuvGlobalVariables::clear(); }
    void TearDown() override { ZuvGlobalVariables::clear(); }
};
} // namespace

TEST_F(ZuvGlobalVariablesTest, AnUpdateBeforeTheRowIsLoadedChangesNothing)
{
    const int before = ZuvGlobalVariables::changeCounter();
    ZuvGlobalVariables::update(key(), {{QStringLiteral("gz_br_ppp"), QStringLiteral("3")}});
    EXPECT_FALSE(ZuvGlobalVariables::read(key()).has_value()) << "no partial row stands in for the firm's";
    EXPECT_EQ(ZuvGlobalVariables::changeCounter(), before);

    // The row goes in with lower-case names and is expected back in upper case, so readers need
    // one spelling.
    ZuvGlobalVariables::replace(key(), {{QStringLiteral("id"), QStringLiteral("*")}, {QStringLiteral("gsw_num_pp"), QStringLiteral("N")}});
    ZuvGlobalVariables::update(key(), {{QStringLiteral("gz_br_ppp"), QStringLiteral("3")}});
    const std::optional<QVariantMap> row = ZuvGlobalVariables::read(key());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, (QVariantMap{{QStringLiteral("ID"), QStringLiteral("*")},
                                 {QStringLiteral("GSW_NUM_PP"), QStringLiteral("N")},
                                 {QStringLiteral("GZ_BR_PPP"), QStringLiteral("3")}}));
    // One step for the replace and one for the update that found its row; the earlier update added
    // none.
    EXPECT_EQ(ZuvGlobalVariables::changeCounter(), before + 2);
}

TEST_F(ZuvGlobalVariablesTest, OnlyTheBasicRowIsStoredAndTheKeyIgnoresBearerAndSlashes)
{
    ZuvGlobalVariables::replace(key(), {{QStringLiteral("id"), QStringLiteral("*")}, {QStringLiteral("GNAZIV"), QStringLiteral("A")}});
    // The ID is neither trimmed nor matched as a pattern, so a leading space or a second star is
    // enough for a refusal.
    for (const char* id : {" *", "**"})
        EXPECT_THROW(ZuvGlobalVariables::replace(key(), {{QStringLiteral("ID"), QString::fromLatin1(id)}}), AppError) << id;
    // Only the text "*" in the first ID of the row makes it the basic row.
    EXPECT_THROW(ZuvGlobalVariables::replace(key(), {{QStringLiteral("ID"), QByteArray("*")}}), AppError);
    // QVariantMap sorts its keys and "ID" comes before "id", so the first ID met is "1" and the
    // later "*" doesn't count.
    EXPECT_THROW(ZuvGlobalVariables::replace(key(), {{QStringLiteral("ID"), QStringLiteral("1")}, {QStringLiteral("id"), QStringLiteral("*")}}),
                 AppError);
    const QString bare = ZuvGlobalVariables::key(QStringLiteral("tok"), QStringLiteral("http://srv"), QStringLiteral("00123"),
                                                 QStringLiteral("2026"));
    // The row was stored under the decorated key, so finding it under the bare one shows that both
    // give the same key.
    std::optional<QVariantMap> row = ZuvGlobalVariables::read(bare);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value(QStringLiteral("GNAZIV")), QStringLiteral("A")) << "the refused rows left the record";
    row->insert(QStringLiteral("GNAZIV"), QStringLiteral("B"));
    EXPECT_EQ(ZuvGlobalVariables::read(bare)->value(QStringLiteral("GNAZIV")), QStringLiteral("A")) << "a read is a copy";
}

TEST_F(ZuvGlobalVariablesTest, ListenersHearEachChangeInsideTheCallThatMadeIt)
{
    QList<int> heard;
    QList<bool> rowSeen;
    const QMetaObject::Connection listening =
        QObject::connect(&ZuvGlobalVariableChanges::instance(), &ZuvGlobalVariableChanges::changed, [&](int counter) {
            heard.append(counter);
            // Reading from inside the signal also shows that the row is already stored when
            // listeners run.
            rowSeen.append(ZuvGlobalVariables::read(key()).has_value()); // the store is free to read
        });
    const int before = ZuvGlobalVariables::changeCounter();
    ZuvGlobalVariables::update(key(), {{QStringLiteral("GZ_BR_PPP"), QStringLiteral("3")}});
    EXPECT_TRUE(heard.isEmpty()) << "an update without its row is no change";
    ZuvGlobalVariables::replace(key(), {{QStringLiteral("ID"), QStringLiteral("*")}});
    EXPECT_EQ(heard, QList<int>{before + 1});
    EXPECT_THROW(ZuvGlobalVariables::replace(key(), {{QStringLiteral("ID"), QStringLiteral("1")}}), AppError);
    ZuvGlobalVariables::update(key(), {{QStringLiteral("gz_br_ppp"), QStringLiteral("3")}});
    // The refused replace between the two changes used up no number, so the second one heard is
    // before + 2.
    EXPECT_EQ(heard, (QList<int>{before + 1, before + 2}));
    EXPECT_EQ(rowSeen, (QList<bool>{true, true}));
    // The lambda holds references to this test's locals, and TearDown's clear would signal again
    // after they are gone.
    QObject::disconnect(listening);
}
