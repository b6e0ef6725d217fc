/*
 * Builds the tabbed viewer of a fiscal receipt from JSON data and runs the dialogs it opens in.
 * The anonymous helpers each build one tab's content, and FiskReceiptHumanView wraps each in a
 * scrolling pane with its own key handling. FiskReceiptSourceDialog puts that view under a title
 * with a print and a close button, and sizes it in two steps: a plain box in the constructor, then
 * fitInto() once the room is known. The coroutines at the end open it; the one for stored receipts
 * first shows a loading dialog while the file is read. The justVerified flag runs through all of
 * this and decides the box size, the text for absent XML and where the printed QR code comes from.
 */
#include "fiscal/receipts_ui/fisk_receipt_view.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts_ui/fisk_receipt_lookups.h"
#include "fiscal/receipts_ui/fisk_receipt_print.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QJsonDocument>
#include <QKeyEvent>
#include <QScrollBar>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Plain text is set explicitly because a QLabel otherwise guesses the format: a receipt value
// holding something like "<b>" would be taken as rich text instead of being shown as it stands.
QLabel* selectable(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The keys of a tab's pane: arrows by 45, pages by 0.85 of the view, Home and End to the ends;
// every move a jump, clamped. Other keys go on to the dialog.
class FiskPaneKeys : public QObject
{
public:
    // The scroll area is also the parent, so the filter lives exactly as long as the area it
    // moves.
    explicit FiskPaneKeys(QScrollArea* area)
        : QObject(area)
        , m_area(area)
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is not in this mask, so Shift+Down scrolls just as Down does, while Ctrl+Home or
        // Alt+Up pass through untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        QScrollBar* bar = m_area->verticalScrollBar();
        // Taken from the viewport at each key press, so it follows a resized dialog: a viewport
        // 600 high gives a page of 510, leaving 90 of the old view visible.
        const int page = int(0.85 * m_area->viewport()->height());
        switch (key->key()) {
        // setValue() keeps the value within the bar's range, so no check is needed here: at 1000
        // with a maximum of 1020, Down ends at 1020. Returning true consumes the key, so the
        // scroll area does not scroll a second time by its own step.
        case Qt::Key_Down: bar->setValue(bar->value() + 45); return true;
        case Qt::Key_Up: bar->setValue(bar->value() - 45); return true;
        case Qt::Key_PageDown: bar->setValue(bar->value() + page); return true;
        case Qt::Key_PageUp: bar->setValue(bar->value() - page); return true;
        case Qt::Key_Home: bar->setValue(bar->minimum()); return true;
        case Qt::Key_End: bar->setValue(bar->maximum()); return true;
        default: return false;
        }
    }

private:
    QScrollArea* m_area;
};

// A pane that scrolls its content vertically and takes the focus when pressed.
QScrollArea* pane(QWidget* content)
{
    // The content must be complete before it comes here: the key filter is put on the labels found
    // now, and a label added later would not get it. The area takes ownership of the content.
    auto* area = new QScrollArea();
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->setFocusPolicy(Qt::StrongFocus);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* keys = new FiskPaneKeys(area);
    area->installEventFilter(keys);
    // A value being selected with the mouse holds the focus; the pane's keys work there too.
    for (QLabel* label : content->findChildren<QLabel*>())
        label->installEventFilter(keys);
    return area;
}

// What the journal shows when no receipt text can be taken from the data: a string as it is, other
// JSON indented.
QString fallbackText(const QJsonValue& data)
{
    return data.isString() ? data.toString() : fiskPrettyJson(data);
}

