/*
 * Lays an editing frame over one picture in the body of the help editor: a row of tools, a corner
 * handle and a text field at either side. The picture's layout is kept in the document as the
 * style attribute of its one character; layout() reads it afresh, updateLayout() writes it back as
 * a change, and place() then fits the widgets to what the document shows. A width pull or a drag
 * lives in members until the button is released, and so reaches the document as a single change.
 * m_offset ties the view to the picture's character, and move() renews it when the picture goes to
 * another line.
 */
#include "ui/help/zuv_help_image.h"
#include "ui/widgets/zuv_flow_layout.h"

#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// The side texts' type as the document shows it (at the sheets' scale in the paged layout).
QFont typeOf(const QTextDocument* document) { return ZuvEmbedObject::shownFont(document, document->defaultFont()); }

} // namespace

namespace {

constexpr int kTools = 30;
const QColor kPrimary(0x15, 0x65, 0xc0);

// The whole layout travels as one style string, so a change of a single property still writes all
// the others; callers start from layout() to keep them.
ZuvDocMap styleOf(const QString& style)
{
    ZuvDocMap map;
    map.set(QStringLiteral("style"), style);
    return map;
}

// The corner handle: a primary square whose drag resizes the picture.
class ResizeHandle : public QWidget
{
public:
    // A pull runs through resizeStart(), resizeBy() and resizeEnd() of the view, or ends in
    // resizeCancel(); the handle itself holds no width.
    ResizeHandle(ZuvHelpImageView* image, QWidget* parent) : QWidget(parent), m_image(image)
    {
        setFixedSize(20, 20);
        setCursor(Qt::SizeFDiagCursor);
        // Held while pulled, so Esc can call the pull off.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kPrimary);
        // The set's open-in-full picture, 15 pixels in the middle of the square.
        zuvIcon(ZuvIcon::OpenInFull, Qt::white).paint(&painter, rect().adjusted(2, 2, -3, -3));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global positions, because place() moves the handle along with the picture during the
        // pull and local ones would shift under the pointer.
        m_last = event->globalPosition().toPoint();
        setFocus();
        m_image->resizeStart();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_image->resizing())
            return;
        const QPoint now = event->globalPosition().toPoint();
        m_image->resizeBy(now - m_last);
        // resizeBy() adds to the width it has reached, so each move passes only the step since the
        // one before.
        m_last = now;
    }
    // After Esc the button may still be down; the release then finds no pulled width in
    // resizeEnd() and changes nothing.
    void mouseReleaseEvent(QMouseEvent*) override { m_image->resizeEnd(); }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && m_image->resizing())
            m_image->resizeCancel();
        else
            QWidget::keyPressEvent(event);
    }

private:
    ZuvHelpImageView* m_image;
    QPoint m_last;
};

// The first position of the line that holds the given position. The search begins one before it,
// so a line break counts to the line it ends: in "ab\ncd" position 4 gives 3, and position 2, the
// break itself, gives 0.
qsizetype lineStart(const QString& text, qsizetype position)
{
    if (position <= 0)
        return 0;
    return text.lastIndexOf(u'\n', position - 1) + 1;
}

} // namespace

