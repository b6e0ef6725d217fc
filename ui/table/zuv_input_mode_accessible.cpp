/*
 * Presents an input mode menu to assistive technologies as a list with one button per mode. The
 * factory at the end makes a ModeList for the menu, which registers a ModeRow for each mode and
 * hands the rows out by their ids. The rows hold no text or geometry of their own: they ask the
 * menu on each call, through a guarded pointer that turns null when the menu is destroyed.
 */
#include "ui/table/zuv_input_mode_accessible.h"

#include "ui/table/zuv_table_menu_item.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace zuv {

namespace {

// One mode of the list, a button that exists only for assistive technologies.
class ModeRow : public QAccessibleInterface
{
public:
    ModeRow(ZuvInputModeMenu* menu, int row)
        : m_menu(menu)
        , m_row(row)
    {
    }

    // The mode count is read anew, so a row past the end of a list that has become shorter reports
    // itself invalid.
    bool isValid() const override { return m_menu && m_row < m_menu->modeCount(); }
    // A row has no QObject behind it, so it is reached through the id it was registered under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_menu ? m_menu->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_menu ? QAccessible::queryAccessibleInterface(m_menu) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? m_menu->modeText(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_menu->modeRect(m_row);
        // Accessible rectangles are in screen coordinates, so the menu's local corner is mapped
        // and the size kept.
        return {m_menu->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && m_menu->selected() == m_row;
        s.invalid = !isValid();
        return s;
    }

private:
    QPointer<ZuvInputModeMenu> m_menu;
    int m_row;
};

// The list itself: its modes as children, made once and kept while the list lives.
class ModeList : public QAccessibleWidget
{
public:
    explicit ModeList(ZuvInputModeMenu* menu)
        : QAccessibleWidget(menu, QAccessible::List)
    {
        // Registering passes the row to Qt's accessibility cache, which owns it from then on; only
        // the id is stored here.
        for (int i = 0; i < menu->modeCount(); ++i)
            m_rows.append(QAccessible::registerAccessibleInterface(new ModeRow(menu, i)));
    }
    ~ModeList() override
    {
        // The cache does not tie these rows to the list, so they have to be deleted by id along
        // with it.
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(m_rows.size()); }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < m_rows.size() ? QAccessible::accessibleInterface(m_rows[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            // Comparing pointers works because the cache returns the same object for an id as long
            // as it is registered.
            if (QAccessible::accessibleInterface(m_rows[i]) == child)
                return i;
        }
        return -1;
    }

private:
    QList<QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface* zuvInputModeAccessible(const QString& className, QObject* object)
{
    // Returning null for any other class lets Qt go on to look elsewhere for an interface.
    if (className == QLatin1String("zuv::ZuvInputModeMenu")) {
        if (auto* menu = qobject_cast<ZuvInputModeMenu*>(object))
            return new ModeList(menu);
    }
    return nullptr;
}

} // namespace zuv
