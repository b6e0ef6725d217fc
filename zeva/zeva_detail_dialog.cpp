/*
 * Shows one document's detail, first from the local copy and then from the server, and offers the
 * workflow steps its state allows. loadDetail fills m_detail, m_loading, m_fresh and m_errorText
 * and calls redraw, which derives the title, page, banners, tabs and buttons from those fields;
 * code that changes them has to call redraw afterwards. The documents, steps, statuses and receipt
 * parts reach the dialog as their host, and the methods near the end pass calls on to them.
 * setWorkflowBusy locks the action bar and closing while a step runs, and finish reports the
 * result once.
 */
#include "zeva/zeva_detail_dialog.h"

#include "zeva/zeva_detail_documents.h"
#include "zeva/zeva_detail_statuses.h"
#include "zeva/zeva_detail_steps.h"
#include "zeva/zeva_detail_tab_pages.h"
#include "zeva/zeva_detail_widgets.h"
#include "zeva/zeva_receipt_editor.h"
#include "zeva/zeva_receipt_sending.h"

#include "app/local_db/local_db.h"
#include "platform/sql/sqlite_db.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/desktop/zuv_tab_keys.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace zuv {

using namespace zevaDetailUi;

namespace reply = zevaWorkflowReply;

// One set of hooks for the whole program: message() and confirm() call a hook when it is set
// instead of opening a dialog of their own. Being static, a hook stays set until someone clears
// it.
ZevaXmlDetailDialog::Dialogs& ZevaXmlDetailDialog::dialogs()
{
    static Dialogs d;
    return d;
}

// Returned by reference, so a caller can change the interval, and the change then holds for every
// dialog.
int& ZevaXmlDetailDialog::receiptPollIntervalMs()
{
    static int ms = 3000;
    return ms;
}

