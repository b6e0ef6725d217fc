/*
 * Lays a dimmed child widget with a centred card over the top-level window of a given context
 * widget while work runs, and takes it away again. The first show() builds the widgets; a further
 * show() while they stand just replaces the text. The text is kept apart from its label, so it can
 * be set before anything is on screen. hide() deletes the barrier with everything on it and hands
 * the keyboard back, and the destructor goes through hide() as well.
 */
#include "code_lists/sif_sync_overlay.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The dimmed barrier: it covers the whole window, follows its size and swallows every press.
class Barrier : public QWidget
{
public:
    explicit Barrier(QWidget* window)
        : QWidget(window)
    {
        // A QWidget subclass does not paint a style sheet background unless this attribute is set.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("sifSyncBarrier"));
        setStyleSheet(QStringLiteral("#sifSyncBarrier { background: rgba(0, 0, 0, 102); }")); // alpha 0x66
        setGeometry(window->rect());
        // No layout holds the barrier, so it has to follow the window's resize events by itself.
        window->installEventFilter(this);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    // A plain QWidget ignores these events and they travel on to the parent; an empty override
    // leaves them accepted, so they stop here.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent*) override {}
};

} // namespace

SifSyncOverlay::SifSyncOverlay(QWidget* context)
    : m_context(context)
{
}

SifSyncOverlay::~SifSyncOverlay()
{
    hide();
}

void SifSyncOverlay::show(const QString& text)
{
    // Stored before either early return, so status() is current even when the window is off screen
    // and nothing gets built.
    update(text);
    if (m_entry)
        return;
    if (!m_context || !m_context->isVisible())
        return;
    QWidget* window = m_context->window();
    if (!window)
        return;
    auto* barrier = new Barrier(window);
    auto* layout = new QVBoxLayout(barrier);
    auto* card = new QFrame(barrier);
    card->setObjectName(QStringLiteral("sifSyncCard"));
    card->setStyleSheet(QStringLiteral("#sifSyncCard { background: palette(window); border-radius: 12px; }"));
    card->setMinimumWidth(310);
    card->setMaximumWidth(390);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    auto* heading = new QLabel(title(), card);
    zuvSetDesignFont(heading, 17, QFont::Bold);
    column->addWidget(heading);
    auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, card);
    // The overlay stands only while the work runs, so its bar runs as long as it exists.
    bar->start();
    column->addWidget(bar);
    m_text = new QLabel(m_status, card);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    layout->addStretch();
    layout->addWidget(card, 0, Qt::AlignHCenter);
    layout->addStretch();
    // The keys go nowhere while it is shown; the focus goes back where it was when it goes.
    m_previousFocus = QApplication::focusWidget();
    barrier->show();
    barrier->raise();
    barrier->setFocus();
    m_entry = barrier;
}

void SifSyncOverlay::update(const QString& text)
{
    m_status = text;
    if (m_text)
        m_text->setText(text);
}

void SifSyncOverlay::hide()
{
    if (!m_entry)
        return;
    // Asked before the delete, since afterwards it cannot be known. If the keyboard had already
    // moved elsewhere, it is left there.
    const bool hadFocus = m_entry->hasFocus();
    delete m_entry.data();
    m_entry = nullptr;
    m_text = nullptr;
    if (hadFocus && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

QString SifSyncOverlay::shownText() const
{
    return m_text ? m_text->text() : QString();
}

} // namespace zuv