ZuvHelpImageView::ZuvHelpImageView(ZuvHelpEditor* editor, qsizetype offset, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_offset(offset)
{
    setObjectName(QStringLiteral("help-image:%1").arg(offset));
    setCursor(Qt::SizeAllCursor);
    // The picture is decoded once, here. If the character is no embed or carries no image text,
    // m_image stays null and aspect() answers 1.
    const ZuvDelta at = editor->controller()->delta().slice(offset, offset + 1);
    if (!at.isEmpty() && at.ops().front().isEmbed())
        if (const ZuvDocValue* data = at.ops().front().embed.map().find(QStringLiteral("image")); data && data->isText())
            m_image = QImage::fromData(ZuvHelpImageLayout::bytes(data->text()));

    m_tools = new QWidget(this);
    m_tools->setObjectName(QStringLiteral("help-image-tools:%1").arg(offset));
    m_tools->setAutoFillBackground(true);
    m_tools->setCursor(Qt::ArrowCursor);
    // One wrapping row: where the document is narrow the tools take a second line rather than
    // cutting the width and the hint off at the right.
    auto* row = new ZuvFlowLayout(m_tools);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Slika: "), m_tools));
    const std::pair<const char*, const char*> aligns[] = {{"left", "Levo"}, {"center", "Centrirano"}, {"right", "Desno"}};
    for (const auto& [value, tip] : aligns) {
        auto* button = new QToolButton(m_tools);
        button->setObjectName(QStringLiteral("help-image-align:") + QString::fromLatin1(value));
        button->setToolTip(QString::fromUtf8(tip));
        // string_view compares the characters; comparing the const char* values themselves would
        // compare addresses.
        button->setIcon(zuvIcon(value == std::string_view("left")     ? ZuvIcon::FormatAlignLeft
                                : value == std::string_view("center") ? ZuvIcon::FormatAlignCenter
                                                                      : ZuvIcon::FormatAlignRight));
        button->setAccessibleName(QString::fromUtf8(tip));
        const QString align = QString::fromLatin1(value);
        connect(button, &QToolButton::clicked, this, [this, align] {
            // A free position left by a drag is dropped, so that the alignment decides the place
            // again. The width and the side texts stay as they are.
            ZuvHelpImageLayout next = layout();
            next.align = align;
            next.x.reset();
            updateLayout(next);
        });
        row->addWidget(button);
    }
    m_mode = new QComboBox(m_tools);
    m_mode->setObjectName(QStringLiteral("help-image-text-mode"));
    const std::pair<const char*, const char*> modes[] = {{"none", "Bez teksta uz sliku"}, {"left", "Tekst levo"},
                                                         {"right", "Tekst desno"}, {"both", "Tekst sa obe strane"}};
    for (const auto& [value, label] : modes)
        m_mode->addItem(QString::fromUtf8(label), QString::fromLatin1(value));
    // A mode the list doesn't know gives -1 and falls back to the first entry. The list is filled
    // and set before the signal is connected, since adding the first item already changes the
    // index and would write that mode into the document.
    m_mode->setCurrentIndex(std::max(0, m_mode->findData(layout().text)));
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] {
        ZuvHelpImageLayout next = layout();
        const QString mode = m_mode->currentData().toString();
        if (mode == next.text)
            return;
        next.text = mode;
        // The limit is asked of the layout with its new mode already set, so a picture too wide
        // for that mode shrinks in the same change.
        next.width = std::clamp(next.width, 10.0, next.maxWidth());
        // The body doesn't take the focus here, unlike after an alignment button, so the list can
        // be worked on with the keys.
        updateLayout(next, false);
    });
    row->addWidget(m_mode);
    auto* move = new QLabel(m_tools);
    move->setPixmap(zuvIcon(ZuvIcon::OpenWith).pixmap(16, 16));
    row->addWidget(move);
    m_width = new QLabel(m_tools);
    row->addWidget(m_width);

    m_handle = new ResizeHandle(this, this);
    m_handle->setObjectName(QStringLiteral("help-image-resize:%1").arg(offset));
    for (bool left : {true, false}) {
        auto* field = new QPlainTextEdit(this);
        field->setObjectName(QStringLiteral("help-image-text:%1:%2").arg(left ? u"left" : u"right").arg(offset));
        field->setPlaceholderText(left ? QStringLiteral("Tekst levo od slike") : QStringLiteral("Tekst desno od slike"));
        field->setCursor(Qt::IBeamCursor);
        field->setTabChangesFocus(false);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The filter gives Esc and Tab their meaning in the side fields and notes when a field is
        // entered.
        field->installEventFilter(this);
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field](const QPoint& at) { m_editor->showFieldSymbolMenu(field, field->mapToGlobal(at)); });
        // Hidden until place() finds room for the field in the current layout.
        field->hide();
        connect(field, &QPlainTextEdit::textChanged, this, [this, left] { sideEdited(left); });
        (left ? m_left : m_right) = field;
    }
    // Comes last, as place() touches the tools, the handle, the width label and both fields.
    place();
}

// The carried picture is a child of the parent widget, not of this view, and would outlive a view
// destroyed in the middle of a drag.
ZuvHelpImageView::~ZuvHelpImageView() { delete m_feedback; }

// Hides QWidget::layout(), which is a different thing: m_tools->layout() is Qt's layout of the
// tool row. Nothing is cached, so undo and redo show at the next call; without a style attribute
// an empty value is parsed.
ZuvHelpImageLayout ZuvHelpImageView::layout() const
{
    const ZuvDocMap attributes = m_editor->controller()->attributesAt(m_offset + 1);
    const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
    return ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
}

// The tool row at the given width: one line is at least kTools high, and a wrapped row takes what
// the flow layout asks for.
int ZuvHelpImageView::toolsHeight(int width) const
{
    return std::max(kTools, m_tools->layout()->heightForWidth(width));
}

double ZuvHelpImageView::available() const { return ZuvEmbedObject::availableWidth(m_editor->body()->document()); }

// Width divided by height, so 1200 by 800 gives 1.5. A picture that could not be decoded counts as
// square.
double ZuvHelpImageView::aspect() const
{
    return m_image.isNull() ? 1 : double(m_image.width()) / std::max(1, m_image.height());
}

// The picture in this widget's coordinates, at the pulled width while a pull runs. Tools at y 0
// lie above the picture, which then starts below them; otherwise they lie beneath it and the
// picture starts at the top.
QRectF ZuvHelpImageView::pictureRect() const
{
    const auto box = ZuvEmbedObject::imageBox(layout(), aspect(), available(), typeOf(m_editor->body()->document()), m_resizeWidth);
    return box.picture.translated(0, m_tools->y() == 0 ? m_tools->height() : 0);
}

// Fits the view to the picture's present place and layout. False means that m_offset no longer
// holds an embedded object; a picture that is merely not laid out yet still gives true.
bool ZuvHelpImageView::place()
{
    QTextEdit* body = m_editor->body();
    QTextDocument* document = body->document();
    // The last character of a QTextDocument is its closing paragraph separator, which can't be the
    // picture.
    if (m_offset >= document->characterCount() - 1 || document->characterAt(int(m_offset)) != QChar::ObjectReplacementCharacter)
        return false;
    const QTextBlock block = document->findBlock(int(m_offset));
    // Asking for the block's box lays it out; a picture not laid out yet keeps its place until it is.
    const QRectF blockBox = document->documentLayout()->blockBoundingRect(block);
    const QTextLayout* textLayout = block.layout();
    if (!textLayout)
        return true;
    const QTextLine line = textLayout->lineForTextPosition(int(m_offset - block.position()));
    if (!line.isValid())
        return true;
    const ZuvHelpImageLayout current = layout();
    // Two boxes: the first at the width being pulled, the second at the width the document still
    // shows. Without a pull they are the same.
    const auto box = ZuvEmbedObject::imageBox(current, aspect(), available(), typeOf(document), m_resizeWidth);
    const auto shown = ZuvEmbedObject::imageBox(current, aspect(), available(), typeOf(document));
    const double x = blockBox.left() + line.cursorToX(int(m_offset - block.position()));
    // An inline object stands on the baseline, so its top is the baseline less its height. The
    // shown height counts, not the pulled one, because the document doesn't change before the
    // release; the scroll value turns document into view coordinates.
    const double top = blockBox.top() + line.y() + line.ascent() - std::max(1.0, shown.height) - body->verticalScrollBar()->value();
    const double shownWidth = m_resizeWidth.value_or(current.width);
    m_width->setText(QStringLiteral(" %1% • Uhvatite sliku i pomerite je mišem").arg(std::lround(shownWidth)));
    const int tools = toolsHeight(int(std::ceil(available())));
    // The tools go above only where they fit. With tools 30 high, a picture at 45 gets them above
    // and the view starts at 15; a picture at 12 gets them below.
    const bool above = top >= tools;
    // The larger of the two heights, so that paintEvent() can both cover the shown picture and
    // draw the pulled one.
    const int height = int(std::ceil(std::max(box.height, shown.height))) + tools;
    setGeometry(int(x), int(top) - (above ? tools : 0), int(std::ceil(available())), height);
    m_tools->setGeometry(0, above ? 0 : height - tools, width(), tools);
    // Undo and redo bring other side texts: the fields follow the document.
    if (m_left->toPlainText() != current.left) {
        // Filling the field calls sideEdited(), which finds the same text in the layout and writes
        // nothing back.
        m_left->setPlainText(current.left);
        m_left->moveCursor(QTextCursor::End);
    }
    if (m_right->toPlainText() != current.right) {
        m_right->setPlainText(current.right);
        m_right->moveCursor(QTextCursor::End);
    }
    const int mode = m_mode->findData(current.text);
    if (mode >= 0 && mode != m_mode->currentIndex()) {
        // The index follows the document here; the signal is held back so that it isn't taken for
        // a choice of the user.
        const QSignalBlocker quiet(m_mode);
        m_mode->setCurrentIndex(mode);
    }
    const int offsetY = above ? tools : 0;
    auto field = [&](QPlainTextEdit* edit, const QRectF& rect) {
        edit->setVisible(!rect.isEmpty() && rect.width() >= 1);
        edit->setGeometry(rect.translated(0, offsetY).toRect());
    };
    field(m_left, box.left);
    field(m_right, box.right);
    const QRectF picture = box.picture.translated(0, offsetY);
    m_handle->move(int(picture.right()) - m_handle->width(), int(picture.bottom()) - m_handle->height());
    m_handle->raise();
    update();
    return true;
}

