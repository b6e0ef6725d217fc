/*
 * Shows a PDF as a scrollable, zoomable column of sheets, split between a viewer that holds the
 * state and a page area that paints it and turns mouse input into moves. Nearly every change of
 * offset, zoom, fit or size ends in layoutPages, which places the sheets, works out which are near
 * the view and hands that list to requestPages. Rendering then runs as a chain: renderNext sends
 * one page to the worker thread, and onRendered stores the result and calls renderNext again.
 * Sheet tops and the content height are kept at zoom 1, while the offsets are in zoomed pixels, so
 * code that mixes them must multiply by the zoom first.
 */
#include "ui/desktop/pdf_zoom_viewer.h"

#include "ui/desktop/zuv_preview_timing.h"

#include "ui/desktop/pdf_render_worker.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QBasicTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Sends this viewer's timing marks through one place, with the time in milliseconds.
void writeTiming(const QString& phase, qint64 elapsedMs)
{
    zuvPreviewTiming(phase, elapsedMs);
}

} // namespace

namespace {

// setScale clamps to these two limits. With steps of 1.25, eight presses of zoom-in lead from 1 to
// 5, since 1.25 to the seventh is about 4.77 and the eighth step is cut off at the limit.
constexpr double kMinScale = 1;
constexpr double kMaxScale = 5;
// The margin above the first sheet and the gap below each one, in pixels at zoom 1. Their sum of
// 20 is the amount pageWidth takes off the view height in whole-page fit, so these values must
// change together.
constexpr double kTopMargin = 8;
constexpr double kGap = 12;
constexpr double kSide = 24;

} // namespace

// The painted page column; all state lives in the viewer.
class ZuvPdfPageArea : public QWidget
{
public:
    explicit ZuvPdfPageArea(ZuvPdfZoomViewer* viewer)
        : QWidget(viewer)
        , m_viewer(viewer)
    {
        setObjectName(QStringLiteral("zuvPdfPages"));
        setFocusPolicy(Qt::NoFocus);
    }

