/*
 * Runs the dialog that takes a receipt's link from a scanner, the clipboard or a camera, has it
 * verified and saves the receipt. Each source puts its link into the link field and then awaits
 * verify(), which reads it from there; in AUTO mode verify() goes straight on to save(). The
 * coroutines share m_busy, m_tickRunning and m_verified, which keep the scanner and the clipboard
 * from starting a new reading over a current one. They change members first and call redraw()
 * after, since the widgets are set from the members. After an await the dialog may be gone, so a
 * QPointer is tested before members are touched again.
 */
#include "fiscal/receipts_ui/fisk_read_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "platform/server_reason.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts_ui/fisk_qr_decode.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "platform/zuv_clipboard_image.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv {

namespace {

// The link field is read only, yet shows its caret while it has the focus: the scanner's keys
// land here, and the caret says so.
class FiskLinkField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        if (!hasFocus())
            return;
        // Painted after the base class, whose own drawing would otherwise cover the line. The
        // rectangle from cursorRect() is wider than a caret, so one pixel at its middle is filled.
        QPainter p(this);
        const QRect caret = cursorRect();
        p.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()), palette().color(QPalette::Text));
    }
};

// A server's refusal in words: a business year the firm does not have is told without the route
// and status before it, and names the years the firm has.
QString readableFailure(const std::exception& failure, const AppSession& session)
{
    const QString text = zuvErrorText(failure);
    const auto* refusal = dynamic_cast<const AppError*>(&failure);
    if (!refusal || !refusal->hasReason(kReasonNoBusinessYear))
        return text;
    // The text "/a/b HTTP 409: Nema godine." becomes "Nema godine."; a text of another shape is
    // kept whole. With the years 2023 and 2024 the sentence "Poslovne godine firme: 2023, 2024."
    // and the advice to open one of them follow.
    static const QRegularExpression routed(QStringLiteral("^/\\S+ HTTP \\d{3}: (.+)$"));
    const QRegularExpressionMatch m = routed.match(text.trimmed());
    QString words = m.hasMatch() ? m.captured(1) : text.trimmed();
    if (!session.availableYears.isEmpty())
        words += QStringLiteral(" Poslovne godine firme: ") + session.availableYears.join(QStringLiteral(", "))
                 + QStringLiteral(". Otvorite jednu od njih i očitajte račun ponovo.");
    return words;
}

// One factory for the whole process, returned by reference so that setFactory() can replace it in
// place.
FiskCameraSource::Factory& cameraFactory()
{
    static FiskCameraSource::Factory factory;
    return factory;
}

// Takes the first key whose value has text other than blanks, so the order of the keys is their
// priority: an empty "pfr" gives way to "broj_racuna". Empty when no key has any.
QString textOf(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const QString t = fiskValueText(o.value(QLatin1StringView(key))).trimmed(); !t.isEmpty())
            return t;
    return {};
}

QString pfrOf(const QJsonObject& o)
{
    return textOf(o, {"pfr", "broj_racuna"});
}

} // namespace

// Passes the application's events to the dialog's takesKey(), where a true result swallows the
// event. As a child of the dialog it is deleted with it, and Qt drops a deleted filter by itself.
class FiskKeyTap : public QObject
{
public:
    explicit FiskKeyTap(FiskReadDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_dialog->takesKey(watched, event); }

private:
    FiskReadDialog* m_dialog;
};

// Finds the links in free text, in their order and without repeats. Punctuation that belongs to
// the sentence around a link is cut before the check: a match ending in ")." loses both
// characters. Other web addresses are left out, so the result may be empty.
QStringList fiskExtractVerificationLinks(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tail(QStringLiteral("[),.;]+$"));
    QStringList out;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        QString link = it.next().captured(0).trimmed();
        link.remove(tail);
        if (!link.isEmpty() && isFiskVerificationLink(link) && !out.contains(link))
            out.append(link);
    }
    return out;
}

ZuvScopedOverride FiskCameraSource::setFactory(Factory factory)
{
    return ZuvScopedOverride::replace(cameraFactory(), std::move(factory));
}

// Null while no factory is set; the camera dialog then keeps showing its text that no camera is
// available.
FiskCameraSource* FiskCameraSource::create(QWidget* area)
{
    return cameraFactory() ? cameraFactory()(area) : nullptr;
}

