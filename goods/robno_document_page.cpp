/*
 * Shows one goods document as a header card, an item grid, a tax line and the selected item's
 * description, and carries out the user's work on them. The state is m_detail, m_selected and a
 * set of flags; methods change it and call redraw(), which brings the widgets into line and
 * rebuilds the grid with its callbacks. Item changes come back through those callbacks, go to the
 * server and end in load(), while a header save replaces the header alone. Coroutines check after
 * a wait that the page still exists. showRobnoItemsDialog() hosts the same page in a resizable
 * dialog.
 */
#include "goods/robno_document_page.h"
#include "ui/desktop/table_window_preferences.h"

#include "goods/rob_advances_dialog.h"
#include "goods/rob_document_edit_dialog.h"
#include "goods/rob_document_header.h"
#include "goods/rob_document_inline_table.h"
#include "goods/rob_panel.h"
#include "goods/robno_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_button_focus.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Widths are in pixels of the page itself, not of the screen: at 799 resizeEvent() shows the
// notice with the back button, at 800 the working page.
constexpr int kNarrowWidth = 800;
constexpr int kDescriptionHeight = 100;

// A scroll area of the page takes Tab only while it has more than it shows, for the arrows and
// page keys to scroll it; then it shows that it holds the keyboard with the focus colour of the
// program's buttons. Its frame is there, unpainted, all the time so that nothing moves on focus.
void keyScrollOnlyWhenNeeded(QScrollArea* area)
{
    // The style rule addresses the area by its object name, so the name must be set before this
    // call. The 2 px border is present in both states and only its colour changes; a border that
    // appeared on focus would shift the content by its width.
    const QString name = area->objectName();
    area->setStyleSheet(QStringLiteral("QScrollArea#%1 { border: 2px solid transparent; } QScrollArea#%1:focus { border: 2px solid %2; }")
                            .arg(name, ZuvButtonFocus::focusedBackground().name()));
    // The start is without focus. setScrollsByKeys() turns it on once a measurement shows that
    // something is hidden.
    area->setFocusPolicy(Qt::NoFocus);
}

// Called after each fitting of an area, with whether its content is higher than the area. The
// fallback must not be null, since it is used when a focused area stops overflowing.
void setScrollsByKeys(QScrollArea* area, bool overflows, ZuvFocusNode* fallback)
{
    // Read before the policy changes. A policy of Qt::NoFocus only stops new focus from arriving
    // and leaves the present focus in place, so without the request below the keyboard would stay
    // on an area that no longer scrolls.
    const bool had = area->hasFocus();
    area->setFocusPolicy(overflows ? Qt::StrongFocus : Qt::NoFocus);
    // Nothing left to scroll: the keyboard goes back to the items.
    if (had && !overflows)
        fallback->requestFocus();
}

// Text of a number for the footer and the totals. Three decimals are the mark of a quantity and go
// through zuvQuantity(); any other count is rounded first and then written with exactly that many
// decimals.
QString formatted(const QVariant& v, int decimals)
{
    if (decimals == 3)
        return zuvQuantity(v, 3);
    return robAmount(v).round(decimals).fixed(decimals);
}

// A rate as a label: two decimals at most, trailing zeros dropped, " %" after it.
QString rateLabel(const QVariant& rate)
{
    QString t = robAmount(rate).round(2).fixed(2);
    // Rounding to two decimals comes first, then the zeros go one at a time. A rate of 20 runs
    // "20.00", "20.0", "20." and the loop stops at the point, so the zero of 20 itself is kept;
    // the next step drops the point and gives "20 %". A rate of 8.5 ends as "8.5 %".
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    return t + QStringLiteral(" %");
}