    // True while a busy circle shows (the document or a shown page still loading) and turns.
    bool spinning() const { return m_spinner.isActive(); }

protected:
    // The area's size is the viewport, so a resize has to go through the full layout: it may
    // change the page width, the tops and the set of wanted pages.
    void resizeEvent(QResizeEvent*) override { m_viewer->layoutPages(); }
    // Stops the ticks while nothing can be seen. The next paint after the area is shown again
    // restarts them if a circle is still needed.
    void hideEvent(QHideEvent*) override { m_spinner.stop(); }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_spinner.timerId()) {
            QWidget::timerEvent(event);
            return;
        }
        // The phase wraps below 1, so it stays a fraction of one turn however long the circle
        // runs.
        m_phase = std::fmod(m_phase + ZuvBusyIndicator::kStep, 1.0);
        update();
    }

    // The busy circle of the document or of a page not rendered yet, centred in `box`.
    void drawBusy(QPainter& painter, const QRectF& box)
    {
        // Tells the guard in paintEvent that this frame holds a circle, which is what keeps the
        // timer going.
        m_spinning = true;
        const int side = 24;
        const QPixmap frame = ZuvBusyIndicator::circleFrame(side, m_phase, palette().color(QPalette::Active, QPalette::Highlight),
                                                            devicePixelRatioF());
        painter.drawPixmap(QPointF(box.center().x() - side / 2.0, box.center().y() - side / 2.0), frame);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Cleared before each frame and set again by drawBusy. The guard below reads it on every
        // way out of this method, the early returns included.
        m_spinning = false;
        // The circle turns only while one is painted: the timer stops at the first frame without.
        const auto keepTurning = qScopeGuard([this] {
            if (m_spinning && !m_spinner.isActive())
                m_spinner.start(ZuvBusyIndicator::kTickMs, this);
            else if (!m_spinning)
                m_spinner.stop();
        });
        // The backdrop: black at 12 % over white.
        painter.fillRect(rect(), QColor(224, 224, 224));
        if (m_viewer->loading()) {
            drawBusy(painter, QRectF(rect()));
            return;
        }
        const QString status = m_viewer->statusText();
        if (!status.isEmpty()) {
            painter.setPen(QColor(0x30, 0x30, 0x30));
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, status);
            return;
        }
        // The two returns above have dealt with a missing and an empty size list, so from here the
        // list exists and holds at least one page. A change to loading() or statusText() must keep
        // that true.
        const auto& sizes = *m_viewer->m_pageSizes;
        const double s = m_viewer->m_scale;
        const double p = m_viewer->pageWidth();
        // The left edge at zoom 1, which centres the column in the view.
        const double left = (width() - p) / 2;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < sizes.size() && i < m_viewer->m_tops.size(); ++i) {
            const double aspect = sizes[i].height() / std::max(sizes[i].width(), 1.0);
            // Turns zoom 1 coordinates into view pixels. With a view 1000 wide, a page width of
            // 800 and so a left of 100, zoom 2 and an offset of 500 put the sheet at 2 * 100 - 500
            // = -300 with a width of 1600, centred on 500.
            const QRectF sheet(s * left - m_viewer->m_x, s * m_viewer->m_tops[i] - m_viewer->m_y, s * p, s * p * aspect);
            if (!sheet.intersects(QRectF(rect())))
                continue;
            painter.fillRect(sheet.translated(2, 2), QColor(0, 0, 0, 40));
            painter.fillRect(sheet, Qt::white);
            if (const auto it = m_viewer->m_images.constFind(i); it != m_viewer->m_images.constEnd()) {
                painter.drawImage(sheet, *it);
            } else if (m_viewer->m_failed.contains(i)) {
                painter.setPen(QColor(0x50, 0x50, 0x50));
                painter.drawText(sheet, Qt::AlignCenter, QStringLiteral("Strana ") + QString::number(i + 1) + QStringLiteral(" nije učitana."));
            } else {
                // The circle is centred in the visible part of the sheet, since the middle of a
                // tall or zoomed sheet may lie outside the view.
                drawBusy(painter, sheet.intersected(QRectF(rect())));
            }
        }
        // Thin scroll bars of the view's own: a track in the surface colour, a thumb over it.
        const QColor track = [this] {
            QColor c = palette().color(QPalette::Window);
            c.setAlpha(150);
            return c;
        }();
        const QColor thumb(0, 0, 0, 90);
        painter.setPen(Qt::NoPen);
        if (const Bar v = verticalBar(); v.shown) {
            painter.fillRect(v.strip, track);
            painter.setBrush(thumb);
            painter.drawRoundedRect(QRectF(v.strip.left() + 3.5, v.thumbStart, 9, v.thumbLength), 4.5, 4.5);
        }
        if (const Bar h = horizontalBar(); h.shown) {
            painter.fillRect(h.strip, track);
            painter.setBrush(thumb);
            painter.drawRoundedRect(QRectF(h.thumbStart, h.strip.top() + 3.5, h.thumbLength, 9), 4.5, 4.5);
        }
    }

    // One of the view's bars: its 16-pixel strip, its thumb along it and the room the thumb travels.
    struct Bar
    {
        bool shown = false;
        QRectF strip;
        double thumbStart = 0;
        double thumbLength = 0;
        double travel = 0; // the track less the thumb
        double range = 0;  // how far the view moves
    };
    // Computed afresh from the viewer's offsets for both painting and mouse handling, so the two
    // agree on where the thumb is. In a view 600 high over 2400 pixels of content at zoom 1, the
    // thumb is 600 * 600 / 2400 = 150 long, travels 450 and stands for a range of 1800; an offset
    // of 900 puts it at 225.
    Bar verticalBar() const
    {
        Bar b;
        const double s = m_viewer->m_scale;
        const double h = height();
        const double extent = m_viewer->m_contentHeight * s;
        b.range = std::max(0.0, extent - h);
        // Above zoom 1 the horizontal bar takes the bottom 16 pixels, so this track ends before
        // the corner where the two would meet.
        const double track = std::max(0.0, s > 1.001 ? h - 16 : h);
        // The thumb is at least 32 pixels long so it can be grabbed. On a shorter track the lower
        // bound shrinks to the track itself, because std::clamp needs its lower bound not to
        // exceed the upper one.
        b.thumbLength = b.range >= 1 ? std::clamp(track * track / extent, std::min(32.0, track), track) : track;
        b.travel = track - b.thumbLength;
        // A shown bar has travel above zero, and mousePressEvent divides by travel relying on
        // that.
        b.shown = b.range >= 1 && b.travel > 0;
        b.strip = QRectF(width() - 16, 0, 16, track);
        b.thumbStart = std::clamp(m_viewer->m_y / std::max(b.range, 1e-9), 0.0, 1.0) * b.travel;
        return b;
    }
    // At zoom 1 the column is exactly as wide as the view, so this bar appears only above it.
    // Unlike the vertical bar it can be shown with no travel, when the track is 32 pixels or less,
    // so callers test travel before they divide.
    Bar horizontalBar() const
    {
        Bar b;
        const double s = m_viewer->m_scale;
        const double w = width();
        b.shown = s > 1.001 && w > 16;
        const double track = std::max(0.0, w - 16);
        // The zoomed column is w * s wide, of which w is in view. This is the same limit that
        // moveTo puts on the horizontal offset.
        b.range = w * (s - 1);
        b.thumbLength = std::clamp(track / s, std::min(32.0, track), track);
        b.travel = track - b.thumbLength;
        b.strip = QRectF(0, height() - 16, track, 16);
        b.thumbStart = std::clamp(m_viewer->m_x / std::max(b.range, 1e-9), 0.0, 1.0) * b.travel;
        return b;
    }

    void wheelEvent(QWheelEvent* event) override { m_viewer->wheel(event); }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_viewer->setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        // Global positions are kept, so the distance dragged does not depend on where the area
        // itself sits.
        m_drag = event->globalPosition();
        m_dragging = Dragging::Page;
        // A press on a bar's track puts the thumb's middle there; a drag then moves the thumb.
        const QPointF at = event->position();
        const double s = m_viewer->m_scale;
        if (const Bar v = verticalBar(); v.shown && v.strip.contains(at)) {
            m_dragging = Dragging::Vertical;
            // Marks the view as changed by hand, after which restoreView leaves it alone.
            m_viewer->m_viewChanged = true;
            // With a thumb of 150, travel of 450 and range of 1800, a press at 300 gives (300 -
            // 75) / 450 * 1800 = 900, the middle of the range.
            m_viewer->moveTo(m_viewer->m_x, std::clamp((at.y() - v.thumbLength / 2) / v.travel, 0.0, 1.0) * v.range, s);
            return;
        }
        if (const Bar h = horizontalBar(); h.shown && h.travel > 0 && h.strip.contains(at)) {
            m_dragging = Dragging::Horizontal;
            m_viewer->m_viewChanged = true;
            m_viewer->moveTo((at.x() - h.thumbLength / 2) / h.travel * h.range, m_viewer->m_y, s);
            return;
        }
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_drag)
            return;
        const QPointF delta = event->globalPosition() - *m_drag;
        // Each move is measured from the one before it, so the start point has to advance every
        // time; otherwise earlier distance would be added again.
        m_drag = event->globalPosition();
        m_viewer->m_viewChanged = true;
        const double s = m_viewer->m_scale;
        if (m_dragging == Dragging::Vertical) {
            const Bar v = verticalBar();
            // A pixel of thumb movement stands for range / travel pixels of content: with 1800 and
            // 450, dragging 10 pixels scrolls 40.
            if (v.travel > 0)
                m_viewer->moveTo(m_viewer->m_x, m_viewer->m_y + delta.y() / v.travel * v.range, s);
            return;
        }
        if (m_dragging == Dragging::Horizontal) {
            const Bar h = horizontalBar();
            if (h.travel > 0)
                m_viewer->moveTo(m_viewer->m_x + delta.x() / h.travel * h.range, m_viewer->m_y, s);
            return;
        }
        // Subtracted, so the page follows the pointer: dragging down lowers the offset and brings
        // earlier content into view.
        m_viewer->moveTo(m_viewer->m_x - delta.x(), m_viewer->m_y - delta.y(), s);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // An empty start point makes mouseMoveEvent ignore further moves until the next left
        // press.
        m_drag.reset();
        m_dragging = Dragging::Page;
        unsetCursor();
    }

