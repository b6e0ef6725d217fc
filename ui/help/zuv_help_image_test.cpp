// A selected picture in the help editor: its tools row as the document's width allows, and the
// picture carried raised while it is dragged.

#include "ui/help/zuv_help_editor_test_support.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QGraphicsDropShadowEffect>

namespace zuv::help_editor_test {

// A picture being dragged is carried raised, with a shadow, at its own size; its place in the
// document shows it faded until the drop.
TEST_F(ZuvAttachmentEditorTest, ADraggedPictureIsCarriedRaised)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(insertAndSelectPicture(editor, QStringLiteral("prvi"), QColor(0x15, 0x65, 0xc0)));
    ZuvHelpImageView* view = editor->imageView();
    const QPoint grab = view->mapFromGlobal(editor->body()->viewport()->mapToGlobal(pictureOnScreen(editor, 5).center()));
    pressAndMove(view, grab, QPoint(30, 20));
    QLabel* carried = nullptr;
    for (QLabel* label : view->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->testAttribute(Qt::WA_TransparentForMouseEvents) && !label->pixmap().isNull())
            carried = label;
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(carried->isVisible());
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(carried->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_GT(shadow->blurRadius(), 0);
    EXPECT_EQ(carried->pixmap().size(), pictureOnScreen(editor, 5).size());
    sendMouse(view, QEvent::MouseButtonRelease, view->mapToGlobal(grab) + QPoint(30, 20), Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 5).x.has_value(); }, 5000));
}

TEST_F(ZuvAttachmentEditorTest, TheSelectedPicturesToolsWrapWhereTheDocumentIsNarrow)
{
    // The editor takes the width of the window it opens in.
    m_host.resize(560, 1000);
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(insertAndSelectPicture(editor, QStringLiteral("prvi"), QColor(0x15, 0x65, 0xc0)));
    auto* tools = editor->findChild<QWidget*>(QStringLiteral("help-image-tools:5"));
    ASSERT_NE(tools, nullptr);
    QLabel* hint = nullptr;
    for (QLabel* label : tools->findChildren<QLabel*>())
        if (label->text().contains(u"Uhvatite"))
            hint = label;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral(" 50% • Uhvatite sliku i pomerite je mišem"));
    // Every tool inside the row, the hint at its whole width.
    const auto whole = [&] {
        for (QWidget* w : tools->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !tools->rect().contains(w->geometry()))
                return false;
        return hint->isVisible() && hint->width() >= hint->sizeHint().width();
    };
    auto* row = dynamic_cast<ZuvFlowLayout*>(tools->layout());
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole() && row->lineCount() > 1; }, 5000))
        << tools->width() << " " << hint->geometry().right();
    test::saveScreenshot(&m_host, QStringLiteral("help_image_tools_narrow"));
}

} // namespace zuv::help_editor_test