FiskReadDialog::FiskReadDialog(FiskRepository repository, QWidget* parent)
    : ZuvConfirmDialog(parent)
    , m_repo(std::move(repository))
{
    setObjectName(QStringLiteral("fiskReadDialog"));
    setTitle(QStringLiteral("Očitaj novi fiskalni račun"));
    // 820 wide (less on a phone's screen), not the width its content would ask for.
    const int width = int(responsiveDialogWidth(parent, 820));
    setMaximumDialogWidth(width);
    setMinimumWidth(width);
    setKeyboardActions(false);
    auto* content = new QWidget();
    content->setMinimumWidth(760);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("Očitani URL fiskalnog računa"), content));
    m_link = new FiskLinkField(content);
    m_link->setObjectName(QStringLiteral("fisk-scanner-url"));
    m_link->setReadOnly(true);
    m_link->setPlaceholderText(QStringLiteral("Čeka se fiskalni URL iz QR skenera, clipboard-a ili kamere..."));
    layout->addWidget(m_link);
    auto* row = new QHBoxLayout();
    m_camera = new QPushButton(QStringLiteral("Kamera / QR"), content);
    m_camera->setObjectName(QStringLiteral("fiskCamera"));
    m_camera->setIcon(zuvIcon(ZuvIcon::Camera));
    m_autoButton = new QPushButton(QStringLiteral("AUTO"), content);
    m_autoButton->setObjectName(QStringLiteral("fiskAuto"));
    row->addWidget(m_camera);
    row->addWidget(m_autoButton);
    auto* hint = new QLabel(QStringLiteral("QR skener i clipboard se očitavaju automatski; AUTO odmah snima ispravne račune"), content);
    hint->setWordWrap(true);
    row->addWidget(hint, 1);
    layout->addLayout(row);
    // Each call adds its label to the layout at once, so the order of the calls below is the order
    // on the screen.
    const auto line = [&](const char* name, const char* style) {
        auto* l = new QLabel(content);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setStyleSheet(QString::fromLatin1(style));
        layout->addWidget(l);
        return l;
    };
    m_statusLine = line("fiskReadStatus", "color:#1565C0;");
    m_errorLine = line("fiskReadError", "color:#c62828;");
    m_messageLine = line("fiskReadMessage", "color:#1565C0;font-weight:600;");
    m_details = new QWidget(content);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    m_number = new QLabel(m_details);
    m_number->setObjectName(QStringLiteral("fiskReadNumber"));
    m_seller = new QLabel(m_details);
    m_seller->setObjectName(QStringLiteral("fiskReadSeller"));
    // The counter, the kind and the amount share one row that wraps where the dialog is narrow.
    ZuvFlowLayout* values = ZuvFlowLayout::inNewBox(m_details, 24);
    values->parentWidget()->setObjectName(QStringLiteral("fiskReadValues"));
    m_counter = new QLabel(values->parentWidget());
    m_counter->setObjectName(QStringLiteral("fiskReadCounter"));
    m_kind = new QLabel(values->parentWidget());
    m_kind->setObjectName(QStringLiteral("fiskReadKind"));
    m_amount = new QLabel(values->parentWidget());
    m_amount->setObjectName(QStringLiteral("fiskReadAmount"));
    for (QLabel* value : {m_counter, m_kind, m_amount})
        values->addWidget(value);
    details->addWidget(m_number);
    details->addWidget(m_seller);
    details->addWidget(values->parentWidget());
    layout->addWidget(m_details);
    layout->addStretch(1);
    setContent(content);

    m_detailsButton = addAction(QStringLiteral("Detalji računa"));
    m_detailsButton->setIcon(zuvIcon(ZuvIcon::Receipt));
    m_skipButton = addAction(QStringLiteral("Preskoči"));
    m_exitButton = addAction(QStringLiteral("Izlaz"));
    m_saveButton = addAction(QStringLiteral("Snimi"), ActionStyle::Filled);
    m_saveButton->setIcon(zuvIcon(ZuvIcon::Save));
    QPointer<FiskReadDialog> self(this);
    connect(m_camera, &QPushButton::clicked, this, [self] { if (self) self->openCamera(); });
    connect(m_autoButton, &QPushButton::clicked, this, [self] { if (self) self->toggleAuto(); });
    connect(m_detailsButton, &QPushButton::clicked, this, [self] { if (self) self->showDetails(); });
    connect(m_skipButton, &QPushButton::clicked, this, [self] { if (self) self->skipAutoCurrent(); });
    // Leaving by "Izlaz" still reports a receipt saved earlier in this dialog, as happens in AUTO
    // mode, where a save doesn't close it.
    connect(m_exitButton, &QPushButton::clicked, this, [self] { if (self) self->closeWith(self->outcome()); });
    connect(m_saveButton, &QPushButton::clicked, this, [self] { if (self) self->save(); });
    // Esc is "Izlaz": not while a verification or a save runs.
    setOnEscape([self] {
        if (self && !self->m_busy)
            self->closeWith(self->outcome());
    });

    // Ends a scan that comes without a closing Enter. Each character restarts the timer, so the
    // buffer is read 450 ms after the last one and then emptied; characters typed further apart
    // than that never join into a link.
    m_scannerReset = new QTimer(this);
    m_scannerReset->setSingleShot(true);
    m_scannerReset->setInterval(450);
    connect(m_scannerReset, &QTimer::timeout, this, [self] {
        if (!self)
            return;
        const QString text = self->m_scannerBuffer.trimmed();
        self->m_scannerBuffer.clear();
        const QStringList links = fiskExtractVerificationLinks(text);
        if (!links.isEmpty())
            self->acceptScannedUrl(links.first());
    });
    m_poll = new QTimer(this);
    m_poll->setInterval(350);
    connect(m_poll, &QTimer::timeout, this, [self] { if (self) self->autoTick(); });
    m_poll->start();
    // The scanner types into whatever holds the focus in the dialog: every key passes here first.
    qApp->installEventFilter(new FiskKeyTap(this));
    // Runs once the event loop is reached, after the constructor has finished, instead of waiting
    // 350 ms for the first poll.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->autoTick();
        self->refocusScanner();
    });
    redraw();
}