// Number of an item from a value that may be text or a number. Blank or unreadable text gives 0,
// which selectedRbr() also returns for "no item", so callers test for more than 0.
int itemNumber(const QVariant& v)
{
    bool ok = false;
    const int n = robVariantText(v).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Unlike itemNumber() this keeps "not there" apart from 0: an id or revision that cannot be read
// becomes nullopt and is passed on as absent, not as a zero. The 64-bit type leaves room for ids
// beyond the int range.
std::optional<qint64> wholeNumber(const QVariant& v)
{
    bool ok = false;
    const qint64 n = robVariantText(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The item as the page read it: its place, its stable id and the revision of the document it was
// read with, so that the server refuses a change made meanwhile instead of applying it to another item.
RobItemRef readItem(const QVariantMap& row, int rbr, const std::optional<RobDocumentDetail>& detail)
{
    return RobItemRef(rbr, wholeNumber(row.value(QStringLiteral("stavka_id"))),
                      detail ? wholeNumber(detail->header.value(QStringLiteral("revision"))) : std::nullopt);
}

// A field that is absent, null text or only spaces counts as not set, so a status of " " leaves
// the document open.
bool isSet(const QVariantMap& header, const char* key)
{
    return !robVariantText(header.value(QLatin1StringView(key))).trimmed().isEmpty();
}

// Each pair is the key of an operation, as canItemOperation() and itemOperation() take it, and its
// menu text in UTF-8. The order is the order in the menu, and openItemsMenu() finds the pair from
// the chosen index, so a new pair may go anywhere in this list, but it must stay the last block of
// the menu.
const char* const kOperations[][2] = {
    {"price_import", "Preuzimanje cene"},
    {"price_export", "Eksportovanje cena u cenovnik"},
    {"copy_fields", "Kopiranje po svim pozicijama"},
    {"discount_amount", "Raspodela rabata po svim pozicijama (Alt+R)"},
    {"discount_delta", "Uvećanje/umanjenje % rabata prema odabranom partneru"},
    {"price", "Linearna promena cene (Alt+L)"},
    {"quantity", "Linearna promena količine"},
    {"round_price", "Zaokruženje cena u dokumentu"},
    {"bom", "Predlog materijala na bazi sastavnice GP"},
    {"from_stock", "Formiranje dokumenta prema lager listi"},
    {"from_goods", "Formiranje dokumenta prema šifarniku robe"},
    {"level", "Obračun razlike u ceni (formiranje nivelacije)"},
    {"stock_order", "Formiranje porudžbine selekcijom artikala u lager listi"},
};

} // namespace

// Builds both pages, wide and narrow, once; later calls only fill and show them. The server
// address is read from m_session and not from the parameter, which has been moved from by then, so
// m_session has to be initialized before m_api.
RobnoDocumentPage::RobnoDocumentPage(AppSession session, RobDokument document, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_document(std::move(document))
    , m_api(m_session.displayWorkServerUrl())
{
    setObjectName(QStringLiteral("RobnoDocumentPage"));
    m_controller = new ZuvTableController(this);
    m_focus = new ZuvFocusNode(QStringLiteral("robno-document-items"), this);

    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_narrow = new QWidget(this);
    auto* narrow = new QVBoxLayout(m_narrow);
    // Too narrow to work in, the page still offers its way back.
    auto* narrowBar = new QHBoxLayout();
    m_narrowBack = robBackButton(m_narrow);
    connect(m_narrowBack, &QToolButton::clicked, this, [this] { closeItems(); });
    narrowBar->addWidget(m_narrowBack);
    auto* narrowTitle = new QLabel(QStringLiteral("Robni dokument"), m_narrow);
    QFont narrowBold = narrowTitle->font();
    narrowBold.setBold(true);
    narrowTitle->setFont(narrowBold);
    narrowBar->addWidget(narrowTitle, 1);
    narrow->addLayout(narrowBar);
    narrow->addStretch();
    auto* notice = new QLabel(QStringLiteral("Ovaj ekran je namenjen tabletima i Windows računarima."), m_narrow);
    notice->setAlignment(Qt::AlignCenter);
    narrow->addWidget(notice);
    narrow->addStretch();

    m_wide = new QWidget(this);
    auto* column = new QVBoxLayout(m_wide);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* bar = new QHBoxLayout();
    m_back = robBackButton(m_wide);
    connect(m_back, &QToolButton::clicked, this, [this] { closeItems(); });
    bar->addWidget(m_back);
    m_title = new QLabel(title(), m_wide);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    bar->addWidget(m_title, 1);
    column->addLayout(bar);
    m_progress = robBusyBar(m_wide);
    column->addWidget(m_progress);
    m_errorBanner = robErrorStrip(m_wide, QStringLiteral("robDocumentError"));
    column->addWidget(m_errorBanner);
    m_headerArea = new QScrollArea(m_wide);
    m_headerArea->setObjectName(QStringLiteral("robDocumentHeaderArea"));
    m_headerArea->setWidgetResizable(true);
    m_headerArea->setFrameShape(QFrame::NoFrame);
    keyScrollOnlyWhenNeeded(m_headerArea);
    // With the bar shown all the time the card has the same width whether or not it overflows, and
    // fitHeaderArea() can subtract the bar without asking. A bar that came and went would change
    // the width, with it the wrapped height, and so the answer to whether it is needed.
    m_headerArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_card = new RobDocumentHeaderCard(m_headerArea);
    m_headerArea->setWidget(m_card);
    // The card can change its height by itself, without a redraw() of the page, so its signal
    // leads to a new fitting of the area.
    connect(m_card, &RobDocumentHeaderCard::resized, this, [this] { fitHeaderArea(); });
    column->addWidget(m_headerArea);
    m_strip = new QLabel(QStringLiteral("Stavke dokumenta"), m_wide);
    m_strip->setFont(bold);
    m_strip->setContentsMargins(8, 3, 8, 3);
    zuvPaintTitleBar(m_strip);
    column->addWidget(m_strip);
    m_grid = new RobDocumentInlineTable(m_api, m_session, m_wide);
    // The stretch of 1 gives the grid all height the other rows leave. The header and description
    // areas have fixed heights, so what they release or take goes to or from the grid.
    column->addWidget(m_grid, 1);
    m_taxFooter = new QLabel(m_wide);
    m_taxFooter->setObjectName(QStringLiteral("robTaxFooter"));
    m_taxFooter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont semi = m_taxFooter->font();
    semi.setWeight(QFont::DemiBold);
    m_taxFooter->setFont(semi);
    m_taxFooter->setContentsMargins(8, 3, 8, 3);
    // On the highest surface of the light theme, as the error strip stands on its error container.
    m_taxFooter->setAutoFillBackground(true);
    QPalette surface = m_taxFooter->palette();
    surface.setColor(QPalette::Window, QColor(0xe6, 0xe0, 0xe9));
    m_taxFooter->setPalette(surface);
    column->addWidget(m_taxFooter);
    // The selected item's line: as high as its text, at most 100; a longer text scrolls.
    m_descriptionArea = new QScrollArea(m_wide);
    m_descriptionArea->setObjectName(QStringLiteral("robItemDescriptionArea"));
    m_descriptionArea->setWidgetResizable(true);
    m_descriptionArea->setFrameShape(QFrame::NoFrame);
    m_descriptionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keyScrollOnlyWhenNeeded(m_descriptionArea);
    m_description = new QLabel(m_descriptionArea);
    m_description->setObjectName(QStringLiteral("robItemDescription"));
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_descriptionArea->setWidget(m_description);
    column->addWidget(m_descriptionArea);

    // The button starts as a child of the page and is handed to the header card in redraw() once
    // there is a document. It belongs to the page throughout as m_menuButton, which is also where
    // openItemsMenu() anchors its list.
    m_menuButton = new QToolButton(this);
    m_menuButton->setText(QStringLiteral("Meni"));
    m_menuButton->setToolTip(QStringLiteral("Meni (Alt+M)"));
    // A click on the button must not pull the focus out of the grid, where an edit may be open.
    // The way to it by keyboard is through the menu, not by Tab.
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setArrowType(Qt::DownArrow);
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openItemsMenu(); });

    // A stacked layout asks for at least the largest minimum of its pages. Without these explicit
    // minimums the contents of the wide page could keep the window from shrinking below 800, and
    // the narrow page would not get its turn.
    m_wide->setMinimumSize(1, 1);
    m_narrow->setMinimumSize(1, 1);
    stack->addWidget(m_wide);
    stack->addWidget(m_narrow);
    redraw();
    QPointer<RobnoDocumentPage> self(this);
    // Loading starts on the next turn of the event loop, after the creator has finished with the
    // new page: showRobnoItemsDialog() sets the print handler and connects closeRequested after
    // the constructor returns.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

RobnoDocumentPage::~RobnoDocumentPage() = default;

QString RobnoDocumentPage::title() const
{
    // The document's own name of its kind comes first and the kind code only when that name is
    // blank. With kind "X", "01" and "15" the title reads "Dokument: X 01/15".
    const QString kind = m_document.dokument.trimmed().isEmpty() ? m_document.vrsta.trimmed() : m_document.dokument.trimmed();
    return QStringLiteral("Dokument: ") + kind + u' ' + m_document.sifoj.trimmed() + u'/' + m_document.broj.trimmed();
}

ZuvTable* RobnoDocumentPage::table() const
{
    return m_grid->table();
}

// Whether items may be changed at this moment. The flag from the server must be a real boolean
// true: a missing value, the text "true" or a 1 leaves the document closed. A set status on the
// document or on its "nalog" closes it as well. Loading and open dialogs are not looked at here;
// callers that care test m_loading and m_modal themselves.
bool RobnoDocumentPage::editable() const
{
    if (m_busy || m_savingHeader || m_session.firmReadOnly || !m_detail)
        return false;
    const QVariantMap& h = m_detail->header;
    return h.value(QStringLiteral("items_editable")).typeId() == QMetaType::Bool && h.value(QStringLiteral("items_editable")).toBool()
           && !isSet(h, "status") && !isSet(h, "nalog_status");
}

// Setting and withdrawing the status share this test. An open document may be officialized; an
// officialized one may be opened again only when the server sent can_unpost as a boolean true. A
// set nalog_status bars both directions. An item being edited bars them too, because the reload
// that follows would replace the rows under it.
bool RobnoDocumentPage::canChangeStatus() const
{
    if (m_hasDraft || m_loading || m_busy || m_modal || m_savingHeader || m_session.firmReadOnly || !m_detail)
        return false;
    const QVariantMap& h = m_detail->header;
    if (isSet(h, "nalog_status"))
        return false;
    if (!isSet(h, "status"))
        return true;
    return h.value(QStringLiteral("can_unpost")).typeId() == QMetaType::Bool && h.value(QStringLiteral("can_unpost")).toBool();
}

// ---- loading ----

QCoro::Task<void> RobnoDocumentPage::load(std::optional<int> keepRbr)
{
    // The pattern of the coroutines here: the page can be deleted while a reply is awaited, and
    // "this" would then point at nothing. The QPointer lives in the coroutine and becomes null
    // with the page, so it is tested after a wait before any member is touched.
    QPointer<RobnoDocumentPage> self(this);
    m_loading = true;
    m_error.clear();
    redraw();
    try {
        auto dokumentDetaljReply = robAwait(m_api.dokumentDetalj(m_session.firmId(), m_session.displayPosGod(),
                                                                         m_session.bearerToken(), m_document.vrsta,
                                                                         m_document.sifoj, m_document.broj));
        RobDocumentDetail detail = co_await dokumentDetaljReply;
        if (!self)
            co_return;
        const int count = int(detail.rows.size());
        int preferred = count == 0 ? -1 : 0;
        if (keepRbr && count > 0) {
            // The place one below the number is only a first guess, for when no row bears that
            // number any more. With 5 rows and number 7 it gives index 4, the last; with number 3
            // it gives 2, and the loop then looks for the row really numbered 3, wherever it
            // stands.
            preferred = qBound(0, *keepRbr - 1, count - 1);
            for (int i = 0; i < count; ++i) {
                if (itemNumber(detail.rows[i].value(QStringLiteral("rbr"))) == *keepRbr) {
                    preferred = i;
                    break;
                }
            }
        }
        // The grid clears its own pending save or deletion once it has placed its selection.
        m_selected = m_controller->selectionAfterReload(count, preferred);
        // The detail and the selection are replaced together, without a wait between them, so that
        // no drawing sees the new index with the old rows.
        m_detail = std::move(detail);
        m_loading = false;
        redraw();
        m_focus->requestFocus();
    } catch (const std::exception& e) {
        if (self)
            m_error = robErrorText(e);
    }
    // Reached after a failure as well. m_detail is not cleared on an error, so a document shown
    // before stays on the page under the error strip, and the cleared flag lets it be worked with
    // again.
    if (self) {
        m_loading = false;
        redraw();
    }
}

// ---- items ----

QCoro::Task<void> RobnoDocumentPage::saveItem(ZuvTableRow stored, ZuvTableRow edited, bool extrasOnly)
{
    // Checked again at the moment of saving, as the state may have changed since the grid was
    // built. Failures of an item save leave as exceptions to whoever awaits it, the grid's
    // callback, and do not go into m_error.
    if (!editable())
        throw AppError(QStringLiteral("Dokument ili nalog je ozvaničen."));
    QPointer<RobnoDocumentPage> self(this);
    // The mark is looked for in the stored row, the one the edit began from: a new item carries it
    // there and is inserted, any other row is an edit of an existing item.
    const QString mode = stored.contains(kZuvCreateMode) ? QStringLiteral("insert") : QStringLiteral("edit");
    bool numeric = false;
    int rbr = robVariantText(edited.value(QStringLiteral("rbr"))).trimmed().toInt(&numeric);
    if (!numeric)
        rbr = 1;
    QJsonObject values;
    const auto jsonOf = [](const QVariant& v) { return v.isValid() && !v.isNull() ? QJsonValue::fromVariant(v) : QJsonValue(); };
    // The row keeps the extra field "opis" under "stavka_opis", so the key is translated for
    // reading the row and the server still gets "opis". Existing items send just the extras whose
    // text differs from the stored row; a new item sends them all, since it has nothing to differ
    // from.
    const QVariantMap extras = RobDocumentInlineTable::extras(*m_detail);
    // The extra fields changed in the row: an inline edit of them must reach the server too.
    const auto changedExtras = [&] {
        for (auto it = extras.cbegin(); it != extras.cend(); ++it) {
            const QString rowKey = it.key() == u"opis" ? QStringLiteral("stavka_opis") : it.key();
            if (stored.contains(kZuvCreateMode) || robVariantText(edited.value(rowKey)) != robVariantText(stored.value(rowKey))) {
                const QVariant v = edited.value(rowKey);
                // A cleared extra is sent as an empty text and not left out. Left out, the server
                // would have no sign that the user emptied it.
                values.insert(it.key(), v.isValid() && !v.isNull() ? jsonOf(v) : QJsonValue(QString()));
            }
        }
    };
    // An edit of the extras alone sends no amounts or prices, so it does not write back numbers
    // that were merely displayed in the row.
    if (extrasOnly) {
        changedExtras();
    } else {
        // No way into the list stores a new item whose quantity was never given.
        const bool hasQuantity = stored.contains(kZuvCreateMode) && std::any_of(m_detail->columns.begin(), m_detail->columns.end(),
                                             [](const RobDynamicColumn& c) { return c.field == u"kolicina"; });
        if (hasQuantity && robVariantText(edited.value(QStringLiteral("kolicina"))).trimmed().isEmpty())
            throw AppError(QStringLiteral("Unesite količinu."));
        // Every numeric column is sent, changed or not, with 0 for a missing value. The item's
        // number is the exception: it travels in the item reference, not among the values.
        for (const RobDynamicColumn& c : m_detail->columns) {
            if (c.numeric && c.field != u"rbr") {
                const QVariant v = edited.value(c.field);
                values.insert(c.field, v.isValid() && !v.isNull() ? jsonOf(v) : QJsonValue(0));
            }
        }
        // Columns with a companion type field send that too, and a missing type goes as one space
        // instead of null or an empty text.
        for (const RobDynamicColumn& c : m_detail->columns) {
            if (!c.tipField.isEmpty()) {
                const QVariant v = edited.value(c.tipField);
                values.insert(c.tipField, v.isValid() && !v.isNull() ? jsonOf(v) : QJsonValue(QStringLiteral(" ")));
            }
        }
        changedExtras();
    }
    const QString sifra = robVariantText(edited.value(QStringLiteral("sifra")));
    auto saveStavkaReply = robAwait(m_api.saveStavka(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), m_document, mode,
                                                     readItem(stored, rbr, m_detail), sifra, values));
    // Reloading by the same number brings the selection back to the saved item, a new one
    // included, even if its place in the list has moved. The result of the save is taken from the
    // server's answer to load() and not from the edited row.
    co_await saveStavkaReply;
    if (self)
        co_await load(rbr);
}

// Like saveItem(), it reports failure by throwing to the grid. After a deletion the reload is
// given no number, since the one it had is gone or may now belong to the next item, and load()
// proposes the first row.
QCoro::Task<void> RobnoDocumentPage::deleteItem(ZuvTableRow row)
{
    if (!editable())
        throw AppError(QStringLiteral("Dokument ili nalog je ozvaničen."));
    QPointer<RobnoDocumentPage> self(this);
    auto deleteStavkaReply = robAwait(m_api.deleteStavka(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), m_document,
                                                         readItem(row, itemNumber(row.value(QStringLiteral("rbr"))), m_detail)));
    co_await deleteStavkaReply;
    if (self)
        co_await load();
}

