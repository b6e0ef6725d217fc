#include "ui/help/zuv_help_symbol_picker.h"

#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_editor_host.h"
#include "ui/help/zuv_help_popup.h"
#include "ui/help/zuv_help_symbols.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <functional>
#include <memory>

namespace zuv {

namespace {

// Closes a menu and the menus it opened from, as choosing any entry does.
void closeMenus(QWidget* from)
{
    for (QWidget* up = from; up; up = up->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(up))
            menu->close();
}

// One entry of "Spec. simboli": the symbol 17 pixels high in a cell 28 wide, then its name; lit
// while the menu's pointer or keys are on it, chosen by a click (the keys go through the menu).
class SymbolEntry : public QWidget
{
public:
    SymbolEntry(QWidgetAction* action, const QString& symbol, const QString& name, QMenu* menu) : QWidget(menu), m_action(action)
    {
        setObjectName(QStringLiteral("help-symbol:") + symbol);
        setMinimumHeight(24);
        // Across the whole menu, which is 240 wide at the least, so the light spans the row.
        const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu)
                          + menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu);
        setMinimumWidth(240 - 2 * frame);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(0);
        auto* glyph = new QLabel(symbol, this);
        zuvSetDesignFont(glyph, 17);
        glyph->setFixedWidth(28);
        row->addWidget(glyph);
        row->addWidget(new QLabel(name, this), 1);
        QObject::connect(menu, &QMenu::hovered, this, [this](QAction* active) { light(active == m_action); });
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
            menu->setActiveAction(m_action);
        light(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        light(false);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action->trigger();
    }

private:
    void light(bool on)
    {
        // Unlit, the menu's own background shows through.
        setAutoFillBackground(on);
        setBackgroundRole(on ? QPalette::Highlight : QPalette::Window);
        setForegroundRole(on ? QPalette::HighlightedText : QPalette::WindowText);
    }

    QPointer<QWidgetAction> m_action;
};

// The symbols of "Spec. simboli", each handed to `insert` when chosen, after the menus closed.
// The action's text is the symbol and its name, as the entry shows them.
void addSymbolEntries(QMenu* symbols, const std::function<void(const QString&)>& insert)
{
    for (const auto& [symbol, name] : zuvHelpSymbols()) {
        auto* action = new QWidgetAction(symbols);
        action->setText(symbol + QStringLiteral("   ") + name);
        action->setDefaultWidget(new SymbolEntry(action, symbol, name, symbols));
        const QString chosen = symbol;
        QObject::connect(action, &QAction::triggered, symbols, [symbols, insert, chosen] {
            closeMenus(symbols);
            insert(chosen);
        });
        symbols->addAction(action);
    }
}

} // namespace

ZuvHelpSymbolPicker::ZuvHelpSymbolPicker(ZuvHelpEditorHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    const ZuvHelpEditorSettings& settings = m_host.settings();
    if (settings.symbolOwner) {
        try {
            const QStringList stored = ZuvHelpSymbolHistory(settings.applicationFolder).load(*settings.symbolOwner);
            m_recent = ZuvHelpSymbolHistory::clean(m_recent + stored);
        } catch (const AppError&) {
            // A history that cannot be read only leaves the recent row empty.
        }
    }
}

ZuvHelpEditor& ZuvHelpSymbolPicker::editor() const { return m_host.editor(); }

void ZuvHelpSymbolPicker::insertSymbol(const QString& symbol)
{
    if (editor().saving() || !m_host.loaded())
        return;
    // A text field of the editor with the focus (a picture's side text, a table cell) takes it.
    QWidget* focused = QApplication::focusWidget();
    const bool inField = focused && focused != m_host.titleField() && focused != editor().body()
                         && editor().isAncestorOf(focused);
    if (auto* line = inField ? qobject_cast<QLineEdit*>(focused) : nullptr) {
        line->insert(symbol);
    } else if (auto* plain = inField ? qobject_cast<QPlainTextEdit*>(focused) : nullptr) {
        if (plain->isReadOnly())
            return;
        plain->insertPlainText(symbol);
    } else if (auto* text = inField ? qobject_cast<QTextEdit*>(focused) : nullptr) {
        if (text->isReadOnly())
            return;
        text->insertPlainText(symbol);
    } else {
        QTextCursor cursor = editor().body()->textCursor();
        const qsizetype from = cursor.selectionStart();
        editor().controller()->replace(from, cursor.selectionEnd(), ZuvDelta().insert(symbol, editor().controller()->attributesAt(from)));
        cursor.setPosition(int(from + symbol.size()));
        editor().body()->setTextCursor(cursor);
        editor().body()->setFocus();
    }
    rememberSymbol(symbol);
}