private:
    QBasicTimer m_spinner;
    qreal m_phase = 0;
    bool m_spinning = false;
    ZuvPdfZoomViewer* m_viewer;
    std::optional<QPointF> m_drag;
    // What a drag with the button held moves: the page itself, or one of the bars' thumbs.
    enum class Dragging { Page, Vertical, Horizontal };
    Dragging m_dragging = Dragging::Page;
};

ZuvPdfZoomViewer::ZuvPdfZoomViewer(const QByteArray& pdf, std::optional<ZuvDesktopSession> session, QWidget* parent)
    : QWidget(parent)
    , m_pdf(pdf)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("zuvPdfZoomViewer"));
    setAccessibleName(QStringLiteral("PDF pregled"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch(1);
    const auto button = [&](const QString& name, const QString& text, const QString& tooltip) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setToolTip(tooltip);
        // The buttons never take the focus, so the scrolling keys keep reaching the viewer after a
        // click.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    m_toggle150 = button(QStringLiteral("pdf-zoom-150-toggle"), QStringLiteral("150%"), QString());
    m_zoomOut = button(QStringLiteral("pdf-zoom-out"), QString(), QStringLiteral("Umanji PDF"));
    m_zoomOut->setIcon(zuvIcon(ZuvIcon::ZoomOut));
    m_percent = new QLabel(bar);
    m_percent->setObjectName(QStringLiteral("pdf-zoom-percent"));
    row->addWidget(m_percent);
    m_zoomIn = button(QStringLiteral("pdf-zoom-in"), QString(), QStringLiteral("Uvecaj PDF"));
    m_zoomIn->setIcon(zuvIcon(ZuvIcon::ZoomIn));
    m_fit = button(QStringLiteral("pdf-fit-page-toggle"), QString(), QStringLiteral("Cela stranica"));
    row->addStretch(1);
    column->addWidget(bar);
    m_area = new ZuvPdfPageArea(this);
    column->addWidget(m_area, 1);

    connect(m_toggle150, &QPushButton::clicked, this, [this] { setScale(std::abs(m_scale - 1.5) < 0.001 ? 1.0 : 1.5); });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { setScale(m_scale / 1.25); });
    connect(m_zoomIn, &QPushButton::clicked, this, [this] { setScale(m_scale * 1.25); });
    connect(m_fit, &QPushButton::clicked, this, &ZuvPdfZoomViewer::toggleFit);
    updateBar();

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("zuv-pdf-render"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    // The destructor therefore deletes it by hand.
    m_worker = new ZuvPdfRenderWorker(m_pdf);
    m_worker->moveToThread(m_thread);
    // The worker lives in the other thread while this object stays in the GUI thread, so signals
    // it emits there arrive queued and the slots may touch widgets and members without locks. They
    // are connected before the load is posted, so no result can come too early.
    connect(m_worker, &ZuvPdfRenderWorker::firstPage, this, &ZuvPdfZoomViewer::onFirstPage);
    connect(m_worker, &ZuvPdfRenderWorker::pageSizes, this, &ZuvPdfZoomViewer::onPageSizes);
    connect(m_worker, &ZuvPdfRenderWorker::rendered, this, &ZuvPdfZoomViewer::onRendered);
    m_thread->start();
    const int generation = ++m_generation;
    m_loadClock.start();
    writeTiming(QStringLiteral("first_page_start"), 0);
    // Posted to the worker's event loop rather than called directly, which would run the load on
    // the GUI thread. The generation travels with the request and comes back with the results.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, generation] { worker->load(generation, kRenderDpi); });
}

ZuvPdfZoomViewer::~ZuvPdfZoomViewer()
{
    // Ctrl held while the viewer closes means keep this view. The flag avoids a second save when
    // rememberView has already run.
    if (!m_viewRemembered && ZuvKeyboardState::ctrlHeld())
        rememberView();
    if (m_unregisterRemember)
        m_unregisterRemember();
    // Raising the generation drops whatever the worker still delivers.
    ++m_generation;
    m_images.clear();
    // The worker may be in the middle of a page, so it is deleted only after wait() reports the
    // thread finished. That can hold up the close until the running job ends.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

// The width at zoom 1 that every sheet shares, each keeping its own height ratio. Whole-page fit
// goes by the tallest ratio so that every page fits, while reading size goes by the first page
// alone: 595 points wide gives about 992 pixels. Both are limited to the view width less 24 and
// never fall below 1, which keeps later arithmetic positive.
double ZuvPdfZoomViewer::pageWidth() const
{
    if (!m_pageSizes || m_pageSizes->isEmpty())
        return 1;
    double f = 0;
    if (m_fitWholePage) {
        double ratio = 0;
        for (const QSizeF& size : *m_pageSizes)
            ratio = std::max(ratio, size.height() / std::max(size.width(), 1.0));
        f = (m_viewportHeight - 20) / std::max(ratio, 1e-9);
    } else {
        f = m_pageSizes->first().width() * 5.0 / 3.0;
    }
    return std::max(1.0, std::min(m_viewportWidth - kSide, f));
}

QString ZuvPdfZoomViewer::statusText() const
{
    if (!m_loadError.isEmpty())
        return QStringLiteral("Prikaz PDF dokumenta nije uspeo: ") + m_loadError;
    if (!m_pageSizes)
        return {};
    if (m_pageSizes->isEmpty())
        return QStringLiteral("PDF ne sadrzi stranice.");
    return {};
}

bool ZuvPdfZoomViewer::loading() const { return m_loadError.isEmpty() && !m_pageSizes; }

bool ZuvPdfZoomViewer::showsBusy() const { return m_area->spinning(); }

// A load error counts as idle because the view has nothing more to wait for. The first page alone
// is not enough: the full list of sizes must have arrived too.
bool ZuvPdfZoomViewer::idle() const
{
    if (!m_loadError.isEmpty())
        return true;
    if (!m_pageSizes || !m_sizesKnown)
        return false;
    return std::all_of(m_wanted.begin(), m_wanted.end(), [&](int page) { return m_images.contains(page) || m_failed.contains(page); });
}

void ZuvPdfZoomViewer::onFirstPage(int generation, const QImage& image, const QSizeF& points, const QString& error)
{
    if (generation != m_generation)
        return;
    if (!error.isEmpty()) {
        m_loadError = error;
        m_area->update();
        return;
    }
    if (!image.isNull()) {
        m_images.insert(0, image);
        // A list with this one size lets the first page be shown while the rest are still being
        // measured; onPageSizes later replaces it. m_sizesKnown stays false until then.
        m_pageSizes = QList<QSizeF>{points};
        layoutPages();
        // The mark follows the frame that shows the page, not the arrival of its picture.
        QPointer<ZuvPdfZoomViewer> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (self && generation == self->m_generation)
                writeTiming(QStringLiteral("first_page_frame"), self->m_loadClock.elapsed());
        });
    }
}

