/*
 * Turns a payload map into the single page of a child window and reports the outcome through
 * callbacks. The constructor only builds the busy home page and queues open(), which picks the
 * page by the payload's "kind", hands it to the navigator and calls the ready hook. Exceptions on
 * that path end in fail(), which shows the message and closes. The closing of the page and fail()
 * share m_closed, so the close callback runs at most once.
 */
#include "ui/desktop/zuv_child_window.h"

#include "platform/app_error.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zuv {

ZuvChildWindowHome::ZuvChildWindowHome(QVariantMap payload, std::function<void()> close, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_payload(std::move(payload))
    , m_close(std::move(close))
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("zuvChildWindowHome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new ZuvWindowNavigator(this);
    // The turning circle while the page is prepared; the message in its place when it fails.
    auto* home = new ZuvBusyPage(m_navigator);
    m_busy = home->indicator();
    m_busy->setObjectName(QStringLiteral("zuvChildWindowBusy"));
    m_message = home->captionLabel();
    m_message->setObjectName(QStringLiteral("zuvChildWindowMessage"));
    m_busy->start();
    // The home replaces the empty base page: it is what shows while the page is prepared.
    m_navigator->insertWidget(1, home);
    m_navigator->setCurrentWidget(home);
    layout->addWidget(m_navigator);
    connect(m_navigator, &ZuvWindowNavigator::popped, this, [this](const QString& name) {
        // Only the pop of the content page ends the window; other routes may come and go above it.
        // The flag is set at once, but the callback waits for the next turn of the event loop, so
        // a callback that destroys this widget does not do so while the navigator is still
        // emitting.
        if (name == QLatin1String("/application") && !m_closed) {
            m_closed = true;
            QTimer::singleShot(0, this, [this] { m_close(); });
        }
    });
    // Installed on the application because presses are delivered to the child widgets, not to this
    // one.
    qApp->installEventFilter(this);
    // Queued so that the caller has its finished object before any callback can run, and so that
    // the busy circle is in place while the page is prepared.
    QTimer::singleShot(0, this, [this] { open(); });
}

QString ZuvChildWindowHome::message() const
{
    return m_message->text();
}

// Null while the home is on top, which includes the time after a failure, and also while another
// route covers the content page.
QWidget* ZuvChildWindowHome::page() const
{
    return m_navigator->topName() == QLatin1String("/application") ? m_navigator->currentWidget() : nullptr;
}

// The label and the circle exclude each other: an empty message would hide the label and keep the
// circle turning. The callback comes last and is called directly, so nothing may touch members
// after it in case it destroys this widget.
void ZuvChildWindowHome::fail(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_busy->setRunning(message.isEmpty());
    if (!m_closed) {
        m_closed = true;
        m_close();
    }
}

void ZuvChildWindowHome::open()
{
    try {
        const QString kind = m_payload.value(QStringLiteral("kind")).toString();
        QWidget* page = nullptr;
        // A "document" without a page hook falls back to the PDF bytes in its payload.
        if (kind == QLatin1String("pdf") || (kind == QLatin1String("document") && !m_hooks.documentPage)) {
            const QVariant encoded = m_payload.value(QStringLiteral("pdf"));
            // A missing value would convert to an empty string and decode without error to an
            // empty document, so the type is checked first.
            if (encoded.typeId() != QMetaType::QString)
                throw AppError(QStringLiteral("PDF dokument nije ispravno predat prozoru."));
            // By default Qt skips characters outside the alphabet and returns damaged bytes; this
            // option makes such input fail instead.
            const auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw AppError(QStringLiteral("PDF dokument nije ispravno predat prozoru."));
            ZuvPdfPageOptions options;
            // A "document" shown through the PDF fallback never offers sharing, whatever its
            // payload says.
            options.allowShare = m_payload.value(QStringLiteral("allowShare")).toBool() && kind == QLatin1String("pdf");
            options.embedded = true;
            options.suggestedEmail = m_payload.value(QStringLiteral("email")).toString();
            options.emailSubject = m_payload.value(QStringLiteral("emailSubject")).toString();
            auto* pdf = new ZuvPdfPage(*decoded, m_payload.value(QStringLiteral("fileName")).toString(), m_hooks.session,
                                       m_payload.value(QStringLiteral("title")).toString(), options, m_navigator);
            const QVariantMap view = m_payload.value(QStringLiteral("pdf_view")).toMap();
            const double zoom = view.value(QStringLiteral("zoom")).toDouble();
            // A missing zoom reads as 0 and, like 9, is ignored rather than clamped, so the viewer
            // keeps its own scale.
            if (std::isfinite(zoom) && zoom >= 1 && zoom <= 5)
                pdf->viewer()->setScale(zoom);
            // This flips the state instead of setting it, so it may run only once on a new viewer.
            if (view.value(QStringLiteral("fitWholePage")).toBool())
                pdf->viewer()->toggleFit();
            page = pdf;
        } else if (kind == QLatin1String("document")) {
            page = m_hooks.documentPage(m_payload, m_navigator);
        } else if (kind == QLatin1String("help") || kind == QLatin1String("help-editor")) {
            // Checked before the hook, so a help payload without its data gets the advice to
            // reopen help even where no help page is available.
            if (m_payload.value(QStringLiteral("help_assets")).typeId() != QMetaType::QVariantMap)
                throw AppError(QStringLiteral("Nedostaju podaci lokalne pomoći za ovaj prozor. Ponovo otvorite pomoć."));
            if (!m_hooks.helpPage)
                throw AppError(QStringLiteral("Nepoznata vrsta prozora."));
            page = m_hooks.helpPage(m_payload, kind == QLatin1String("help-editor"), m_navigator);
        } else {
            throw AppError(QStringLiteral("Nepoznata vrsta prozora."));
        }
        // The hook runs only once the page is in place; an exception before this point skips it.
        m_navigator->setContentPage(page);
        if (m_hooks.ready)
            m_hooks.ready();
    } catch (const AppError& error) {
        fail(error.message());
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
}

bool ZuvChildWindowHome::eventFilter(QObject* watched, QEvent* event)
{
    // Every press in the window records the close modifiers; the press still reaches its target.
    if (event->type() == QEvent::MouseButtonPress && m_hooks.captureCloseModifiers) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf() stops at the window's edge, so presses in separate dialogs are not
        // recorded. A press that a child ignores is offered to its parent and passes here again,
        // so the hook must tolerate repeated calls.
        if (widget && (widget == this || isAncestorOf(widget)))
            m_hooks.captureCloseModifiers();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv
