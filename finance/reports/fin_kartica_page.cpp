// The analytical card and, with a partner, the partner card: their options, running balances and
// totals, and the e-invoice of a line booked from one.

#include "finance/reports/fin_report_pages.h"
#include "finance/reports/fin_report_page_parts.h"
#include "finance/reports/fin_table_model.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/desktop/zuv_module_registry.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_viewed_document.h"
#include "finance/finansijsko_app.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_standard_paths.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>


#include <numeric>

namespace zuv {

using namespace fin_report_parts;

// ---- the two cards ----

namespace {

// One entry per checkbox, in the order they stand in the row. The constructor reads three things
// from each: the key under which the state is remembered for the firm, the name the request sends,
// and the texts. The request name is also what option() looks up, so renaming it here without
// changing request() would silently send false.
const OptionDef kCardOptions[] = {
    {"sa_presekom_stanja", "sa_presekom_stanja", "Sa presekom\nstanja", "Ako je čekirano, onda se prikazuje\nkao prva stavka sumarno stanje\ndo početnog datuma."},
    {"ps_kao_saldo", "ps_kao_saldo", "P.S. kao saldo", "Početno stanje se prikazuje kao\njedna stavka zbirno ili posebno\nsve stavke prema nalogu."},
    {"", "sumarno_po_broju_dokumenta", "Sumarno po\nbroju dokumenta", "Zbraja sve promene na nivou\nistog broja dokumenta."},
    {"pregled_po_datumu_naloga", "pregled_po_datumu_naloga", "Pregled po\ndatumu naloga", "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
};
// Runs parallel to kCardOptions by index. The constructor's loop is bounded by the options alone,
// so an added option needs a width here too, or the loop would read past the end.
const int kCardOptionWidths[] = {145, 145, 190, 180};

// Looks a code up in a loaded list. The list's codes are trimmed but the argument is not, so
// callers trim first: an entry "4350 " is found by "4350", not by "4350 ". The pointer goes into
// the list itself and holds only until that list is changed or replaced. With duplicates the first
// one wins.
const FinCode* codeIn(const QList<FinCode>& list, const QString& code)
{
    for (const FinCode& c : list)
        if (c.sifra.trimmed() == code)
            return &c;
    return nullptr;
}

// A code field in its fixed width.
QWidget* sized(ZuvDictionarySelector* selector, int width)
{
    // Returns the same selector so that it can be sized inside the addWidget call.
    selector->setFixedWidth(width);
    return selector;
}

// The "PDF" button of a partner card row booked from an e-invoice, painted in its cell; a click
// on it opens the invoice.
class EracButtonDelegate : public QStyledItemDelegate
{
public:
    // The delegate knows rows only by number. The first callback decides both whether a button is
    // painted and whether a click counts, so a row without an invoice neither shows one nor
    // reacts.
    EracButtonDelegate(std::function<bool(int)> has, std::function<void(int)> press, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_has(std::move(has))
        , m_press(std::move(press))
    {
    }
    // Shared by painting and click testing, so the area that reacts is exactly the area drawn. A
    // cell of 95 by 40 gives a button of 79 by 28, set in by 8 at the sides and 6 above and below.
    static QRect buttonRect(const QRect& cell) { return cell.adjusted(8, 6, -8, -6); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell is drawn first for its background and selection; its text is empty, so nothing
        // shows through beside the button.
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_has(index.row()))
            return;
        // The option may come without a widget, and then the application's style draws the button.
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        QStyleOptionButton b;
        b.rect = buttonRect(option.rect);
        b.text = QStringLiteral("PDF");
        b.icon = zuvIcon(ZuvIcon::Pdf);
        b.iconSize = QSize(14, 14);
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &b, painter, option.widget);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        // Acts on the release of a mouse button within the painted rectangle; a release on the
        // cell's margin goes on to the base class like any other event.
        if (event->type() == QEvent::MouseButtonRelease && m_has(index.row())
            && buttonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            m_press(index.row());
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<bool(int)> m_has;
    std::function<void(int)> m_press;
};

// The order kinds after "Sve vrste naloga", each cut with an ellipsis to the box's text room; the
// whole name stays the entry's tooltip.
void addOrderKinds(QComboBox* box, const QList<FinCode>& kinds)
{
    // The box must have its final width before this call, because the names are cut against it.
    // Entries are appended, so a second call would list the kinds twice.
    QStyleOptionComboBox option;
    option.initFrom(box);
    // The size is put together by hand since the box may not have been laid out yet; the size hint
    // stands in when the current height is smaller.
    option.rect = QRect(QPoint(0, 0), QSize(box->width(), std::max(box->height(), box->sizeHint().height())));
    option.frame = true;
    const int room = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width() - 2;
    for (const FinCode& kind : kinds) {
        const QString text = kind.displayText();
        // The code travels as the entry's data because the visible text may be cut. request()
        // reads that data, not the text. A style that reports almost no room would make the width
        // negative, hence the floor of zero.
        box->addItem(box->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0)), kind.sifra);
        box->setItemData(box->count() - 1, text, Qt::ToolTipRole);
    }
}

} // namespace

// Builds the widgets for either card, then starts load(), which goes on after the constructor has
// returned. The preset account and partner are only kept here: they can't be checked until the
// lists have arrived, so load() and loadPartners() take them over.
FinKarticaPage::FinKarticaPage(AppSession session, bool partnerCard, QString konto, QString partner, std::optional<QDate> from,
                               std::optional<QDate> to, bool autoShow, QWidget* parent)
    : FinLedgerPage(std::move(session), partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analitička kartica"), parent)
    , m_partnerCard(partnerCard)
    , m_presetKonto(std::move(konto))
    , m_presetPartner(std::move(partner))
    , m_autoShow(autoShow)
{
    setObjectName(partnerCard ? QStringLiteral("_FinKarticaPartneraPageState") : QStringLiteral("_FinAnalitickaKarticaPageState"));
    m_pickerLast = QDate(2100, 1, 1);
    m_windowSizingDelay = 0;
    m_pickerNamesEnd = false;
    // The card's title over the table, the partner card's only once it has rows.
    m_tableTitleLine = {true, partnerCard};
    // A date that was not given leaves the member as it already was.
    if (from)
        m_from = *from;
    if (to)
        m_to = *to;
    auto* parameters = new QWidget(this);
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    // Puts a caption above a field. Adding the field to the box's layout also makes the box its
    // parent.
    const auto labelled = [parameters](const QString& label, QWidget* field) {
        auto* box = new QWidget(parameters);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(new QLabel(label, box));
        l->addWidget(field);
        return box;
    };
    // Both cards have the account field, but at different places: the analytical card has it first
    // in the top row, the partner card beside the partner in a line of its own. It starts with no
    // account to offer, as the list is still empty, and gets its codes from refreshSelectors().
    m_konto = new ZuvDictionarySelector(selectorOptions(false), parameters);
    m_konto->setObjectName(QStringLiteral("finKartKonto"));
    if (!partnerCard)
        row->addWidget(sized(m_konto, 360));
    row->addWidget(periodField(true, !partnerCard));
    row->addWidget(periodField(false, !partnerCard));
    for (qsizetype i = 0; i < std::ssize(kCardOptions); ++i) {
        const OptionDef& o = kCardOptions[i];
        QCheckBox* box = check(QString::fromUtf8(o.text), QString::fromUtf8(o.tip), parameters);
        const QString key = QString::fromLatin1(o.request);
        const QString stored = QString::fromLatin1(o.key);
        box->setObjectName(QStringLiteral("fin_opt_") + key);
        box->setFixedWidth(kCardOptionWidths[i]);
        // The cards' help bubbles wake sooner than the program's; the partner card's may be wider.
        ZuvToolTips::setTiming(box, {300, 8000, partnerCard ? 320 : ZuvToolTips::kApplication.maxWidth});
        // An option without a stored key starts unchecked and is not remembered. For the others
        // the state is set before the signal is connected, so restoring a preference doesn't write
        // it back.
        if (!stored.isEmpty()) {
            box->setChecked(FinReportPreferences::getBool(m_session.firmId(), stored, stored == u"ps_kao_saldo"));
            // Each toggle is stored at once, whether or not the card is then shown; a failed write
            // is ignored on purpose by the cast.
            connect(box, &QCheckBox::toggled, this, [this, stored](bool on) { (void)FinReportPreferences::setBool(m_session.firmId(), stored, on); });
        }
        // option() finds the box again through this pair, for request() and for folding.
        m_options.append({key, box});
        row->addWidget(box);
    }
    row->addStretch(1);
    column->addLayout(row);
    if (partnerCard) {
        auto* codes = new QHBoxLayout;
        m_partner = new ZuvDictionarySelector(selectorOptions(true), parameters);
        m_partner->setObjectName(QStringLiteral("finKartPartner"));
        codes->addWidget(sized(m_partner, 450));
        codes->addWidget(sized(m_konto, 360));
        codes->addStretch(1);
        column->addLayout(codes);
    }
    m_extraToggle = foldHeader(parameters, QStringLiteral("finKartExtraToggle"));
    connect(m_extraToggle, &QToolButton::clicked, this, [this] { setExtraOptionsOpen(!extraOptionsOpen()); });
    column->addWidget(m_extraToggle, 0, Qt::AlignLeft);
    m_extra = new QWidget(parameters);
    auto* extra = new QHBoxLayout(m_extra);
    extra->setContentsMargins(0, 0, 0, 0);
    m_vnal = new QComboBox(m_extra);
    m_vnal->setObjectName(QStringLiteral("finKartVnal"));
    // The entry for all kinds carries an empty code, so request() sends an empty "vnal" while it
    // is chosen.
    m_vnal->addItem(QStringLiteral("Sve vrste naloga"), QString());
    // addOrderKinds() measures this width later, when the kinds arrive.
    m_vnal->setFixedWidth(250);
    m_brdok = new QLineEdit(m_extra);
    m_brdok->setObjectName(QStringLiteral("finKartBrdok"));
    m_brdok->setFixedWidth(220);
    m_brdok->setToolTip(QStringLiteral("Filter prema delu teksta u koloni broj dokumenta."));
    m_opis = new QLineEdit(m_extra);
    m_opis->setObjectName(QStringLiteral("finKartOpis"));
    m_opis->setFixedWidth(260);
    m_opis->setToolTip(QStringLiteral("Filter prema delu teksta u koloni opis knjiženja."));
    extra->addWidget(labelled(QStringLiteral("Vrsta naloga"), m_vnal));
    extra->addWidget(labelled(QStringLiteral("Broj dokumenta"), m_brdok));
    extra->addWidget(labelled(QStringLiteral("Opis knjiženja"), m_opis));
    extra->addStretch(1);
    column->addWidget(m_extra);
    m_psLine = new QLabel(parameters);
    m_psLine->setObjectName(QStringLiteral("finNalogPs"));
    QFont small = m_psLine->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_psLine->setFont(small);
    column->addWidget(m_psLine);
    column->addWidget(m_show, 0, Qt::AlignLeft);
    // Has to come after the fold button, the extra panel and the option boxes exist, since it
    // touches all three.
    setExtraOptionsOpen(false);
    showOpeningKind();

    auto* area = new QWidget(this);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    areaColumn->addWidget(m_table, 1);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Heading cells 52 high in semi-bold, room for their titles on up to four lines.
    QFont headingFont = m_table->horizontalHeader()->font();
    headingFont.setWeight(QFont::DemiBold);
    m_table->horizontalHeader()->setFont(headingFont);
    m_table->horizontalHeader()->setMinimumHeight(52);
    // The total is a table of its own with a single row under the main one. It gets the same
    // columns and widths, so its amounts stand under theirs.
    m_totalModel = new FinTableModel(this);
    m_totalView = makeTotalView(area, m_table, m_totalModel, 40);
    m_totalView->setObjectName(QStringLiteral("finKartTotal"));
    areaColumn->addWidget(m_totalView);
    // Made for the partner card alone; computeBalances() takes a null pointer as the sign that
    // there is no button column. The row is checked against m_rows before it is read, as the view
    // passes in nothing but a number.
    if (partnerCard)
        m_eracButtons = new EracButtonDelegate([this](int r) { return r >= 0 && r < m_rows.size() && m_rows.at(r).hasErac(); },
                                               [this](int r) {
                                                   m_table->setFocus();
                                                   // The returned task is dropped and the coroutine
                                                   // runs on by itself, guarding its use of the page
                                                   // with a QPointer.
                                                   openEracForRow(r);
                                               },
                                               this);
    finishBuild(parameters, area);
    // With no rows yet this still sets up the headings, the column widths and an empty total, so
    // the page has its shape before the first reply.
    computeBalances();
    load();
}

bool FinKarticaPage::extraOptionsOpen() const
{
    // Asks isHidden() and not isVisible(), because a child of a page not yet on screen counts as
    // not visible even when it has been opened.
    return m_extra && !m_extra->isHidden();
}

void FinKarticaPage::setExtraOptionsOpen(bool open)
{
    m_extra->setVisible(open);
    showFold(m_extraToggle, open);
    // Shown only beside the other extra options; its stored value is sent either way.
    if (QCheckBox* byOrderDate = option(QStringLiteral("pregled_po_datumu_naloga")))
        byOrderDate->setVisible(open);
}

// Called again whenever m_glkPsnal may have changed: both load() and a finished report bring a
// value. The line takes no room while it is empty.
void FinKarticaPage::showOpeningKind()
{
    m_psLine->setText(QStringLiteral("Nalog početnog stanja: ") + m_glkPsnal);
    m_psLine->setVisible(!m_glkPsnal.isEmpty());
}

// Whether the code fields can be used is worked out in selectorOptions(), so a change of the
// loading state reaches them only when their options are handed over again.
void FinKarticaPage::busyChanged()
{
    refreshSelectors();
}

// Builds the options for an account or partner field, independent of the page. Codes are trimmed
// both on the way into the allowed set and on the way out to the callback, so callers can compare
// them directly with codeIn().
ZuvDictionarySelectorOptions finCodeSelectorOptions(const AppSession& session, bool partner, const QString& value, bool enabled,
                                                    const QList<FinCode>& codes, const QString& accountCode,
                                                    std::function<void(const QString& code)> chosen)
{
    ZuvDictionarySelectorOptions options;
    options.session = session;
    options.table = partner ? QStringLiteral("s_pp") : QStringLiteral("s_kp");
    options.label = partner ? QStringLiteral("Partner") : QStringLiteral("Konto");
    options.value = value;
    options.enabled = enabled;
    // Only the codes offered; none while the lists are not in.
    QSet<QString> allowed;
    for (const FinCode& c : codes)
        allowed.insert(c.sifra.trimmed());
    // An empty list gives an empty set, which is still set and does not mean that any code will
    // do.
    options.allowedCodes = allowed;
    if (partner)
        options.accountCode = accountCode;
    options.onChanged = [chosen = std::move(chosen)](const QString& code) {
        // The callback may be an empty std::function, and calling that would throw.
        if (chosen)
            chosen(code.trimmed());
    };
    return options;
}

ZuvDictionarySelectorOptions FinKarticaPage::selectorOptions(bool partner) const
{
    // The method is const but its callback changes the page, hence the cast. The QPointer turns a
    // late callback into nothing once the page is gone.
    QPointer<FinKarticaPage> self(const_cast<FinKarticaPage*>(this));
    // The account field can be used when the page isn't loading. The partner field also needs a
    // chosen account and that account's partners loaded.
    return finCodeSelectorOptions(m_session, partner, partner ? m_partnerCode : m_kontoCode,
                                  !m_loading && (!partner || (!m_partnersLoading && !m_kontoCode.isEmpty())), partner ? m_partners : m_accounts,
                                  m_kontoCode, [self, partner](const QString& code) {
                                      if (!self)
                                          return;
                                      if (partner)
                                          self->choosePartner(code);
                                      else
                                          self->chooseKonto(code);
                                  });
}

// The partner field exists only on the partner card, so it is tested before use.
void FinKarticaPage::refreshSelectors()
{
    if (m_konto)
        m_konto->update(selectorOptions(false));
    if (m_partner)
        m_partner->update(selectorOptions(true));
}

// The two cards treat a code differently. On the partner card an account decides the list of
// partners, so a real change throws away everything that hung on the old one. On the analytical
// card only the choice changes, an unknown code empties it, and the rows shown stay.
void FinKarticaPage::chooseKonto(const QString& code)
{
    const FinCode* found = codeIn(m_accounts, code);
    if (m_partnerCard) {
        // A code of no account changes nothing; the field shows the account still chosen.
        if (!found || code == m_kontoCode) {
            m_konto->field()->setText(m_kontoCode);
            return;
        }
        // The code is set before anything else, since loadPartners() copies it to recognise its
        // own reply and the selector options are built from it. The partner is cleared together
        // with his list so that neither outlives the account.
        m_kontoCode = code;
        m_partnerCode.clear();
        m_partners.clear();
        // Another account: its partners anew, and no card of the one before.
        m_rows.clear();
        // The table's model reads m_rows when it draws, so emptying the rows has to be followed at
        // once by a new reset.
        computeBalances();
        setMessage(QString());
        m_konto->field()->setText(m_kontoCode);
        refreshSelectors();
        loadPartners();
        return;
    }
    m_kontoCode = found ? code : QString();
    m_konto->field()->setText(m_kontoCode);
    refreshSelectors();
}

// A code that isn't among the account's partners empties the choice, and refusal() then asks for a
// partner.
void FinKarticaPage::choosePartner(const QString& code)
{
    m_partnerCode = codeIn(m_partners, code) ? code : QString();
    m_partner->field()->setText(m_partnerCode);
    refreshSelectors();
}

QString FinKarticaPage::kontoText() const
{
    const FinCode* c = codeIn(m_accounts, m_kontoCode);
    return c ? c->displayText() : QString();
}

QString FinKarticaPage::partnerText() const
{
    // Without an account no partner is named, even if a list should still be there.
    const FinCode* c = m_kontoCode.isEmpty() ? nullptr : codeIn(m_partners, m_partnerCode);
    return c ? c->displayText() : QString();
}

// Gives null for a name that no option has; callers test for it.
QCheckBox* FinKarticaPage::option(const QString& key) const
{
    for (const auto& [k, box] : m_options)
        if (k == key)
            return box;
    return nullptr;
}

QString FinKarticaPage::findLabel() const
{
    return m_partnerCard ? QStringLiteral("Nalog, broj dokumenta ili opis") : QStringLiteral("Nalog, VK, broj dokumenta ili datum");
}

// Fetches what the page needs before a report can run, applies the presets and then decides
// whether to run by itself. After each wait the page is checked through the QPointer before a
// member is touched, because it may have been closed meanwhile.
QCoro::Task<void> FinKarticaPage::load()
{
    QPointer<FinKarticaPage> self(this);
    setLoading(true);
    bool autoRun = false;
    try {
        // The three calls are started before the first is awaited, so they run side by side and
        // the wait is about as long as the slowest one.
        QCoro::Task<FinInitInfo> init = m_api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        QCoro::Task<QList<FinCode>> accounts =
            m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, QString(), m_partnerCard, !m_partnerCard);
        QCoro::Task<QList<FinCode>> kinds = m_api.vrsteNaloga(m_session.firmId(), m_session.posGod, m_session.token);
        const FinInitInfo info = co_await std::move(init);
        const QList<FinCode> konta = co_await std::move(accounts);
        const QList<FinCode> vrste = co_await std::move(kinds);
        if (!self)
            co_return;
        m_glkPsnal = info.glkPsnal;
        m_glkOj = info.glkOj;
        m_accounts = konta;
        // A preset account counts only if the loaded list has it; otherwise the card opens with
        // none chosen.
        m_kontoCode = codeIn(m_accounts, m_presetKonto.trimmed()) ? m_presetKonto.trimmed() : QString();
        refreshSelectors();
        addOrderKinds(m_vnal, vrste);
        autoRun = m_autoShow && !m_kontoCode.isEmpty();
        if (m_partnerCard && !m_kontoCode.isEmpty()) {
            // Awaited here, unlike in chooseKonto(), because the decision to run by itself depends
            // on the partner that this load picks.
            QCoro::Task<void> partners = loadPartners();
            co_await std::move(partners);
            if (!self)
                co_return;
            // Both codes are needed on the partner card: a preset account whose partner wasn't
            // found leaves the page waiting for the user.
            autoRun = autoRun && !m_partnerCode.isEmpty();
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A failed load shows its message and then goes on to the common end below, so the page
        // doesn't stay locked.
        setMessage(errorText(e));
    }
    m_started = true;
    setLoading(false);
    showOpeningKind();
    computeBalances();
    const bool ready = !autoRun && refusal().isEmpty() && m_from <= m_to;
    // The run is put off to the next turn of the event loop, after this coroutine has ended; with
    // the page as context it is dropped if the page goes first. Otherwise the focus goes to the
    // show button if the card could be run as it stands, or to the page if something is missing.
    if (autoRun)
        QTimer::singleShot(0, this, [this] { run(); });
    else if (ready)
        m_show->setFocus();
    else
        setFocus();
}

// Loads the partners of the chosen account and picks one of them. It can be started again before
// the previous reply is in; the account copied at the start tells the replies apart.
QCoro::Task<void> FinKarticaPage::loadPartners()
{
    if (!m_partner)
        co_return;
    QPointer<FinKarticaPage> self(this);
    const QString konto = m_kontoCode;
    // Cleared before the wait, so that partners of the former account can't be chosen while the
    // new list is on its way.
    m_partners.clear();
    m_partnerCode.clear();
    if (konto.isEmpty()) {
        refreshSelectors();
        co_return;
    }
    // The flag has to be set before busyChanged(), which reads it to lock the partner field.
    m_partnersLoading = true;
    busyChanged();
    try {
        QCoro::Task<QList<FinCode>> call = m_api.partneriZaKonto(m_session.firmId(), konto, m_session.posGod, m_session.token);
        // For example, 4350 is chosen and then 2040 before the reply: the reply for 4350 finds
        // 2040 in m_kontoCode and leaves, with m_partnersLoading still true. The reply for 2040
        // then fills the list and unlocks the field.
        const QList<FinCode> partners = co_await std::move(call);
        // A reply for an account no longer chosen is dropped; the later load ends the loading.
        if (!self || m_kontoCode != konto)
            co_return;
        m_partners = partners;
        const QString preset = m_presetPartner.trimmed();
        // Without a preset the first partner is taken. A preset that the account doesn't have
        // leaves the choice empty instead of falling back to the first, so no other partner's card
        // is shown in its place. The preset stays in force for accounts chosen later.
        if (preset.isEmpty())
            m_partnerCode = partners.isEmpty() ? QString() : partners.first().sifra.trimmed();
        else
            m_partnerCode = codeIn(m_partners, preset) ? preset : QString();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        if (m_kontoCode == konto)
            setMessage(errorText(e));
    }
    // The same test as for the reply: a failed call for an abandoned account must not end the
    // loading of the current one.
    if (m_kontoCode == konto) {
        m_partnersLoading = false;
        busyChanged();
    }
}

// Returns the reason why the card can't be shown, or an empty text. load() also uses it to decide
// where the focus goes.
QString FinKarticaPage::refusal() const
{
    if (m_kontoCode.isEmpty())
        return m_partnerCard ? QStringLiteral("Izaberite konto za karticu partnera.") : QStringLiteral("Izaberite konto za analitičku karticu.");
    if (m_partnerCard) {
        if (m_partnerCode.isEmpty())
            return QStringLiteral("Izaberite partnera za karticu partnera.");
        // A code typed over the chosen one and never taken is no partner of the account either.
        if (!codeIn(m_partners, m_partnerCode) || m_partner->field()->text().trimmed() != m_partnerCode)
            return QStringLiteral("Izabrani partner nije u listi za trenutno izabrani konto.");
    }
    return {};
}

QString FinKarticaPage::validation() const
{
    // The card names what is missing before it looks at the period.
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    return FinLedgerPage::validation();
}

// Collects the report's parameters from the page as it stands. The filters under the fold are sent
// even when it is closed, since closing hides them without emptying them.
server::JsonFields FinKarticaPage::request() const
{
    // A box that isn't found counts as not checked.
    const auto on = [this](const char* key) {
        QCheckBox* box = option(QLatin1StringView(key));
        return box && box->isChecked();
    };
    server::JsonFields request{{"izvestaj", m_partnerCard ? "KARTICA_PARTNERA" : "ANALITICKA_KARTICA"},
                               {"firm_id", m_session.firmId()},
                               {"pos_god", m_session.posGod},
                               {"konto", m_kontoCode}};
    if (m_partnerCard)
        request.append({QStringLiteral("subanal"), m_partnerCode});
    request += server::JsonFields{{"datum_od", dateText(m_from)},
                                  {"datum_do", dateText(m_to)},
                                  {"sa_presekom_stanja", on("sa_presekom_stanja")},
                                  {"ps_kao_saldo", on("ps_kao_saldo")},
                                  {"sumarno_po_broju_dokumenta", on("sumarno_po_broju_dokumenta")},
                                  {"pregled_po_datumu_naloga", on("pregled_po_datumu_naloga")},
                                  {"vnal", m_vnal->currentData().toString()},
                                  {"broj_dokumenta", m_brdok->text().trimmed()},
                                  {"opis_knjizenja", m_opis->text().trimmed()}};
    return request;
}

// The request is built before the first wait, so it holds the choices made at the moment of
// starting. Nothing is caught here: a failed call goes to the caller and leaves the rows as they
// were.
QCoro::Task<void> FinKarticaPage::runReport()
{
    QPointer<FinKarticaPage> self(this);
    QCoro::Task<FinAnalitickaKarticaResult> call = m_api.analitickaKartica(request(), m_session.token);
    FinAnalitickaKarticaResult result = co_await std::move(call);
    if (!self)
        co_return;
    m_rows = std::move(result.rows);
    m_glkPsnal = result.glkPsnal;
    // Has to be set before computeBalances(), because it decides whether the "OJ" column exists.
    m_glkOj = result.glkOj;
    showOpeningKind();
    computeBalances();
    // A result without warnings gives an empty text, which clears the previous message.
    setMessage(result.warnings.join(u'\n'));
}

// Sets the order of the columns. rowCells(), totalCells() and the widths in fittedColumns() follow
// it by position, so a column added here must be added there too. Other methods find the amounts
// by the title "Duguje", which is at index 5, or 6 with "OJ".
QStringList FinKarticaPage::headers() const
{
    QStringList h{QStringLiteral("Datum"), QStringLiteral("Nalog")};
    if (m_glkOj)
        h << QStringLiteral("OJ");
    h << (m_partnerCard ? QStringLiteral("VK") : QStringLiteral("Opis knjiženja")) << QStringLiteral("Broj dokumenta") << QStringLiteral("Datum valute")
      << QStringLiteral("Duguje") << QStringLiteral("Potražuje") << QStringLiteral("Saldo");
    if (m_partnerCard)
        h << QStringLiteral("eRačun");
    return h;
}

// Gives one row's cells as displayed. m_balances must be as long as m_rows, which
// computeBalances() sees to.
QStringList FinKarticaPage::rowCells(int row) const
{
    const FinAnalitickaKarticaRow& r = m_rows.at(row);
    QStringList cells{zuvD2c(r.datum), r.nalogText()};
    if (m_glkOj)
        cells << r.sifoj;
    cells << r.vk << r.brdok << zuvD2c(r.datval) << finAmount(r.dug) << finAmount(r.pot) << finAmount(m_balances.at(size_t(row)));
    if (m_partnerCard)
        cells << QString(); // the "PDF" button is painted over it
    return cells;
}

// The label stands in the first cell and the rest is blank up to "Duguje". The closing balance is
// the last running one, or a default value when there are no rows.
QStringList FinKarticaPage::totalCells() const
{
    const qsizetype amountsFrom = headers().indexOf(QStringLiteral("Duguje"));
    QStringList cells(amountsFrom, QString());
    cells[0] = QStringLiteral("UKUPNO");
    cells << finAmount(m_dug) << finAmount(m_pot) << finAmount(m_balances.empty() ? ZuvDecimal() : m_balances.back());
    if (m_partnerCard)
        cells << QString();
    return cells;
}

// Must follow every change of m_rows or m_glkOj: it works out the balances and resets both tables
// with their columns. Rows of 100 debit, 30 credit and 20 debit give balances of 100, 70 and 90,
// with totals of 120 and 30.
void FinKarticaPage::computeBalances()
{
    // Once per result: the running balance, the two totals.
    m_balances.clear();
    m_balances.reserve(size_t(m_rows.size()));
    ZuvDecimal balance, dug, pot;
    for (const FinAnalitickaKarticaRow& r : m_rows) {
        balance = balance + r.dug - r.pot;
        dug = dug + r.dug;
        pot = pot + r.pot;
        m_balances.push_back(balance);
    }
    m_dug = dug;
    m_pot = pot;
    const QList<FinTableModel::Column> columns = fittedColumns();
    const QStringList titles = headers();
    // The loop goes one past the current columns on purpose. With "OJ" the buttons are in column
    // 9; when a result without it has 9 columns, that old place would otherwise keep its delegate.
    if (m_eracButtons) {
        // The button column is the last one, wherever "OJ" puts it.
        for (int i = 0; i <= int(titles.size()); ++i)
            m_table->setItemDelegateForColumn(i, nullptr);
        m_table->setItemDelegateForColumn(int(titles.size()) - 1, m_eracButtons);
    }
    // The model keeps no texts but asks for each cell when it is needed, so it shows m_rows as it
    // is at that moment. A column outside the row gives an empty text through value().
    m_model->reset(
        columns, int(m_rows.size()), [this](int row, int column) { return rowCells(row).value(column); },
        [this](int row, int role) -> QVariant {
            if (role != Qt::FontRole)
                return {};
            QFont f = m_table->font();
            // Rows with a negative sortRank are set in semi-bold; ledgerReport() uses the same
            // test for bold on paper.
            f.setWeight(m_rows.at(row).sortRank < 0 ? QFont::DemiBold : QFont::Normal);
            return f;
        });
    sizeColumns(m_table, columns);
    m_totalModel->reset(
        columns, 1, [this](int, int column) { return totalCells().value(column); },
        semiBoldCells(m_table));
    sizeColumns(m_totalView, columns);
    // The previous span is removed first, because the number of columns before the amounts changes
    // with "OJ". The label then spans all of them.
    m_totalView->clearSpans();
    const qsizetype amountsFrom = titles.indexOf(QStringLiteral("Duguje"));
    if (amountsFrom > 1)
        m_totalView->setSpan(0, 0, 1, int(amountsFrom));
    // Comes last, when the rows, balances, columns and both models agree with each other.
    resultChanged();
}

// Works out the widths without changing anything, so a new result and a resized window can both
// use it.
QList<FinTableModel::Column> FinKarticaPage::fittedColumns() const
{
    // The analytical card widens against its reference width; the partner card fills the width
    // its columns leave. Either way the width is the one the table shows its rows in, so the
    // last column is never cut behind the vertical scroll bar.
    QList<int> widths{95, 130};
    if (m_glkOj)
        widths << 65;
    widths << 185 << 165 << 105 << 125 << 125 << 125;
    if (m_partnerCard)
        widths << 95;
    const int sum = std::accumulate(widths.begin(), widths.end(), 0);
    // Without "OJ" the partner card's widths add up to 1150. In a table 1250 wide, 95 becomes 103
    // and 125 becomes 135, each rounded down; the first eight take 1143 and the last column gets
    // the remaining 107.
    const int base = m_partnerCard ? sum : m_glkOj ? 1240 : 1160;
    // A table narrower than the base does not squeeze the columns; they keep their given widths
    // and the table scrolls sideways.
    const int available = std::max(base, m_table->viewport()->width());
    const QStringList titles = headers();
    const qsizetype amountsFrom = titles.indexOf(QStringLiteral("Duguje"));
    QList<FinTableModel::Column> columns;
    int given = 0;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The last column takes what rounding down left, so the columns end at the table's edge.
        const int w = i + 1 == titles.size() && available > base ? available - given : widths[i] * available / base;
        given += w;
        // The three columns from "Duguje" on are marked as numeric: debit, credit and balance.
        columns.append({titles[i], w, i >= amountsFrom && i < amountsFrom + 3});
    }
    return columns;
}

// Only the widths are set here; the models are not reset, so the rows, selection and scroll
// position stay. The event is passed on to the base class in either case.
bool FinKarticaPage::eventFilter(QObject* watched, QEvent* event)
{
    // A wider or narrower window: the columns follow the width the table has now.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize && m_model) {
        const QList<FinTableModel::Column> columns = fittedColumns();
        sizeColumns(m_table, columns);
        sizeColumns(m_totalView, columns);
    }
    return FinLedgerPage::eventFilter(watched, event);
}

