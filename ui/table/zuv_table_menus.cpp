/*
 * Runs the popups of a table grid as coroutines: they wait for a choice, then hand the work to the
 * host, its cell and row editing parts or the owner's callbacks. Grid state is shared by reference
 * with the host, and a guarded pointer to the grid's area is checked after a wait, before that
 * state is touched again. The row menu needs a grid with no edit in progress, while the input mode
 * menu needs a cell being edited. A free function also opens the screen's own menu button from the
 * grid and moves the keyboard focus into the menu.
 */
#include "ui/table/zuv_table_menus.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_table_state.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The menu a screen's menu button opened: its first enabled entry takes the keyboard focus.
void focusFirstMenuEntry()
{
    // An open QMenu settles the matter: the own menu class is not asked then, even when the QMenu
    // has no entry to activate.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
                menu->setActiveAction(action);
                return;
            }
        }
        return;
    }
    if (ZuvTableMenu* menu = ZuvTableMenu::active()) {
        for (ZuvTableMenuItem* item : menu->items()) {
            if (item->isEntryEnabled() && item->isVisible()) {
                item->setFocus(Qt::PopupFocusReason);
                return;
            }
        }
    }
}

// As a click on the button: a button with a menu opens it (and waits there until it closes); the
// focus moves to its first entry after the menu has shown.
void openMenuButton(QAbstractButton* button)
{
    // The timer is queued before the click because click() may not return until the menu has
    // closed. The menu's own event loop then fires it while the menu is up.
    QPointer<QAbstractButton> guard(button);
    QTimer::singleShot(0, button, [guard] {
        if (guard)
            focusFirstMenuEntry();
    });
    button->click();
}

} // namespace

// Climbs from the grid's parent and searches the subtree of each ancestor, so the button nearest
// to the grid wins. True means a button was found and clicked, not that an entry was chosen.
bool zuvOpenTableMenu(QWidget* grid)
{
    auto isMenuButton = [](QWidget* w) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || !b->isEnabled() || !b->isVisible())
            return false;
        // The button is recognised by its exact tooltip, so changing that text on a screen cuts
        // the button off from this search.
        const QString tip = b->toolTip();
        return tip == u"Meni (Alt+M)" || tip == u"Meni";
    };
    std::function<QAbstractButton*(QWidget*)> search = [&](QWidget* w) -> QAbstractButton* {
        for (QObject* child : w->children()) {
            // Depth first, in child order. Separate windows and stacked widgets are skipped with
            // all they hold, so a button on a stacked page is not taken for the grid's own.
            auto* cw = qobject_cast<QWidget*>(child);
            if (!cw || cw->isWindow() || qobject_cast<QStackedWidget*>(cw))
                continue;
            if (isMenuButton(cw))
                return qobject_cast<QAbstractButton*>(cw);
            if (auto* found = search(cw))
                return found;
        }
        return nullptr;
    };
    for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget()) {
        // A stacked widget ends the climb unsearched, since its children include the other pages.
        // A window is searched once and then ends it.
        if (qobject_cast<QStackedWidget*>(w) || w->isWindow()) {
            if (auto* found = w->isWindow() ? search(w) : nullptr) {
                openMenuButton(found);
                return true;
            }
            return false;
        }
        if (auto* found = search(w)) {
            openMenuButton(found);
            return true;
        }
        // Tested after the card's subtree was searched: a button inside the card is still found,
        // one outside it is not.
        if (w->property("zuvCard").toBool())
            return false;
    }
    return false;
}

// Only references are kept, so the state and the host must outlive this object.
ZuvTableMenus::ZuvTableMenus(ZuvTableState& state, ZuvTableHost& host)
    : m_s(state)
    , m_host(host)
{
}