// The free position is dropped only when the alignment changes. resizeEnd() passes the present
// alignment, so a dragged picture keeps its place when it is resized.
void ZuvHelpImageView::format(const QString& align, double width)
{
    ZuvHelpImageLayout next = layout();
    if (align != next.align)
        next.x.reset();
    next.align = align;
    next.width = std::clamp(width, 10.0, next.maxWidth());
    updateLayout(next);
}

// The one way to write a new layout without moving the character. With join the change is added to
// the undo step before it.
void ZuvHelpImageView::updateLayout(const ZuvHelpImageLayout& next, bool focusBody, bool join)
{
    if (!m_editor->imageEditable())
        return;
    m_updating = true;
    try {
        // Skips to the picture and sets the attribute on its single character; the text around it
        // is untouched.
        m_editor->controller()->apply(ZuvDelta().retain(m_offset).retain(1, styleOf(next.style())), false, join);
    } catch (...) {
        // Lowered on a failure too, or the view would count as updating from then on.
        m_updating = false;
        throw;
    }
    m_updating = false;
    place();
    if (focusBody)
        m_editor->body()->setFocus();
}

void ZuvHelpImageView::sideEdited(bool left)
{
    QPlainTextEdit* field = left ? m_left : m_right;
    ZuvHelpImageLayout next = layout();
    QString text = field->toPlainText();
    // A side text holds at most 10000 characters: after pasting 12000 the first 10000 remain. The
    // signal is blocked while the cut text is put back, so this method isn't entered again.
    if (text.size() > 10000) {
        text.truncate(10000);
        const QSignalBlocker quiet(field);
        field->setPlainText(text);
        field->moveCursor(QTextCursor::End);
    }
    if ((left ? next.left : next.right) == text)
        return;
    (left ? next.left : next.right) = text;
    // The keystrokes of one visit to a field are one undo step.
    updateLayout(next, false, m_sideJoin);
    // Set after the first change of a visit, so that one opens a new undo step and the following
    // ones join it. eventFilter() clears it when a field gets the focus.
    m_sideJoin = true;
}

// Returning false lets the field handle the event itself; only Esc and plain Tab or Shift+Tab are
// taken.
bool ZuvHelpImageView::eventFilter(QObject* watched, QEvent* event)
{
    const bool left = watched == m_left;
    if (watched != m_left && watched != m_right)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn)
        m_sideJoin = false;
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        m_editor->body()->setFocus();
        return true;
    }
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // With texts on both sides, Tab goes from left to right and then to the body, and Shift+Tab
    // from right to left and then to the body.
    const bool back = key->key() == Qt::Key_Backtab || key->modifiers() & Qt::ShiftModifier;
    const ZuvHelpImageLayout current = layout();
    if (!back && left && current.hasRight())
        m_right->setFocus();
    else if (back && !left && current.hasLeft())
        m_left->setFocus();
    else
        m_editor->body()->setFocus();
    return true;
}

// Without the right to edit no width is set, and resizeBy() and resizeEnd() then do nothing.
void ZuvHelpImageView::resizeStart()
{
    if (m_editor->imageEditable())
        m_resizeWidth = layout().width;
}