FiskReadDialog::~FiskReadDialog()
{
    m_closed = true;
}

QString FiskReadDialog::linkText() const
{
    return m_link->text();
}

QPushButton* FiskReadDialog::actionButton(const QString& text) const
{
    for (QPushButton* b : {m_detailsButton, m_skipButton, m_exitButton, m_saveButton})
        if (b->text() == text)
            return b;
    return nullptr;
}

// Sets the texts, the visibility and the enabled state from the members alone, so every change to
// them needs a call here to be seen. "Preskoči" appears only in AUTO mode with a receipt on show,
// and "Snimi" only outside AUTO mode. While m_busy is set, the buttons are disabled.
void FiskReadDialog::redraw()
{
    m_statusLine->setText(m_status);
    m_statusLine->setVisible(!m_status.isEmpty());
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_messageLine->setText(m_message);
    m_messageLine->setVisible(!m_message.isEmpty());
    m_autoButton->setText(m_auto ? QStringLiteral("AUTO uključen") : QStringLiteral("AUTO"));
    // The icon says what the button does next: pause reading, or read the clipboard and save.
    m_autoButton->setIcon(zuvIcon(m_auto ? ZuvIcon::Pause : ZuvIcon::ClipboardSearch));
    m_camera->setEnabled(!m_busy);
    m_autoButton->setEnabled(!m_busy);
    m_details->setVisible(m_verified.has_value());
    if (m_verified) {
        const QJsonObject& d = *m_verified;
        m_number->setText(QStringLiteral("Broj računa: ") + textOf(d, {"pfr", "broj_racuna"}));
        m_seller->setText((QStringLiteral("Prodavac: ") + fiskSellerDisplayFromData(d)).trimmed());
        m_counter->setText(QStringLiteral("Brojač: ") + textOf(d, {"brojac"}));
        m_kind->setText(QStringLiteral("Tip: ") + textOf(d, {"tip", "vrsta_racuna"}));
        m_amount->setText(QStringLiteral("Iznos: ") + formatFiscalAmount(d.value(QStringLiteral("za_uplatu"))));
    }
    m_detailsButton->setVisible(m_verified.has_value());
    m_detailsButton->setEnabled(!m_busy);
    m_skipButton->setVisible(m_auto && m_verified.has_value());
    m_skipButton->setEnabled(!m_busy);
    m_exitButton->setEnabled(!m_busy);
    m_saveButton->setVisible(!m_auto);
    m_saveButton->setEnabled(!m_busy && m_verified.has_value() && m_canSave);
}