void ZuvPdfZoomViewer::onPageSizes(int generation, const QList<QSizeF>& sizes)
{
    if (generation != m_generation)
        return;
    // Replaces the single first-page entry. The layout has to follow at once, since the tops and
    // the wanted pages still describe the shorter list.
    m_pageSizes = sizes;
    m_sizesKnown = true;
    layoutPages();
    emit pagesChanged();
}

void ZuvPdfZoomViewer::layoutPages()
{
    const double w = m_area->width();
    const double h = m_area->height();
    // A new width moves the middle of the column, so the horizontal offset is centred again, as it
    // is after a restored view. It is posted because moveTo calls back into this method and needs
    // the new viewport width, which is stored only below.
    if (std::abs(w - m_viewportWidth) > 0.5 || m_recentrePending) {
        m_recentrePending = false;
        QPointer<ZuvPdfZoomViewer> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->moveTo(self->m_viewportWidth * (self->m_scale - 1) / 2, self->m_y, self->m_scale);
        });
    }
    m_viewportWidth = w;
    m_viewportHeight = h;
    m_tops.clear();
    if (!m_pageSizes || m_pageSizes->isEmpty()) {
        m_contentHeight = h;
        m_area->update();
        return;
    }
    const double p = pageWidth();
    double top = kTopMargin;
    double total = kTopMargin;
    for (const QSizeF& size : *m_pageSizes) {
        m_tops.append(top);
        const double height = p * size.height() / std::max(size.width(), 1.0);
        top += height + kGap;
        total += height + kGap;
    }
    m_contentHeight = std::max(h, total);
    // The view's edges brought back to zoom 1, the measure the tops are in. An offset of 900 in a
    // view 600 high at zoom 2 covers 450 to 750.
    const double v0 = m_y / m_scale;
    const double v1 = v0 + h / m_scale;
    QList<int> visible;
    for (int i = 0; i < m_tops.size(); ++i) {
        const double height = p * (*m_pageSizes)[i].height() / std::max((*m_pageSizes)[i].width(), 1.0);
        if (m_tops[i] + height >= v0 && m_tops[i] <= v1)
            visible.append(i);
    }
    // Visible pages come first and the neighbours last, so the cut to the maximum drops neighbours
    // before visible pages and rendering starts with what is on screen. Visible pages 2 and 3 give
    // 2, 3, 1, 4.
    QList<int> wanted = visible;
    if (!visible.isEmpty()) {
        if (visible.first() > 0)
            wanted.append(visible.first() - 1);
        if (visible.last() + 1 < m_tops.size())
            wanted.append(visible.last() + 1);
    }
    requestPages(wanted.mid(0, kMaxWantedPages));
    m_area->update();
}

