// The editor's popup menus as the user meets them: the document's, a table's and a side text's.

#include "ui/help/zuv_help_editor_test_support.h"

#include <QMenu>
#include <QTableWidget>
#include <QTimer>

namespace zuv::help_editor_test {

namespace {

// What one popup showed: its width, the shortest entry, the dividers' height and the labels.
struct Shown
{
    int width = 0;
    int shortestEntry = 1000;
    int widestSideRoom = 0;
    QList<int> dividers;
    QStringList labels;
    QPoint at;
    bool seen = false;
};

// Looks at the next popup named `name` as soon as it is on screen, then runs `then` on it (which
// may trigger an entry) or closes it.
void inspectPopupSoon(const QString& name, Shown* shown, std::function<void(QMenu*)> then = {})
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, shown, then] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != name || !menu->isVisible() || menu->width() == 0)
            return;
        timer->stop();
        timer->deleteLater();
        shown->seen = true;
        menu->grab().save(screenshots() + u'/' + name + QStringLiteral(".png"));
        shown->width = menu->width();
        shown->at = menu->pos();
        for (QAction* action : menu->actions()) {
            const QRect box = menu->actionGeometry(action);
            if (action->isSeparator()) {
                shown->dividers << box.height();
                continue;
            }
            shown->labels << action->text();
            shown->shortestEntry = std::min(shown->shortestEntry, box.height());
        }
        if (then)
            then(menu);
        else
            menu->close();
    });
    timer->start();
}

// Chooses the entry labelled `label`, in the menu or any of its submenus.
void choose(QMenu* menu, const QString& label)
{
    const QList<QAction*> entries = menu->findChildren<QAction*>();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](QAction* a) { return a->text() == label && !a->menu(); });
    menu->close();
    if (found != entries.end())
        (*found)->trigger();
}

} // namespace

// Every popup of the editor is at least 240 wide with entries 24 high or more and a divider 9
// high, and a side text's menu names its edit items in Serbian as the document's does.
TEST_F(ZuvAttachmentEditorTest, ThePopupMenusAreCompactAtLeast240WideAndNameTheirItemsInSerbian)
{
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.widths = {3000.0, 3000.0};
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);

    Shown tableMenu;
    inspectPopupSoon(QStringLiteral("zuvHelpTableMenu"), &tableMenu,
                     [](QMenu* menu) { choose(menu, QStringLiteral("Tekst levo od tabele")); });
    emit grid->customContextMenuRequested(QPoint(10, 10));
    ASSERT_TRUE(tableMenu.seen);
    EXPECT_GE(tableMenu.width, 240);
    EXPECT_GE(tableMenu.shortestEntry, 24);
    EXPECT_EQ(tableMenu.dividers, QList<int>{9});

    QPlainTextEdit* left = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* field : editor->findChildren<QPlainTextEdit*>())
            if (field->isVisible() && field->objectName().startsWith(u"help-table-text:left:"))
                left = field;
        return left != nullptr;
    }, 5000));
    left->setFocus();
    QTest::keyClicks(left, QStringLiteral("ab"));
    Shown fieldMenu;
    inspectPopupSoon(QStringLiteral("zuvHelpFieldSymbolMenu"), &fieldMenu);
    emit left->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(fieldMenu.seen);
    EXPECT_GE(fieldMenu.width, 240);
    EXPECT_GE(fieldMenu.shortestEntry, 24);
    for (const QString& label : {QStringLiteral("Iseci"), QStringLiteral("Kopiraj"), QStringLiteral("Nalepi"),
                                 QStringLiteral("Izaberi sve"), QStringLiteral("Obriši"), QStringLiteral("Spec. simboli")})
        EXPECT_TRUE(fieldMenu.labels.contains(label)) << label.toStdString() << " in " << fieldMenu.labels.join(u'|').toStdString();
    for (const QString& label : fieldMenu.labels)
        for (const char* own : {"Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
            EXPECT_FALSE(label.startsWith(QLatin1String(own))) << "the platform's own label: " << label.toStdString();

    editor->endTable();
    Shown documentMenu;
    inspectPopupSoon(QStringLiteral("zuvHelpSymbolMenu"), &documentMenu);
    emit editor->body()->customContextMenuRequested(QPoint(20, 20));
    ASSERT_TRUE(documentMenu.seen);
    EXPECT_GE(documentMenu.width, 240);
    EXPECT_GE(documentMenu.shortestEntry, 24);
    EXPECT_EQ(documentMenu.dividers, QList<int>{9});
}

} // namespace zuv::help_editor_test
