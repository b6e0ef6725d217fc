#pragma once

// The help editor's document body: the text view that takes the document's keys, pastes and drops
// first and hands them to the editor, and draws the paged layout's sheets (internal to the help
// editor; included by its source only).

#include "platform/zuv_method_channel.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_pasted_html.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_editor_text.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_symbol_picker.h"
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
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace zuv {

// The document body: its keys go to the editor first.
class ZuvHelpBody : public QTextEdit
{
public:
    ZuvHelpBody(ZuvHelpEditor* editor, QWidget* parent) : QTextEdit(parent), m_editor(editor)
    {
        setObjectName(QStringLiteral("help-editor-paper"));
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setViewportMargins(12, 12, 26, 12);
        setContextMenuPolicy(Qt::CustomContextMenu);
        // Over a table its own menu, elsewhere the symbol menu.
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            const QPoint global = viewport()->mapToGlobal(at);
            if (const qsizetype table = ZuvInlineHelpTable::tableAt(this, global); table >= 0 && m_editor->startTable(table)) {
                if (ZuvInlineHelpTable* grid = m_editor->m_table)
                    grid->menuAt(global);
                return;
            }
            m_editor->m_symbols->showSymbolMenu(global);
        });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        const bool busy = m_editor->m_saving || m_editor->m_settings.readOnly;
        if (event->key() == Qt::Key_Escape) {
            QCoro::Task<void> closing = m_editor->close();
            Q_UNUSED(closing);
            return;
        }
        if (ctrl && (event->key() == Qt::Key_F || event->key() == Qt::Key_H)) {
            QCoro::Task<void> finding = m_editor->find(event->key() == Qt::Key_H);
            Q_UNUSED(finding);
            return;
        }
        // On the sheets Page Up and Page Down turn the view by its height less 24, the caret stays.
        if (m_editor->m_settings.paged && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
            && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            QScrollBar* bar = verticalScrollBar();
            const int step = std::max(1, viewport()->height() - 24);
            bar->setValue(bar->value() + (event->key() == Qt::Key_PageDown ? step : -step));
            return;
        }
        if (busy && !(ctrl && (event->key() == Qt::Key_C || event->key() == Qt::Key_A))
            && event->key() != Qt::Key_Left && event->key() != Qt::Key_Right && event->key() != Qt::Key_Up
            && event->key() != Qt::Key_Down && event->key() != Qt::Key_Home && event->key() != Qt::Key_End) {
            event->ignore();
            return;
        }
        if (ctrl && (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
            m_editor->toggle(event->key() == Qt::Key_B   ? QStringLiteral("bold")
                             : event->key() == Qt::Key_I ? QStringLiteral("italic")
                                                         : QStringLiteral("underline"));
            return;
        }
        if (ctrl && event->key() == Qt::Key_V && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            QCoro::Task<void> pasting = m_editor->pasteImage();
            Q_UNUSED(pasting);
            return;
        }
        if (ctrl && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (m_editor->m_settings.paged)
                m_editor->insertPageBreak();
            else
                event->ignore();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ctrl && m_editor->continueLetters())
            return;
        if (m_editor->m_settings.paged && !ctrl && pagedEdit(event->key()))
            return;
        if (!m_editor->m_settings.paged) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        // On the sheets each edit the text view makes itself is an edit block, so the page breaks
        // that follow from it join its undo step; typing (or deleting) on where the last key left
        // the caret joins the step before, as the text view's own typing would.
        QTextDocument* doc = document();
        int run = 0;
        if (!ctrl && !textCursor().hasSelection()) {
            if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
                run = event->key();
            else if (!event->text().isEmpty() && event->text().front().isPrint())
                run = 1;
        }
        QTextCursor step(doc);
        if (run && run == m_run && textCursor().position() == m_runAt && doc->availableUndoSteps() == m_runSteps && !doc->isRedoAvailable())
            step.joinPreviousEditBlock();
        else
            step.beginEditBlock();
        QTextEdit::keyPressEvent(event);
        step.endEditBlock();
        m_run = run;
        m_runAt = textCursor().position();
        m_runSteps = doc->availableUndoSteps();
        ensureCursorVisible();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A click after a sheet's form feed stays on that sheet: the caret goes back before it.
        m_editor->m_lastCaret = std::numeric_limits<qsizetype>::max();
        const int position = document()->documentLayout()->hitTest(event->position() + QPointF(0, verticalScrollBar()->value()), Qt::ExactHit);
        // A press on a table (its grid, or the texts beside it) is the table's; anywhere else ends it.
        if (const qsizetype table = ZuvInlineHelpTable::tableAt(this, event->globalPosition().toPoint()); table >= 0 && m_editor->startTable(table))
            return;
        m_editor->endTable();
        if (position >= 0 && m_editor->startImage(position))
            return;
        m_editor->endImage();
        QTextEdit::mousePressEvent(event);
        // Below a sheet's text the caret stays on that sheet, at most at its end before the form feed.
        const double height = pageHeight();
        const std::vector<qsizetype>& starts = m_editor->m_pageStarts;
        if (!m_editor->m_settings.paged || height <= 0 || textCursor().hasSelection())
            return;
        const int page = int((event->position().y() + verticalScrollBar()->value()) / height);
        if (page < 0 || page + 1 >= int(starts.size()) || textCursor().position() < starts[size_t(page + 1)])
            return;
        qsizetype end = std::max(starts[size_t(page)], starts[size_t(page + 1)] - 1);
        for (qsizetype at = starts[size_t(page)]; at < end; ++at)
            if (document()->characterAt(int(at)) == help_editor::kFormFeed)
                end = at;
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(end));
        setTextCursor(cursor);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        if (m_editor->m_settings.paged)
            layOutSheets(false);
    }

    bool event(QEvent* event) override
    {
        const bool handled = QTextEdit::event(event);
        if (event->type() == QEvent::Paint && m_editor->m_settings.paged) {
            // The sheets' side margins lie outside the viewport, beside the text.
            QPainter painter(this);
            const QRect text = viewport()->geometry();
            painter.setClipRect(QRect(0, text.top(), width(), text.height()));
            for (int page : visiblePages()) {
                const QRectF sheet = sheetRect(page).translated(text.topLeft());
                painter.fillRect(sheet.translated(2, 2), QColor(0x9e, 0x9e, 0x9e));
                painter.fillRect(sheet, Qt::white);
            }
        }
        return handled;
    }

    // On the sheets a deletion across paragraphs or a form feed, and Enter in a form feed's
    // paragraph, go through the controller: one change that keeps the page breaks in line.
    bool pagedEdit(int key)
    {
        QTextDocument* doc = document();
        QTextCursor cursor = textCursor();
        qsizetype from = cursor.selectionStart();
        qsizetype to = cursor.selectionEnd();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!cursor.block().text().contains(help_editor::kFormFeed))
                return false;
            m_editor->m_controller->replace(from, to, ZuvDelta().insert(QString(help_editor::kLineFeed)));
        } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            if (from == to) {
                if (key == Qt::Key_Backspace)
                    from = std::max<qsizetype>(0, from - 1);
                else
                    to = std::min<qsizetype>(doc->characterCount() - 1, to + 1);
            }
            bool crosses = false;
            for (qsizetype at = from; at < to && !crosses; ++at) {
                const QChar c = doc->characterAt(int(at));
                crosses = c == help_editor::kFormFeed || c == QChar::ParagraphSeparator;
            }
            if (from >= to || !crosses)
                return false;
            // A form feed inside a paragraph and the line end the sheets show after it go together.
            if (m_editor->m_controller->continuesAfter(from))
                --from;
            if (m_editor->m_controller->continuesAfter(to))
                ++to;
            m_editor->m_controller->replace(from, to, ZuvDelta());
            to = from;
        } else {
            return false;
        }
        QTextCursor after = textCursor();
        after.setPosition(int(std::clamp<qsizetype>(key == Qt::Key_Return || key == Qt::Key_Enter ? from + 1 : from, 0, doc->characterCount() - 1)));
        setTextCursor(after);
        ensureCursorVisible();
        return true;
    }