// Officializes the document or opens it again, as the check box of the header card asks. A request
// for the state the document already has sends nothing and only redraws.
QCoro::Task<void> RobnoDocumentPage::changeStatus(bool officialized)
{
    if (!canChangeStatus() || officialized == isSet(m_detail->header, "status")) {
        redraw(); // the check box goes back to the state it shows
        co_return;
    }
    QPointer<RobnoDocumentPage> self(this);
    // While busy, editable() and canChangeStatus() both refuse, and the redraw carries that to the
    // card and the grid, so a second click cannot start another change during the wait.
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        const QString mode = officialized ? QStringLiteral("OZV") : QStringLiteral("REOZV");
        auto processDocumentReply = robAwait(m_api.processDocument(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), m_document, mode));
        co_await processDocumentReply;
        if (self) {
            // Released before the reload: load() draws the grid when the document arrives, and
            // editable() would still answer no for it if the page were busy.
            m_busy = false;
            co_await load();
        }
    } catch (const std::exception& e) {
        if (self)
            m_error = robErrorText(e);
    }
    if (self) {
        m_busy = false;
        redraw();
        m_focus->requestFocus();
    }
}

// Opens the header editor, but an item edit in progress is finished and saved first. That wait may
// end in a reload or find the document closed for changes, which is why editable() is asked a
// second time and m_detail is copied only afterwards.
QCoro::Task<void> RobnoDocumentPage::editHeader()
{
    if (!editable() || m_loading || m_modal)
        co_return;
    QPointer<RobnoDocumentPage> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!finished || !self || !editable())
        co_return;
    const RobDocumentDetail remembered = *m_detail;
    // From here to the reset below the keys are swallowed by keys() and the grid is drawn as not
    // editable, so the items cannot change behind the editor. That is what lets saveHeader() put
    // the remembered items back.
    m_modal = QStringLiteral("dialog");
    redraw();
    RobDocumentEditorInput input;
    input.session = m_session;
    input.vnal = robVariantText(remembered.header.value(QStringLiteral("vnal")));
    input.nalog = robVariantText(remembered.header.value(QStringLiteral("nalog")));
    // No order date: from the page the document date must only be a valid date.
    input.document = RobDokument::fromJson(QJsonObject::fromVariantMap(remembered.header));
    input.header = remembered.header;
    input.fieldLabels = remembered.fieldLabels;
    // The callback owns its own copy of the detail and a guarded pointer to the page, since it
    // runs later, when the user presses save. Its exceptions go to the editor that awaits it.
    input.onSave = [self, remembered](JsonFields body) -> QCoro::Task<void> {
        if (!self)
            throw AppError(QStringLiteral("Izmena zaglavlja nije dozvoljena."));
        co_await self->saveHeader(body, remembered);
    };
    co_await showRobDocumentEditor(this, input);
    if (!self)
        co_return;
    m_modal.reset();
    redraw();
    m_focus->requestFocus();
}