// Rows are laid out in the order of the row() calls, and the stretch at the end keeps them
// together at the top when the pane is taller.
QWidget* generalPane(const QJsonValue& data)
{
    const FiskGeneralInfo info = fiskReceiptGeneralInfo(data);
    auto* w = new QWidget();
    w->setObjectName(QStringLiteral("fiskGeneral"));
    auto* layout = new QVBoxLayout(w);
    const auto row = [&](const char* label, const QString& value) {
        // A blank value drops its caption too, so the callers below pass every field without
        // checking it.
        if (value.trimmed().isEmpty())
            return;
        auto* l = new QLabel(QString::fromUtf8(label), w);
        l->setStyleSheet(QStringLiteral("font-weight:600;color:#555555;"));
        zuvSetDesignFont(l, 13);
        layout->addWidget(l);
        QLabel* v = selectable(value, w);
        v->setObjectName(QStringLiteral("fiskGeneralValue"));
        layout->addWidget(v);
    };
    // One of the two fields is enough to replace the combined type row. With a transaction but no
    // kind, only "Transakcija" appears, since row() skips the blank one; with neither, typeText is
    // shown under "Tip računa".
    const bool kinds = !info.kind.isEmpty() || !info.transaction.isEmpty();
    row("Prodavac ID", info.sellerId);
    row("PIB prodavca", info.sellerPib);
    row("Naziv prodavca", info.sellerName);
    if (kinds) {
        row("Vrsta", info.kind);
        row("Transakcija", info.transaction);
    } else {
        row("Tip računa", info.typeText);
    }
    row("Broj računa", info.number);
    row("Brojač", info.counter);
    row("Datum / vreme", zuvDateTimeDisplay(info.dateTime));
    row("Iznos", info.amount);
    // The note needs all three: this source kind, no link and no QR record. If either a link or a
    // record is present, the journal tab has something to show in the QR place.
    if (data.isObject() && data.toObject().value(QStringLiteral("source_kind")).toString() == u"RI-ZUZ" && info.sourceUrl.isEmpty()
        && fiskFindStringKey(data, {QStringLiteral("verification_qr_code")}).isEmpty())
        layout->addWidget(new QLabel(QStringLiteral("Izvorni XML ne sadrži QR kod ni potpisani SUF link."), w));
    layout->addStretch(1);
    return w;
}

// The journal text is cut in two around the place of the QR code. A QR record from the source
// comes first, and the link is used only when that record is blank. A record that cannot be shown
// as a picture gives a message and does not fall back to the link.
QWidget* journalPane(const QString& text, const QString& sourceUrl, const QString& qrRecord)
{
    const FiskReceiptQrParts parts = fiskSplitReceiptForQr(text);
    auto* w = new QWidget();
    w->setObjectName(QStringLiteral("fiskJournal"));
    auto* layout = new QVBoxLayout(w);
    const QFont mono = fiskMonospaceFont(10);
    QLabel* before = selectable(parts.beforeQr, w);
    before->setObjectName(QStringLiteral("fiskJournalBefore"));
    before->setFont(mono);
    layout->addWidget(before);
    auto* qr = new QLabel(w);
    qr->setObjectName(QStringLiteral("fiskJournalQr"));
    qr->setFixedSize(180, 180);
    qr->setAlignment(Qt::AlignCenter);
    if (!qrRecord.trimmed().isEmpty()) {
        QPixmap picture;
        const std::optional<QByteArray> bytes = fiskSourceQrBytes(qrRecord);
        if (bytes && picture.loadFromData(*bytes)) {
            // Fitted into the box: a larger picture is made smaller, a smaller one keeps its size.
            const bool larger = picture.width() > 180 || picture.height() > 180;
            // A 360 x 240 picture becomes 180 x 120; one of 120 x 120 stays as it is, centred in
            // the box.
            qr->setPixmap(larger ? picture.scaled(180, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation) : picture);
        } else {
            // Qt reads QWIDGETSIZE_MAX as no limit, which lifts the fixed 180 x 180 set above;
            // otherwise the message would be cut off at the box.
            qr->setFixedSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            qr->setText(QStringLiteral("Izvorni QR zapis nije slika koju je moguće prikazati."));
        }
        layout->addWidget(qr, 0, Qt::AlignLeft);
    } else if (!sourceUrl.trimmed().isEmpty()) {
        try {
            // Unlike a source picture, a generated code is scaled up as well as down to fill the
            // box. Building it may throw, and the handler turns that into a message so that the
            // rest of the receipt is still shown.
            qr->setPixmap(QPixmap::fromImage(fiskQrImageFromUrl(sourceUrl.trimmed())).scaled(180, 180, Qt::KeepAspectRatio,
                                                                                                Qt::SmoothTransformation));
        } catch (const std::exception&) {
            qr->setFixedSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            qr->setText(QStringLiteral("QR kod nije mogao da se formira."));
        }
        layout->addWidget(qr, 0, Qt::AlignLeft);
    } else {
        // The label is a child of the pane but was never added to the layout, so without hiding it
        // would appear in the corner over the text.
        qr->hide();
    }
    QLabel* after = selectable(parts.afterQr, w);
    after->setObjectName(QStringLiteral("fiskJournalAfter"));
    after->setFont(mono);
    layout->addWidget(after);
    layout->addStretch(1);
    return w;
}