// The order matters: the parts must exist before redraw(), which asks m_statuses and m_pages, and
// build() must have made the widgets redraw() fills. loadDetail() runs up to its first wait inside
// this constructor and redraws too.
ZevaXmlDetailDialog::ZevaXmlDetailDialog(const AppSession& session, ZevaDetailParams params, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_params(std::move(params))
    , m_api(std::make_unique<ZevaDetailApi>(m_params.server, session.bearerToken()))
{
    setObjectName(QStringLiteral("ZevaXmlDetailDialog"));
    ZevaDetailHost& host = *this;
    m_documents = std::make_unique<ZevaDetailDocuments>(host);
    m_steps = std::make_unique<ZevaDetailSteps>(host);
    m_statuses = std::make_unique<ZevaDetailStatuses>(host);
    m_receipts = std::make_unique<ZevaReceiptSending>(host);
    m_pages = std::make_unique<ZevaDetailTabPages>(ZevaDetailTabPages::Actions{
        .openAttachment = [this](int position, QVariantMap attachment) { openAttachment(position, std::move(attachment)); },
        .openLinkedDespatchPdf = [this] { openLinkedDespatchPdf(); },
        .showLinkedStatuses = [this] { showStatuses(true); },
    });
    build();
    redraw();
    loadDetail();
}

// A destructor's body runs before its members are destroyed, so the flag behind m_alive turns
// false first.
ZevaXmlDetailDialog::~ZevaXmlDetailDialog()
{
    *m_alive = false;
}

ZevaDetailIdentity ZevaXmlDetailDialog::identity() const
{
    return {m_session.zevaXmlDir, m_session.userId, m_params.firmId, m_params.posGod, m_params.eserv,
            m_params.box, m_params.id, m_params.autoNo};
}

// Made anew from the current fields at each call, so ask again after m_detail or m_loading has
// changed.
ZevaWorkflowRules ZevaXmlDetailDialog::rules() const
{
    return ZevaWorkflowRules(m_detail, m_params.statusRaw, m_params.statusText, m_loading);
}

QString ZevaXmlDetailDialog::title() const
{
    if (m_loading)
        return QStringLiteral("Detaljni pregled");
    return QStringLiteral("Detaljni pregled ") + s(mapOf(m_detail, "osnovno").value(QStringLiteral("broj_dokumenta")));
}

// In the accusative, to follow "Prikaži PDF". Before a detail is there the document counts as a
// despatch note.
QString ZevaXmlDetailDialog::documentNoun() const
{
    return !m_detail.isEmpty() && rules().isReceiptDocument() ? QStringLiteral("prijemnicu") : QStringLiteral("otpremnicu");
}

// Creates the fixed widgets once and leaves them without data; redraw() fills them and makes the
// banners and the action buttons itself.
void ZevaXmlDetailDialog::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    auto* titleRow = new QHBoxLayout;
    // One line taking the free width; a number too long for it is cut, whole in its tooltip.
    m_title = new ZuvElidedLabel;
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_title->setFont(big);
    m_title->setObjectName(QStringLiteral("zevaDetailTitle"));
    titleRow->addWidget(m_title, 1);
    // The buttons are kept in the order of these calls, and redraw() renames the second one by its
    // index, so a new button must not go in before it.
    const auto top = [this, titleRow](const QString& label, const QString& tip, auto action, std::optional<ZuvIcon> icon = std::nullopt) {
        auto* b = new QPushButton(label);
        if (icon)
            b->setIcon(zuvIcon(*icon));
        b->setIconSize(QSize(18, 18));
        b->setFixedHeight(36);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, action);
        titleRow->addWidget(b);
        m_topButtons.append(b);
    };
    // The Ctrl key is read when the click arrives, and its state is passed on as the wish to save
    // instead of open.
    top(QStringLiteral("Otvori XML"), QStringLiteral("Klik: otvori XML. CTRL + klik: snimi XML lokalno."),
        [this] { openXmlDocument(QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)); }, ZuvIcon::Code);
    top(QStringLiteral("Prikaži PDF otpremnicu"), {}, [this] { openPdfDocument(); }, ZuvIcon::Pdf);
    top(QStringLiteral("Print"), {}, [this] { printPdfDocument(); }, ZuvIcon::Print);
    // The reload is a mark alone; its tooltip names it.
    m_refreshButton = new QToolButton;
    m_refreshButton->setObjectName(QStringLiteral("zevaDetailRefresh"));
    m_refreshButton->setIcon(zuvIcon(ZuvIcon::Refresh));
    m_refreshButton->setIconSize(QSize(22, 22));
    m_refreshButton->setFixedSize(36, 36);
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setToolTip(QStringLiteral("Osveži"));
    m_refreshButton->setAccessibleName(QStringLiteral("Osveži"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { loadDetail(); });
    titleRow->addWidget(m_refreshButton);
    // Its dialog's help button stands over the top-right corner, beyond this page's own margin.
    zuvLeaveRoomForHelp(titleRow, v->contentsMargins().right());
    v->addLayout(titleRow);

    m_busyPanel = new QFrame;
    m_busyPanel->setObjectName(QStringLiteral("zevaDetailBusyPanel"));
    m_busyPanel->setStyleSheet(QStringLiteral("QFrame#zevaDetailBusyPanel { background: #ffe082; border: 1px solid #ffb300; }"));
    auto* busy = new QHBoxLayout(m_busyPanel);
    m_busyIndicator = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle);
    m_busyIndicator->setObjectName(QStringLiteral("zevaDetailBusyIndicator"));
    m_busyIndicator->setIndicatorSize(18);
    busy->addWidget(m_busyIndicator, 0, Qt::AlignTop);
    m_busyLabel = new QLabel;
    m_busyLabel->setObjectName(QStringLiteral("zevaDetailBusy"));
    m_busyLabel->setWordWrap(true);
    busy->addWidget(m_busyLabel, 1);
    v->addWidget(m_busyPanel);

    // redraw() picks the page by number: 0 is the waiting page, 1 the error, 2 the content. The
    // pages must be added in this order.
    m_body = new QStackedWidget;
    auto* progress = new ZuvBusyPage;
    m_loadingIndicator = progress->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("zevaDetailLoading"));
    m_loadingIndicator->setIndicatorSize(36);
    m_body->addWidget(progress);
    auto* errorPage = new QWidget;
    auto* ev = new QVBoxLayout(errorPage);
    m_errorPanel = new QLabel;
    m_errorPanel->setObjectName(QStringLiteral("zevaDetailError"));
    m_errorPanel->setWordWrap(true);
    m_errorPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorPanel->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; font-weight: bold; border: 1px solid #e57373; padding: 8px;"));
    ev->addWidget(m_errorPanel);
    auto* retry = new QPushButton(QStringLiteral("Pokušaj ponovo"));
    connect(retry, &QPushButton::clicked, this, [this] { loadDetail(); });
    ev->addWidget(retry, 0, Qt::AlignLeft);
    ev->addStretch(1);
    m_body->addWidget(errorPage);
    m_content = new QWidget;
    auto* cv = new QVBoxLayout(m_content);
    cv->setContentsMargins(0, 0, 0, 0);
    m_banners = new QWidget;
    new QVBoxLayout(m_banners);
    m_banners->layout()->setContentsMargins(0, 0, 0, 0);
    cv->addWidget(m_banners);
    m_sourceLine = new QLabel;
    m_sourceLine->setStyleSheet(QStringLiteral("background: #eeeeee; padding: 3px;"));
    cv->addWidget(m_sourceLine);
    m_tabs = new QTabWidget;
    // These pages start empty: redraw() hands the tabs to m_pages->rebuild() once nothing is
    // loading and no error stands.
    for (const char* name : {"Osnovno", "Pošiljalac/Primalac", "Prevoznik", "Odredište", "Roba"})
        m_tabs->addTab(new QWidget, QString::fromUtf8(name));
    zuvInstallTabKeys(m_tabs);
    cv->addWidget(m_tabs, 1);
    m_body->addWidget(m_content);
    v->addWidget(m_body, 1);

    m_actionBar = new QWidget;
    auto* bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(0, 4, 0, 0);
    bar->setSpacing(8);
    m_statusLine = new QLabel;
    m_statusLine->setObjectName(QStringLiteral("zevaDetailStatus"));
    m_statusLine->setStyleSheet(QStringLiteral("color: #1565c0; font-weight: bold;"));
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch pushes the buttons, which redraw() adds after this label, to the right.
    bar->addWidget(m_statusLine, 1);
    v->addWidget(m_actionBar);
    resize(1180, 630);
}