void ZuvPdfZoomViewer::requestPages(const QList<int>& pages)
{
    m_wanted = pages;
    // Pages that scrolled away leave memory at once; a page that returns is rendered anew.
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (!m_wanted.contains(it.key()))
            it = m_images.erase(it);
        else
            ++it;
    }
    // While a page is being rendered nothing new is sent. Its arrival calls renderNext, which
    // reads the list just stored.
    if (!m_rendering)
        renderNext();
}

// Sends the first wanted page that has neither an image nor a recorded failure, and only that one,
// so a fast scroll leaves no queue of outdated work behind. A failed page is not asked for again.
// With nothing left to send, the chain ends and pagesChanged is emitted.
void ZuvPdfZoomViewer::renderNext()
{
    for (int page : std::as_const(m_wanted)) {
        if (m_images.contains(page) || m_failed.contains(page))
            continue;
        m_rendering = true;
        const int generation = m_generation;
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, generation, page] { worker->render(generation, page, kRenderDpi); });
        return;
    }
    m_rendering = false;
    emit pagesChanged();
}

void ZuvPdfZoomViewer::onRendered(int generation, int page, const QImage& image)
{
    if (generation != m_generation)
        return;
    // The view may have moved on during rendering. A page no longer wanted is neither stored nor
    // marked as failed, so it can be asked for again later.
    if (m_wanted.contains(page)) {
        if (image.isNull())
            m_failed.insert(page);
        else
            m_images.insert(page, image);
        m_area->update();
    }
    // Has to run for an unwanted page as well, otherwise m_rendering would stay set and no further
    // page would be sent.
    renderNext();
}

