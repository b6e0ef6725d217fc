#include "mail/dialogs/email_fiscal_review.h"

#include "fiscal/buyer_identity/fiscal_buyer_identity.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_fiscal_links.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_elided_combo_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zuv::mail {

namespace {

enum Column { Accept, Number, Date, Buyer, Pib, Jbkjs, Target, Year, Detail, Columns };

QJsonObject receiptOf(const QVariantMap& item)
{
    return QJsonDocument::fromJson(item.value(QStringLiteral("document_json")).toString().toUtf8()).object();
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

} // namespace

QString emailReviewDate(const QJsonObject& receipt)
{
    const std::optional<QDateTime> moment = emailReceiptMoment(receipt);
    if (!moment)
        return QStringLiteral("Neispravan datum");
    const QDateTime shown = moment->timeSpec() == Qt::OffsetFromUTC || moment->timeSpec() == Qt::UTC ? moment->toUTC() : *moment;
    return shown.date().toString(QStringLiteral("dd.MM.yyyy."));
}

EmailFiscalReviewForm::EmailFiscalReviewForm(AppSession session, QList<QVariantMap> items)
    : m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    m_intro = new QLabel(QStringLiteral("Proverite izvorni ID kupca i datum. Označite „Prihvati“ za upis u poslovnu godinu %1. "
                                        "Izvorni datum i identifikacija ostaju sačuvani.")
                             .arg(m_session.posGod));
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);
    m_table = new QTableWidget(0, Columns);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Prihvati"), QStringLiteral("Broj računa"), QStringLiteral("Izvorni datum"),
                                        QStringLiteral("Izvorna identifikacija kupca"), QStringLiteral("PIB"), QStringLiteral("JBKJS"),
                                        QStringLiteral("Odredišna firma"), QStringLiteral("Godina prijema"), QStringLiteral("Razlog / kontrola")});
    const int widths[] = {75, 225, 155, 215, 110, 85, 300, 115, 430};
    for (int c = 0; c < Columns; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);

    m_showing = true;
    for (const QVariantMap& item : items) {
        const QJsonObject receipt = receiptOf(item);
        const FiscalBuyerIdentity identity = FiscalBuyerIdentity::read(receipt);
        const bool isPib = emailBuyerIsPib(identity);
        Row row;
        row.id = item.value(QStringLiteral("id")).toLongLong();
        row.firms = emailTargetFirms(m_session, QStringLiteral("x"), isPib ? std::optional<QString>(identity.pib) : std::nullopt);
        row.decision.year = m_session.posGod;
        const QString own = item.value(QStringLiteral("firm_id")).toString();
        if (isPib && row.firms.size() == 1) {
            row.decision.firmId = row.firms.front().firmId;
        } else {
            for (const AppFirmAccess& f : row.firms)
                if (!own.isEmpty() && f.firmId == own)
                    row.decision.firmId = own;
        }
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        auto* box = new QTableWidgetItem;
        m_table->setItem(r, Accept, box);
        m_table->setItem(r, Number, cell(item.value(QStringLiteral("document_number")).toString()));
        m_table->setItem(r, Date, cell(emailReviewDate(receipt)));
        m_table->setItem(r, Buyer, cell(identity.raw.isEmpty() ? QStringLiteral("Nema identifikacije kupca") : identity.raw));
        m_table->setItem(r, Pib, cell(isPib ? identity.pib : QString()));
        m_table->setItem(r, Jbkjs, cell(identity.jbkjs));
        m_table->setItem(r, Year, cell(m_session.posGod));
        m_table->setItem(r, Detail, cell(item.value(QStringLiteral("detail")).toString()));
        // A long firm is cut with an ellipsis in the closed list; the open list shows it whole.
        auto* firms = new ZuvElidedComboBox;
        firms->setPlaceholderText(QStringLiteral("Izaberite firmu"));
        firms->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        firms->setMinimumContentsLength(20);
        for (const AppFirmAccess& f : row.firms)
            firms->addItem(f.firmId + QStringLiteral(" — ") + f.naziv + QStringLiteral(" (") + f.pib + u')', f.firmId);
        firms->setCurrentIndex(firms->findData(row.decision.firmId));
        m_table->setCellWidget(r, Target, firms);
        m_rows.append(row);
        connect(firms, &QComboBox::activated, this, [this, firms](int index) {
            for (int i = 0; i < m_table->rowCount(); ++i)
                if (m_table->cellWidget(i, Target) == firms)
                    chooseFirm(i, firms->itemData(index).toString());
        });
    }
    m_showing = false;
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_showing || item->column() != Accept)
            return;
        Row& row = m_rows[item->row()];
        row.decision.accepted = row.hasFirm() && item->checkState() == Qt::Checked;
        refresh();
    });
    connect(m_table, &QTableWidget::cellClicked, this, [this](int r, int column) {
        if (column != Accept && column != Target)
            toggle(r);
    });

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Odustani"));
    m_accept = new QPushButton;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &EmailFiscalReviewForm::cancelled);
    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (!result().isEmpty())
            emit accepted();
    });
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(0, Number);
    refresh();
}

