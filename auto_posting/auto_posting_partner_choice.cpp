/*
 * Asks the operator which of several partners a document belongs to and carries the answer into
 * that document's identity. choosePostingPartner opens the dialog and waits as a coroutine for its
 * finished signal; activating a table row stores the partner's code and accepts, while cancelling
 * gives no code. The dialog keeps one table and one document card for its whole life, and only the
 * layout around them is rebuilt when the width crosses a limit. The last two functions share the
 * key format by which the caller's hash of choices is read.
 */
#include "auto_posting/auto_posting_partner_choice.h"

#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "erac/register/erac_row.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_config.h"

#include <QBoxLayout>
#include <QCoro/QCoroSignal>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// A partner field under its upper-case name, else the lower-case one; codes keep their blanks.
QString partnerField(const ZuvValue& partner, const char16_t* upper, const char16_t* lower)
{
    // The lower-case name is read only when the upper-case one gives nil, so an upper-case field
    // that holds an empty string still wins.
    const ZuvValue& value = apGet(partner, upper);
    return value.isNil() ? Engine::s(apGet(partner, lower)) : Engine::s(value);
}

// The list row's own value, else the source row's under its upper- or lower-case name.
QString documentValue(const QVariantMap& row, const char* own, const char* upper, const char* lower)
{
    // Each source is tried only while the value is empty after trimming, so blanks fall through as
    // well. A row with partner "" and a raw NAZIV "Dobavljač d.o.o." gives the raw name.
    QString value = row.value(QLatin1String(own)).toString().trimmed();
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    // A null name skips that step; the "source" value is read this way, from the list row alone.
    if (value.isEmpty() && upper)
        value = raw.value(QLatin1String(upper)).toString().trimmed();
    if (value.isEmpty() && lower)
        value = raw.value(QLatin1String(lower)).toString().trimmed();
    return value;
}

// Dialog width from which the table and the card stand side by side: 900 does, 899 stacks them.
constexpr int kWideEnough = 900;
constexpr int kContextWidth = 300;

} // namespace

QWidget* postingPartnerDocumentContext(const QVariantMap& row, QWidget* parent)
{
    // Made without a parent, because setWidget() below hands the card to the scroll area, which
    // then owns it.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("postingPartnerDocumentContext"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    auto* heading = new QLabel(QStringLiteral("Račun koji se knjiži"), card);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    // Held apart so that an empty date skips formatDate() and ends up as the dash.
    const QString date = documentValue(row, "date", "DATIZD", "datizd");
    const std::pair<const char*, QString> values[] = {
        {"Broj računa", documentValue(row, "document", "BRDOK", "brdok")},
        {"Datum", date.isEmpty() ? QString() : EracRow::formatDate(date)},
        {"Partner sa računa", documentValue(row, "partner", "NAZIV", "naziv")},
        {"PIB/JBKJS", documentValue(row, "pib", "PIB", "pib")},
        {"Izvor", documentValue(row, "source", nullptr, nullptr)}};
    for (const auto& [label, value] : values) {
        auto* name = new QLabel(QString::fromUtf8(label), card);
        name->setFont(bold);
        auto* shown = new QLabel(value.isEmpty() ? QStringLiteral("—") : value, card);
        // The label is part of the object name, so a changed label also changes the name the value
        // is found by.
        shown->setObjectName(QStringLiteral("postingPartnerContext_") + QString::fromUtf8(label));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        shown->setWordWrap(true);
        form->addRow(name, shown);
    }
    layout->addLayout(form);
    layout->addStretch(1);
    // The card scrolls when the dialog is too small for it.
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("postingPartnerDocumentScroll"));
    // The card follows the width of the scroll area, so long values wrap; with the sideways bar
    // off they could not be reached otherwise.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(card);
    return scroll;
}