// An empty XML gives a message in the ordinary font; `saved` only chooses its wording and has no
// effect when XML is present.
QWidget* xmlPane(const QString& xml, bool saved)
{
    auto* w = new QWidget();
    auto* layout = new QVBoxLayout(w);
    const QString missing = saved ? QStringLiteral("Račun je sačuvan bez XML-a.")
                                  : QStringLiteral("XML je dostupan nakon snimanja fiskalnog računa.");
    QLabel* text = selectable(xml.isEmpty() ? missing : xml, w);
    text->setObjectName(QStringLiteral("fiskXml"));
    if (!xml.isEmpty())
        text->setFont(fiskMonospaceFont(9.5));
    layout->addWidget(text);
    layout->addStretch(1);
    return w;
}

} // namespace

FiskReceiptHumanView::FiskReceiptHumanView(const QJsonValue& data, bool saved, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("fiskReceiptTabs"));
    // The three tabs share the bar's width.
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setExpanding(true);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 120px; }"));
    // The text is worked out once here and handed to the journal, with the data itself as the
    // fallback.
    const QString text = fiskReceiptTextForView(data, fallbackText(data));
    const FiskGeneralInfo info = fiskReceiptGeneralInfo(data);
    m_tabs->addTab(pane(generalPane(data)), QStringLiteral("Generalije"));
    m_tabs->addTab(pane(journalPane(text, info.sourceUrl, fiskFindStringKey(data, fiskQrRecordKeys()))), QStringLiteral("Žurnal"));
    m_tabs->addTab(pane(xmlPane(fiskRawXmlForView(data), saved)), QStringLiteral("XML"));
    layout->addWidget(m_tabs);
}

FiskReceiptSourceDialog::FiskReceiptSourceDialog(QString title, QJsonValue data, bool justVerified, QWidget* parent)
    : ZuvConfirmDialog(parent)
    , m_title(std::move(title))
    , m_data(std::move(data))
    , m_justVerified(justVerified)
{
    setObjectName(QStringLiteral("fiskReceiptViewer"));
    // Only just verified data gets a default title; a blank title for other data is left blank.
    if (m_justVerified && m_title.trimmed().isEmpty())
        m_title = QStringLiteral("Fiskalni račun");
    setTitle(m_title);
    // The panes scroll on their own, so the dialog must not add a second scrolling around them.
    setScrollable(false);
    m_view = new FiskReceiptHumanView(m_data, !m_justVerified);
    // No window is known yet, so this is a provisional size; fitInto() replaces it before
    // showFiskReceiptSource() hands the dialog over.
    m_view->setMinimumSize(fiskReceiptViewBox(justVerified, nullptr));
    setContent(m_view);
    widenToView();
    setKeyboardActions(true);
    QPushButton* print = addAction(QStringLiteral("PDF / Štampa"), ActionStyle::Outlined);
    print->setObjectName(QStringLiteral("fiskReceiptPrint"));
    print->setIcon(zuvIcon(ZuvIcon::Pdf));
    QPointer<FiskReceiptSourceDialog> self(this);
    // The returned task is not awaited: a QCoro task starts at once and runs on after its handle
    // is dropped.
    connect(print, &QPushButton::clicked, this, [self] {
        if (self)
            self->print();
    });
    addCloseAction(QStringLiteral("Izlaz"), QVariant(), ActionStyle::Filled, true);
}