QCoro::Task<void> RobnoDocumentPage::saveHeader(JsonFields body, RobDocumentDetail remembered)
{
    // The editor is modal, but the document may have been officialized elsewhere meanwhile: the
    // server refuses that; here the page's own state is checked.
    if (m_busy || m_savingHeader || m_session.firmReadOnly)
        throw AppError(QStringLiteral("Izmena zaglavlja nije dozvoljena."));
    QPointer<RobnoDocumentPage> self(this);
    // Holds back closeItems(), item changes and a second header save until the header has been
    // written and read again. On failure it must be released before rethrowing, or the page could
    // no longer be edited or closed.
    m_savingHeader = true;
    try {
        auto saveDokumentReply = robAwait(m_api.saveDokument(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), body));
        co_await saveDokumentReply;
    } catch (...) {
        if (self)
            m_savingHeader = false;
        throw;
    }
    if (!self)
        co_return;
    // The header is first put together from what was sent, so that the page shows the saved values
    // even when reading it back fails. A successful read below replaces this whole header with the
    // server's.
    QVariantMap header = remembered.header;
    QString memo;
    for (const QPair<QString, QJsonValue>& field : body) {
        const QString& key = field.first;
        const QJsonValue& value = field.second;
        if (key == u"sifpp" || key == u"datum" || key == u"brdok")
            header.insert(key, value.toVariant());
        else if (key == u"header_values") {
            // These fields are sent as a nested object, while the page's header is flat, so each
            // is unpacked to a key of its own.
            const QJsonObject values = value.toObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                header.insert(it.key(), it.value().toVariant());
        }
        else if (key == u"memo_text")
            memo = value.toString();
    }
    // The memo is edited as one text but kept in the header as two fields, so it is split the way
    // the header holds it.
    const QPair<QString, QString> halves = robSplitMemo(memo);
    header.insert(QStringLiteral("text_m"), halves.first);
    header.insert(QStringLiteral("text_m2"), halves.second);
    // This read has a catch of its own because the save has already succeeded. Its failure becomes
    // a notice in the error strip that says so; thrown on to the editor, it would look as if
    // nothing had been stored.
    try {
        auto dokumentDetaljReply = robAwait(m_api.dokumentDetalj(m_session.firmId(), m_session.displayPosGod(),
                                                                              m_session.bearerToken(), m_document.vrsta,
                                                                              m_document.sifoj, m_document.broj));
        const RobDocumentDetail fresh = co_await dokumentDetaljReply;
        if (self)
            header = fresh.header;
    } catch (const std::exception& e) {
        if (self)
            m_error = QStringLiteral("Podaci su sačuvani; osvežavanje zaglavlja nije uspelo: ") + robErrorText(e);
    }
    if (!self)
        co_return;
    // Only the header changes: the items, their sums and the selection stay as they are.
    remembered.header = header;
    m_detail = remembered;
    m_savingHeader = false;
    redraw();
}

// The common way out for both back buttons, Esc in the grid and Esc elsewhere on the page. An open
// item edit is finished first, and if that does not succeed the page stays. The page does not
// close itself; it emits closeRequested and leaves that to its host.
QCoro::Task<void> RobnoDocumentPage::closeItems()
{
    if (m_savingHeader)
        co_return;
    QPointer<RobnoDocumentPage> self(this);
    // Read before the wait: by the time an item has been saved the user may have released Ctrl,
    // and the answer would be lost.
    const bool remember = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    const bool finished = co_await m_controller->finishEditing();
    if (self && finished)
        emit closeRequested(remember);
}

// ---- totals and search ----

QStringList RobnoDocumentPage::footerValues(const RobDocumentDetail& detail)
{
    static const QStringList kSums{"rabat", "rabat2", "ztros", "oldmar", "cena1", "marza", "cena2"};
    // Gives exactly one text per column, in column order, with an empty one where there is no sum,
    // because the position in the list is all that ties a sum to its column. The column "cena"
    // shows the total "n_cena", and tax is written with 2 decimals whatever the column uses.
    QStringList texts;
    for (const RobDynamicColumn& c : detail.columns) {
        if (c.field == u"opis")
            texts.append(QStringLiteral("UKUPNO"));
        else if (c.field == u"kolicina")
            texts.append(formatted(detail.totals.value(QStringLiteral("kolicina")), c.decimals));
        else if (c.field == u"cena")
            texts.append(formatted(detail.totals.value(QStringLiteral("n_cena")), c.decimals));
        else if (kSums.contains(c.field))
            texts.append(formatted(detail.totals.value(c.field), c.decimals));
        else if (c.field == u"porez")
            texts.append(formatted(detail.totals.value(QStringLiteral("porez")), 2));
        else
            texts.append(QString());
    }
    return texts;
}

QString RobnoDocumentPage::taxFooter(const RobDocumentDetail& detail)
{
    // No rates give an empty text, by which redraw() hides the line. Two rates, 20 and 10, give
    // "PDV: 20% = ...   •   10% = ..." with each amount at two decimals.
    if (detail.taxRates.isEmpty())
        return {};
    QStringList parts;
    for (const QVariantMap& rate : detail.taxRates)
        parts.append(robVariantText(rate.value(QStringLiteral("stopa"))) + QStringLiteral("% = ") + formatted(rate.value(QStringLiteral("iznos")), 2));
    return QStringLiteral("PDV: ") + parts.join(QStringLiteral("   •   "));
}

QList<QPair<QString, QString>> RobnoDocumentPage::totalRows(const QVariantMap& sums, const QList<QVariantMap>& taxRows,
                                                            bool includeUnitPrice)
{
    QList<QPair<QString, QString>> rows;
    // The last argument tells whether a row is shown at zero. The main sums always have their row,
    // so a missing one reads as zero; the rarer ones appear only when they differ from zero and
    // keep the list short.
    const auto add = [&](const char* label, const char* key, bool always) {
        const QVariant v = sums.value(QLatin1StringView(key));
        if (always || !robAmount(v).isZero())
            rows.append({QString::fromUtf8(label), formatted(v, 2)});
    };
    add("Nab. Cena", "n_cena", true);
    add("Rabat", "rabat", true);
    add("Rabat II", "rabat2", false);
    add("Z.Troškovi", "ztros", true);
    add("Ostali troškovi", "otros", false);
    add("Pre.Marža", "oldmar", false);
    add("Marža", "marza", true);
    add("Porez", "porez", true);
    // The rates follow directly under the "Porez" row as its breakdown, so this loop must stay
    // between the two groups of add() calls.
    for (const QVariantMap& t : taxRows)
        rows.append({rateLabel(t.value(QStringLiteral("stopa"))), formatted(t.value(QStringLiteral("iznos")), 2)});
    add("Osnovica PDV", "osnovica", false);
    add("Osnovica PDV 2", "osnovica2", false);
    add("Osnovica PDV 3", "osnovica3", false);
    add("Porez 2", "porez2", false);
    add("Porez 3", "porez3", false);
    add("VP Cena", "cena2", true);
    if (includeUnitPrice)
        add("Jedinična cena", "j_cena2", true);
    return rows;
}