public:
    // Lays the document out on A4 sheets at the view's scale times the zoom. The layout's device
    // has 72 × scale dots per inch, so a point of type is `scale` pixels: the text, the caret, hit
    // tests and the tables and pictures laid over the text all stay in the view's own pixels.
    // The history still ends with the last key's step, and what joins it keeps it so.
    bool runGoesOn() const { return m_run && document()->availableUndoSteps() == m_runSteps; }
    void goOnWithRun() { m_runSteps = document()->availableUndoSteps(); }

    // `settle` false (a resize, one of many while the window is dragged): the sheets' margins may
    // follow a little later.
    void layOutSheets(bool settle = true)
    {
        const int available = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        const double wanted = std::max((available - 48) / ZuvEditorPagination::kSheetWidth, 0.25) * m_editor->m_zoom;
        const int dpi = std::max(9, int(std::lround(72 * wanted)));
        const double scale = dpi / 72.0;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        if (m_device.isNull() || m_device.logicalDpiY() != dpi || layout->paintDevice() != &m_device) {
            m_device = QImage(1, 1, QImage::Format_ARGB32);
            m_device.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
            m_device.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
            layout->setPaintDevice(&m_device);
        }
        m_scale = scale;
        const int sheet = int(std::lround(ZuvEditorPagination::kSheetWidth * scale));
        const int side = std::max(16, (available - sheet) / 2);
        // The desk beside the sheet is the viewport's; the sheet's own side margins are the root
        // frame's, so they scroll sideways with the text when the sheet is wider than the view.
        setViewportMargins(side, 0, std::max(16, available - sheet - side), 0);
        if (lineWrapMode() != QTextEdit::FixedPixelWidth || lineWrapColumnOrWidth() != sheet) {
            setLineWrapMode(QTextEdit::FixedPixelWidth);
            setLineWrapColumnOrWidth(sheet);
        }
        m_editor->applySheetMargins(settle);
        applyPageSize();
        // As loaded, before any step of the user's: a paragraph taller than a page opens its own.
        QTextDocument* doc = document();
        if (doc->availableUndoSteps() == 0 && !doc->isRedoAvailable())
            m_editor->m_controller->markPageBreaks();
        m_editor->refreshPages();
        viewport()->update();
        update();
    }

    // The root frame's top and bottom margins as laid out, in the view's pixels.
    std::pair<double, double> rootMargins() const
    {
        const QTextFrameFormat root = document()->rootFrame()->frameFormat();
        const double factor = m_device.isNull() ? 1 : m_device.logicalDpiY() / ZuvRichTextController::formatDpi();
        return {root.topMargin() * factor, root.bottomMargin() * factor};
    }

    // A page is 745.89 points of text between the root's top and bottom margins.
    void applyPageSize()
    {
        const auto [top, bottom] = rootMargins();
        const QSizeF size(lineWrapColumnOrWidth(), ZuvEditorPagination::kHeightLimit * m_scale + top + bottom);
        if (document()->pageSize() != size)
            document()->setPageSize(size);
    }

    double scale() const { return m_scale; }
    double pageHeight() const { return document()->pageSize().height() > 0 ? document()->pageSize().height() : 0; }

    // Sheet `page` (from 0) in the viewport's coordinates: the page's band less the gap, which
    // the root's margins hold beyond the sheet's own 40 points (and 16 for its foot).
    QRectF sheetRect(int page) const
    {
        const double height = pageHeight();
        const auto [top, bottom] = rootMargins();
        const double above = top - ZuvEditorPagination::kMargin * m_scale;
        const double below = bottom - (ZuvEditorPagination::kSheetHeight - ZuvEditorPagination::kMargin - ZuvEditorPagination::kHeightLimit) * m_scale;
        return QRectF(-horizontalScrollBar()->value(), page * height + above - verticalScrollBar()->value(),
                      ZuvEditorPagination::kSheetWidth * m_scale, height - above - below);
    }

    std::vector<qsizetype> pageStarts() const { return ZuvRichTextController::pageStarts(document()); }

    int sheetCount() const
    {
        const double height = pageHeight();
        const int laid = height > 0 ? int(std::ceil(document()->documentLayout()->documentSize().height() / height - 0.01)) : 1;
        return std::max({1, laid, int(m_editor->m_pageStarts.size())});
    }

    // The sheet at the middle of the view, from 0.
    int middlePage() const
    {
        const double height = pageHeight();
        if (height <= 0)
            return 0;
        const int page = int((verticalScrollBar()->value() + viewport()->height() / 2.0) / height);
        return std::clamp(page, 0, std::max(0, int(m_editor->m_pageStarts.size()) - 1));
    }

    std::vector<int> visiblePages() const
    {
        std::vector<int> pages;
        const double height = pageHeight();
        if (height <= 0)
            return pages;
        const int first = std::max(0, int(verticalScrollBar()->value() / height));
        const int last = std::min(sheetCount() - 1, int((verticalScrollBar()->value() + viewport()->height()) / height));
        for (int page = first; page <= last; ++page)
            pages.push_back(page);
        return pages;
    }

    // The sheet of the page in view in the body's coordinates; empty in the continuous layout.
    QRect sheet() const
    {
        if (!m_editor->m_settings.paged || pageHeight() <= 0)
            return {};
        return sheetRect(middlePage()).translated(viewport()->geometry().topLeft()).toRect();
    }

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        QTextEdit::scrollContentsBy(dx, dy);
        m_editor->placeTable();
        m_editor->placeImage();
    }

    void paintEvent(QPaintEvent* event) override
    {
        const bool paged = m_editor->m_settings.paged;
        if (paged) {
            // White sheets on the grey desk, under the text.
            QPainter sheets(viewport());
            for (int page : visiblePages()) {
                const QRectF sheet = sheetRect(page);
                sheets.fillRect(sheet.translated(2, 2), QColor(0x9e, 0x9e, 0x9e));
                sheets.fillRect(sheet, Qt::white);
            }
        }
        QTextEdit::paintEvent(event);
        QPainter painter(viewport());
        const int scroll = verticalScrollBar()->value();
        if (!paged) {
            // A page break shows as a dashed line across the page.
            painter.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1, Qt::DashLine));
            for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
                if (!block.text().contains(help_editor::kFormFeed))
                    continue;
                const QRectF box = document()->documentLayout()->blockBoundingRect(block);
                const int y = int(box.bottom()) - scroll;
                if (y < 0 || y > viewport()->height())
                    continue;
                painter.drawLine(0, y, viewport()->width(), y);
            }
        }
        paintListMarkers(painter, scroll);
        if (!paged)
            return;
        // Each sheet's number and the count, small and grey in its foot.
        QFont small = font();
        small.setPixelSize(std::max(7, int(std::lround(9 * m_scale))));
        painter.setFont(small);
        painter.setPen(QColor(0x75, 0x75, 0x75));
        const int count = int(m_editor->m_pageStarts.size());
        const double foot = ZuvEditorPagination::kMargin * m_scale;
        for (int page : visiblePages()) {
            if (page >= count)
                continue;
            const QRectF sheet = sheetRect(page);
            painter.drawText(QRectF(sheet.left(), sheet.bottom() - foot, sheet.width() - foot, foot / 2), Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1 / %2").arg(page + 1).arg(count));
        }
    }

    // "1. ", "2. " before the paragraphs of a numbered list (counted as the PDF counts them: any
    // other paragraph starts again), "• " before a bulleted one, in the indent the list gives.
    void paintListMarkers(QPainter& painter, int scroll)
    {
        painter.save();
        painter.setPen(Qt::black);
        int counter = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const ZuvDocMap attributes = ZuvRichTextController::blockAttributesOf(block);
            const ZuvDocValue* value = attributes.find(QStringLiteral("list"));
            const QString list = value ? value->textForm() : QString();
            const bool ordered = list == u"ordered";
            // A paragraph going on after a form feed has its marker on its first line only.
            if (block.blockFormat().boolProperty(ZuvRichTextController::kContinues))
                continue;
            counter = ordered ? counter + 1 : 0;
            if (list.isEmpty() || !block.layout() || block.layout()->lineCount() == 0)
                continue;
            const QRectF box = document()->documentLayout()->blockBoundingRect(block);
            if (box.bottom() - scroll < 0 || box.top() - scroll > viewport()->height())
                continue;
            const QTextLine first = block.layout()->lineAt(0);
            QTextCursor at(block);
            // Type at the layout's resolution (the sheets' scale in the paged layout).
            const QFont font = ZuvEmbedObject::shownFont(document(), at.charFormat().font());
            painter.setFont(font);
            const QString marker = ordered ? QString::number(counter) + u'.' : QStringLiteral("•");
            const double right = box.left() + first.x() - 6;
            const double width = QFontMetricsF(font).horizontalAdvance(marker);
            painter.drawText(QPointF(right - width, box.top() + first.y() + first.ascent() - scroll), marker);
        }
        painter.restore();
    }

    // The editor's own content travels as its delta, so pictures and tables survive a copy or a drag.
    QMimeData* createMimeDataFromSelection() const override
    {
        // The text edit's own mime data lists only its fixed formats; a plain one carries ours too.
        std::unique_ptr<QMimeData> own(QTextEdit::createMimeDataFromSelection());
        auto* data = new QMimeData;
        data->setText(own->text());
        data->setHtml(own->html());
        const QTextCursor cursor = textCursor();
        const ZuvDelta piece = m_editor->m_controller->delta().slice(cursor.selectionStart(), cursor.selectionEnd());
        data->setData(QString::fromLatin1(help_editor::kDeltaMime), zuvDocJson(ZuvDocValue(piece.toDocument())));
        return data;
    }

    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return source->hasFormat(QString::fromLatin1(help_editor::kDeltaMime)) || QTextEdit::canInsertFromMimeData(source);
    }

    void dropEvent(QDropEvent* event) override
    {
        // A picture or table dragged inside the document moves as one change: one undo step, and
        // nothing lost if the drop cannot be placed.
        const QTextCursor selection = textCursor();
        if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(help_editor::kDeltaMime))
            && selection.selectionEnd() - selection.selectionStart() == 1
            && m_editor->m_controller->document()->characterAt(selection.selectionStart()) == QChar::ObjectReplacementCharacter) {
            const qsizetype to = cursorForPosition(event->position().toPoint()).position();
            if (!m_editor->m_saving && !m_editor->m_settings.readOnly)
                m_editor->moveEmbed(selection.selectionStart(), to);
            event->acceptProposedAction();
            return;
        }
        asOneStep([&] { QTextEdit::dropEvent(event); });
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        asOneStep([&] { QTextEdit::inputMethodEvent(event); });
    }

    // On the sheets an edit the text view makes itself is an edit block of its own, which the page
    // breaks and the sheets' margins can join.
    template <typename Edit>
    void asOneStep(Edit&& edit)
    {
        if (!m_editor->m_settings.paged) {
            edit();
            return;
        }
        QTextCursor step(document());
        step.beginEditBlock();
        edit();
        step.endEditBlock();
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (source->hasFormat(QString::fromLatin1(help_editor::kDeltaMime))) {
            try {
                ZuvDelta piece = ZuvDelta::fromDocument(zuvParseDocJson(source->data(QString::fromLatin1(help_editor::kDeltaMime))).list());
                if (m_editor->m_controller->replacementHook)
                    piece = m_editor->m_controller->replacementHook(piece);
                const QTextCursor cursor = textCursor();
                m_editor->m_controller->replace(cursor.selectionStart(), cursor.selectionEnd(), piece);
            } catch (const std::exception& error) {
                m_editor->setWarning(QStringLiteral("Lepljenje nije uspelo: ") + QString::fromUtf8(error.what()));
            }
            return;
        }
        if (source->hasImage()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            qvariant_cast<QImage>(source->imageData()).save(&buffer, "PNG");
            m_editor->insertImageBytes(png);
            return;
        }
        // Rich content from outside is cleaned before it goes in.
        const ZuvPastedPiece pasted = zuvPastedPiece(source->hasHtml() ? std::optional<QString>(source->html()) : std::nullopt,
                                                     source->hasText() ? std::optional<QString>(source->text()) : std::nullopt);
        if (pasted.flattened)
            m_editor->setWarning(QStringLiteral("Oblikovanje nalepljenog sadržaja je preduboko ugnežđeno; nalepljen je samo tekst."));
        ZuvDelta piece = pasted.piece;
        if (m_editor->m_controller->replacementHook)
            piece = m_editor->m_controller->replacementHook(piece);
        QTextCursor cursor = textCursor();
        m_editor->m_controller->replace(cursor.selectionStart(), cursor.selectionEnd(), piece);
    }

private:
    double m_scale = 1;
    QImage m_device; // the layout's resolution in the paged layout
    int m_run = 0; // the last key's kind of edit (a letter 1, else Backspace or Delete), 0 for none
    qsizetype m_runAt = -1; // where it left the caret
    int m_runSteps = 0; // and the history's length after it
    ZuvHelpEditor* m_editor;
};

} // namespace zuv