QStringList ZevaXmlDetailDialog::bannerTexts() const
{
    QStringList out;
    // Banners already replaced wait for their deletion as hidden children of m_banners and are
    // still found here, so a text counts only when its frame has not been hidden.
    for (QLabel* l : m_banners->findChildren<QLabel*>(QStringLiteral("zevaBannerText"))) {
        if (l->isVisibleTo(this) && !l->parentWidget()->testAttribute(Qt::WA_WState_Hidden))
            out.append(l->text());
    }
    return out;
}

QString ZevaXmlDetailDialog::statusLine() const
{
    return m_statusLine->isVisible() || !m_statusLine->text().isEmpty() ? m_statusLine->text() : QString();
}

// Gives the label's HTML, with the title in bold, and nothing when no step runs, for the label
// holds a text even then.
QString ZevaXmlDetailDialog::busyText() const
{
    return m_workflowBusy ? m_busyLabel->text() : QString();
}

// Brings the widgets in line with the fields. The banners and action buttons are thrown away and
// made again, so a pointer to one of them must not be kept beyond the next call.
void ZevaXmlDetailDialog::redraw()
{
    m_title->setText(title());
    for (QPushButton* b : m_topButtons)
        b->setEnabled(!m_loading);
    m_refreshButton->setEnabled(!m_loading);
    m_topButtons[1]->setText(QStringLiteral("Prikaži PDF ") + documentNoun());
    m_busyPanel->setVisible(m_workflowBusy);
    m_busyIndicator->setRunning(m_workflowBusy);
    m_loadingIndicator->setRunning(m_loading);
    // Both texts go in with one arg() call, so a "%2" inside the title is not taken for a place to
    // fill. They are escaped because the label reads HTML.
    m_busyLabel->setText(QStringLiteral("<b>%1</b><br>%2")
                             .arg((m_workflowBusyTitle.isEmpty() ? QStringLiteral("SEF zahtev") : m_workflowBusyTitle).toHtmlEscaped(),
                                  (m_workflowBusyMessage.isEmpty() ? QStringLiteral("Šaljem zahtev na SEF i proveravam promenu statusa...")
                                                                   : m_workflowBusyMessage)
                                      .toHtmlEscaped()));
    if (m_loading) {
        m_body->setCurrentIndex(0);
    } else if (!m_errorText.isEmpty()) {
        m_errorPanel->setText(m_errorText);
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
    }
    const ZevaWorkflowRules r = rules();

    // Banners.
    QLayout* bl = m_banners->layout();
    // takeAt() gives up the item, which must be deleted here, while its widget goes by
    // deleteLater(): a redraw set off by a click on a banner's own button would otherwise destroy
    // the sender. Hidden at once, the old banners also drop out of bannerTexts().
    while (QLayoutItem* item = bl->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const auto banner = [this, bl](ZuvIcon glyph, const QString& style, const QString& label, const QString& file, auto open) {
        auto* f = new QFrame;
        f->setObjectName(QStringLiteral("zevaBanner"));
        f->setStyleSheet(QStringLiteral("QFrame#zevaBanner { %1 }").arg(style));
        auto* h = new QHBoxLayout(f);
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("zevaBannerIcon"));
        icon->setPixmap(zuvIcon(glyph).pixmap(22, 22));
        h->addWidget(icon);
        // Escaped because the label shows HTML, and a file name may hold a character such as "&".
        auto* t = new QLabel(QStringLiteral("<b>%1</b> %2").arg(label.toHtmlEscaped(), file.toHtmlEscaped()));
        t->setObjectName(QStringLiteral("zevaBannerText"));
        t->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(t, 1);
        auto* b = new QPushButton(zuvIcon(ZuvIcon::Pdf), QStringLiteral("Otvori PDF"));
        connect(b, &QPushButton::clicked, this, open);
        h->addWidget(b);
        bl->addWidget(f);
        f->show();
    };
    const QVariantMap wf = r.workflow();
    const QString drivePath = s(wf.value("start_drive_pdf_path"));
    QString driveName = s(wf.value("start_drive_pdf_name"));
    if (driveName.isEmpty())
        driveName = drivePath.split(QRegularExpression(QStringLiteral("[\\\\/]+")), Qt::SkipEmptyParts).value(drivePath.isEmpty() ? 0 : -1);
    if (!drivePath.isEmpty()) {
        const QStringList segs = drivePath.split(QRegularExpression(QStringLiteral("[\\\\/]+")), Qt::SkipEmptyParts);
        if (s(wf.value("start_drive_pdf_name")).isEmpty() && !segs.isEmpty())
            driveName = segs.last();
    }
    // The detail must be there, the rules must know of a start document and a name must be found;
    // if one of the three is missing, the banner is left out.
    if (!m_detail.isEmpty() && r.hasStartDriveDocument() && !driveName.isEmpty())
        banner(ZuvIcon::Lorry, QStringLiteral("background: #e3f2fd; border: 1px solid #90a4ae;"), QStringLiteral("Početak vožnje:"), driveName,
               [this] { openStartDrivePdf(); });
    // Here a missing name does not hide the banner; a general text takes its place.
    if (!m_detail.isEmpty() && r.hasPhysicalReceiveHistory() && r.hasPhysicalReceiveDocument()) {
        const QString name = r.physicalReceivePdfName();
        banner(ZuvIcon::Parcel, QStringLiteral("background: #e8f5e9; border: 1px solid #43a047;"), QStringLiteral("Fizički prijem:"),
               name.isEmpty() ? QStringLiteral("PDF prilog fizičkog prijema") : name, [this] { openPhysicalReceivePdf(); });
    }
    m_sourceLine->setText(QStringLiteral("AUTO=") + m_params.autoNo + QStringLiteral(" | source=") + s(m_detail.value("source"))
                          + QStringLiteral(" | XML=") + s(m_detail.value("xml_file")));
    // The tabs keep their last contents while loading or after a failure, when the stack shows
    // another page anyway.
    if (!m_loading && m_errorText.isEmpty())
        m_pages->rebuild(m_tabs, {m_detail, r, m_warehouses, statusesLoading()});

    // The status line and the action bar.
    const QString status = m_detail.isEmpty() ? QString() : r.displayStatusText();
    m_statusLine->setText(status.isEmpty() ? QString() : QStringLiteral("Status: ") + status);
    auto* bar = static_cast<QHBoxLayout*>(m_actionBar->layout());
    // Out of the layout at once: a button waiting for its deletion would still claim its width.
    for (QPushButton* b : m_actions) {
        bar->removeWidget(b);
        b->hide();
        // Deleted later, because this may run from a click on the button itself.
        b->deleteLater();
    }
    m_actions.clear();
    // The steps on offer depend on the read-only flag of the firm and on freshness: a detail from
    // the local copy is passed on as not fresh, since the document may have moved on meanwhile.
    const ZevaWorkflowActions a = r.actions(m_session.firmReadOnly, m_fresh && !m_detail.isEmpty());
    // Buttons stand in the bar in the order of the add() calls. Each goes to the end of m_actions,
    // which the m_actions.last() lines below depend on: they must directly follow their own add().
    const auto add = [this, bar](std::optional<ZuvIcon> glyph, const QString& label, bool filled, bool enabled, auto run) {
        QPushButton* b = button(label, filled);
        // A filled button's icon in its white text colour.
        if (glyph)
            b->setIcon(filled ? zuvIcon(*glyph, Qt::white) : zuvIcon(*glyph));
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, run);
        bar->addWidget(b);
        b->show();
        m_actions.append(b);
    };
    // While a step runs the buttons stay in place but disabled, "Zatvori" among them, as
    // requestClose() would refuse anyway.
    const bool idle = !m_workflowBusy;
    if (a.startDrive)
        add(ZuvIcon::Lorry, QStringLiteral("Početak vožnje"), true, idle, [this] { startDrive(); });
    if (a.cancelDespatch)
        add(ZuvIcon::Block, QStringLiteral("Storniraj"), false, idle, [this] { cancelDespatch(); });
    if (a.physicalReceive)
        add(ZuvIcon::Parcel, QStringLiteral("Fizički prijem"), true, idle, [this] { physicalReceive(); });
    if (a.createReceipt)
        add(ZuvIcon::Receipt, QStringLiteral("Kreiraj prijemnicu"), true, idle, [this] { createReceipt(); });
    if (a.rejectReceipt)
        add(ZuvIcon::ThumbDown, QStringLiteral("Odbij"), false, idle, [this] { respondReceipt(QStringLiteral("reject")); });
    if (a.acceptReceipt)
        add(ZuvIcon::ThumbUp, QStringLiteral("Prihvati"), true, idle, [this] { respondReceipt(QStringLiteral("accept")); });
    if (a.outgoingReceiptReturn)
        add(ZuvIcon::Return, QStringLiteral("Napravi otpremnicu - povrat"), true, idle,
            [this] { openNewDespatchFromCurrent(QStringLiteral("receipt_return")); });
    // Always present, but it cannot be pressed while the detail loads or a history request is
    // under way.
    add(ZuvIcon::List, statusesLoading() ? QStringLiteral("Čekanje na odgovor...") : QStringLiteral("Prikaži statuse"), false,
        idle && !m_loading && !statusesLoading(), [this] { showStatuses(); });
    // While the history is asked for, a turning circle stands in place of its icon.
    if (statusesLoading())
        ZuvButtonBusy::set(m_actions.last(), true);
    if (a.copyDespatch)
        add(ZuvIcon::Copy, QStringLiteral("Kopiraj otpremnicu"), true, idle, [this] { openNewDespatchFromCurrent(QStringLiteral("copy_despatch")); });
    if (a.internalReturn)
        add(ZuvIcon::Return, QStringLiteral("Kreiraj interni povrat"), true, idle,
            [this] { openNewDespatchFromCurrent(QStringLiteral("internal_return")); });
    add(std::nullopt, QStringLiteral("Zatvori"), false, idle, [this] { requestClose(); });
    // The way out is a plain text button beside the framed workflow actions.
    m_actions.last()->setFlat(true);
}