QVariantMap RobnoDocumentPage::documentSums(const RobDocumentDetail& detail)
{
    QVariantMap sums = detail.totals;
    // The bases come from the items, summed exactly; every other sum from the document's totals.
    for (const char* key : {"osnovica", "osnovica2", "osnovica3"}) {
        // Added as decimal numbers and not as doubles, so that many small amounts do not gather a
        // rounding error. The sum goes back into the map as text, which totalRows() reads like the
        // other values; a base that sums to zero gets no row there.
        ZuvNumber total;
        for (const QVariantMap& item : detail.itemTotals)
            total = total + robAmount(item.value(QLatin1StringView(key)));
        sums.insert(QLatin1StringView(key), total.toString());
    }
    return sums;
}

// Totals of the selected item. They are looked up by the text of the item's number and not by its
// index, so an item without calculated totals leads to a message and not to another item's
// figures.
QCoro::Task<void> RobnoDocumentPage::showItemTotal()
{
    if (!m_detail || m_selected < 0 || m_selected >= m_detail->rows.size())
        co_return;
    const QString number = robVariantText(m_detail->rows[m_selected].value(QStringLiteral("rbr")));
    const QVariantMap sums = m_detail->itemTotals.value(number);
    if (sums.isEmpty()) {
        co_await info(QStringLiteral("Obračun totala za ovu stavku nije dostupan."));
        co_return;
    }
    QList<QVariantMap> tax;
    // An item has a single rate, so its breakdown is one row made from its rate and its tax. At a
    // rate of zero the list stays empty and only the "Porez" row remains.
    if (!robAmount(sums.value(QStringLiteral("stopa"))).isZero())
        tax.append({{QStringLiteral("stopa"), sums.value(QStringLiteral("stopa"))}, {QStringLiteral("iznos"), sums.value(QStringLiteral("porez"))}});
    // Named arguments: a coroutine is never handed temporaries that own memory.
    const QString title = QStringLiteral("Total za poziciju br. ") + number;
    const QList<QPair<QString, QString>> rows = totalRows(sums, tax, true);
    co_await showTotals(title, rows);
}

// The whole document needs no selected item, only a loaded document. The unit price is left out,
// as it has a meaning for one item only.
QCoro::Task<void> RobnoDocumentPage::showDocumentTotal()
{
    if (!m_detail)
        co_return;
    const QString title = QStringLiteral("Total za ceo dokument");
    const QList<QPair<QString, QString>> rows = totalRows(documentSums(*m_detail), m_detail->taxRates, false);
    co_await showTotals(title, rows);
}

QCoro::Task<void> RobnoDocumentPage::showTotals(QString title, QList<QPair<QString, QString>> rows)
{
    QPointer<RobnoDocumentPage> self(this);
    // The title and rows are copied into the builder, so the dialog does not depend on m_detail,
    // which may be replaced while it is open.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, rows](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robTotalsDialog"));
        dialog->setTitle(title);
        auto* content = new QWidget();
        content->setFixedWidth(360);
        auto* grid = new QGridLayout(content);
        grid->setHorizontalSpacing(20);
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        grid->addWidget(line, 0, 0, 1, 2);
        // Grid row 0 is taken by the line across both columns, hence the shift by one.
        for (int i = 0; i < rows.size(); ++i) {
            grid->addWidget(new QLabel(rows[i].first, content), i + 1, 0);
            auto* value = new QLabel(rows[i].second, content);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont semi = value->font();
            semi.setWeight(QFont::DemiBold);
            value->setFont(semi);
            grid->addWidget(value, i + 1, 1);
        }
        dialog->setContent(content);
        dialog->setScrollable(true);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
    if (self)
        m_focus->requestFocus();
}

// Shows a message and then gives the keyboard back to the items. Callers that go on after it must
// check the page again, as it may have gone during the message.
QCoro::Task<void> RobnoDocumentPage::info(QString text)
{
    QPointer<RobnoDocumentPage> self(this);
    co_await ZuvConfirmDialog::inform(this, text, QStringLiteral("Stavke dokumenta"));
    if (self)
        m_focus->requestFocus();
}

QCoro::Task<void> RobnoDocumentPage::searchItems()
{
    QPointer<RobnoDocumentPage> self(this);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robItemSearch"));
        dialog->setTitle(QStringLiteral("Pretraživanje stavki"));
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Šifra ili naziv robe"), content));
        auto* field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("robItemSearchText"));
        column->addWidget(field);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* find = dialog->addAction(QStringLiteral("Pronađi"), ZuvConfirmDialog::ActionStyle::Filled);
        QObject::connect(find, &QPushButton::clicked, dialog, [dialog, field] { dialog->closeWith(field->text()); });
        QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] { dialog->closeWith(field->text()); });
        dialog->setInitialFocus(field);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!self)
        co_return;
    // Cancelling closes with an empty QVariant, whose text is empty just like a blank field, so
    // both end without a search and without a message.
    const QString needle = answer.toString().trimmed().toLower();
    if (!needle.isEmpty() && m_detail) {
        // Stops at the first item from the top whose code, name or description contains the text,
        // without regard to case. The search begins at row 0 each time, so repeating it with the
        // same text finds the same item again.
        int found = -1;
        for (int i = 0; i < m_detail->rows.size() && found < 0; ++i) {
            const QVariantMap& r = m_detail->rows[i];
            for (const char* key : {"sifra", "naziv", "opis"}) {
                if (robVariantText(r.value(QLatin1StringView(key))).toLower().contains(needle))
                    found = i;
            }
        }
        if (found >= 0) {
            m_selected = found;
            redraw();
        } else {
            co_await info(QStringLiteral("Traženi artikal ne postoji u ovom dokumentu."));
        }
    }
    if (self)
        m_focus->requestFocus();
}

// ---- context reports ----

ZuvReportContext RobnoDocumentPage::itemReportContext() const
{
    ZuvReportContext context;
    std::optional<QVariantMap> row;
    // A row being edited goes before the selected one, so that a report opens for the article now
    // in the edit even though the document does not hold it yet.
    if (m_hasDraft && m_draftRow)
        row = m_draftRow->toMap();
    else if (m_detail && m_selected >= 0 && m_selected < m_detail->rows.size())
        row = m_detail->rows[m_selected];
    // The partner is offered only when the header's partner_mode is "P"; otherwise it stays empty
    // and itemsMenu() greys out the partner's card.
    if (m_detail && robVariantText(m_detail->header.value(QStringLiteral("partner_mode"))) == u"P")
        context.partner = m_document.sifpp;
    if (row)
        context.code = robVariantText(row->value(QStringLiteral("sifra")));
    return context;
}

void RobnoDocumentPage::openContextReport(const QString& id)
{
    const ZuvReportContext context = itemReportContext();
    const ZuvDesktopSession session = zuvDesktopSession(m_session);
    // A card whose screen has not joined the program gives no page: nothing opens then.
    QWidget* probe = zuvContextReportPage(id, session, context, nullptr);
    if (!probe)
        return;
    // The page made above was only a test of whether the report exists. It has no parent to delete
    // it, so it is deleted here, and the real one is made below with its proper parent.
    delete probe;
    // The number is remembered instead of the index, as the rows may have been reloaded by the
    // time the report closes and the same index could then be a different item.
    const std::optional<int> rbr = m_detail && m_selected >= 0 && m_selected < m_detail->rows.size()
                                       ? std::optional<int>(robVariantText(m_detail->rows[m_selected].value(QStringLiteral("rbr"))).toInt())
                                       : std::nullopt;
    QPointer<RobnoDocumentPage> self(this);
    ZuvModulePageOptions options;
    options.onClosed = [self, rbr] {
        if (!self)
            return;
        if (rbr && self->m_detail) {
            for (int i = 0; i < self->m_detail->rows.size(); ++i) {
                if (robVariantText(self->m_detail->rows[i].value(QStringLiteral("rbr"))).toInt() == *rbr) {
                    self->m_selected = i;
                    self->redraw();
                    break;
                }
            }
        }
        // Focus is asked for on the next turn of the loop, after the closing report page has
        // finished its own handling; asked for at once, it could be taken away again by that
        // closing.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->m_focus->requestFocus();
        });
    };
    showZuvModulePage(
        this, [id, session, context](QWidget* parent) { return zuvContextReportPage(id, session, context, parent); },
        id + QStringLiteral(".list"), session, options);
}