void ZuvHelpSymbolPicker::rememberSymbol(const QString& symbol)
{
    m_recent.removeAll(symbol);
    m_recent.prepend(symbol);
    m_recent = m_recent.mid(0, ZuvHelpSymbolHistory::kLimit);
    emit recentChanged(m_recent);
    // The attachment editor has no owner: its recent symbols live only while it is open.
    if (m_host.settings().symbolOwner) {
        QCoro::Task<> persisting = persistSymbol(symbol);
        Q_UNUSED(persisting);
    }
}

QCoro::Task<> ZuvHelpSymbolPicker::persistSymbol(QString symbol)
{
    QPointer<ZuvHelpSymbolPicker> self(this);
    const QString folder = m_host.settings().applicationFolder;
    const ZuvHelpSymbolOwner owner = *m_host.settings().symbolOwner;
    QFuture<QStringList> writing = runAsync([previous = m_lastWrite, folder, owner, symbol]() mutable {
        // In the order the symbols went in; a failed write before does not stop this one.
        try {
            previous.waitForFinished();
        } catch (const std::exception&) {
            // That remember reported its own failure.
        }
        return ZuvHelpSymbolHistory(folder).remember(owner, symbol);
    });
    m_lastWrite = writing;
    try {
        const QStringList stored = co_await writing;
        // The file's list carries what the owner's other editor windows remembered too.
        if (self && !m_recent.isEmpty() && m_recent.front() == symbol) {
            m_recent = stored;
            emit recentChanged(m_recent);
        }
    } catch (const std::exception& error) {
        // Passing: the symbol is in, only the history missed it.
        if (self)
            ZuvHelp::notify(&editor(), QStringLiteral("Simbol je umetnut, ali izbor nije zapamćen: ") + QString::fromUtf8(error.what()));
    }
}

void ZuvHelpSymbolPicker::showFieldSymbolMenu(QPlainTextEdit* field, const QPoint& global)
{
    QPointer<QPlainTextEdit> target(field);
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    menu->setObjectName(QStringLiteral("zuvHelpFieldSymbolMenu"));
    zuvNameHelpEditItems(menu.get());
    zuvStyleHelpPopup(menu.get());
    menu->addSeparator();
    QMenu* symbols = menu->addMenu(QStringLiteral("Spec. simboli"));
    symbols->setEnabled(m_host.loaded() && !editor().saving() && !m_host.settings().readOnly && !field->isReadOnly());
    addSymbolEntries(symbols, [this, target](const QString& chosen) {
        if (!target)
            return;
        target->setFocus();
        insertSymbol(chosen);
    });
    menu->exec(zuvHelpPopupAt(field, global));
}

void ZuvHelpSymbolPicker::showSymbolMenu(const QPoint& global)
{
    QMenu menu(&editor());
    menu.setObjectName(QStringLiteral("zuvHelpSymbolMenu"));
    zuvStyleHelpPopup(&menu);
    const bool editable = m_host.loaded() && !editor().saving() && !m_host.settings().readOnly;
    menu.addAction(QStringLiteral("Iseci"), editor().body(), &QTextEdit::cut)->setEnabled(editable && editor().body()->textCursor().hasSelection());
    menu.addAction(QStringLiteral("Kopiraj"), editor().body(), &QTextEdit::copy)->setEnabled(editor().body()->textCursor().hasSelection());
    menu.addAction(QStringLiteral("Nalepi"), this, [this] {
            QCoro::Task<void> pasting = editor().pasteImage();
            Q_UNUSED(pasting);
        })->setEnabled(editable);
    menu.addAction(QStringLiteral("Izaberi sve"), editor().body(), &QTextEdit::selectAll);
    menu.addAction(QStringLiteral("Obriši"), this, [this] { editor().body()->textCursor().removeSelectedText(); })
        ->setEnabled(editable && editor().body()->textCursor().hasSelection());
    menu.addSeparator();
    QMenu* symbols = menu.addMenu(QStringLiteral("Spec. simboli"));
    symbols->setObjectName(QStringLiteral("zuvHelpSymbols"));
    symbols->setEnabled(editable);
    addSymbolEntries(symbols, [this](const QString& chosen) { insertSymbol(chosen); });
    menu.exec(zuvHelpPopupAt(&editor(), global));
}

} // namespace zuv