PostingPartnerChoiceDialog::PostingPartnerChoiceDialog(ZuvList matches, const QString& identity, const QVariantMap& row,
                                                       QWidget* parent)
    : QDialog(parent)
    , m_matches(std::move(matches))
{
    setObjectName(QStringLiteral("postingPartnerChoice"));
    setWindowTitle(QStringLiteral("Izaberite partnera — PIB/JBKJS ") + identity);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("postingPartnerChoiceTable"));
    m_context = postingPartnerDocumentContext(row, this);
    auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
    // Push buttons in a dialog are auto-default by Qt's rule, and Enter, which here picks a
    // partner, could press this one.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    QPointer<PostingPartnerChoiceDialog> self(this);
    ZuvTableConfig config;
    config.rowActions = {};
    config.columns = {autoPostingColumn("sifra", "Šifra", 90), autoPostingColumn("naziv", "Naziv partnera", 420),
                      autoPostingColumn("pib", "PIB", 130)};
    ZuvTableParams params;
    params.editable = false;
    // The row index is used as an index into m_matches, which holds because the rows are appended
    // below in the same order.
    params.onActivate = [self](int index) {
        if (!self || index < 0 || size_t(index) >= self->m_matches.size())
            return;
        // Taken from the match and not from the shown row, whose code is trimmed: "   12" must
        // stay "   12". It is set before accept(), since the waiting caller reads it once the
        // dialog has finished.
        self->m_chosen = partnerField(self->m_matches[size_t(index)], u"SIFRA", u"sifra");
        self->accept();
    };
    QList<ZuvTableRow> rows;
    for (const ZuvValue& partner : m_matches)
        rows.append(ZuvTableRow(QVariantMap{{QStringLiteral("sifra"), partnerField(partner, u"SIFRA", u"sifra").trimmed()},
                                            {QStringLiteral("naziv"), partnerField(partner, u"NAZIV", u"naziv").trimmed()},
                                            {QStringLiteral("pib"), partnerField(partner, u"PIB", u"pib").trimmed()}}));
    m_table->build(std::move(rows), std::move(config), std::move(params));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    // An empty placeholder at index 0. arrange() takes out whatever stands there, and without it
    // the first call would remove the button row.
    outer->addLayout(new QHBoxLayout, 1);
    outer->addLayout(buttons);
    resize(1080, 420 + cancel->sizeHint().height() + outer->spacing() + outer->contentsMargins().top()
                     + outer->contentsMargins().bottom());
    // Puts the table and the card into a layout for the first time; at 1080 wide this gives the
    // side-by-side form.
    arrange();
    m_table->setFocus();
}

void PostingPartnerChoiceDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Rebuilds only when the limit is crossed, not at every step of a drag.
    if ((width() >= kWideEnough) != m_wide)
        arrange();
}

// Wide: the partners at the left and the document at the right, 300 wide. Narrow: the document
// above, the partners below with two thirds of the height.
void PostingPartnerChoiceDialog::arrange()
{
    m_wide = width() >= kWideEnough;
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // takeAt() passes ownership of the item to this code. Deleting layout items leaves their
    // widgets alive, so the table and the card can go into the new layout.
    QLayoutItem* old = outer->takeAt(0);
    if (old && old->layout()) {
        while (old->layout()->count() > 0)
            delete old->layout()->takeAt(0);
    }
    delete old;
    QBoxLayout* content = m_wide ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    if (m_wide) {
        m_context->setFixedWidth(kContextWidth);
        m_context->setMaximumHeight(QWIDGETSIZE_MAX);
        content->addWidget(m_table, 1);
        content->addWidget(m_context);
    } else {
        // setFixedWidth() had set both the minimum and the maximum to 300, so both have to be
        // lifted here.
        m_context->setMinimumWidth(0);
        m_context->setMaximumWidth(QWIDGETSIZE_MAX);
        content->addWidget(m_context, 1);
        content->addWidget(m_table, 2);
    }
    outer->insertLayout(0, content, 1);
}

QCoro::Task<std::optional<QString>> choosePostingPartner(QWidget* parent, ZuvList matches, QString identity, QVariantMap row)
{
    // The parent owns the dialog and may delete it during the wait, hence the guarded pointer and
    // the second test after co_await.
    QPointer<PostingPartnerChoiceDialog> dialog = new PostingPartnerChoiceDialog(std::move(matches), identity, row, parent);
    dialog->setModal(true);
    dialog->open();
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> chosen;
    if (dialog) {
        // An accepted partner whose code is empty counts as no choice.
        if (answer == QDialog::Accepted && !dialog->chosen().isEmpty())
            chosen = dialog->chosen();
        dialog->deleteLater();
    }
    co_return chosen;
}

QString postingPartnerChoiceKey(const QVariantMap& row)
{
    // Source "SEF", eserv "M" and id "90030002" give "SEF|M|90030002". A missing field leaves its
    // place empty between the bars.
    return row.value(QStringLiteral("source")).toString() + u'|' + row.value(QStringLiteral("eserv")).toString() + u'|'
        + row.value(QStringLiteral("id")).toString();
}

void addPostingPartnerChoice(ZuvRecord& identity, const QHash<QString, QString>& choices, const QVariantMap& row)
{
    // Without an entry for the key the identity stays untouched, so no empty code is ever written
    // by a failed lookup.
    const auto chosen = choices.constFind(postingPartnerChoiceKey(row));
    if (chosen != choices.constEnd())
        identity->set(QStringLiteral("selected_partner_code"), *chosen);
}

} // namespace zuv
