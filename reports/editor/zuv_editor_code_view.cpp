#include "reports/editor/zuv_editor_code_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// The plain-text layout with every line in a row of the fixed height: the text view paints,
// scrolls, pages and places the caret by these rectangles, so a row is 24 whatever the font.
// The line keeps its own height at the row's top (the caret and the selection are that tall).
class FixedRowLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        QRectF box = QPlainTextDocumentLayout::blockBoundingRect(block);
        if (!block.isVisible())
            return box;
        box.setTop(0);
        box.setHeight(std::max(1, block.layout()->lineCount()) * ZuvEditorCodeView::kRowHeight);
        return box;
    }

    // The view scrolls sideways over the content width; a line wider than that (typed longer
    // since the width was set) widens it, so that its end stays within reach.
    QSizeF documentSize() const override
    {
        QSizeF size = QPlainTextDocumentLayout::documentSize();
        size.setWidth(std::max(size.width(), m_contentWidth));
        return size;
    }

    void setContentWidth(qreal width)
    {
        if (width == m_contentWidth)
            return;
        m_contentWidth = width;
        emit documentSizeChanged(documentSize());
    }

private:
    qreal m_contentWidth = 0;
};

} // namespace

ZuvEditorCodeView::ZuvEditorCodeView(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* document = new QTextDocument(this);
    m_layout = new FixedRowLayout(document);
    document->setDocumentLayout(m_layout);
    // No margin: the first row starts at the view's top, where the gutter's first number stands.
    document->setDocumentMargin(0);
    setDocument(document);
    setLineWrapMode(QPlainTextEdit::NoWrap); // one line, one row
    // Both bars stand with their tracks whatever the text's size, so the code area never changes
    // its width or height when a longer or shorter file comes in.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("monospace"), QStringLiteral("Consolas"), QStringLiteral("Courier New")});
    mono.setPixelSize(14); // fixed pixels: the system's text scaling stays out of the code view
    setFont(mono);
}

void ZuvEditorCodeView::setContentWidth(int width)
{
    static_cast<FixedRowLayout*>(m_layout)->setContentWidth(width);
}

int ZuvEditorCodeView::scrollOffset() const
{
    const QTextBlock top = firstVisibleBlock();
    if (!top.isValid())
        return 0;
    return top.blockNumber() * kRowHeight - int(std::lround(contentOffset().y()));
}

int ZuvEditorCodeView::rowAt(int y) const
{
    return int(std::floor(double(y + scrollOffset()) / kRowHeight));
}

int ZuvEditorCodeView::rowTop(int row) const
{
    return row * kRowHeight - scrollOffset();
}

QPointF ZuvEditorCodeView::ontoText(const QPointF& at) const
{
    const int row = rowAt(int(std::floor(at.y())));
    const QTextBlock block = document()->findBlockByNumber(row);
    if (row < 0 || !block.isValid() || block.layout()->lineCount() == 0)
        return at;
    const double top = rowTop(row);
    const double textHeight = block.layout()->lineAt(0).height();
    return {at.x(), std::min(at.y(), top + std::max(0.0, textHeight - 1))};
}

QTextCursor ZuvEditorCodeView::cursorAt(const QPoint& at) const
{
    return cursorForPosition(ontoText(at).toPoint());
}

template <typename Handler>
void ZuvEditorCodeView::forwardOntoText(QMouseEvent* event, Handler handler)
{
    const QPointF moved = ontoText(event->position());
    if (moved == event->position()) {
        handler(event);
        return;
    }
    QMouseEvent onText(event->type(), moved, event->scenePosition(), event->globalPosition(), event->button(),
                       event->buttons(), event->modifiers(), event->pointingDevice());
    handler(&onText);
    event->setAccepted(onText.isAccepted());
}

void ZuvEditorCodeView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool paging = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp;
    if (!paging || (mods != Qt::NoModifier && mods != Qt::ControlModifier) || document()->isEmpty()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const bool down = event->key() == Qt::Key_PageDown;
    const int lines = document()->blockCount();
    QTextCursor cursor = textCursor();
    const int column = cursor.positionInBlock();
    int target = down ? lines - 1 : 0;
    if (mods == Qt::NoModifier) {
        // Ten lines before the view has been laid out.
        const int page = viewport()->height() > 0 ? std::max(viewport()->height() / kRowHeight - 1, 1) : 10;
        target = std::clamp(cursor.blockNumber() + (down ? page : -page), 0, lines - 1);
    }
    const QTextBlock block = document()->findBlockByNumber(target);
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
}

void ZuvEditorCodeView::mousePressEvent(QMouseEvent* event)
{
    forwardOntoText(event, [this](QMouseEvent* e) { QPlainTextEdit::mousePressEvent(e); });
}

void ZuvEditorCodeView::mouseMoveEvent(QMouseEvent* event)
{
    forwardOntoText(event, [this](QMouseEvent* e) { QPlainTextEdit::mouseMoveEvent(e); });
}

void ZuvEditorCodeView::mouseReleaseEvent(QMouseEvent* event)
{
    forwardOntoText(event, [this](QMouseEvent* e) { QPlainTextEdit::mouseReleaseEvent(e); });
}

void ZuvEditorCodeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    forwardOntoText(event, [this](QMouseEvent* e) { QPlainTextEdit::mouseDoubleClickEvent(e); });
}

} // namespace zuv
