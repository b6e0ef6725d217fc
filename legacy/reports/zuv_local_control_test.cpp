/*
 * Exercises the question channel between a report run and its client with real threads. Asker
 * plays the run: its thread blocks in ask() while the test body, in the client's place, reads the
 * state, answers or cancels. A semaphore released from onQuestion marks the moment the question is
 * open, and joining the thread marks the moment its result may be read. The last test needs no
 * second thread, because its publication fails before any waiting starts.
 */
#include "legacy/reports/zuv_local_control.h"

#include "legacy/interpreter/zuv_error.h"

#include <QSemaphore>
#include <gtest/gtest.h>
#include <thread>

namespace zuv {
namespace {

// Runs ask() on a thread of its own, as a report run does, and lets the test act once the
// question is published.
class Asker
{
public:
    Asker(ZuvLocalControl& control, QVariantMap question)
    {
        // Runs on the asking thread, so the hook has to be in place before that thread starts.
        control.onQuestion = [this](const QVariantMap&) { m_published.release(); };
        m_thread = std::thread([this, &control, question] {
            try {
                m_answer = control.ask(question);
            } catch (const ZuvCancelled&) {
                m_outcome = QStringLiteral("cancelled");
            } catch (const ZuvError& e) {
                m_outcome = e.message();
            }
        });
        // Waits until onQuestion has run. The control must therefore be able to publish: the wait
        // ends only through that hook.
        m_published.acquire();
    }
    ~Asker()
    {
        // After answer() or outcome() the thread is already joined; otherwise it must be joined
        // here, since destroying a joinable std::thread terminates the program.
        if (m_thread.joinable())
            m_thread.join();
    }
    QVariant answer()
    {
        // Joining first makes the read of m_answer free of a race. Call either answer() or
        // outcome(), and once per Asker, because a second join throws std::system_error.
        m_thread.join();
        return m_answer;
    }
    QString outcome()
    {
        m_thread.join();
        return m_outcome;
    }

private:
    QSemaphore m_published;
    std::thread m_thread;
    QVariant m_answer;
    QString m_outcome;
};

TEST(ZuvLocalControl, QuestionsGetNumberedIdsAndTheirAnswers)
{
    ZuvLocalControl control;
    const QVariantMap question{{QStringLiteral("kind"), QStringLiteral("info")}};
    {
        Asker asker(control, question);
        EXPECT_EQ(control.state(), QStringLiteral("question"));
        ASSERT_TRUE(control.question().has_value());
        EXPECT_EQ(control.question()->value(QStringLiteral("id")).toString(), QStringLiteral("local-1"));
        // A wrong id must leave the open question alone, as the valid answer that follows shows.
        EXPECT_THROW(control.answer(QStringLiteral("local-0"), 1), ZuvError);
        control.answer(QStringLiteral("local-1"), QStringLiteral("da"));
        EXPECT_EQ(asker.answer().toString(), QStringLiteral("da"));
    }
    EXPECT_EQ(control.state(), QStringLiteral("running"));
    EXPECT_FALSE(control.question().has_value());
    EXPECT_FALSE(question.contains(QStringLiteral("id")));
    {
        Asker asker(control, question);
        EXPECT_EQ(control.question()->value(QStringLiteral("id")).toString(), QStringLiteral("local-2"));
        // A second question while one is open is refused; the first stays answerable.
        try {
            // Called on the test's own thread, so it has to throw at once; if it waited, no one
            // would be left to answer.
            control.ask(question);
            ADD_FAILURE();
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Dijalog izveštaja je već otvoren"));
        }
        control.answer(QStringLiteral("local-2"), QVariant());
        EXPECT_FALSE(asker.answer().isValid());
    }
    try {
        control.answer(QStringLiteral("local-2"), 1);
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Pitanje više nije aktivno"));
    }
}

TEST(ZuvLocalControl, CancelReleasesTheWaitingQuestionAsCancelled)
{
    ZuvLocalControl control;
    int resumed = 0;
    Asker asker(control, {{QStringLiteral("kind"), QStringLiteral("vmenu")}});
    control.onResume = [&resumed] { ++resumed; };
    control.cancel();
    EXPECT_EQ(control.state(), QStringLiteral("cancelled"));
    EXPECT_EQ(asker.outcome(), QStringLiteral("cancelled"));
    // Checked again after the asking thread has ended: leaving ask() must not put "running" back
    // over "cancelled".
    EXPECT_EQ(control.state(), QStringLiteral("cancelled"));
    EXPECT_EQ(resumed, 1);
    EXPECT_THROW(control.answer(QStringLiteral("local-1"), 1), ZuvError);
    EXPECT_THROW(control.check(), ZuvCancelled);
    EXPECT_THROW(control.ask({{QStringLiteral("kind"), QStringLiteral("info")}}), ZuvCancelled);
}

TEST(ZuvLocalControl, FailingPublicationWithdrawsTheQuestion)
{
    ZuvLocalControl control;
    control.onQuestion = [](const QVariantMap&) { throw ZuvError(QStringLiteral("klijent nije dostupan")); };
    EXPECT_THROW(control.ask({{QStringLiteral("kind"), QStringLiteral("info")}}), ZuvError);
    EXPECT_EQ(control.state(), QStringLiteral("running"));
    EXPECT_FALSE(control.question().has_value());
    // The withdrawn question still counts, so its number is used up.
    EXPECT_EQ(control.questionCount(), 1);
}

} // namespace
} // namespace zuv