// Moves the view to offsets in zoomed pixels, clamped so that it stays on the content. In a view
// 800 wide at zoom 2, x runs from 0 to 800. The zoom itself is taken as given; the limits of 1 and
// 5 are applied in setScale.
void ZuvPdfZoomViewer::moveTo(double x, double y, double s)
{
    const double maxX = std::max(0.0, m_viewportWidth * (s - 1));
    const double maxY = std::max(0.0, m_contentHeight * s - m_viewportHeight);
    const double nx = std::clamp(x, 0.0, maxX);
    const double ny = std::clamp(y, 0.0, maxY);
    // Tiny changes do not redraw.
    if (std::abs(s - m_scale) <= 0.001 && std::abs(nx - m_x) <= 0.25 && std::abs(ny - m_y) <= 0.25)
        return;
    m_scale = s;
    m_x = nx;
    m_y = ny;
    updateBar();
    layoutPages();
}

void ZuvPdfZoomViewer::scrollTo(double y)
{
    moveTo(m_x, y, m_scale);
}

void ZuvPdfZoomViewer::setScale(double target)
{
    m_viewChanged = true;
    const double s = std::clamp(target, kMinScale, kMaxScale);
    // The point in the middle of the view stays there: its distance from the content's origin
    // grows by k, then half the view is taken off again. From zoom 1 to 1.5 in a view 800 wide, x
    // goes from 0 to 400 * 1.5 - 400 = 200.
    const double k = s / m_scale;
    const double w = m_viewportWidth;
    const double h = m_viewportHeight;
    const double x = (m_x + w / 2) * k - w / 2;
    const double y = (m_y + h / 2) * k - h / 2;
    // The offsets are clamped against the new scale.
    const double maxX = std::max(0.0, w * (s - 1));
    const double maxY = std::max(0.0, m_contentHeight * s - h);
    m_scale = s;
    m_x = std::clamp(x, 0.0, maxX);
    m_y = std::clamp(y, 0.0, maxY);
    updateBar();
    layoutPages();
}

void ZuvPdfZoomViewer::toggleFit()
{
    // The two fits give pages of different size, so old offsets would point elsewhere; the view
    // starts again at the top at zoom 1.
    m_viewChanged = true;
    m_scale = 1;
    m_x = 0;
    m_y = 0;
    m_fitWholePage = !m_fitWholePage;
    updateBar();
    layoutPages();
}

