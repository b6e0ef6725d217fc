#include "ui/help/zuv_help_symbol_picker.h"

#include "platform/app_error.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_editor_host.h"
#include "ui/help/zuv_help_popup.h"
#include "ui/help/zuv_help_symbols.h"
#include "ui/help/zuv_rich_text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace zuv {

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
    if (m_host.settings().symbolOwner) {
        try {
            const QStringList stored = ZuvHelpSymbolHistory(m_host.settings().applicationFolder).remember(*m_host.settings().symbolOwner, symbol);
            if (!m_recent.isEmpty() && m_recent.front() == symbol)
                m_recent = stored;
        } catch (const std::exception& error) {
            // Passing: the symbol is in, only the history missed it.
            ZuvHelp::notify(&editor(), QStringLiteral("Simbol je umetnut, ali izbor nije zapamćen: ") + QString::fromUtf8(error.what()));
        }
    }
    emit recentChanged(m_recent);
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
    for (const auto& [symbol, name] : zuvHelpSymbols()) {
        const QString chosen = symbol;
        symbols->addAction(symbol + QStringLiteral("   ") + name, this, [this, target, chosen] {
            if (!target)
                return;
            target->setFocus();
            insertSymbol(chosen);
        });
    }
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
    for (const auto& [symbol, name] : zuvHelpSymbols()) {
        const QString chosen = symbol;
        symbols->addAction(symbol + QStringLiteral("   ") + name, this, [this, chosen] { insertSymbol(chosen); });
    }
    menu.exec(zuvHelpPopupAt(&editor(), global));
}

} // namespace zuv
