/*
 * Checks where a save chooser starts, first through zuvSuggestedSavePath alone and then through a
 * real chooser driven by a timer. The second test blocks inside zuvAskSaveFileName, so its
 * inspection and its Esc key run from the chooser's own event loop and leave their findings in
 * local variables that are compared afterwards.
 */
#include "ui/desktop/zuv_separate_dialog.h"

#include "ui/desktop/desktop_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace zuv {
namespace {

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Repeats the fallback of the tested function, so the expectations also hold on a machine
    // without a documents folder.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

TEST(SeparateDialogs, ASuggestedBareNameIsSavedInTheDocumentsFolder)
{
    // One case for each way through the function: a bare name, an absolute path, a relative path
    // with a folder, and empty text. Only the first is changed.
    const struct
    {
        QString suggested;
        QString expected;
    } cases[] = {
        {QStringLiteral("Prodaja.xlsx"), QDir(documentsFolder()).filePath(QStringLiteral("Prodaja.xlsx"))},
        {QStringLiteral("/tmp/izvoz/Prodaja.xlsx"), QStringLiteral("/tmp/izvoz/Prodaja.xlsx")},
        {QStringLiteral("izvoz/Prodaja.xlsx"), QStringLiteral("izvoz/Prodaja.xlsx")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuvSuggestedSavePath(c.suggested), c.expected) << c.suggested.toStdString();
}

// The chooser the user meets opens in that folder with the name proposed, and Esc leaves it
// with nothing chosen.
TEST(SeparateDialogs, TheSaveChooserOpensInTheDocumentsFolderAndEscChoosesNothing)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow();
    QString shownFolder;
    QString shownName;
    // Must be queued before the chooser is asked for, since that call does not return until the
    // dialog ends. The captures by reference stay valid because the test's frame is still waiting
    // in that call.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QFileDialog*>(w) && w->isVisible())
                    return true;
            return false;
        }));
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                shownFolder = dialog->directory().absolutePath();
                // Looks up the name field by the object name it has in Qt's widget-based chooser;
                // without such a child shownName stays empty and the last expectation fails.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    shownName = name->text();
                // Esc goes to the widget with focus, as a real key would, and to the dialog itself
                // when nothing has focus.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
            }
        }
    });
    const QString chosen = zuvAskSaveFileName(window.get(), QStringLiteral("Sačuvaj"), QStringLiteral("Prodaja.xlsx"),
                                              QStringLiteral("Excel (*.xlsx)"));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(shownFolder, QDir(documentsFolder()).absolutePath());
    EXPECT_EQ(shownName, QStringLiteral("Prodaja.xlsx"));
}

} // namespace
} // namespace zuv