void ZuvPdfZoomViewer::updateBar()
{
    // The label names the zoom a click leads to, not the current one. The small tolerances here
    // and below absorb rounding from repeated steps of 1.25.
    m_toggle150->setText(std::abs(m_scale - 1.5) < 0.001 ? QStringLiteral("100%") : QStringLiteral("150%"));
    m_zoomOut->setEnabled(m_scale > 1.001);
    m_zoomIn->setEnabled(m_scale < 4.999);
    m_percent->setText(QString::number(std::lround(m_scale * 100)) + QStringLiteral("%"));
    m_fit->setToolTip(m_fitWholePage ? QStringLiteral("Veličina za čitanje") : QStringLiteral("Cela stranica"));
    m_fit->setIcon(zuvIcon(m_fitWholePage ? ZuvIcon::FullScreenExit : ZuvIcon::FitScreen));
}

void ZuvPdfZoomViewer::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = event->modifiers();
    if (!m_pageSizes || m_pageSizes->isEmpty() || m_viewportHeight <= 0 || (held & (Qt::AltModifier | Qt::MetaModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    // A page step leaves 20 pixels of the previous view visible: 580 in a view 600 high. In a very
    // low view it is still 32, the same as an arrow key.
    const double page = std::max(m_viewportHeight - 20, 32.0);
    switch (event->key()) {
    case Qt::Key_Up:
        if (ctrl)
            break;
        scrollTo(m_y - 32);
        return;
    case Qt::Key_Down:
        if (ctrl)
            break;
        scrollTo(m_y + 32);
        return;
    case Qt::Key_PageUp:
        scrollTo(ctrl ? 0 : m_y - page);
        return;
    case Qt::Key_PageDown:
        // Lies past the last valid offset on purpose; moveTo clamps it to the end.
        scrollTo(ctrl ? m_contentHeight * m_scale : m_y + page);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ZuvPdfZoomViewer::wheel(QWheelEvent* event)
{
    if (!m_pageSizes || m_pageSizes->isEmpty())
        return;
    event->accept();
    setFocus(Qt::MouseFocusReason);
    // Wheel down gives a positive dy here, as the pointer's scroll delta does.
    const double dy = -event->angleDelta().y() / 120.0 * 100.0;
    if (event->modifiers().testFlag(Qt::ControlModifier))
        setScale(m_scale * std::exp(std::clamp(-dy / 400, -1.0, 1.0)));
    else
        scrollTo(m_y + dy);
}

void ZuvPdfZoomViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The set-up belongs to the first show only, so a property on the widget records that it is
    // done. It waits for the show because the surrounding scope is looked up from the widget's
    // place in the window.
    static const char kSetUp[] = "zuvPdfSetUp";
    if (property(kSetUp).toBool())
        return;
    setProperty(kSetUp, true);
    if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(this)) {
        // A session given to the constructor wins over the one from the scope.
        if (!m_session)
            m_session = scope->session;
        if (scope->registerRememberAction) {
            QPointer<ZuvPdfZoomViewer> self(this);
            m_unregisterRemember = scope->registerRememberAction([self] {
                if (self)
                    self->rememberView();
            });
        }
    }
    // Comes after the scope lookup, since without a session there is no saved view to read.
    restoreView();
    setFocus(Qt::OtherFocusReason);
}

void ZuvPdfZoomViewer::restoreView()
{
    if (!m_session || m_viewChanged)
        return;
    const auto view = ZuvOperatorPreferences::pdfView(*m_session);
    if (!view)
        return;
    m_fitWholePage = view->fitWholePage;
    m_scale = view->zoom;
    m_x = 0;
    m_y = 0;
    // The view may have no width yet, so the centred offset cannot be worked out here; the next
    // layout takes care of it.
    m_recentrePending = true;
    updateBar();
    layoutPages();
}

void ZuvPdfZoomViewer::rememberView()
{
    if (!m_session)
        return;
    // Set before the attempt, so the destructor does not try again after a failed save.
    m_viewRemembered = true;
    try {
        ZuvOperatorPreferences::setPdfView(*m_session, m_fitWholePage, m_scale);
    } catch (const std::exception&) {
        // Remembering happens on the way out; a refused store is not worth stopping the close for.
    }
}

} // namespace zuv