void FiskReadDialog::setLink(const QString& link)
{
    m_link->setText(link);
    m_link->setCursorPosition(int(link.size()));
}

// The three go together: a target firm and the permission to save mean something only for the
// receipt they were decided for. An empty m_verified also lets the scanner and the clipboard
// polling go on, as both stop while a receipt is on show.
void FiskReadDialog::clearVerified()
{
    m_verified.reset();
    m_target.reset();
    m_canSave = false;
}

// Shows what has arrived so far and starts nothing; the text may still be an unfinished link.
void FiskReadDialog::showIncoming(const QString& text, const QString& source)
{
    if (!shown())
        return;
    setLink(text);
    m_status = source + QStringLiteral(": prijem podataka (") + QString::number(text.size()) + QStringLiteral(" znakova)...");
    redraw();
}

// Waits for the next pass of the event loop, so that a focus change still under way in the current
// event doesn't undo this one.
void FiskReadDialog::refocusScanner()
{
    QPointer<FiskReadDialog> self(this);
    // Not once the dialog has closed: its polling runs until it is deleted, and the keyboard is
    // the page's again by then.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_closed && self->isVisible() && !self->m_link->hasFocus())
            self->m_link->setFocus(Qt::OtherFocusReason);
    });
}

// Decides whether a key belongs to the scanner; true swallows it before the widget sees it. Qt
// also offers the event to objects that are no widgets, such as the native window, and these are
// passed over by the cast.
bool FiskReadDialog::takesKey(QObject* watched, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || m_closed)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    // A window above this one (a print dialog, a file chooser, a popup) keeps its own keys.
    if (!zuvKeyIsForWindowOf(watched, this))
        return false;
    // One look per key, at the widget that has the focus; a dialog opened above this one holds the
    // focus itself, so its keys never arrive here.
    QWidget* focused = QApplication::focusWidget();
    // A key that the focused widget ignores travels on to its parents and passes the filter again
    // for each; without this test one character could enter the buffer several times.
    if (focused && focused != widget)
        return false;
    return onScannerKey(static_cast<QKeyEvent*>(event));
}

bool FiskReadDialog::onScannerKey(QKeyEvent* event)
{
    const bool end = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Covers an Enter that comes after the timer has emptied the buffer. If it arrives 600 ms
    // after the last character, the link was already handed over at 450 ms, yet 600 is below 2000
    // and the Enter is swallowed instead of pressing a button.
    const bool recent = m_lastScannerKey.isValid() && m_lastScannerKey.elapsed() < 2000;
    if (end && (m_link->hasFocus() || !m_scannerBuffer.isEmpty() || recent)) {
        // The release and the repeats of Enter are swallowed too, but only the first press reads
        // the buffer.
        if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
            return true;
        m_scannerReset->stop();
        const QString text = m_scannerBuffer.trimmed();
        m_scannerBuffer.clear();
        const QStringList links = fiskExtractVerificationLinks(text);
        if (!m_busy && !links.isEmpty())
            acceptScannedUrl(links.first());
        return true;
    }
    // With a receipt on show or work under way, characters go to the widgets as usual and are not
    // collected.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat() || m_busy || m_verified)
        return false;
    // Shortcuts pass through. Shift is not in the list, because a scanner sends it with capitals
    // and some signs.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString character = event->text();
    // Keys without text, and control characters such as Tab (9) and Esc (27), keep their usual
    // meaning in the dialog.
    if (character.isEmpty() || character.at(0).unicode() < 32)
        return false;
    m_scannerBuffer += character;
    m_lastScannerKey.start();
    showIncoming(m_scannerBuffer, QStringLiteral("QR skener"));
    resetScannerBufferSoon();
    return true;
}

void FiskReadDialog::resetScannerBufferSoon()
{
    m_scannerReset->start();
}

