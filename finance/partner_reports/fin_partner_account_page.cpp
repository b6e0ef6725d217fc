/*
 * Builds the parts that partner account reports share: the account and representative fields, a
 * foldable line of extra options, and the result table with its totals and a text for an empty
 * result. Loading runs from loadScope, which settles the representatives first and then has
 * reloadKonta fill the accounts; a later change of representative runs reloadKonta alone. Both use
 * the fields without a null check, so kontoField and komerField must have run before. The loading
 * and lock flags are shared state that refreshChoices turns into enabled or disabled fields.
 */
#include "finance/partner_reports/fin_partner_account_page.h"

#include "finance/partner_reports/fin_partner_page_parts.h"
#include "finance/reports/fin_report_page_parts.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTableView>
#include <QToolButton>

namespace zuv {

// The account is trimmed so that a preset of blanks counts as no preset in reloadKonta.
FinPartnerAccountPage::FinPartnerAccountPage(AppSession session, QString title, QString konto, Preset preset, QWidget* parent)
    : FinLedgerPage(std::move(session), std::move(title), parent)
    , m_presetKonto(konto.trimmed())
    , m_preset(preset)
{
    // The partner reports offer their PDF view beside "Izvezi" in the footer.
    m_pdfInFooter = true;
}

QWidget* FinPartnerAccountPage::kontoField(QWidget* parent, const QString& name)
{
    m_konto = new FinCodeChoice(m_session, QStringLiteral("s_kp"), QStringLiteral("Konto"), parent);
    m_konto->setObjectName(name);
    m_konto->setMinimumWidth(260);
    connect(m_konto, &FinCodeChoice::changed, this, [this] { setMessage(QString()); });
    return m_konto;
}

QWidget* FinPartnerAccountPage::komerField(QWidget* parent, const QString& name)
{
    m_komer = new FinCodeChoice(m_session, QStringLiteral("s_kom"), QStringLiteral("Komercijalista"), parent);
    m_komer->setObjectName(name);
    m_komer->setMinimumWidth(160);
    // The field stays hidden until loadScope has found that there are representatives to choose
    // from.
    m_komer->hide();
    // A new representative (an emptied field: all of them) offers his accounts anew.
    connect(m_komer, &FinCodeChoice::changed, this, [this] {
        // A locked representative is set by loadScope, which reloads the accounts itself, so a
        // reload here would be a second one.
        if (m_komerLocked)
            return;
        setMessage(QString());
        // The task is not awaited. A QCoro task starts at once and runs on after its handle is
        // dropped, and reloadKonta reports its own errors.
        reloadKonta();
    });
    return m_komer;
}

void FinPartnerAccountPage::refreshChoices()
{
    // Loading blocks the fields only on pages that ask for it. The account field also waits for
    // its own list, and a locked representative stays disabled throughout.
    const bool busy = m_choicesWaitWhileBusy && m_loading;
    if (m_konto)
        m_konto->setChoiceEnabled(!m_kontoLoading && !busy);
    if (m_komer)
        m_komer->setChoiceEnabled(!m_komerLocked && !busy);
}

QTableView* FinPartnerAccountPage::footer(QWidget* area, const QString& name)
{
    m_totalView = finFooterTable(area, m_table, &m_totalModel);
    m_totalView->setObjectName(name);
    return m_totalView;
}

ZuvFlowLayout* FinPartnerAccountPage::wrappingLine(QWidget* parent, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets the layout give the box more height when a narrow window wraps its
    // widgets onto further lines.
    wrapping.setHeightForWidth(true);
    box->setSizePolicy(wrapping);
    auto* flow = new ZuvFlowLayout(box, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    return flow;
}

// The line starts folded, with the order type filter as its first entry. The caller adds its own
// widgets to the returned layout.
ZuvFlowLayout* FinPartnerAccountPage::extraOptions(QWidget* parameters, QVBoxLayout* column, const QString& prefix, const QString& vnalGeometry)
{
    m_extraToggle = fin_report_parts::foldHeader(parameters, prefix + QStringLiteral("ExtraToggle"));
    connect(m_extraToggle, &QToolButton::clicked, this, [this] { setExtraOptionsOpen(!extraOptionsOpen()); });
    column->addWidget(m_extraToggle, 0, Qt::AlignLeft);
    ZuvFlowLayout* extra = wrappingLine(parameters, prefix + QStringLiteral("Extra"));
    m_extra = extra->parentWidget();
    extra->addWidget(new QLabel(QStringLiteral("Filter prema vrsti naloga:"), m_extra));
    QPushButton* vnalBox = vrstaNalogaButton(m_extra, &m_vnal, vnalGeometry);
    vnalBox->setObjectName(prefix + QStringLiteral("Vnal"));
    extra->addWidget(vnalBox);
    column->addWidget(m_extra);
    m_extra->hide();
    return extra;
}

bool FinPartnerAccountPage::extraOptionsOpen() const
{
    // isVisible would also be false while the page itself is not on screen; isHidden tells only
    // whether the line was folded.
    return m_extra && !m_extra->isHidden();
}

void FinPartnerAccountPage::setExtraOptionsOpen(bool open)
{
    if (!m_extra)
        return;
    m_extra->setVisible(open);
    fin_report_parts::showFold(m_extraToggle, open);
    extraOptionsShown(open);
}

// The table and footer are joined here, so m_table and m_show must exist already. The widgets
// above and below are optional, and a given frame takes the place of the parameters in
// finishBuild.
void FinPartnerAccountPage::finishPartnerPage(QWidget* parameters, QVBoxLayout* column, const QString& footerName, QWidget* above,
                                              QWidget* below, QWidget* frame)
{
    if (!m_showInToolbar) {
        auto* showRow = new QHBoxLayout;
        showRow->addWidget(m_show);
        showRow->addStretch(1);
        column->addLayout(showRow);
    }
    auto* area = new QWidget(this);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    if (above) {
        above->setParent(area);
        areaColumn->addWidget(above);
    }
    areaColumn->addWidget(m_table, 1);
    m_empty = new QLabel(QStringLiteral("Nema podataka za zadate uslove."), area);
    m_empty->setObjectName(QStringLiteral("finPartnerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    // The label has the same stretch as the table and showResultRows shows just one of them, so
    // the totals keep their place at the bottom.
    areaColumn->addWidget(m_empty, 1);
    areaColumn->addWidget(footer(area, footerName));
    if (below) {
        below->setParent(area);
        areaColumn->addWidget(below);
    }
    finishBuild(frame ? frame : parameters, area);
}

void FinPartnerAccountPage::showResultRows(bool any)
{
    m_table->setVisible(any);
    m_empty->setVisible(!any);
}

QCoro::Task<void> FinPartnerAccountPage::loadScope()
{
    QPointer<FinPartnerAccountPage> self(this);
    setLoading(true);
    try {
        // Both requests start before the first co_await, so they run side by side.
        QCoro::Task<FinInitInfo> init = m_api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        QCoro::Task<QList<FinCode>> reps = m_api.komercijalisti(m_session.firmId(), m_session.posGod, m_session.token);
        const FinInitInfo info = co_await std::move(init);
        const QList<FinCode> komercijalisti = co_await std::move(reps);
        // The page may be closed during a wait. The QPointer is then null, and no member may be
        // touched.
        if (!self)
            co_return;
        scopeRead(info);
        const FinKomercijalistiOffer offered = finKomercijalistiOffer(komercijalisti, info);
        m_komerLocked = offered.locked;
        // Not bound, the choice made stays while its representative is still listed.
        m_komer->offer(offered.codes, offered.locked ? offered.chosen : m_komer->code());
        m_komer->setVisible(!komercijalisti.isEmpty());
        refreshChoices();
        QCoro::Task<void> accounts = reloadKonta();
        co_await std::move(accounts);
        if (!self)
            co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    // This is reached after a failure too, so the page leaves its loading state and started()
    // still runs, with the error on display.
    m_started = true;
    setLoading(false);
    started();
}

QCoro::Task<void> FinPartnerAccountPage::reloadKonta()
{
    QPointer<FinPartnerAccountPage> self(this);
    // Read before the wait, so the request carries the representative chosen when it began. It is
    // sent only on pages limited to partner accounts.
    const QString komer = m_komer->code();
    m_kontoLoading = true;
    refreshChoices();
    try {
        QCoro::Task<QList<FinCode>> call = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, QString(), partnerAccountsOnly(), true,
                                                            partnerAccountsOnly() ? komer : QString());
        const QList<FinCode> konta = co_await std::move(call);
        if (!self)
            co_return;
        // A choice already made beats the preset, except with Always, which sets the preset again
        // on each reload. With Once the preset is cleared after the first successful load, so an
        // account the user empties later does not come back.
        QString chosen = m_konto->hasChoice() ? m_konto->code() : m_presetKonto;
        if (m_preset == Preset::Always && !m_presetKonto.isEmpty())
            chosen = m_presetKonto;
        if (m_preset == Preset::Once)
            m_presetKonto.clear();
        m_konto->offer(konta, chosen);
        m_kontoLoading = false;
        refreshChoices();
        accountsReloaded();
    } catch (const std::exception& e) {
        // After a failure the field is released again. The preset has not been used up, so the
        // next reload can still apply it.
        if (self) {
            m_kontoLoading = false;
            refreshChoices();
            setMessage(errorText(e));
        }
    }
}

} // namespace zuv
