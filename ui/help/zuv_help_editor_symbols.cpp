// Special symbols in the help editor: inserting one where the focus is, the recent list and the
// body's symbol menu.
#include "ui/help/zuv_help_editor.h"
#include "platform/zuv_method_channel.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor_parts.h"
#include "ui/help/zuv_help_editor_toolbar.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_rtf_files.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <memory>
#include <cmath>
#include <qcoro/qcorotimer.h>
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor_parts.h"

namespace zuv {

using namespace help_editor;

// Picks the target by focus: a QLineEdit, QPlainTextEdit or QTextEdit inside the editor takes the
// symbol at its own caret; otherwise it goes into the document at the body's caret. A read-only
// plain or rich text field returns early, so a symbol that was not inserted does not reach
// rememberSymbol either. Both menus below end in this method, so what has the focus when they call
// it decides where the symbol lands.
void ZuvHelpEditor::insertSymbol(const QString& symbol)
{
    // While a save runs or before the document is loaded nothing is inserted and the recent list
    // stays as it is.
    if (m_saving || !m_loaded)
        return;
    // A text field of the editor with the focus (a picture's side text, a table cell) takes it.
    QWidget* focused = QApplication::focusWidget();
    // The title is excluded on purpose of the test: with the title focused the symbol goes to the
    // body. isAncestorOf holds only within one window, so a field of another window does not
    // count.
    const bool inField = focused && focused != m_title && focused != m_body && isAncestorOf(focused);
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
        QTextCursor cursor = m_body->textCursor();
        // Without a selection both ends are the caret and the replace is a plain insertion; with
        // one, the symbol takes the place of the selected text and the attributes found at its
        // start.
        const qsizetype from = cursor.selectionStart();
        m_controller->replace(from, cursor.selectionEnd(), ZuvDelta().insert(symbol, m_controller->attributesAt(from)));
        // Positions count UTF-16 units, as size() does: a one-unit symbol put at 10 leaves the
        // caret at 11, a two-unit one at 12.
        cursor.setPosition(int(from + symbol.size()));
        m_body->setTextCursor(cursor);
        m_body->setFocus();
    }
    rememberSymbol(symbol);
}

// Moves the symbol to the front of the recent list, first in memory and then, when there is an
// owner, in the stored history. A failing store is only reported, and the toolbar is refreshed in
// either case.
void ZuvHelpEditor::rememberSymbol(const QString& symbol)
{
    // Removing before prepending keeps the list free of duplicates: a, b, c with c used again
    // becomes c, a, b.
    m_recent.removeAll(symbol);
    m_recent.prepend(symbol);
    m_recent = m_recent.mid(0, ZuvHelpSymbolHistory::kLimit);
    if (m_settings.symbolOwner) {
        try {
            const QStringList stored = ZuvHelpSymbolHistory(m_settings.applicationFolder).remember(*m_settings.symbolOwner, symbol);
            // The stored list takes over only while this symbol still heads the list in memory.
            if (!m_recent.isEmpty() && m_recent.front() == symbol)
                m_recent = stored;
        } catch (const std::exception& error) {
            // Passing: the symbol is in, only the history missed it.
            ZuvHelp::notify(this, QStringLiteral("Simbol je umetnut, ali izbor nije zapamćen: ") + QString::fromUtf8(error.what()));
        }
    }
    m_toolbar->refreshRecent(m_recent);
}

// Extends the field's standard menu with the symbols. createStandardContextMenu leaves the menu to
// the caller, hence the unique_ptr.
void ZuvHelpEditor::showFieldSymbolMenu(QPlainTextEdit* field, const QPoint& global)
{
    // The menu runs its own event loop, in which the field can be destroyed; the QPointer is then
    // null and the action does nothing.
    QPointer<QPlainTextEdit> target(field);
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    menu->setObjectName(QStringLiteral("zuvHelpFieldSymbolMenu"));
    menu->addSeparator();
    QMenu* symbols = menu->addMenu(QStringLiteral("Spec. simboli"));
    symbols->setEnabled(m_loaded && !m_saving && !m_settings.readOnly && !field->isReadOnly());
    for (const auto& [symbol, name] : zuvHelpSymbols()) {
        const QString chosen = symbol;
        symbols->addAction(symbol + QStringLiteral("   ") + name, this, [this, target, chosen] {
            if (!target)
                return;
            // insertSymbol goes by the focus, so the field must have it first; otherwise the
            // symbol would land in the document.
            target->setFocus();
            insertSymbol(chosen);
        });
    }
    menu->exec(global);
}

// Builds the body's menu anew at each call, so the enabled states match the selection and the
// saving state of that moment. Copying and selecting stay possible in a read-only editor.
void ZuvHelpEditor::showSymbolMenu(const QPoint& global)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("zuvHelpSymbolMenu"));
    menu.setMinimumWidth(240);
    const bool editable = m_loaded && !m_saving && !m_settings.readOnly;
    menu.addAction(QStringLiteral("Iseci"), m_body, &QTextEdit::cut)->setEnabled(editable && m_body->textCursor().hasSelection());
    menu.addAction(QStringLiteral("Kopiraj"), m_body, &QTextEdit::copy)->setEnabled(m_body->textCursor().hasSelection());
    menu.addAction(QStringLiteral("Nalepi"), this, [this] {
            // A QCoro task starts at once and runs on after its Task object is gone, so the menu
            // does not wait for the paste.
            QCoro::Task<void> pasting = pasteImage();
            Q_UNUSED(pasting);
        })->setEnabled(editable);
    menu.addAction(QStringLiteral("Izaberi sve"), m_body, &QTextEdit::selectAll);
    menu.addAction(QStringLiteral("Obriši"), this, [this] { m_body->textCursor().removeSelectedText(); })
        ->setEnabled(editable && m_body->textCursor().hasSelection());
    menu.addSeparator();
    QMenu* symbols = menu.addMenu(QStringLiteral("Spec. simboli"));
    symbols->setObjectName(QStringLiteral("zuvHelpSymbols"));
    symbols->setEnabled(editable);
    for (const auto& [symbol, name] : zuvHelpSymbols()) {
        const QString chosen = symbol;
        symbols->addAction(symbol + QStringLiteral("   ") + name, this, [this, chosen] { insertSymbol(chosen); });
    }
    // Keep the menu inside the screen, 260 × 32 at the least.
    QPoint at = global;
    if (const QScreen* screen = QGuiApplication::screenAt(global)) {
        const QRect area = screen->availableGeometry();
        // With a right edge of 1919, a click at 1800 moves the menu to 1659. The outer max comes
        // last, so on a screen narrower than 260 the left edge wins.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() - 260)));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - 32)));
    }
    menu.exec(at);
}

} // namespace zuv