// Before the dialog is shown no button reports itself visible, so then the labels are listed
// without that test.
QStringList ZevaXmlDetailDialog::actionLabels() const
{
    QStringList out;
    for (QPushButton* b : m_actions) {
        if (!isVisible() || b->isVisible())
            out.append(b->text());
    }
    return out;
}

// Found by the exact text, null when the bar has no such button. Keep the result no longer than
// the next redraw(), which discards the button.
QPushButton* ZevaXmlDetailDialog::actionButton(const QString& label) const
{
    for (QPushButton* b : m_actions) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

QPushButton* ZevaXmlDetailDialog::topButton(const QString& label) const
{
    for (QPushButton* b : m_topButtons) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

// Reached from "Zatvori" and from Esc. False means a workflow step is still running and the dialog
// stays.
bool ZevaXmlDetailDialog::requestClose()
{
    if (m_workflowBusy)
        return false;
    finish(false);
    return true;
}

// The first result wins; later calls do nothing. m_finished is set before the callback, so a
// callback that leads back here does not run twice.
void ZevaXmlDetailDialog::finish(bool result)
{
    if (m_finished)
        return;
    m_finished = true;
    if (onFinished)
        onFinished(result);
}

// The fields change and the dialog redraws before onWorkflowBusy is called, so the listener finds
// the new state. Empty texts make redraw() fall back to the general SEF wording.
void ZevaXmlDetailDialog::setWorkflowBusy(bool busy, const QString& title, const QString& message)
{
    m_workflowBusy = busy;
    m_workflowBusyTitle = title;
    m_workflowBusyMessage = message;
    redraw();
    if (onWorkflowBusy)
        onWorkflowBusy(busy, message);
}

// ---- loading ----

QCoro::Task<void> ZevaXmlDetailDialog::loadDetail()
{
    // Shows the cached copy if there is one, then asks the server and replaces it. The dialog can
    // be closed during a wait, so its fields are not touched after one until self or newest() has
    // been checked.
    QPointer<ZevaXmlDetailDialog> self(this);
    // Once the cached copy is shown the reload button works again while the server is still being
    // asked, so two loads can overlap. If load 2 starts meanwhile, load 1 finds 2 in
    // m_loadGeneration when its answer comes and leaves the detail, m_loading and the error text
    // to load 2.
    const quint64 generation = ++m_loadGeneration;
    // Taken once, so the cache read, the reply check and the cache write of this load speak of the
    // same document.
    const ZevaDetailIdentity who = identity();
    m_loading = true;
    m_fresh = false;
    m_errorText.clear();
    redraw();
    const auto newest = [self, generation] { return self && self->m_loadGeneration == generation; };
    const std::optional<QVariantMap> copy = zevaDetailFiles::readDetailCache(who);
    if (copy) {
        // The warehouse list comes first, so the copy is drawn with its object names from the
        // start.
        const QList<QVariantMap> warehouses = co_await loadWarehouses();
        if (!self)
            co_return;
        m_warehouses = warehouses;
    }
    if (copy && newest()) {
        m_detail = *copy;
        m_loading = false;
        redraw();
    }
    QString failure;
    try {
        // The client lives in this coroutine's frame and not in the dialog, so the request can end
        // after the dialog has closed.
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        const server::ApiQuery query = zevaDocumentQuery(m_params);
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-detail"), query));
        const ZevaHttpReply answer = co_await getReply;
        const ZevaReplyOutcome outcome = reply::detailReply(answer.status, answer.body, who.box, who.eserv);
        if (outcome.ok()) {
            // Both copies are written even when the dialog has gone meanwhile; a bad XML copy
            // keeps the offline copy of this load unwritten.
            if (zevaDetailFiles::cacheXmlDocument(who, outcome.reply))
                zevaDetailFiles::writeDetailCache(who, outcome.reply);
            const QList<QVariantMap> warehouses = co_await loadWarehouses();
            if (!newest())
                co_return;
            m_warehouses = warehouses;
            m_detail = outcome.reply;
            m_fresh = true;
            m_loading = false;
            m_errorText.clear();
            redraw();
            co_return;
        }
        failure = outcome.error;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    // Both a refused reply and a thrown exception end here with their text in failure. An older
    // load leaves without a word, so its error cannot cover a newer result.
    if (!newest())
        co_return;
    m_loading = false;
    // The notice about the local copy goes in front just when there was one to show.
    m_errorText = (copy ? QStringLiteral("Prikaz iz lokalnog keša. Sveža provera nije uspela; poslovne akcije su onemogućene. ") : QString())
                  + failure;
    redraw();
}

QCoro::Task<QList<QVariantMap>> ZevaXmlDetailDialog::loadWarehouses()
{
    // The local warehouse list names the object codes; without a local database there are none.
    if (!LocalDb::instance().isOpen())
        co_return QList<QVariantMap>{};
    try {
        // The lambda captures nothing of the dialog, so the query may end after it is closed. A
        // missing table or sifra column gives an empty list and no error.
        QFuture<QList<QVariantMap>> rows = LocalDb::instance().run([](sql::Database& db) {
            QList<QVariantMap> out;
            if (!db.tableExists(QStringLiteral("s_mag")))
                return out;
            const QStringList columns = db.columns(QStringLiteral("s_mag"));
            if (!columns.contains(QStringLiteral("sifra")))
                return out;
            // Values are named by position, which relies on db.columns() giving the names in the
            // order of SELECT *. A shorter row just lacks its last keys.
            for (const QStringList& r : db.query(QStringLiteral("SELECT * FROM s_mag ORDER BY sifra"))) {
                QVariantMap row;
                for (int i = 0; i < columns.size() && i < r.size(); ++i)
                    row.insert(columns[i], r[i]);
                out.append(row);
            }
            return out;
        });
        // Awaited inside the try block, so a failed query is caught here and becomes an empty
        // list; the detail is shown without the names then.
        co_return co_await zeva::awaited(std::move(rows));
    } catch (const std::exception&) {
        co_return QList<QVariantMap>{};
    }
}

// ---- small dialogs ----

QCoro::Task<void> ZevaXmlDetailDialog::message(QString text, QString title)
{
    // text and title are taken by value because the coroutine may outlive the caller's strings.
    if (dialogs().message) {
        co_await dialogs().message(this, title, text);
        co_return;
    }
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, text](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        d->setText(text);
        d->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        d->setKeyboardActions(true);
        return d;
    });
    co_await zuvDialogResult(surface);
}

QCoro::Task<bool> ZevaXmlDetailDialog::confirm(QString text, QString title)
{
    if (dialogs().confirm)
        co_return co_await dialogs().confirm(this, title, text);
    co_return co_await zevaAsk(this, title, text, QStringLiteral("Ne"), QStringLiteral("Da"));
}

// ---- the parts' operations ----

bool ZevaXmlDetailDialog::statusesLoading() const
{
    return m_statuses->loading();
}

QTableView* ZevaXmlDetailDialog::goodsView() const
{
    return m_pages->goodsView();
}

QString ZevaXmlDetailDialog::openReceiptRequestId() const
{
    return m_receipts->openRequestId();
}

// The methods from here to openAttachment() are no coroutines: each returns the task of the part
// that does the work, so a check for a dialog closed during a wait belongs in that part.
QCoro::Task<void> ZevaXmlDetailDialog::startDrive()
{
    return m_steps->startDrive();
}

QCoro::Task<void> ZevaXmlDetailDialog::cancelDespatch()
{
    return m_steps->cancelDespatch();
}

QCoro::Task<void> ZevaXmlDetailDialog::physicalReceive()
{
    return m_steps->physicalReceive();
}

QCoro::Task<void> ZevaXmlDetailDialog::respondReceipt(QString action)
{
    return m_steps->respondReceipt(std::move(action));
}

QCoro::Task<void> ZevaXmlDetailDialog::openNewDespatchFromCurrent(QString mode)
{
    return m_steps->openNewDespatchFromCurrent(std::move(mode));
}

QCoro::Task<void> ZevaXmlDetailDialog::showStatuses(bool forLinkedDespatch)
{
    return m_statuses->show(forLinkedDespatch);
}

QCoro::Task<void> ZevaXmlDetailDialog::openPdfDocument()
{
    return m_documents->openPdfDocument();
}

QCoro::Task<void> ZevaXmlDetailDialog::printPdfDocument()
{
    return m_documents->printPdfDocument();
}

QCoro::Task<void> ZevaXmlDetailDialog::openXmlDocument(bool save)
{
    return m_documents->openXmlDocument(save);
}

QCoro::Task<void> ZevaXmlDetailDialog::openStartDrivePdf()
{
    return m_documents->openStartDrivePdf();
}

QCoro::Task<void> ZevaXmlDetailDialog::openPhysicalReceivePdf()
{
    return m_documents->openPhysicalReceivePdf();
}

QCoro::Task<void> ZevaXmlDetailDialog::openLinkedDespatchPdf()
{
    return m_documents->openLinkedDespatchPdf();
}

QCoro::Task<void> ZevaXmlDetailDialog::openAttachment(int position, QVariantMap attachment)
{
    return m_documents->openAttachment(position, std::move(attachment));
}

QJsonObject ZevaXmlDetailDialog::receiptRequest(const QString& number, const QString& note, const QVariantList& rows)
{
    return ZevaReceiptSending::request(number, note, rows);
}

QCoro::Task<bool> ZevaXmlDetailDialog::sendReceipt(QString number, QString note, QVariantList rows, QStringList attachmentPaths)
{
    return m_receipts->send(std::move(number), std::move(note), std::move(rows), std::move(attachmentPaths));
}

QCoro::Task<void> ZevaXmlDetailDialog::createReceipt()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    // Held by this coroutine and the editor's callback together, so it stays valid whichever ends
    // first.
    auto sent = std::make_shared<bool>(false);
    // Without a window 1280 x 760 is assumed, and the editor is then at most 1280 - 160 = 1120
    // wide.
    const QSize windowSize = window() ? window()->size() : QSize(1280, 760);
    const QSize content = ZevaReceiptEditor::contentSize(windowSize);
    // The dialog's frame takes its margins from the window's width.
    const int width = std::min(content.width(), windowSize.width() - 160);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [self, sent, content, width](ZuvDialogSurface*) -> QWidget* {
            auto* d = new ZuvConfirmDialog();
            d->setTitle(QStringLiteral("Kreiraj prijemnicu"));
            auto* editor = new ZevaReceiptEditor(self.data());
            editor->setFixedSize(width, content.height());
            // *sent is set before closeWith(), since closing ends the wait below and *sent is read
            // right after it.
            editor->onFinished = [d, sent](bool ok) {
                *sent = ok;
                d->closeWith(ok);
            };
            // Esc leaves like "Odustani", but not from a field being typed in (the first Esc
            // leaves the field) and not while the receipt advice is on its way.
            QPointer<ZevaReceiptEditor> guard(editor);
            d->setOnEscape([guard] {
                if (!guard || guard->sending())
                    return;
                QWidget* focus = QApplication::focusWidget();
                if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
                    guard->cancelButton()->setFocus(Qt::ShortcutFocusReason);
                    return;
                }
                if (guard->onFinished)
                    guard->onFinished(false);
            });
            d->setContent(editor);
            d->setMaximumDialogWidth(width + 48);
            return d;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(surface);
    // A sent receipt also closes the detail, with true as its result; if the editor was left
    // without sending, the detail stays open.
    if (self && *sent)
        finish(true);
}