void EmailFiscalReviewForm::chooseFirm(int row, const QString& firmId)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].decision.firmId = firmId;
    // Another firm is a new decision: it waits for its own acceptance.
    m_rows[row].decision.accepted = false;
    if (auto* firms = qobject_cast<QComboBox*>(m_table->cellWidget(row, Target)))
        firms->setCurrentIndex(firms->findData(firmId));
    refresh();
}

void EmailFiscalReviewForm::toggle(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].hasFirm())
        return;
    m_rows[row].decision.accepted = !m_rows[row].decision.accepted;
    refresh();
}

EmailFiscalDecisions EmailFiscalReviewForm::result() const
{
    EmailFiscalDecisions out;
    for (const Row& row : m_rows)
        if (row.decision.accepted && row.hasFirm())
            out.append({row.id, row.decision});
    return out;
}

void EmailFiscalReviewForm::refresh()
{
    m_showing = true;
    for (int r = 0; r < m_rows.size(); ++r) {
        QTableWidgetItem* box = m_table->item(r, Accept);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        if (m_rows[r].hasFirm())
            flags |= Qt::ItemIsEnabled;
        box->setFlags(flags);
        box->setCheckState(m_rows[r].decision.accepted ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
    const qsizetype n = result().size();
    m_accept->setText(QStringLiteral("Prihvati označene (%1)").arg(n));
    m_accept->setEnabled(n > 0);
}

bool EmailFiscalReviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        toggle(m_table->currentRow());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EmailFiscalReviewForm::keyPressEvent(QKeyEvent* event)
{
    if (!pressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

QSize EmailFiscalReviewForm::sizeHint() const
{
    return {1350, std::max(minimumHeight(), QWidget::sizeHint().height())};
}

QCoro::Task<std::optional<EmailFiscalDecisions>> showEmailFiscalReview(QWidget* context, AppSession session, QList<QVariantMap> items)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    auto decisions = std::make_shared<std::optional<EmailFiscalDecisions>>();
    const int height = context && context->window() ? context->window()->height() * 65 / 100 : 600;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [session, items, decisions, height](ZuvDialogSurface* surface) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Fiskalni računi — izbor firme i poslovne godine"));
            auto* form = new EmailFiscalReviewForm(session, items);
            form->setMinimumHeight(height);
            dialog->setContent(form);
            dialog->setMaximumDialogWidth(1400);
            QObject::connect(form, &EmailFiscalReviewForm::cancelled, surface, [surface] { surface->finish(); });
            QObject::connect(form, &EmailFiscalReviewForm::accepted, surface, [surface, form, decisions] {
                *decisions = form->result();
                surface->finish(true);
            });
            dialog->setOnEscape([form] { emit form->cancelled(); });
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
    co_return *decisions;
}

} // namespace zuv::mail
