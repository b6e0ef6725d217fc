/*
 * Drives the detail dialog by real clicks and checks what it hands to the note editor and what its
 * receipt editor shows at each stage of sending. The dialog's hooks stand in for the editor, the
 * messages and the questions, and record what they are given, while faults set on the test server
 * decide how requests are answered. Since the work runs in coroutines, each click is followed by a
 * wait for its effect before anything is compared. In the receipt test the steps build on each
 * other: the number typed and the count of recorded entries carry over.
 */
#include "zeva/zeva_detail_dialog_test_fixture.h"

#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_receipt_editor.h"

#include "app/server/server_test_support.h"
#include "testing/zuv_test_support.h"
#include "zeva/zeva_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zuv;
using namespace zuv::zeva_detail_test;
using zuv::zeva::test::waitUntil;

// Each of the three buttons hands the editor a new note made from the document in view, without
// its number; a note only saved leaves the detail open, a sent one closes it.
TEST_F(ZevaDetailDialogTest, ANewNoteFromTheDocumentClosesTheDetailOnlyWhenSent)
{
    // What one button is expected to do; with either flag set, the new note's sender is the
    // receiver of the document in view.
    struct Case
    {
        const char* id;
        const char* box;
        const char* button;
        bool swapsParties;
        bool internal;
    };
    const Case cases[] = {
        {"D-IO-2026-000031", "IO", "Kopiraj otpremnicu", false, false},
        {"D-IP-2026-000071", "IP", "Napravi otpremnicu - povrat", true, false},
        {"D-UP-2026-000093", "UP", "Kreiraj interni povrat", false, true},
    };
    for (const Case& c : cases) {
        for (const ZevaEditResult result : {ZevaEditResult::Saved, ZevaEditResult::Sent}) {
            // The value -1 stands for a detail still open and 0 for one that has closed. A round
            // with Sent ends at 0, so without this reset the next round would start with the old
            // result.
            m_finished = -1;
            ZevaXmlDetailDialog* d = open(QString::fromLatin1(c.id), QString::fromLatin1(c.box));
            ASSERT_TRUE(d->fresh()) << c.id;
            // Shared and captured by value, because the hook outlives this round of the loop. The
            // optional tells an editor not yet opened from one opened with an empty map.
            const auto handed = std::make_shared<std::optional<QVariantMap>>();
            ZevaXmlDetailDialog::dialogs().editor = [handed, result](QWidget*, AppSession, QVariantMap initial) -> QCoro::Task<ZevaEditResult> {
                *handed = initial;
                co_return result;
            };
            QPushButton* b = d->actionButton(QString::fromUtf8(c.button));
            ASSERT_TRUE(b) << c.id;
            QTest::mouseClick(b, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return handed->has_value(); })) << c.id;
            const QVariantMap initial = **handed;
            const QVariantMap detail = d->detail();
            const QVariantMap osnovno = initial.value("osnovno").toMap();
            // The keys must be absent altogether; an empty number would fail too.
            for (const char* key : {"broj_dokumenta", "broj_otpremnice", "broj_prijemnice"})
                EXPECT_FALSE(osnovno.contains(QLatin1String(key))) << c.id << ' ' << key;
            const QString sender = initial.value("posiljalac").toMap().value("naziv").toString();
            const QString ownSender = detail.value("posiljalac").toMap().value("naziv").toString();
            const QString ownReceiver = detail.value("primalac").toMap().value("naziv").toString();
            // The condition groups as (swapsParties or internal), then the choice. For
            // D-IP-2026-000071 the first flag is set, so the sender expected is the detail's own
            // receiver; for D-IO-2026-000031 neither is, and the sender stays.
            EXPECT_EQ(sender, c.swapsParties || c.internal ? ownReceiver : ownSender) << c.id;
            // A missing type reads as a null QString, which compares equal to an empty one, so
            // outside the internal return the key may be absent or empty.
            EXPECT_EQ(initial.value("tip_otpremnice").toString(), c.internal ? QStringLiteral("Interna") : QString()) << c.id;
            EXPECT_EQ(initial.value("clear_odrediste").toBool(), c.internal) << c.id;
            if (result == ZevaEditResult::Sent) {
                ASSERT_TRUE(waitUntil([&] { return m_finished == 0; })) << c.id << ": a sent note closes the detail";
            } else {
                // There is no event to wait for when nothing should happen, so pending work is let
                // run before checking that the detail did not close.
                test::settle();
                EXPECT_EQ(m_finished, -1) << c.id << ": a saved note leaves the detail open";
                EXPECT_EQ(d->detail(), detail) << c.id << ": the detail stays as it was";
            }
        }
    }
}