// ---- item operations ----

const RobItemOperations* RobnoDocumentPage::itemOperations() const
{
    // The operations are looked up from this page at each call instead of being stored. The
    // pointer belongs to the services, so it is good for a check at once but not across a wait;
    // givenItemOperations() makes a copy for that.
    const RobnoServices* given = ZuvServices::find<RobnoServices>(this);
    return given && given->items.run ? &given->items : nullptr;
}

QCoro::Task<std::optional<RobItemOperations>> RobnoDocumentPage::givenItemOperations(QString title)
{
    // A copy: the window's services may be given anew while an operation waits.
    if (const RobItemOperations* ops = itemOperations())
        co_return *ops;
    // Without operations the user is told what is missing, and the caller gets nullopt after the
    // message is closed. The caller then stops without an error of its own.
    const QString failure = ZuvServices::missing(this, title).message();
    QCoro::Task<void> telling = info(failure);
    co_await telling;
    co_return std::nullopt;
}

QVariantMap RobnoDocumentPage::operationSource() const
{
    return {{QStringLiteral("VRSTA"), m_document.vrsta}, {QStringLiteral("SIFOJ"), m_document.sifoj}, {QStringLiteral("BROJ"), m_document.broj}};
}

// 0 stands for "no item": nothing loaded, an index out of range or a number that cannot be read.
// Item numbers in use are taken to be above 0.
int RobnoDocumentPage::selectedRbr() const
{
    if (!m_detail || m_selected < 0 || m_selected >= m_detail->rows.size())
        return 0;
    return itemNumber(m_detail->rows[m_selected].value(QStringLiteral("rbr")));
}

// Information about an item changes nothing, so it does not ask editable() and stays available on
// an officialized document. A row being edited shuts it off, because the page's own items do not
// hold it yet.
bool RobnoDocumentPage::canInformation() const
{
    return m_detail && !m_loading && !m_busy && selectedRbr() > 0 && !m_hasDraft;
}

bool RobnoDocumentPage::canItemOperation(const QString& key) const
{
    if (m_loading || m_busy || m_hasDraft || m_modal || m_savingHeader || !m_detail)
        return false;
    // Exporting prices needs only a firm that is not read-only, so it can be used on an
    // officialized document. Every other operation needs a document whose items may be changed.
    if (key == u"price_export" ? m_session.firmReadOnly : !editable())
        return false;
    // Without the operations the entry stays on, so that pressing it names what the window lacks.
    const RobItemOperations* ops = itemOperations();
    if (key == u"copy_fields" && ops && (!ops->canCopy || !ops->copyFields || !ops->canCopy(m_detail->defUs)))
        return false;
    if (key == u"level" && m_document.vrsta != u"N")
        return false;
    static const QStringList kWithoutItem{QStringLiteral("from_goods"), QStringLiteral("from_stock"), QStringLiteral("stock_order"),
                                          QStringLiteral("level"), QStringLiteral("bom")};
    // The operations in the list work on the document as a whole or fill it, so they are allowed
    // with no items. The others start from the selected item: in an empty document "from_stock" is
    // on and "price" is off.
    return kWithoutItem.contains(key) || selectedRbr() > 0;
}

