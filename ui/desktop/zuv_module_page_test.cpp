/*
 * Checks how a module page opens, is sized and closes when its caller is not inside the desktop.
 * The fixture shows a window with a focused field, open() shows a page from that field, and the
 * test compares the frame with the size worked out for its id, then closes it by Esc. All cases
 * share one window, so each dialog must be gone before the next opens.
 */
#include "ui/desktop/zuv_module_page.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_resizable_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class ModulePageDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = shownWindow();
        field = new QLineEdit(window.get());
        field->setObjectName(QStringLiteral("caller"));
        field->show();
        // showZuvModulePage remembers the focused widget when it opens a page and gives the focus
        // back to it, so the field must have it beforehand.
        field->setFocus();
        settle();
    }

    // Opens a page by id outside the desktop and waits for its frame to be laid out.
    ZuvResizableDialog* open(const QString& id)
    {
        const auto page = [](QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("Kartica robe"), parent);
            label->setObjectName(QStringLiteral("page"));
            return label;
        };
        ZuvModulePageOptions options;
        options.onClosed = [this] { ++closed; };
        // The field is the context; with no workspace scope found from it, the page takes the
        // dialog route.
        showZuvModulePage(field, page, id, session, options);
        ZuvResizableDialog* frame = nullptr;
        // The size is known only after a layout pass, so visibility alone is not enough. A timeout
        // records a failure but still returns, possibly with null, which is why the caller asserts
        // the frame.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            frame = window->findChild<ZuvResizableDialog*>();
            return frame && frame->isVisible() && frame->laidOutSize().has_value();
        }));
        return frame;
    }

    TempFolders folders;
    ZuvDesktopSession session = demoSession();
    // Destroyed before the session and the folders, which are declared above it, and takes the
    // field, its child, along.
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    int closed = 0;
};

// Outside the desktop a page opens as a dialog sized by its id out of the area the dialog may use
// (less 24 each way); fin. and rob. pages get edge handles. Esc closes it, the caller's field has
// the keys again, and onClosed runs once.
TEST_F(ModulePageDialogTest, APageOpensAtTheSizeItsIdGivesAndClosingGivesTheFocusBack)
{
    // For an area of 1024 x 768, rob.production.1.list gives 0.7 * 1000 by 0.9 * 744, that is 700
    // x 669.6.
    const struct {
        const char* id;
        double widthShare; // of W - 24; 0 for the fixed 900 x 600
        double heightShare;
        bool edges;
    } cases[] = {
        {"fin.pvd.list", 0, 0, true},
        {"rob.search_documents.list", 0, 0, true},
        {"rob.production.1.list", 0.7, 0.9, true},
        {"rob.production.2.list", 0.75, 0.9, true},
        {"rob.production.5.list", 0.75, 0.9, true},
        {"rob.kartica.list", 0.9, 0.9, true},
        {"fin.bilans", 0.9, 0.9, true},
        {"pos.dnevni", 1, 1, false},
    };
    for (const auto& c : cases) {
        // The wait below looks for exactly 1, so the count starts afresh for each id.
        closed = 0;
        ZuvResizableDialog* frame = open(QString::fromLatin1(c.id));
        ASSERT_NE(frame, nullptr) << c.id;
        ZuvDialogSurface* surface = ZuvDialogSurface::of(frame);
        ASSERT_NE(surface, nullptr);
        const QSizeF area = surface->areaInUse().size();
        const QSizeF expected = c.widthShare == 0 ? QSizeF(900, 600)
                                                  : QSizeF(c.widthShare * (area.width() - 24), c.heightShare * (area.height() - 24));
        EXPECT_EQ(frame->requestedSize(), expected) << c.id;
        const QWidget* box = frame->findChild<QWidget*>(QStringLiteral("zuvResizableBox"));
        ASSERT_NE(box, nullptr);
        // The request keeps its fractions while the widget has whole pixels: toSize rounds 669.6
        // to 670.
        EXPECT_EQ(box->size(), expected.toSize()) << c.id << " as shown";
        EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("zuv-dialog-edge-left")) != nullptr, c.edges) << c.id;
        EXPECT_NE(frame->findChild<QWidget*>(QStringLiteral("zuvGeometryHint")), nullptr) << c.id;
        if (QString::fromLatin1(c.id) == u"rob.kartica.list")
            saveScreenshot(window.get(), QStringLiteral("ui_desktop_module_page_dialog"));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Escape);
        // onClosed runs from a zero timer after the surface has finished, hence the wait. The same
        // callback sets the focus first, so the field can be checked right after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; })) << c.id;
        EXPECT_EQ(window->findChild<ZuvResizableDialog*>(), nullptr) << c.id;
        EXPECT_TRUE(field->hasFocus()) << c.id;
        // Gives a second onClosed the chance to arrive; it would make the count 2.
        settle();
        EXPECT_EQ(closed, 1) << c.id;
    }
}

} // namespace
} // namespace zuv