// Does nothing while a verification, a save or a clipboard tick is running or a receipt is on
// show; a link that comes then is dropped, not queued. The field is filled first because verify()
// takes its link from there.
QCoro::Task<void> FiskReadDialog::acceptScannedUrl(QString link)
{
    if (m_busy || m_tickRunning || m_verified || !isFiskVerificationLink(link))
        co_return;
    QPointer<FiskReadDialog> self(this);
    setLink(link.trimmed());
    m_status = QStringLiteral("QR skener: pronađen fiskalni URL.");
    m_error.clear();
    m_message.clear();
    redraw();
    co_await verify();
    if (self)
        refocusScanner();
}

// One look at the clipboard, made by the timer, at the start and by the AUTO button. m_tickRunning
// stays set across the awaits below, so the timer's calls every 350 ms return at once while a
// picture is decoded or a receipt verified.
QCoro::Task<void> FiskReadDialog::autoTick()
{
    if (m_busy || m_tickRunning || m_verified || m_closed)
        co_return;
    m_tickRunning = true;
    QPointer<FiskReadDialog> self(this);
    try {
        const QString text = QApplication::clipboard()->text();
        // A new text must stay unchanged for 1000 ms before it is read. With ticks every 350 ms, a
        // text first seen at 0 is still too young at 350 and 700 and is taken at about 1050.
        // Another change in between starts the count again.
        if (text != m_lastSeenClipboard) {
            m_lastSeenClipboard = text;
            m_clipboardChanged.start();
            // Announced early only if it is a whole link or a beginning of the expected prefix, at
            // least 8 characters long, and only while no scan is being collected, whose text in
            // the field it would replace.
            if (m_scannerBuffer.isEmpty() && text.size() >= 8
                && (isFiskVerificationLink(text) || fiskVerificationPrefix().startsWith(text.toLower())))
                showIncoming(text, QStringLiteral("Clipboard"));
        } else if (m_clipboardChanged.isValid() && m_clipboardChanged.elapsed() >= 1000 && text != m_lastProcessedClipboard) {
            // Marked before any await, so the same text is handled once, even when its
            // verification fails.
            m_lastProcessedClipboard = text;
            const QStringList links = fiskExtractVerificationLinks(text);
            if (!links.isEmpty()) {
                const int n = int(links.size());
                if (m_auto) {
                    // verify() returns in AUTO mode after the receipt is saved or its failure
                    // notice answered, so the links are handled strictly one after another.
                    for (int i = 0; i < n; ++i) {
                        if (!self || m_closed)
                            break;
                        setLink(links[i]);
                        m_status = QStringLiteral("Clipboard: fiskalni URL %1/%2.").arg(i + 1).arg(n);
                        m_error.clear();
                        m_message.clear();
                        redraw();
                        co_await verify();
                        // The pointer is tested before m_closed, which is a member and must not be
                        // read once the dialog is deleted.
                        if (!self || m_closed)
                            break;
                    }
                } else {
                    setLink(links.first());
                    m_status = n == 1 ? QStringLiteral("Clipboard: pronađen fiskalni URL.")
                                      : QStringLiteral("Clipboard: pronađeno %1 fiskalnih URL-ova; obrađuje se prvi. Uključi AUTO za sve redom.").arg(n);
                    m_error.clear();
                    m_message.clear();
                    redraw();
                    co_await verify();
                }
                if (self)
                    refocusScanner();
            } else {
                // An empty link comes back both for a clipboard without a picture and for a
                // picture without a link. linkFromClipboardImage() sets this flag only in the
                // second case, so that a message appears for pictures alone.
                m_imageRead = false;
                const QString link = co_await linkFromClipboardImage();
                if (self && !link.isEmpty() && link != m_lastImageLink) {
                    m_lastImageLink = link;
                    setLink(link);
                    m_status = QStringLiteral("Clipboard: pronađen QR kod na slici.");
                    m_error.clear();
                    m_message.clear();
                    redraw();
                    co_await verify();
                    if (self)
                        refocusScanner();
                } else if (self && m_imageRead && !m_closed) {
                    // The decoder gives an empty link for a missing module as well; this text
                    // tells that case from an unreadable code.
                    const QString missing = fiskQrDecoderMissingMessage();
                    m_status = missing.isEmpty()
                                 ? QStringLiteral("Clipboard: slika je učitana, ali fiskalni QR kod nije pronađen.")
                                 : QStringLiteral("Clipboard: ") + missing;
                    m_error.clear();
                    redraw();
                }
            }
        }
    } catch (const std::exception& e) {
        if (self && !m_closed) {
            m_status = QStringLiteral("Clipboard: ") + zuvErrorText(e);
            redraw();
        }
    }
    // Reached after an exception and after leaving the loop too. If the flag stayed set, neither
    // the polling nor the scanner would take another link.
    if (self)
        m_tickRunning = false;
}