QCoro::Task<void> ZuvTableMenus::showRowMenu(QPoint global, std::optional<int> row, std::optional<QString> columnKey)
{
    // A negative editCol means that no cell is being edited. The last flag turns away a second
    // call while the first still waits for its menu.
    if (m_s.editCol >= 0 || m_s.rowEdit || m_s.busy || m_menuOpen)
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    if (!row)
        m_host.area().setFocus(Qt::MouseFocusReason);
    else
        m_host.selectFromPointer(*row, false);
    // A copy, so that labels, enabled checks and the chosen action see the same row values even if
    // the table changes while the menu is open.
    const std::optional<ZuvTableRow> copy = row ? std::optional<ZuvTableRow>(m_s.displayedRow(*row)) : std::nullopt;
    QList<ZuvTableOption> filtered;
    for (const ZuvTableOption& o : m_s.config.options) {
        // An option without columns fits everywhere. One with columns needs a click on one of
        // them, and is left out when no column is given.
        if (o.columns.isEmpty() || (columnKey && o.columns.contains(*columnKey)))
            filtered.append(o);
    }
    auto enabledFor = [&](const ZuvTableOption& o) {
        if (!copy)
            return false;
        // A missing predicate, or one that gives no answer, counts as enabled. Without a row the
        // owner's options are disabled.
        return !o.enabled || o.enabled(*copy).value_or(true);
    };
    auto labelOf = [&](const ZuvTableOption& o) {
        if (copy && o.labelFor) {
            if (auto t = o.labelFor(*copy))
                return *t;
        }
        return o.label;
    };
    QWidget* window = m_host.area().window();
    auto* menu = new ZuvTableMenu(window);
    // Text width in pixels of the longest label. With 300 the menu gets 340 in a window 1000 wide,
    // where the limit is 968; with 100 it stays at 260.
    int widest = 0;
    auto add = [&](const QString& value, const QString& text, bool enabled) {
        widest = qMax(widest, menu->fontMetrics().horizontalAdvance(text));
        ZuvTableMenuItem::Options item;
        item.value = value;
        item.text = text;
        item.enabled = enabled;
        menu->addItem(item);
    };
    for (int i = 0; i < filtered.size(); ++i) {
        // The number is the position in the filtered list, not in the configured options, so that
        // list must stay unchanged until the choice is read back.
        if (!filtered[i].afterStandard && !filtered[i].rowSpecific)
            add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), enabledFor(filtered[i]));
    }
    const auto& actions = m_s.config.rowActions;
    if (actions.contains(ZuvTableRowAction::Add))
        add(QStringLiteral("append"), QStringLiteral("Dodaj"), m_host.rowEditing().canInsert());
    if (row && actions.contains(ZuvTableRowAction::Edit)) {
        bool enabled = false;
        // With an owner's edit callback the row editing part decides. Otherwise one editable cell
        // in the row is enough.
        if (m_s.params.onEdit) {
            enabled = m_host.rowEditing().canRequestEdit();
        } else {
            for (int c = 0; c < m_s.gridColumns; ++c)
                enabled = enabled || m_s.editable(*row, c);
        }
        add(QStringLiteral("edit"), QStringLiteral("Izmeni"), enabled);
    }
    if (row && m_s.config.allowInsertBefore && actions.contains(ZuvTableRowAction::Insert))
        add(QStringLiteral("insert"), QStringLiteral("Umetni"), m_host.rowEditing().canInsert());
    if (row && actions.contains(ZuvTableRowAction::Delete))
        add(QStringLiteral("delete"), QStringLiteral("Obriši"), m_host.rowEditing().canDelete());
    bool anyAfter = false;
    for (const ZuvTableOption& o : filtered)
        anyAfter = anyAfter || o.afterStandard;
    if (anyAfter)
        menu->addDivider();
    for (int i = 0; i < filtered.size(); ++i) {
        if (filtered[i].afterStandard && !filtered[i].rowSpecific)
            add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), enabledFor(filtered[i]));
    }
    if (m_s.config.verticalAllFields && row) {
        menu->addDivider();
        add(QStringLiteral("details"), QStringLiteral("Ostali podaci"), true);
    }
    if (row) {
        // Row specific options are left out when disabled, not greyed, and each gets a divider of
        // its own.
        for (int i = 0; i < filtered.size(); ++i) {
            if (filtered[i].rowSpecific && enabledFor(filtered[i])) {
                menu->addDivider();
                add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), true);
            }
        }
    }
    // Wide enough for its longest entry (an owner's label with a document number, say), within the
    // window; 260 at least.
    menu->setMenuWidth(qBound(260, widest + 32 + 8, qMax(260, window->width() - 32)));
    // Set before the wait and cleared before the choice is carried out, so an action can open the
    // row menu again.
    m_menuOpen = true;
    auto choosing = menu->exec(global);
    const auto chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    m_menuOpen = false;
    if (!chosen)
        co_return;
    const QString value = chosen->toString();
    if (value.startsWith(u"business:")) {
        // The prefix has nine characters: "business:3" gives "3" and so filtered[3].
        const int index = value.mid(9).toInt();
        if (copy && index >= 0 && index < filtered.size()) {
            const ZuvTableOption option = filtered[index];
            // The predicate is asked again on the same copy, as whatever else it depends on may
            // have changed while the menu was open.
            if ((!option.enabled || option.enabled(*copy).value_or(true)) && option.action) {
                QCoro::Task<void> acting = option.action(*copy);
                co_await acting;
            }
        }
    } else if (value == u"details") {
        auto opening = m_host.openVerticalEdit();
        co_await std::move(opening);
    } else if (value == u"edit") {
        m_host.rowEditing().requestEdit();
    } else if (value == u"append") {
        // The count is read after the menu has closed. With 5 displayed rows the new row is
        // requested at 5, past the last one, while inserting on row 2 requests it at 2.
        auto starting = m_host.rowEditing().beginInlineNew(m_s.displayedCount(), true);
        co_await std::move(starting);
    } else if (value == u"insert" && row) {
        auto starting = m_host.rowEditing().beginInlineNew(*row, false);
        co_await std::move(starting);
    } else if (value == u"delete") {
        auto deleting = m_host.rowEditing().deleteSelected();
        co_await std::move(deleting);
    }
}

// Commits the edited cell, lets the user pick one of the column's modes, stores its code in the
// working row and moves on to the next cell.
QCoro::Task<void> ZuvTableMenus::chooseInputMode()
{
    if (m_s.editCol < 0 || m_s.busy)
        co_return;
    // A copy of the column, since it is used again after the waits, when editCol may have moved.
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    if (col.modeKey.isEmpty() || col.modes.isEmpty())
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    auto committing = m_host.cells().commit();
    // The order matters: the commit is awaited first, then the grid is checked, and only then is
    // the state read.
    if (!co_await std::move(committing) || !self || !m_s.working)
        co_return;
    if (!m_s.editor->isVisible())
        co_return;
    const QVariant held = m_s.working->value(col.modeKey);
    // A missing or null mode is passed to the menu as a single space.
    const QString current = (!held.isValid() || held.isNull()) ? QStringLiteral(" ") : zuvFieldText(held);
    auto* menu = new ZuvInputModeMenu(col.modes, current, m_host.area().window());
    auto choosing = menu->exec(m_s.editor->mapToGlobal(QPoint(0, m_s.editor->height())));
    const auto code = co_await std::move(choosing);
    if (!self || !m_s.working)
        co_return;
    // Closing the menu without a choice keeps the old mode, but the commit made before it stands.
    if (!code) {
        m_host.cells().requestCellFocus();
        co_return;
    }
    (*m_s.working)[col.modeKey] = *code;
    // The code is already in the working row here, so the repaint, the published row and the move
    // to the next cell all work with the new mode.
    m_host.area().viewport()->update();
    m_host.publishWorkingRow();
    auto moving = m_host.cells().nextCell(false, true);
    co_await std::move(moving);
}

// An owner's search callback replaces the dialog entirely. Otherwise the dialog finds a row, which
// is selected after it closes.
QCoro::Task<void> ZuvTableMenus::requestSearch()
{
    QPointer<QAbstractScrollArea> self(&m_host.area());
    if (auto search = m_s.params.onSearch) {
        auto searching = search();
        co_await std::move(searching);
        co_return;
    }
    auto* dialog = new QDialog(&m_host.area());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("zuv-table-search"));
    dialog->setWindowTitle(QStringLiteral("Pretraga"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Pretraga"), dialog);
    title->setObjectName(QStringLiteral("zuv-dialog-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Šifra ili tekst"), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("zuv-table-search-text"));
    layout->addWidget(field);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("zuv-table-search-error"));
    error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    error->hide();
    layout->addWidget(error);
    // The closing row as the program draws it: "Otkaži" before "Pronađi".
    const ZuvClosingRow closing = zuvClosingRow(dialog, QStringLiteral("Otkaži"), QStringLiteral("Pronađi"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* find = closing.confirm;
    layout->addLayout(buttons);
    // Shared between this coroutine and the click handler, so the result survives the dialog,
    // which deletes itself on closing. It stays -1 until a row matches.
    auto found = std::make_shared<int>(-1);
    auto runSearch = [this, self, dialog, field, error, found] {
        if (!self)
            return;
        // Each run starts at row 0 and stops at the first cell containing the text, whatever its
        // case: "LEB" finds "Hleb". An empty text is contained in any cell, so it ends at the
        // first row.
        const QString needle = field->text().toLower();
        for (int r = 0; r < m_s.displayedCount(); ++r) {
            const ZuvTableRow row = m_s.displayedRow(r);
            for (const ZuvTableColumn& col : m_s.config.columns) {
                if (zuvFieldText(row.value(col.key)).toLower().contains(needle)) {
                    *found = r;
                    dialog->accept();
                    return;
                }
            }
        }
        // The dialog stays open after a miss, so the text can be corrected and tried again.
        error->setText(QStringLiteral("Nema odgovarajućeg reda."));
        error->show();
    };
    QObject::connect(find, &QPushButton::clicked, dialog, runSearch);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setMinimumWidth(360);
    zuvSetInitialFocus(field);
    auto showing = zuvExecDialog(dialog, &m_host.area());
    co_await std::move(showing);
    if (!self)
        co_return;
    // Cancelling leaves the selection as it was, but the focus returns to the grid either way.
    if (*found >= 0)
        m_host.selectRowAndScroll(*found);
    m_host.requestGridFocus();
}

} // namespace zuv