// Runs one operation from the menu or a shortcut. It tests the permission itself, because the
// shortcuts in keys() call it without looking at the menu's state.
QCoro::Task<void> RobnoDocumentPage::itemOperation(QString key, QString title)
{
    if (!canItemOperation(key))
        co_return;
    QPointer<RobnoDocumentPage> self(this);
    const bool finished = co_await m_controller->finishEditing();
    // Asked again after the wait: finishing an edit may have reloaded the document, and the
    // operation may no longer be allowed or the item may be gone.
    if (!self || !finished || !canItemOperation(key))
        co_return;
    QCoro::Task<std::optional<RobItemOperations>> finding = givenItemOperations(title);
    const std::optional<RobItemOperations> ops = co_await finding;
    if (!self || !ops)
        co_return;
    // Taken only now, since the finished edit may have moved the selection. The same number is
    // used for the operation and for the reload after it.
    const int rbr = selectedRbr();
    m_busy = true;
    redraw();
    QString failure;
    try {
        // The task is made in a statement of its own, so that no temporary of the call spans the wait.
        QCoro::Task<bool> running = key == QStringLiteral("copy_fields")
                                        ? ops->copyFields(this, m_session, m_detail->defUs, rbr, operationSource())
                                        : ops->run(this, m_session, key, rbr, operationSource(), title);
        const bool applied = co_await std::move(running);
        // A result of false means nothing was applied, as when the user gives up, so the document
        // is not read again. Busy is released before the reload so that the grid is drawn editable
        // again.
        if (self && applied) {
            m_busy = false;
            co_await load(rbr);
        }
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    if (!self)
        co_return;
    // Runs on every outcome, failures included. The message comes last, after the page has been
    // released, so that it stands over a page that is already usable.
    m_busy = false;
    redraw();
    m_focus->requestFocus();
    // The copy leaves its failures to the page.
    if (!failure.isEmpty())
        co_await info(failure);
}

// Opens information on the selected item. It may answer with the number of an item to go to, as
// the bar code search can; without an answer the selection stays.
QCoro::Task<void> RobnoDocumentPage::itemInformation(QString action, QString title)
{
    if (!canInformation())
        co_return;
    QPointer<RobnoDocumentPage> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    QCoro::Task<std::optional<RobItemOperations>> finding = givenItemOperations(title);
    const std::optional<RobItemOperations> ops = co_await finding;
    if (!self || !ops)
        co_return;
    m_busy = true;
    redraw();
    QCoro::Task<std::optional<int>> asking = ops->information(this, m_session, action, selectedRbr(), operationSource(), title);
    const std::optional<int> found = co_await std::move(asking);
    if (!self)
        co_return;
    m_busy = false;
    // The answer is an item number and is translated to an index by searching. If no item bears
    // it, the selection is left as it was.
    for (int i = 0; found && m_detail && i < m_detail->rows.size(); ++i) {
        if (itemNumber(m_detail->rows[i].value(QStringLiteral("rbr"))) == *found) {
            m_selected = i;
            break;
        }
    }
    redraw();
    m_focus->requestFocus();
}

// ---- menu and keys ----

QList<QPair<QString, bool>> RobnoDocumentPage::itemsMenu() const
{
    const bool hasItems = m_detail && !m_detail->rows.isEmpty();
    const ZuvReportContext context = itemReportContext();
    // The first seven entries have fixed places, and openItemsMenu() acts on the index alone.
    // Adding or moving one here means changing the branches, the dividers and the offset of 7
    // there.
    QList<QPair<QString, bool>> entries{{QStringLiteral("Prikaz kartice robe (Alt+K)"), !context.code.trimmed().isEmpty()},
                                        {QStringLiteral("Kartica poslovnog partnera"), !context.partner.trimmed().isEmpty()},
                                        {QStringLiteral("Pretraživanje (Ctrl+P)"), hasItems},
                                        {QStringLiteral("Total za ceo dokument (Ctrl+T)"), true},
                                        {QStringLiteral("Total za odabranu poziciju (Alt+T)"), hasItems},
                                        {QStringLiteral("Prikaz generalija artikla"), canInformation()},
                                        {QStringLiteral("Pretraga po bar kodu"), canInformation()}};
    for (const auto& op : kOperations)
        entries.append({QString::fromUtf8(op[1]), canItemOperation(QString::fromLatin1(op[0]))});
    return entries;
}

QCoro::Task<void> RobnoDocumentPage::openItemsMenu()
{
    const QList<QPair<QString, bool>> entries = itemsMenu();
    QList<ZuvTableMenu::DropDownEntry> shown;
    for (int i = 0; i < entries.size(); ++i) {
        // Dividers after the totals, after the item information and after the operations.
        shown.append({entries[i].first, entries[i].second, i == 5 || i == 7});
    }
    QPointer<RobnoDocumentPage> self(this);
    // The list is built before this wait and shows the permissions of that moment. The operations
    // and the item information test theirs again when started, so a stale entry does no more than
    // nothing.
    auto choosing = ZuvTableMenu::dropDown(m_menuButton, m_itemsMenuOpen, shown,
                                           {.minimumWidth = 320, .maximumWidth = 540, .maximumHeight = 480, .dividerAfter = true});
    const ZuvTableMenu::DropDownChoice choice = co_await std::move(choosing);
    if (!self || !choice.closed)
        co_return;
    m_focus->requestFocus();
    const int i = choice.index;
    if (i < 0)
        co_return;
    // Indexes 0 to 6 are the fixed entries; from 7 on they run through kOperations, so index 9 is
    // the pair at place 2, "copy_fields". The chosen work is started and not awaited: the menu
    // ends here and the task goes on by itself.
    if (i == 0)
        openContextReport(QStringLiteral("rob.kartica"));
    else if (i == 1)
        openContextReport(QStringLiteral("fin.partner"));
    else if (i == 2)
        searchItems();
    else if (i == 3)
        showDocumentTotal();
    else if (i == 4)
        showItemTotal();
    else if (i == 5)
        itemInformation(QStringLiteral("general_all"), QStringLiteral("Prikaz generalija artikla"));
    else if (i == 6)
        itemInformation(QStringLiteral("barcode"), QStringLiteral("Pretraga po bar kodu"));
    else
        itemOperation(QString::fromLatin1(kOperations[i - 7][0]), QString::fromUtf8(kOperations[i - 7][1]));
}

std::optional<bool> RobnoDocumentPage::keys(QKeyEvent* e)
{
    // The answer tells the grid what became of the key: true means it is used up, nullopt leaves
    // it to the grid's own handling. Only presses are looked at, so releases pass through.
    if (e->type() != QEvent::KeyPress)
        return std::nullopt;
    // While a dialog of the page is open every key press is used up, so that none of them edits or
    // moves in the items behind it.
    if (m_modal)
        return true;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = e->key();
    // Alt is asked for without Ctrl here and for L and R. On Windows AltGr arrives as Ctrl and Alt
    // together, so characters typed with AltGr on these keys still reach the field.
    if (alt && !ctrl && key == Qt::Key_K) {
        openContextReport(QStringLiteral("rob.kartica"));
        return true;
    }
    if (alt && !ctrl && (key == Qt::Key_L || key == Qt::Key_R)) {
        const QString op = key == Qt::Key_L ? QStringLiteral("price") : QStringLiteral("discount_amount");
        for (const auto& entry : kOperations) {
            // Named first: a coroutine is given its arguments as copies of lvalues.
            const QString title = QString::fromUtf8(entry[1]);
            if (op == QLatin1StringView(entry[0]))
                itemOperation(op, title);
        }
        return true;
    }
    // The key is used up even when no print handler was given, so it does not turn into input for
    // the grid.
    if (alt && key == Qt::Key_I) {
        if (m_onPrint)
            m_onPrint();
        return true;
    }
    if (ctrl && key == Qt::Key_P) {
        searchItems();
        return true;
    }
    if (ctrl && key == Qt::Key_T) {
        showDocumentTotal();
        return true;
    }
    // Comes after the test for Ctrl+T, so with both modifiers held the document's total wins over
    // the item's.
    if (alt && key == Qt::Key_T) {
        showItemTotal();
        return true;
    }
    // Esc is taken here with any modifiers, while keyPressEvent() takes it only without them. The
    // grid has to pass the key to this method before its own use of it for the page to close.
    if (key == Qt::Key_Escape) {
        closeItems();
        return true;
    }
    return std::nullopt;
}

// ---- drawing ----

QString RobnoDocumentPage::descriptionText() const
{
    // A new item open in the grid is none of the document's items: the selection stands on it.
    if (!m_detail || m_selected < 0 || m_selected >= m_detail->rows.size() || (m_grid && table()->hasNewRow()))
        return {};
    const QVariantMap& r = m_detail->rows[m_selected];
    // Builds the line piece by piece and leaves out what is blank: code "A1", name "Sir" and unit
    // "kg" give "A1, Sir  (kg)", and without a unit just "A1, Sir".
    QString line = robVariantText(r.value(QStringLiteral("sifra"))).trimmed();
    const QString name = robVariantText(r.value(QStringLiteral("naziv"))).trimmed();
    const QString unit = robVariantText(r.value(QStringLiteral("jm"))).trimmed();
    if (!name.isEmpty())
        line += QStringLiteral(", ") + name;
    if (!unit.isEmpty())
        line += QStringLiteral("  (") + unit + u')';
    if (m_detail->header.value(QStringLiteral("show_stock")).toBool()) {
        line += QStringLiteral(", Stanje: ");
        // A missing stock field and a stock of zero are different answers: the first reads
        // "nedostupno", the second is written as a quantity.
        line += r.contains(QStringLiteral("stanje_magacina")) ? zuvQuantity(r.value(QStringLiteral("stanje_magacina")), 3)
                                                              : QStringLiteral("nedostupno");
    }
    return line;
}

QString RobnoDocumentPage::taxFooterText() const
{
    return m_detail ? taxFooter(*m_detail) : QString();
}

void RobnoDocumentPage::rebuildGrid()
{
    if (!m_detail)
        return;
    QPointer<RobnoDocumentPage> self(this);
    RobDocumentInlineSetup s;
    s.footerValues = footerValues(*m_detail);
    s.detail = *m_detail;
    s.document = m_document;
    s.controller = m_controller;
    s.focusNode = m_focus;
    s.selectedIndex = m_selected;
    // The grid is told of more obstacles than editable() knows: loading and an open dialog count
    // too, as an edit begun then would be lost or run into the dialog's work.
    s.editable = editable() && !m_loading && !m_modal && !m_savingHeader;
    // The callbacks outlive this call and may come when the page is gone, so they hold the guarded
    // pointer and do nothing without a page. The rows are taken by value because the save waits
    // for the server.
    s.onSave = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveItem(stored, edited, false);
    };
    s.onSaveExtras = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveItem(stored, edited, true);
    };
    s.onDelete = [self](ZuvTableRow row) -> QCoro::Task<void> {
        if (self)
            co_await self->deleteItem(row);
    };
    s.onSelectIndex = [self](int index) {
        // A new selection updates only the description line and its height. A full redraw() would
        // rebuild the grid from inside its own callback; the test for the same index also ends the
        // echo when the page itself set the selection.
        if (!self || self->m_selected == index)
            return;
        self->m_selected = index;
        self->m_description->setText(self->descriptionText());
        self->fitDescriptionArea();
    };
    s.onSelectRow = [self](const std::optional<ZuvTableRow>& row) {
        if (!self)
            return;
        // A row counts as a draft only while the table is really editing it; a mere move to
        // another row clears it. m_draftRow follows every call, so that itemReportContext() sees
        // the latest contents.
        const bool draft = row.has_value() && self->table()->isRowEditing();
        self->m_draftRow = draft ? row : std::nullopt;
        // Redrawing only when the flag flips keeps typing in the row from rebuilding the grid each
        // time. It is put off to the next turn of the loop, as this runs inside the grid and
        // redraw() would rebuild it under the running call.
        if (self->m_hasDraft != draft) {
            self->m_hasDraft = draft;
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->redraw();
            });
        }
    };
    s.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
        if (!self)
            return std::nullopt;
        return self->keys(e);
    };
    m_grid->build(std::move(s));
}

// Brings every widget into line with the present state and can be called at any time, before the
// first load too; without a document the strip, the grid and the menu button are hidden. Code that
// changes a flag used by editable() or canChangeStatus() has to call it, since the card and the
// grid keep what they were last given.
void RobnoDocumentPage::redraw()
{
    m_title->setText(title());
    m_progress->setRunning(m_loading);
    m_errorBanner->setText(m_error);
    m_errorBanner->setVisible(!m_error.isEmpty());
    QPointer<RobnoDocumentPage> self(this);
    RobDocumentHeaderCard::Actions actions;
    const QVariantMap header = m_detail ? m_detail->header : QVariantMap();
    const QVariant advances = header.value(QStringLiteral("advance_rows"));
    // An action left unset is how the card learns that something is not on offer. The advances are
    // given whenever there are some, also in a document closed for changes.
    if (advances.typeId() == QMetaType::QVariantList && !advances.toList().isEmpty())
        actions.advances = [self] {
            if (!self || !self->m_detail)
                return;
            QList<QVariantMap> rows;
            for (const QVariant& v : self->m_detail->header.value(QStringLiteral("advance_rows")).toList())
                rows.append(v.toMap());
            (void)showRobAdvancesDialog(self, self->m_session, self->m_api, rows, true);
        };
    if (canChangeStatus() && !m_modal && !m_savingHeader)
        actions.statusChanged = [self](bool on) {
            if (self)
                self->changeStatus(on);
        };
    if (!m_modal && !m_savingHeader && m_onPrint)
        actions.print = m_onPrint;
    if (editable() && !m_loading && !m_savingHeader && !m_modal)
        actions.editHeader = [self] {
            if (self)
                self->editHeader();
        };
    RobDokument shown = m_document;
    // After loading, the card shows the document as the header has it, so a saved change of
    // partner or date appears there; before that it shows what the page was opened with.
    if (m_detail)
        shown = RobDokument::fromJson(QJsonObject::fromVariantMap(header));
    m_card->setDocument(shown, header, m_detail ? m_detail->fieldLabels : QMap<QString, QString>(), actions,
                        m_detail ? m_menuButton : nullptr);
    m_menuButton->setVisible(m_detail.has_value());
    m_strip->setVisible(m_detail.has_value());
    m_grid->setVisible(m_detail.has_value());
    m_taxFooter->setText(taxFooterText());
    m_taxFooter->setVisible(!m_taxFooter->text().isEmpty());
    m_description->setText(descriptionText());
    fitDescriptionArea();
    fitHeaderArea();
    // The card's new labels count once they are shown, on the next turn of the loop.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->fitHeaderArea();
    });
    rebuildGrid();
}

void RobnoDocumentPage::fitHeaderArea()
{
    // The card as tall as it needs, but never more than 38 % of the page: the rest scrolls.
    const int limit = qMax(120, int(height() * 0.38));
    // The width the card really gets, without the scroll bar that is always there, and at least
    // 400. Before the first layout the area may report a tiny width, at which wrapped text would
    // ask for an enormous height.
    const int width = qMax(400, m_headerArea->width() - m_headerArea->verticalScrollBar()->sizeHint().width());
    const int wanted = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    const int needed = qMax(wanted, m_card->minimumSizeHint().height()) + 2 * m_headerArea->frameWidth();
    // On a page 810 high the limit is 307: a card needing 250 gets 250 and takes no Tab, one
    // needing 400 gets 307 and scrolls by keys. On a page 300 high, 38 % would be 114, so the
    // floor of 120 applies.
    m_headerArea->setFixedHeight(qMin(limit, needed));
    setScrollsByKeys(m_headerArea, needed > limit, m_focus);
}

void RobnoDocumentPage::fitDescriptionArea()
{
    const int frame = 2 * m_descriptionArea->frameWidth();
    const int width = qMax(100, m_descriptionArea->width() - frame);
    // An empty text gives height 0, so the area takes no room without a separate call to hide it.
    int wanted = m_description->text().isEmpty() ? 0 : m_description->heightForWidth(width) + frame;
    // A text too high for the area brings up the scroll bar, which narrows the lines and may add
    // some, so the height is measured again at that smaller width. A text of 60 stays at 60; one
    // of 130 is cut to 100 and the area takes Tab.
    if (wanted > kDescriptionHeight)
        wanted = m_description->heightForWidth(width - m_descriptionArea->verticalScrollBar()->sizeHint().width()) + frame;
    m_descriptionArea->setFixedHeight(qMin(kDescriptionHeight, wanted));
    setScrollsByKeys(m_descriptionArea, wanted > kDescriptionHeight, m_focus);
}

void RobnoDocumentPage::keyPressEvent(QKeyEvent* event)
{
    // Esc left alone by a button or box of the page (print, "Ostali podaci", the card's actions)
    // closes it the same way as from the items, an open edit saved first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // With a dialog open the key is still accepted but does nothing, so that it does not
        // travel on to the parent and close something there.
        if (!m_modal)
            closeItems();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RobnoDocumentPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cast relies on the constructor having installed a QStackedLayout as the page's own
    // layout. Replacing that layout means changing this line as well.
    auto* stack = static_cast<QStackedLayout*>(layout());
    stack->setCurrentWidget(width() < kNarrowWidth ? m_narrow : m_wide);
    // Both heights depend on the page's size, through the share of 38 % and through the wrapping
    // of text at the new width, so they are measured again on every resize.
    fitHeaderArea();
    fitDescriptionArea();
}

// Opens the document in a dialog and finishes when that dialog is closed. The parameters are taken
// by value, so they stay valid through the wait even if the caller's own objects are gone.
QCoro::Task<void> showRobnoItemsDialog(QWidget* context, AppSession session, RobDokument document, std::function<void()> onPrint)
{
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = QStringLiteral("rob.items.list");
    config.minimumSize = QSizeF(320, 240);
    config.legacyWidthKey = QStringLiteral("robno.items.dialog.width");
    config.legacyHeightKey = QStringLiteral("robno.items.dialog.height");
    // Without a size of its own the dialog takes the one the document page remembered as a window.
    config.initialSize = TableWindowPreferences::loadSize(config.session, config.geometryId, config.legacyWidthKey, config.legacyHeightKey)
                             .value_or(TableWindowPreferences::loadSize(config.session, config.geometryId,
                                                                        QStringLiteral("table.window._RobnoDocumentPageState.width"),
                                                                        QStringLiteral("table.window._RobnoDocumentPageState.height"))
                                           .value_or(QSizeF(1100, 740)));
    // The builder copies what it needs, as it and the inner function that makes the page may run
    // later. Clicking beside the dialog does not dismiss it; leaving through the page goes by
    // closeItems(), which finishes an open edit first.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, config, [=](QWidget* parent) {
                auto* page = new RobnoDocumentPage(session, document, parent);
                page->setOnPrint(onPrint);
                // The page only asks to be closed, and here the dialog is ended for it. The flag
                // about Ctrl has no use in a dialog and is dropped. The guard covers a request
                // that comes after the surface is gone.
                QObject::connect(page, &RobnoDocumentPage::closeRequested, page, [guard](bool) {
                    if (guard)
                        guard->finish(true);
                });
                return page;
            });
        },
        // Over the whole program window outside the desktop; on the desktop over the goods window
        // only, so that what the document opens (its reports, their PDF windows) comes in front of it.
        ZuvDialogOptions{.barrierDismissible = false, .constrainToParent = false});
    co_await zuvDialogResult(surface);
}

} // namespace zuv