// The editor shows its sending (banner, "Pošalji" and "Odustani" off) only from the moment the
// request starts: not while a blank number is refused nor while the question is asked; and it
// ends before the outcome's message shows.
TEST_F(ZevaDetailDialogTest, TheReceiptEditorShowsItsSendingOnlyWhileTheRequestRuns)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000505"), QStringLiteral("UO"));
    ZevaReceiptEditor* editor = openReceiptEditor(d);
    ASSERT_TRUE(editor) << d->actionLabels().join(u',').toStdString();
    auto& hooks = ZevaXmlDetailDialog::dialogs();
    QStringList seen;
    // Read at the moment of the call: used inside the hooks, it catches the editor's state just as
    // a message or question appears. The flags print as 0 or 1.
    const auto state = [&] {
        return QStringLiteral("sending=%1 send=%2 banner=%3")
            .arg(editor->sending())
            .arg(editor->sendButton()->isEnabled())
            .arg(editor->findChild<QWidget*>(QStringLiteral("zevaReceiptSendingIndicator"))->isVisible());
    };
    // Only the first line of the text is kept, so details on further lines do not matter to the
    // comparisons. Returning at once acts as a message closed immediately.
    hooks.message = [&](QWidget*, QString title, QString text) -> QCoro::Task<void> {
        seen.append(title + QStringLiteral(": ") + text.section(u'\n', 0, 0) + QStringLiteral(" | ") + state());
        co_return;
    };
    // Answers "Ne" and marks its entry with "? " to tell questions from messages.
    hooks.confirm = [&](QWidget*, QString title, QString) -> QCoro::Task<bool> {
        seen.append(QStringLiteral("? ") + title + QStringLiteral(" | ") + state());
        co_return false;
    };
    const QString idle = QStringLiteral("sending=0 send=1 banner=0");

    // Blanks only: refused, nothing sent, the editor never sending.
    QTest::keyClicks(editor->numberField(), QStringLiteral("   "));
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.last(), QStringLiteral("Greška: Unesite broj prijemnice. | ") + idle);

    // "Ne" to the question: asked while idle, nothing changes.
    editor->numberField()->setText(QStringLiteral("PR-12"));
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    // The refused blank number left one entry, so the second can only be the question; no message
    // follows a "Ne".
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last(), QStringLiteral("? Kreiranje prijemnice | ") + idle);
    test::settle();
    EXPECT_FALSE(editor->sending());

    // "Da", and the creation fails: sending while it runs, idle again when its message shows.
    hooks.confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
    // The creation is answered with an error of status 500, so that the flow ends in its failure
    // message.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/zeva/workflow/create-receipt"), 500,
                           R"({"detail":"nije sada"})", "application/json", 0, 1);
    bool sawSending = false;
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    // The sending state is gone again by the time the message is recorded, so it is sampled at
    // each check of the wait and remembered once seen. All three signs must hold in the same
    // sample.
    ASSERT_TRUE(waitUntil([&] {
        sawSending = sawSending
                     || (editor->sending() && !editor->sendButton()->isEnabled()
                         && editor->bannerText() == QStringLiteral("Šaljem prijemnicu na SEF..."));
        // The confirm hook now in place records nothing, so the third entry is the failure
        // message.
        return seen.size() == 3;
    }));
    EXPECT_TRUE(sawSending) << "the banner shows while the request runs";
    EXPECT_EQ(seen.last(), QStringLiteral("Kreiranje prijemnice: Prijemnica nije potvrđena kao poslata na SEF. | ") + idle);
    ASSERT_TRUE(waitUntil([&] { return !editor->sending(); }));
    // The number survives the failure; the next press sends it again without typing.
    EXPECT_EQ(editor->numberField()->text(), QStringLiteral("PR-12"));
    server::test::clearFaults(m_server->url());

    // Created, then the state system keeps silent: the banner counts the wait down.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/zeva/check-send-status"), 200,
                           R"({"ok":true,"status":"PENDING"})", "application/json", 0, ZevaXmlDetailDialog::kReceiptPolls);
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    // Only the two ends of the text are compared, as the number of seconds between them changes
    // while the wait runs.
    ASSERT_TRUE(waitUntil([&] {
        return editor->bannerText().startsWith(QStringLiteral("Prijemnica je poslata na SEF. Proveravam status... preostalo "))
               && editor->bannerText().endsWith(QStringLiteral(" s"));
    })) << editor->bannerText().toStdString();
    // The message comes only after the status checks have run out, hence a limit of 90000 in place
    // of the default.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }, 90000));
    EXPECT_TRUE(seen.last().startsWith(QStringLiteral("Kreiranje prijemnice: Prijemnica nije potvrđena kao poslata na SEF. | ")))
        << seen.last().toStdString();
    EXPECT_TRUE(seen.last().endsWith(idle)) << seen.last().toStdString();
    server::test::clearFaults(m_server->url());
}