// Session and parameters are taken by value and copied into the lambda, so neither depends on the
// caller's objects while the dialog is open.
QCoro::Task<void> showZevaXmlDetailDialog(QWidget* context, AppSession session, ZevaDetailParams params)
{
    // 94 % of the window's width up to 1180, 88 % of its height up to 630, less the frame; in a
    // small window never wider than the dialog surface leaves (40 each side), so nothing is cut.
    const QSize room = context && context->window() ? context->window()->size() : QSize(1280, 760);
    // A window of 1280 x 760 gives 1180 x 630, so 1132 x 582 for the page. At 1000 wide the margin
    // rule decides: 1000 - 80 = 920, and 872 for the page.
    const int width = std::min({int(room.width() * 0.94), 1180, room.width() - 80});
    const QSize size(width - 48, std::min(int(room.height() * 0.88), 630) - 48);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [session, params, size](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            auto* detail = new ZevaXmlDetailDialog(session, params);
            detail->setMinimumSize(size);
            // finish() closes the dialog through this callback alone; without it "Zatvori" would
            // do nothing.
            detail->onFinished = [dialog](bool result) { dialog->closeWith(result); };
            // Esc closes as "Zatvori" does: not while a workflow request runs.
            QPointer<ZevaXmlDetailDialog> guard(detail);
            dialog->setOnEscape([guard] {
                if (guard)
                    guard->requestClose();
            });
            dialog->setContent(detail);
            dialog->setMaximumDialogWidth(1180);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        ZuvDialogOptions{.helpId = QStringLiteral("table.zeva_detail")});
    co_await zuvDialogResult(surface);
}

} // namespace zuv