QCoro::Task<void> FiskReceiptSourceDialog::print()
{
    // Just verified data that is not an object is printed as its plain string; everything else
    // falls back to indented JSON.
    const QString fallback = m_justVerified && !m_data.isObject() ? fiskStringValue(m_data) : fiskPrettyJson(m_data);
    const QString text = fiskReceiptTextForView(m_data, fallback);
    // Just verified data prints the QR code of its link; a stored receipt its own picture.
    const QString qr = m_justVerified ? QString() : fiskFindStringKey(m_data, fiskQrRecordKeys());
    co_await fiskPrintReceiptWithFeedback(this, fiskExtractSourceUrl(m_data), text, m_title, qr);
}

QSize fiskReceiptViewBox(bool justVerified, const QWidget* context)
{
    if (justVerified)
        return {int(responsiveDialogWidth(context, 960)), int(responsiveDialogHeight(context, 640))};
    // Without a window the box is as tall as it may be.
    const int window = context ? context->window()->height() : 850 + 160;
    // The lower bound of 120 also keeps the upper limit from falling below the lower one, which
    // std::clamp does not allow. A window 700 high gives a limit of 540, so a wanted height of 600
    // becomes 540; a window of 250 gives 90, raised to 120.
    const int upper = std::clamp(window - 160, 120, 850);
    return {int(responsiveDialogWidth(context, 1100)), std::clamp(int(responsiveDialogHeight(context, 850)), 120, upper)};
}

QSize fiskReceiptLoadingBox(const QWidget* context)
{
    return {int(responsiveDialogWidth(context, 980)), int(responsiveDialogHeight(context, 650))};
}

void FiskReceiptSourceDialog::fitInto(const QSize& room, const QWidget* context)
{
    // Starts again from the full box, so that a repeated call with a larger room can grow the view
    // back.
    m_view->setMinimumSize(fiskReceiptViewBox(m_justVerified, context));
    if (room.isEmpty())
        return;
    // What the dialog needs around the view: title, buttons and margins. With a room of 1000 x 700
    // and 48 x 140 around it, 952 x 560 is left, and a box of 1100 x 540 becomes 952 x 540. The
    // space left is never counted as less than 320 x 240.
    const QSize chrome = (minimumSizeHint() - m_view->minimumSize()).expandedTo(QSize(0, 0));
    m_view->setMinimumSize(m_view->minimumSize().boundedTo((room - chrome).expandedTo(QSize(320, 240))));
    widenToView();
}

// Reads the view's minimum width, so it must run after that width has been set. A view of 952 with
// 48 around it caps the dialog at 1000.
void FiskReceiptSourceDialog::widenToView()
{
    // The dialog is as wide as its box and its margins: capped at the box alone, the tabs' right
    // edge and the last tab would stand outside it.
    const int chrome = std::max(0, minimumSizeHint().width() - m_view->minimumWidth());
    setMaximumDialogWidth(m_view->minimumWidth() + chrome);
}

namespace {

// The room of the dialog's surface, else of the window it opens in, never more than its screen.
QSize viewerRoom(ZuvDialogSurface* surface, const QWidget* context)
{
    // An empty size means that neither a surface nor a window gave a room; fitInto() then leaves
    // the box uncut.
    QSize room = surface ? surface->contentRoom() : QSize();
    if (room.isEmpty() && context)
        room = context->window()->size();
    return room.isEmpty() ? room : room.boundedTo(ZuvWindowFit::availableFor(context ? context->window() : nullptr).size());
}

} // namespace