QCoro::Task<QString> FiskReadDialog::linkFromClipboardImage()
{
    // The picture stays in memory; the decoding, up to eight attempts, runs on a worker.
    const ZuvClipboardImage image = zuvReadClipboardImage();
    // Caught in autoTick(), which shows the message in the status line.
    if (image.kind == ZuvClipboardImage::Kind::Error)
        throw AppError(image.message);
    if (image.kind != ZuvClipboardImage::Kind::Image)
        co_return QString();
    m_imageRead = true;
    const QByteArray bytes = image.bytes;
    // The worker gets its own copy of the bytes and nothing of the dialog, and no member is used
    // after the await, so the dialog may be deleted while the decoding runs.
    QFuture<QString> decoding = QtConcurrent::run([bytes] { return fiskDecodeVerificationLinkFromBytes(bytes); });
    const QString link = co_await zuvAwaited(std::move(decoding));
    co_return link;
}

QCoro::Task<void> FiskReadDialog::toggleAuto()
{
    m_auto = !m_auto;
    m_status = m_auto ? QStringLiteral("AUTO je uključen. Ispravan račun se odmah snima i čeka se sledeći QR/URL iz skenera ili clipboard-a.")
                      : QStringLiteral("Clipboard se i dalje prati. AUTO snimanje je isključeno.");
    // Lets the same QR code be accepted again if a later clipboard reading finds it, now perhaps
    // in the other mode.
    m_lastImageLink.clear();
    redraw();
    QPointer<FiskReadDialog> self(this);
    co_await autoTick();
    if (self)
        refocusScanner();
}

// Clearing the receipt lets the polling and the scanner go on. The clipboard text remains marked
// as processed, so the skipped receipt doesn't return with the next tick.
void FiskReadDialog::skipAutoCurrent()
{
    clearVerified();
    m_link->clear();
    m_error.clear();
    m_message.clear();
    m_status = QStringLiteral("AUTO: trenutni račun je preskočen. Čeka se sledeći fiskalni QR/URL iz skenera ili clipboard-a.");
    redraw();
}

