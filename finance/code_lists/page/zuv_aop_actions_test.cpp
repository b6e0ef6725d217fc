// The notes' editor as the AOP actions give it: where Ctrl+S stores the notes, and the fill of the
// placeholders with the four steps its progress dialog shows.

#include "finance/code_lists/page/zuv_aop_actions.h"

#include "app/session/zuv_task_wait.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_table.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;

namespace {

AppSession notesSession()
{
    AppSession session;
    session.storedFirmId = QStringLiteral("F7");
    session.posGod = QStringLiteral("2026");
    session.workServerUrl = QStringLiteral("http://127.0.0.1:9");
    return session;
}

QJsonObject notesSnapshot()
{
    return QJsonObject{{"can_edit", true}, {"rows", QJsonArray()}, {"globals", QJsonObject{{"*", QJsonObject{{"gnaziv", "Demo d.o.o."}}}}}};
}

ZuvDocValue textRun(const QString& text)
{
    ZuvDocMap run;
    run.set(QStringLiteral("insert"), text);
    return ZuvDocValue(std::move(run));
}

// A table of one cell "Firma #NAZIV#" and then the text with two placeholders.
ZuvDocList notesWithATable()
{
    ZuvHelpTable table = ZuvHelpTable::empty(1, 1);
    table.rows[0][0] = ZuvDocList{textRun(QStringLiteral("Firma #NAZIV#")), textRun(QStringLiteral("\n"))};
    ZuvDocMap embed;
    embed.set(QStringLiteral("insert"), table.embed());
    return ZuvDocList{ZuvDocValue(std::move(embed)), textRun(QStringLiteral("Ukupno #SUM(1+1)# za #NAZIV#\n"))};
}

} // namespace

TEST(ZuvAopNotesEditor, TheStatusNamesTheServerTheFirmTheYearAndTheFile)
{
    const ZuvHelpEditorSettings settings = zuvAopNotesEditorSettings(notesSession(), notesSnapshot(), {}, ZuvFinancialApi(notesSession()));
    EXPECT_EQ(settings.statusText, QStringLiteral("Ctrl+S: server • firma F7 • godina 2026 • Napomene.rtf"));
    EXPECT_EQ(settings.processLabel, QStringLiteral("Izračunaj AOP oznake"));
    EXPECT_EQ(settings.title, QStringLiteral("AOP Napomene — 2026"));
}

// Each cell and then the text: "Obrada teksta i ćelija tabela…" with the placeholders done so far,
// "Popunjavanje AOP oznaka…" with those found so far, each mark by its number and text before it
// is filled (last first), and at the end done and found together.
TEST(ZuvAopNotesEditor, TheFillReportsItsFourStepsAndFillsCellsAndText)
{
    const ZuvHelpEditorSettings settings = zuvAopNotesEditorSettings(notesSession(), notesSnapshot(), {}, ZuvFinancialApi(notesSession()));
    ZuvDocumentProcessing progress;
    QStringList seen;
    QObject::connect(&progress, &ZuvDocumentProcessing::changed, &progress, [&] {
        seen << QStringLiteral("%1 %2/%3").arg(progress.message()).arg(progress.done()).arg(progress.count());
    });
    const ZuvDocList filled = awaitTask(settings.processDocument(notesWithATable(), &progress));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Priprema AOP podataka i tabela… 0/0"),
                                 QStringLiteral("Obrada teksta i ćelija tabela… 0/0"),
                                 QStringLiteral("Popunjavanje AOP oznaka… 0/1"),
                                 QStringLiteral("Popunjavanje AOP oznake 1: #NAZIV# 0/1"),
                                 QStringLiteral("Obrada teksta i ćelija tabela… 1/1"),
                                 QStringLiteral("Popunjavanje AOP oznaka… 1/3"),
                                 QStringLiteral("Popunjavanje AOP oznake 2: #NAZIV# 1/3"),
                                 QStringLiteral("Popunjavanje AOP oznake 3: #SUM(1+1)# 2/3"),
                                 QStringLiteral("Obrada je završena. 3/3")}));
    const QString json = QString::fromUtf8(zuvDocJson(ZuvDocValue(filled)));
    EXPECT_TRUE(json.contains(QStringLiteral("Firma Demo d.o.o."))) << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("Ukupno 2 za Demo d.o.o."))) << json.toStdString();
    EXPECT_FALSE(json.contains(QStringLiteral("#"))) << json.toStdString();
}

// "Prekini" pressed while one mark is reported: the next mark is never filled and the fill ends as
// cancelled, leaving the editor's document as it was.
TEST(ZuvAopNotesEditor, PrekiniIsHeardBetweenTwoMarks)
{
    const ZuvHelpEditorSettings settings = zuvAopNotesEditorSettings(notesSession(), notesSnapshot(), {}, ZuvFinancialApi(notesSession()));
    ZuvDocumentProcessing progress;
    QStringList seen;
    QObject::connect(&progress, &ZuvDocumentProcessing::changed, &progress, [&] {
        seen << progress.message();
        if (progress.message().startsWith(QStringLiteral("Popunjavanje AOP oznake 2:")))
            progress.cancel();
    });
    EXPECT_THROW(awaitTask(settings.processDocument(notesWithATable(), &progress)), ZuvDocumentProcessingCancelled);
    EXPECT_TRUE(seen.contains(QStringLiteral("Prekid obrade…")));
    for (const QString& m : std::as_const(seen))
        EXPECT_FALSE(m.startsWith(QStringLiteral("Popunjavanje AOP oznake 3:"))) << m.toStdString();
}

TEST(ZuvAopNotesEditor, PrekiniStopsTheFillAtItsNextStep)
{
    const ZuvHelpEditorSettings settings = zuvAopNotesEditorSettings(notesSession(), notesSnapshot(), {}, ZuvFinancialApi(notesSession()));
    ZuvDocumentProcessing progress;
    QObject::connect(&progress, &ZuvDocumentProcessing::changed, &progress, [&] {
        if (progress.message() == QStringLiteral("Popunjavanje AOP oznaka…"))
            progress.cancel();
    });
    EXPECT_THROW(awaitTask(settings.processDocument(notesWithATable(), &progress)), ZuvDocumentProcessingCancelled);
}