void ZuvHelpImageView::resizeBy(QPoint delta)
{
    if (!m_resizeWidth)
        return;
    const double ratio = aspect();
    // A vertical pull widens the picture in proportion to its shape.
    const double d = std::abs(delta.x()) >= std::abs(delta.y() * ratio) ? delta.x() : delta.y() * ratio;
    // Pixels become percent of the available width. At 800 pixels and a ratio of 2, a pull of 10
    // across and 20 down counts as 40 pixels and adds 5 percent.
    m_resizeWidth = std::clamp(*m_resizeWidth + d / std::max(1.0, available()) * 100, 10.0, layout().maxWidth());
    place();
}

void ZuvHelpImageView::resizeEnd()
{
    if (!m_resizeWidth)
        return;
    const double width = *m_resizeWidth;
    // Cleared before format(), so that place() measures by the width just written and no longer by
    // the pulled one.
    m_resizeWidth.reset();
    format(layout().align, width);
}

// The pull never touched the document, so forgetting the width is enough to bring the old size
// back.
void ZuvHelpImageView::resizeCancel()
{
    m_resizeWidth.reset();
    place();
}

// Notes a possible drag; nothing moves yet. With the picture at (300, 200) and a press at (340,
// 230), the grab is (40, 30). A release at (420, 230) then puts the top left corner at (380, 200),
// 80 to the right of the origin.
void ZuvHelpImageView::press(QPoint global)
{
    if (!m_editor->imageEditable())
        return;
    const QRectF picture = pictureRect();
    const QPoint local = mapFromGlobal(global);
    if (!picture.contains(local))
        return;
    m_pressed = global;
    m_grab = (QPointF(local) - picture.topLeft()).toPoint();
    m_origin = mapToGlobal(picture.topLeft().toPoint());
}

void ZuvHelpImageView::mousePressEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (!pictureRect().contains(event->position())) {
        // Outside the picture: the press belongs to the text beneath.
        QTextEdit* body = m_editor->body();
        const QPoint inBody = body->viewport()->mapFromGlobal(global);
        // The body and the point are fetched before this call and no member is used after it, so
        // the rest works even if the view ends with it.
        m_editor->endImage();
        QTextCursor cursor = body->cursorForPosition(inBody);
        body->setTextCursor(cursor);
        body->setFocus();
        return;
    }
    press(global);
}

void ZuvHelpImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // Below the system's drag distance the press is still a click. Once the drag has begun the
    // distance no longer matters, even if the pointer returns.
    if (!m_dragging && (global - *m_pressed).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        delete m_feedback;
        // A child of the parent widget, so the carried picture can leave this view's rectangle; it
        // lets the mouse through.
        m_feedback = new QLabel(parentWidget());
        m_feedback->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_feedback->setPixmap(QPixmap::fromImage(m_image).scaled(pictureRect().size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_feedback->setStyleSheet(QStringLiteral("border: 1px solid #1565C0;"));
        // Carried raised above the page, as a lifted card is.
        auto* lifted = new QGraphicsDropShadowEffect(m_feedback);
        lifted->setBlurRadius(8);
        lifted->setOffset(0, 2);
        lifted->setColor(QColor(0, 0, 0, 90));
        m_feedback->setGraphicsEffect(lifted);
        m_feedback->show();
        update();
    }
    m_feedback->move(parentWidget()->mapFromGlobal(global - m_grab));
    m_feedback->resize(m_feedback->sizeHint());
    m_feedback->raise();
}

void ZuvHelpImageView::mouseReleaseEvent(QMouseEvent* event)
{
    // Kept before the state is cleared, as move() must run with the drag already over. A mere
    // click ends here without a change.
    const bool dragged = m_dragging;
    m_pressed.reset();
    m_dragging = false;
    delete m_feedback;
    update();
    if (dragged)
        move(event->globalPosition().toPoint() - m_grab, m_origin, m_grab);
}

// Hides QWidget::move(); this one moves the picture within the document. It takes the corner where
// the picture was dropped, the corner it started from and the grabbed point, the first two in
// global coordinates.
void ZuvHelpImageView::move(QPoint dropTopLeft, QPoint origin, QPoint grab)
{
    if (!m_editor->imageEditable())
        return;
    QTextEdit* body = m_editor->body();
    ZuvRichTextController* controller = m_editor->controller();
    const ZuvDelta document = controller->delta();
    const QString text = document.plainText();
    const qsizetype o = m_offset;
    const ZuvDelta embed = document.slice(o, o + 1);
    if (embed.isEmpty() || !embed.ops().front().isEmbed())
        return;
    const QPoint pointer = body->viewport()->mapFromGlobal(dropTopLeft + grab);
    const qsizetype p = std::clamp<qsizetype>(body->cursorForPosition(pointer).position(), 0, text.size() - 1);
    // The picture is put at the start of the line under the pointer; its sideways place comes from
    // x, not from a position within the line.
    const qsizetype L = lineStart(text, p);
    ZuvHelpImageLayout next = layout();
    const double W = std::max(1.0, available());
    // The shift is added to the present place as percent of the width: 80 pixels of 800 are 10.
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // doesn't allow.
    next.x = std::clamp(next.resolvedX() + (dropTopLeft.x() - origin.x()) / W * 100, next.minX(), std::max(next.minX(), next.maxX()));
    // Either side of the picture's own character counts as not having left the line; then only x
    // and y change.
    const bool samePlace = p == o || p == o + 1;
    double y = 0;
    if (samePlace) {
        y = next.y + (dropTopLeft.y() - origin.y()) / W * 100;
    } else {
        QTextCursor at(body->document());
        at.setPosition(int(L));
        const int lineTop = body->viewport()->mapToGlobal(body->cursorRect(at).topLeft()).y();
        // On another line y is measured from the top of that line, no longer from the old place.
        y = (dropTopLeft.y() - lineTop) / W * 100;
    }
    next.y = std::clamp(y, 0.0, 100.0);
    if (samePlace) {
        updateLayout(next);
        return;
    }
    // Taken out and put in with its new layout by one change: one undo step, nothing lost halfway.
    // The line it leaves stays as an empty line.
    ZuvDeltaOp moved = embed.ops().front();
    moved.attributes.set(QStringLiteral("style"), next.style());
    // The picture's position after the change. Moving down, its own removal shifts the target back
    // by one: from 0 to a line starting at 6, it ends at 5. Moving up, nothing before the target
    // is removed and the start stands.
    const qsizetype R = L > o ? L - 1 : L;
    ZuvDelta change;
    // A change is written from front to back, so the order of taking out and putting in depends on
    // which comes first. The added line break gives the picture a line of its own.
    if (R < o) {
        change.retain(R);
        change.push(moved);
        change.insert(QStringLiteral("\n"));
        change.retain(o - R);
        change.remove(1);
    } else {
        change.retain(o);
        change.remove(1);
        change.retain(R - o);
        change.push(moved);
        change.insert(QStringLiteral("\n"));
    }
    // Raised over both the change and the caret's move, during which m_offset is at first still
    // the old one.
    m_updating = true;
    controller->apply(change);
    // Must be renewed before place(), which looks for the picture's character at this offset. The
    // object names carry the offset too and follow it.
    m_offset = R;
    setObjectName(QStringLiteral("help-image:%1").arg(R));
    m_handle->setObjectName(QStringLiteral("help-image-resize:%1").arg(R));
    m_tools->setObjectName(QStringLiteral("help-image-tools:%1").arg(R));
    m_left->setObjectName(QStringLiteral("help-image-text:left:%1").arg(R));
    m_right->setObjectName(QStringLiteral("help-image-text:right:%1").arg(R));
    QTextCursor caret = body->textCursor();
    caret.setPosition(int(R + 1));
    body->setTextCursor(caret);
    m_updating = false;
    place();
    body->setFocus();
}

void ZuvHelpImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF picture = pictureRect();
    if (m_resizeWidth) {
        // The picture at the width being pulled, over the one the document still shows.
        const int offsetY = m_tools->y() == 0 ? m_tools->height() : 0;
        const auto shown = ZuvEmbedObject::imageBox(layout(), aspect(), available(), typeOf(m_editor->body()->document()));
        // White first: when the picture is pulled smaller, the larger one in the document would
        // otherwise show around it.
        painter.fillRect(shown.picture.translated(0, offsetY), Qt::white);
        painter.drawImage(picture, m_image);
    }
    if (m_dragging)
        painter.fillRect(picture, QColor(255, 255, 255, 178)); // the picture in the document at 30 %
    painter.setPen(QPen(kPrimary, 2));
    // Drawn one pixel inwards so that the two-pixel pen stays within the picture's edge.
    painter.drawRect(picture.adjusted(1, 1, -1, -1));
}

} // namespace zuv