// Stops AUTO mode at a failure until the user answers, then clears the receipt and waits for the
// next one. Both callers, through showFailure(), keep m_busy set meanwhile, so no scan or tick
// starts behind the notice.
QCoro::Task<void> FiskReadDialog::showAutoNoticeAndContinue(QString text)
{
    if (m_closed)
        co_return;
    QPointer<FiskReadDialog> self(this);
    QPointer<ZuvDialogSurface> notice = showZuvDialog(this, [text](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("fiskAutoNotice"));
        dialog->setTitle(QStringLiteral("AUTO očitavanje"));
        dialog->setText(text);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(notice);
    if (!self || m_closed)
        co_return;
    clearVerified();
    m_link->clear();
    m_error.clear();
    m_message.clear();
    m_status = QStringLiteral("AUTO: čeka sledeći fiskalni QR/URL iz clipboard-a / QR skenera.");
    redraw();
    refocusScanner();
}

// False means that the dialog was deleted during the notice and the caller must not touch it
// again. Outside AUTO mode nothing is awaited and the failure goes to the error line, which the
// caller's redraw() shows.
QCoro::Task<bool> FiskReadDialog::showFailure(QString failure)
{
    if (m_auto) {
        QPointer<FiskReadDialog> self(this);
        co_await showAutoNoticeAndContinue(failure);
        co_return !self.isNull();
    }
    m_error = failure;
    m_message.clear();
    co_return true;
}

// Checks the link in the field in three steps: the server's reply, a search for a duplicate by the
// receipt's number, and the decision whether and for which firm it may be saved. The first
// obstacle becomes the failure text. An empty field changes nothing.
QCoro::Task<void> FiskReadDialog::verify()
{
    const QString link = m_link->text().trimmed();
    if (link.isEmpty())
        co_return;
    QPointer<FiskReadDialog> self(this);
    // Set before the first await, so that scans, ticks and buttons are shut out for the whole
    // verification, including a save made within it.
    m_busy = true;
    m_error.clear();
    m_message.clear();
    clearVerified();
    redraw();
    QString failure;
    try {
        const QJsonObject reply = co_await m_repo.verifyUrl(link);
        if (!self || m_closed)
            co_return;
        // Both values must be the JSON value true; a number 1, a text "true" or an absent key
        // counts as not verified.
        const bool verified = reply.value(QStringLiteral("ok")) == QJsonValue(true) && reply.value(QStringLiteral("exists")) == QJsonValue(true);
        if (!verified) {
            failure = fiskValueText(reply.value(QStringLiteral("error")));
            if (failure.isEmpty())
                failure = QStringLiteral("Račun nije ispravno očitan.");
            } else {
            const QString pfr = pfrOf(reply);
            const std::optional<FiskDuplicateInfo> duplicate = co_await m_repo.findDuplicateByPfr(pfr);
            if (!self || m_closed)
                co_return;
            // For a duplicate no decision is asked for; the empty one only fills the variable, and
            // the branch below takes its text from the duplicate.
            const FiskSaveDecision decision = duplicate ? FiskSaveDecision{} : m_repo.saveDecision(reply);
            if (duplicate || !decision.canSave) {
                failure = duplicate ? QStringLiteral("Račun već postoji i nalazi se u ") + duplicate->displayText() : decision.message;
                        // Outside AUTO mode the refused receipt stays on show so that its details
                        // can be opened; m_canSave is still false, which keeps "Snimi" disabled.
                        if (!m_auto)
                    m_verified = reply;
            } else {
                m_verified = reply;
                m_canSave = true;
                m_target = decision.targetFirm;
                m_message = m_auto ? QStringLiteral("AUTO: račun je ispravan, snimanje...") : decision.message;
                redraw();
                // save() reports its own failures, so the failure text here stays empty and no
                // second notice follows. It also clears m_busy at its end; clearing it again below
                // does no harm.
                if (m_auto)
                    co_await save();
            }
        }
    } catch (const std::exception& e) {
        failure = readableFailure(e, m_repo.session());
    }
    if (!self || m_closed)
        co_return;
    if (!failure.isEmpty() && !co_await showFailure(failure))
        co_return;
    m_busy = false;
    redraw();
}

// Started by "Snimi" or, in AUTO mode, by verify(). Needs the verified receipt and the target firm
// chosen with it, and returns at once without a receipt.
QCoro::Task<void> FiskReadDialog::save()
{
    if (!m_verified)
        co_return;
    QPointer<FiskReadDialog> self(this);
    m_busy = true;
    m_error.clear();
    if (!m_auto)
        m_message.clear();
    redraw();
    QString failure;
    try {
        const FiskReceipt receipt = co_await m_repo.saveVerified(*m_verified, m_target);
        if (!self || m_closed)
            co_return;
        // Recorded before the warning is looked at: a receipt saved with a warning is still a
        // saved one, and outcome() must report it.
        m_saved = true;
        m_savedPfr = receipt.pfr();
        const QString warning = fiskValueText(receipt.row().value(QStringLiteral("file_warning")));
        // The dialog stays open in both modes so that the warning can be read. The receipt is
        // already saved, so m_canSave is withdrawn to prevent a second save, while the details
        // remain available.
        if (!warning.isEmpty()) {
            m_error = warning;
            m_canSave = false;
        } else if (m_auto) {
            clearVerified();
            m_link->clear();
            m_message = QStringLiteral("Račun je snimljen. AUTO čeka sledeći fiskalni QR/URL iz skenera ili clipboard-a.");
            m_error.clear();
        } else {
            // The one path that closes the dialog after a save: outside AUTO mode and without a
            // warning.
            m_busy = false;
            closeWith(outcome());
            co_return;
        }
    } catch (const std::exception& e) {
        // The receipt and its permission are left as they are, so outside AUTO mode "Snimi" can be
        // pressed again after a failure.
        failure = readableFailure(e, m_repo.session());
    }
    if (!self || m_closed)
        co_return;
    if (!failure.isEmpty() && !co_await showFailure(failure))
        co_return;
    m_busy = false;
    redraw();
}

QCoro::Task<void> FiskReadDialog::openCamera()
{
    QPointer<FiskReadDialog> self(this);
    // Shared by the camera's callback and this coroutine, so the text outlives the camera dialog
    // and can be read after it has closed.
    auto link = std::make_shared<QString>();
    QPointer<ZuvDialogSurface> camera = showZuvDialog(this, [link](ZuvDialogSurface* surface) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("fiskCameraDialog"));
        dialog->setTitle(QStringLiteral("Kamera - QR fiskalnog računa"));
        auto* box = new QWidget();
        box->setFixedSize(int(responsiveDialogWidth(surface, 520)), int(responsiveDialogHeight(surface, 420)));
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        auto* area = new QLabel(QStringLiteral("Kamera nije dostupna na ovom računaru."), box);
        area->setAlignment(Qt::AlignCenter);
        area->setStyleSheet(QStringLiteral("background:#202020;color:#dddddd;border-radius:8px;"));
        l->addWidget(area, 1);
        auto* hint = new QLabel(
            QStringLiteral("Usmerite kameru ka QR kodu fiskalnog računa. Ako QR nije čitljiv, račun se mora uneti preko URL-a iz QR koda."), box);
        hint->setWordWrap(true);
        l->addWidget(hint);
        dialog->setContent(box);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Izlaz"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
        QPointer<ZuvConfirmDialog> guard(dialog);
        if (FiskCameraSource* source = FiskCameraSource::create(area)) {
            // The source belongs to the camera dialog and is deleted with it.
            source->setParent(dialog);
            QObject::connect(source, &FiskCameraSource::detected, dialog, [guard, link](const QStringList& texts) {
                // Only the first link counts; codes detected while the dialog is closing are
                // ignored.
                if (!guard || !link->isEmpty())
                    return;
                for (const QString& t : texts)
                    if (isFiskVerificationLink(t)) {
                        *link = t.trimmed();
                        guard->closeWith(true);
                        return;
                    }
            });
        }
        return dialog;
    });
    co_await zuvDialogResult(camera);
    // An empty link means that the camera dialog was left without a find; the receipt on show, if
    // any, then stays as it was.
    if (!self || m_closed || link->isEmpty())
        co_return;
    setLink(*link);
    m_error.clear();
    m_message.clear();
    clearVerified();
    redraw();
    co_await verify();
    if (self)
        refocusScanner();
}

