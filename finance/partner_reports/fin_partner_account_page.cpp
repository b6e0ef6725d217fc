#include "finance/partner_reports/fin_partner_account_page.h"

#include "finance/partner_reports/fin_partner_page_parts.h"
#include "finance/reports/fin_report_page_parts.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QLabel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTableView>
#include <QToolButton>

namespace zuv {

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
    m_konto = new QComboBox(parent);
    m_konto->setObjectName(name);
    m_konto->setMinimumWidth(260);
    connect(m_konto, &QComboBox::currentIndexChanged, this, [this] { setMessage(QString()); });
    return finLabelled(QStringLiteral("Konto"), m_konto, parent);
}

QWidget* FinPartnerAccountPage::komerField(QWidget* parent, const QString& name)
{
    m_komer = new QComboBox(parent);
    m_komer->setObjectName(name);
    m_komerBox = finLabelled(QStringLiteral("Komercijalista"), m_komer, parent);
    m_komerBox->hide();
    connect(m_komer, &QComboBox::activated, this, [this] {
        if (m_komerLocked)
            return;
        setMessage(QString());
        reloadKonta();
    });
    return m_komerBox;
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
    wrapping.setHeightForWidth(true);
    box->setSizePolicy(wrapping);
    auto* flow = new ZuvFlowLayout(box, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    return flow;
}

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
        QCoro::Task<FinInitInfo> init = m_api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        QCoro::Task<QList<FinCode>> reps = m_api.komercijalisti(m_session.firmId(), m_session.posGod, m_session.token);
        const FinInitInfo info = co_await std::move(init);
        const QList<FinCode> komercijalisti = co_await std::move(reps);
        if (!self)
            co_return;
        scopeRead(info);
        m_komerLocked = finFillKomercijalisti(m_komer, komercijalisti, info);
        m_komerBox->setVisible(!komercijalisti.isEmpty());
        QCoro::Task<void> accounts = reloadKonta();
        co_await std::move(accounts);
        if (!self)
            co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    m_started = true;
    setLoading(false);
    started();
}

QCoro::Task<void> FinPartnerAccountPage::reloadKonta()
{
    QPointer<FinPartnerAccountPage> self(this);
    const QString komer = m_komer->currentData().toString();
    try {
        QCoro::Task<QList<FinCode>> call = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, QString(), partnerAccountsOnly(), true,
                                                            partnerAccountsOnly() ? komer : QString());
        const QList<FinCode> konta = co_await std::move(call);
        if (!self)
            co_return;
        QString chosen = m_konto->currentIndex() >= 0 ? m_konto->currentData().toString() : m_presetKonto;
        if (m_preset == Preset::Always && !m_presetKonto.isEmpty())
            chosen = m_presetKonto;
        if (m_preset == Preset::Once)
            m_presetKonto.clear();
        finFillKonta(m_konto, konta, chosen);
        accountsReloaded();
    } catch (const std::exception& e) {
        if (self)
            setMessage(errorText(e));
    }
}

} // namespace zuv