void FinKarticaPage::activateRow(int row)
{
    if (m_partnerCard)
        openEracForRow(row);
}

// Opens the e-invoice behind a row, or one of its attachments if the user picks it. A row without
// an invoice and a page that is already loading are ignored, so a second Enter during the fetch or
// the choice does nothing.
QCoro::Task<void> FinKarticaPage::openEracForRow(int index)
{
    if (index < 0 || index >= m_rows.size() || !m_rows.at(index).hasErac() || m_loading)
        co_return;
    // A copy, not a reference: the rows may be replaced during the waits below.
    const FinAnalitickaKarticaRow card = m_rows.at(index);
    QPointer<FinKarticaPage> self(this);
    setLoading(true);
    // Kept until the end, so that the notice comes after the page has been freed.
    QString failure;
    try {
        const EracRepository repository(m_session);
        // The invoice's row is put together from what the posting carries. If it has no invoice
        // number of its own, the posting's document number is used.
        const EracRow erac = EracRow::fromJson(QJsonObject{{"direction", card.eracDirection},
                                                           {"invoice_id", card.eracInvoiceId},
                                                           {"invoice_no", card.eracBrdok.isEmpty() ? card.brdok : card.eracBrdok},
                                                           {"status", card.eracStatus},
                                                           {"partner", card.eracPartner},
                                                           {"pib", card.eracPib},
                                                           {"ESERV", card.eracEserv}},
                                               true);
        QList<EracAttachment> found;
        // Has its own handler so that a missing or unreadable XML costs only the attachments; the
        // outer one would give up the whole opening.
        try {
            QCoro::Task<QByteArray> xml = repository.originalXmlBytes(erac);
            found = ubl::attachments(co_await std::move(xml));
        } catch (const std::exception&) {
            // No list of attachments: the invoice's own PDF.
        }
        if (!self)
            co_return;
        // Zero stands for the invoice's own PDF and 1 for the first attachment, as in the dialog's
        // list. An invoice without attachments therefore opens without a question.
        int choice = 0;
        if (!found.isEmpty()) {
            QCoro::Task<int> choosing =
                ZuvConfirmDialog::choose(this, QStringLiteral("finEracChoice"), QStringLiteral("Otvori eRačun"), eracDocumentChoices(found));
            choice = co_await std::move(choosing);
            if (!self)
                co_return;
            // Leaving the dialog is not an error: there is no notice, and since the common end is
            // skipped, the loading has to be ended here.
            if (choice < 0) {
                setLoading(false);
                co_return;
            }
        }
        // A document that can't be shown, such as a picture attachment, ends in the handler below
        // and so in the short notice.
        QCoro::Task<EracViewedDocument> fetching = eracFetchViewedDocument(m_session, erac, found, choice, card.brdok);
        const EracViewedDocument document = co_await std::move(fetching);
        if (!self)
            co_return;
        ZuvPdfOpenOptions options;
        options.session = zuvReportDesktopSession(m_session);
        QCoro::Task<void> opening =
            ZuvPdfDialog::open(document.bytes, this, ZuvPdfDialog::safeFileName(document.fileName), document.title, options);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    setLoading(false);
    // The card stays as it was; the failure is a short notice at the bottom of the screen.
    if (!failure.isEmpty())
        zuvShowTransientMessage(this, QStringLiteral("eRačun nije dostupan: ") + failure);
}

QStringList FinKarticaPage::totals() const
{
    return {QStringLiteral("UKUPNO"), finAmount(m_dug), finAmount(m_pot), finAmount(m_balances.empty() ? ZuvDecimal() : m_balances.back())};
}

QString FinKarticaPage::findCancelText() const
{
    return m_partnerCard ? QStringLiteral("Odustani") : QStringLiteral("Otkaži");
}

QString FinKarticaPage::findKey() const
{
    return m_partnerCard ? QStringLiteral("fin_kartica_partnera_page.find") : QStringLiteral("fin_analiticka_kartica_page.find");
}

// The texts the search looks through, in the form the table shows them, so a date is found by its
// displayed spelling. The value date is searched on the analytical card only.
QStringList FinKarticaPage::searchedTexts(int row) const
{
    const FinAnalitickaKarticaRow& r = m_rows.at(row);
    QStringList texts{r.nalogText(), r.vk, r.brdok, zuvD2c(r.datum)};
    if (!m_partnerCard)
        texts << zuvD2c(r.datval);
    return texts;
}

// A found row comes to the top of the list, as far as the list's end allows, also when it was in
// view already; the keys stay where the user had them.
void FinKarticaPage::showFoundRow(int row)
{
    // Call it only when there are rows: std::clamp needs an upper bound that isn't below the lower
    // one.
    row = std::clamp(row, 0, rowCount() - 1);
    // Selecting a row normally scrolls it into view at once. That is switched off for the moment
    // so that the glide below starts from where the user was.
    m_table->setAutoScroll(false);
    m_table->selectRow(row);
    m_table->setAutoScroll(true);
    QScrollBar* bar = m_table->verticalScrollBar();
    // The scroll bar counts rows or pixels depending on the mode. With rows 40 high, row 12 means
    // the value 12 in the first case and 480 in the second.
    const int top = m_table->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? row : m_table->verticalHeader()->sectionPosition(row);
    auto* glide = new QPropertyAnimation(bar, "value", bar);
    glide->setDuration(180);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    // Near the end of the list the bar can't go far enough, so the target is held to its maximum
    // and the row ends up lower than the top.
    glide->setEndValue(std::clamp(top, bar->minimum(), bar->maximum()));
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

QString FinKarticaPage::baseFileName() const
{
    return (m_partnerCard ? QStringLiteral("Kartica_partnera_") : QStringLiteral("Analiticka_kartica_")) + m_session.posGod;
}

QString FinKarticaPage::emailSubject() const
{
    const QString dash = QStringLiteral(" – ");
    QString subject = (m_partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analitička kartica")) + dash
                      + kontoText();
    if (m_partnerCard && !partnerText().isEmpty())
        subject += dash + partnerText();
    return subject;
}

// Only the partner card has someone to write to; the analytical card, or a partner not in the
// list, gives an empty address.
QString FinKarticaPage::emailRecipient() const
{
    const FinCode* partner = m_partnerCard ? codeIn(m_partners, m_partnerCode) : nullptr;
    return partner ? partner->email.trimmed() : QString();
}

// Builds the printed and exported form from the rows and balances already on the page, without
// asking the server again.
FinLedgerReport FinKarticaPage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = m_partnerCard ? QStringLiteral("KARTICA PARTNERA") : QStringLiteral("ANALITIČKA KARTICA");
    FinLedgerLayout layout = finLedgerLayoutOf(m_session);
    const QString konto = kontoText();
    const QString partner = partnerText();
    const QString period = QStringLiteral("Period: ") + dateText(m_from) + QStringLiteral(" - ") + dateText(m_to);
    layout.parameterLines = {(m_partnerCard ? QStringLiteral("Partner: ") + partner + QStringLiteral("    ") : QString()) + QStringLiteral("Konto: ")
                             + konto + QStringLiteral("    ") + period};
    layout.sheetName = m_partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analiticka kartica");
    layout.sheetParameters = QStringLiteral("Firma: ") + m_session.displayFirmName().trimmed()
                             + (m_partnerCard ? QStringLiteral("   Partner: ") + partner : QString()) + QStringLiteral("   Konto: ") + konto
                             + QStringLiteral("   ") + period;
    // One factor for each heading, chosen by its title, so the list stays in step when "OJ" or the
    // invoice column comes or goes. A new column gets 1.04 unless it is named here.
    for (const QString& h : headers())
        layout.widthFactors << (h == u"Datum" || h == u"Datum valute" ? 1.12
                                : h == u"OJ"                          ? 0.68
                                : h == u"VK" || h == u"Opis knjiženja" ? 2.05
                                : h == u"Broj dokumenta"              ? 1.58
                                : h == u"eRačun"                      ? 0.6
                                                                      : 1.04);
    report.ledger = layout;
    const qsizetype amountsFrom = headers().indexOf(QStringLiteral("Duguje"));
    for (const FinTableModel::Column& c : m_model->columns())
        report.columns.append({c.title, double(c.width), c.numeric});
    for (int r = 0; r < m_rows.size(); ++r) {
        FinLedgerRow out;
        out.cells = rowCells(r);
        // The screen's button is a word on paper.
        if (m_partnerCard)
            out.cells.last() = m_rows.at(r).hasErac() ? QStringLiteral("PDF") : QString();
        // Runs parallel to the cells: text columns get no value and the three amounts get the
        // number itself beside its formatted text. With "Duguje" at index 5, cell 5 is the debit,
        // 6 the credit and 7 the running balance.
        for (qsizetype i = 0; i < out.cells.size(); ++i)
            out.amounts.append(i < amountsFrom || i >= amountsFrom + 3 ? std::nullopt
                                               : std::optional<ZuvDecimal>(i == amountsFrom       ? m_rows.at(r).dug
                                                                           : i == amountsFrom + 1 ? m_rows.at(r).pot
                                                                                                  : m_balances.at(size_t(r))));
        out.bold = m_rows.at(r).sortRank < 0;
        report.rows.append(out);
    }
    return report;
}

} // namespace zuv