QCoro::Task<void> FiskReadDialog::showDetails()
{
    if (!m_verified)
        co_return;
    const QString title = QStringLiteral("Fiskalni račun ") + pfrOf(*m_verified);
    // Copied before the await, as m_verified may be cleared or replaced while the text is open.
    const QJsonValue data(*m_verified);
    co_await showFiskReceiptText(this, title, data);
}

// The type carries the answer: a string when something was saved, even if the number is empty, and
// false otherwise. After several saves in AUTO mode it is the number of the last one.
QVariant FiskReadDialog::outcome() const
{
    return m_saved ? QVariant(m_savedPfr) : QVariant(false);
}

QCoro::Task<std::optional<QString>> readFiskReceipts(QWidget* context, AppSession session, std::optional<FiskRepository> repository)
{
    // Without this permission, or with a firm open for reading only, no dialog is opened and the
    // result is the same as when nothing was saved.
    if (!session.operApl.contains(u'x') || session.firmReadOnly)
        co_return std::nullopt;
    const FiskRepository repo = repository ? *repository : FiskRepository(session);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [repo](ZuvDialogSurface*) -> QWidget* {
        return new FiskReadDialog(repo);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    // Tested by type and not by truth, since an empty number is still a save; see outcome().
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<bool> showReadFiskReceipt(QWidget* context, AppSession session, std::optional<FiskRepository> repository)
{
    QCoro::Task<std::optional<QString>> reading = readFiskReceipts(context, std::move(session), std::move(repository));
    const std::optional<QString> saved = co_await std::move(reading);
    co_return saved.has_value();
}

} // namespace zuv