QCoro::Task<void> showFiskReceiptSource(QWidget* context, QString title, QJsonValue data, bool justVerified)
{
    // Guarded, so that the builder below sees null instead of a dangling pointer if the widget has
    // gone.
    QPointer<QWidget> at(context);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [title, data, justVerified, at](ZuvDialogSurface* s) -> QWidget* {
        auto* dialog = new FiskReceiptSourceDialog(title, data, justVerified);
        dialog->fitInto(viewerRoom(s, at), at);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

// Passes justVerified as true, which brings the smaller box and the XML tab's wording for a
// receipt not yet saved.
QCoro::Task<void> showFiskReceiptText(QWidget* context, QString title, QJsonValue data)
{
    QCoro::Task<void> shown = showFiskReceiptSource(context, std::move(title), std::move(data), true);
    co_await std::move(shown);
}

QCoro::Task<void> showStoredFiskReceipt(QWidget* context, AppSession session, QJsonObject row,
                                        std::optional<FiskRepository> repository)
{
    const FiskReceipt receipt(row);
    const FiskRepository repo = repository ? *repository : FiskRepository(session);
    const QString title = QStringLiteral("Fiskalni račun ") + receipt.pfr();
    // These pointers turn null when the dialog is deleted, which is how the code after the wait
    // learns that it was closed.
    QPointer<ZuvConfirmDialog> loading;
    QPointer<ZuvBusyPage> state;
    QPointer<QWidget> at(context);
    QPointer<ZuvDialogSurface> waiting = showZuvDialog(context, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("fiskReceiptLoading"));
        dialog->setTitle(title);
        // The circle while the file is read, the failure in its place when it is not.
        auto* box = new ZuvBusyPage();
        box->setObjectName(QStringLiteral("fiskReceiptLoadingBox"));
        // The box gives way in a window smaller than it; the title and "Izlaz" stay inside.
        const QSize room = viewerRoom(s, at);
        const QSize wanted = fiskReceiptLoadingBox(at);
        // In a room of 800 x 600 the wanted 980 x 650 shrinks to 752 x 460; the limit never goes
        // below 320 x 160.
        box->setMinimumSize(room.isEmpty() ? wanted : wanted.boundedTo((room - QSize(48, 140)).expandedTo(QSize(320, 160))));
        box->indicator()->setObjectName(QStringLiteral("fiskReceiptLoadingIndicator"));
        box->start();
        box->captionLabel()->setObjectName(QStringLiteral("fiskReceiptLoadError"));
        dialog->setContent(box);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Izlaz"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
        loading = dialog;
        state = box;
        return dialog;
    });
    std::optional<QJsonObject> file;
    QString failure;
    try {
        file = co_await repo.getFile(receipt.pfr());
    } catch (const std::exception& e) {
        // Only the text is kept here, because C++ does not allow co_await inside a handler and the
        // failure dialog has to be awaited.
        failure = zuvErrorText(e);
    }
    // If the user closed the loading dialog during the read, the viewer must not open afterwards.
    if (!loading || !waiting)
        co_return;
    if (!failure.isEmpty()) {
        state->setCaption(failure);
        state->stop();
        // The same dialog stays open with the error in place of the circle until the user closes
        // it.
        co_await zuvDialogResult(waiting);
        co_return;
    }
    // The table row is shown when no file was found. From a file, "data" is preferred, then "raw",
    // then the whole object; a JSON null counts as absent, so {"data": null, "raw": "x"} shows
    // "x".
    QJsonValue data = QJsonValue(row);
    if (file) {
        const QJsonValue inner = file->value(QStringLiteral("data"));
        const QJsonValue raw = file->value(QStringLiteral("raw"));
        if (!inner.isUndefined() && !inner.isNull())
            data = inner;
        else if (!raw.isUndefined() && !raw.isNull())
            data = raw;
        else
            data = *file;
    }
    // Closed before the viewer opens, so that the two dialogs do not stand on top of each other.
    loading->closeWith(QVariant());
    QCoro::Task<void> viewer = showFiskReceiptSource(context, title, data);
    co_await std::move(viewer);
}

} // namespace zuv
