/*
 * Lets the user edit one box's text filter, statuses and period, and hands the outcome to a
 * waiting coroutine. Enter in a text field and the search button take the same path: submit()
 * checks the input, and a result it returns goes to onResult. The dialog's handlers store their
 * answer in a shared object before they close the dialog, and the coroutine reads it once the
 * dialog has ended. Date changes go through setFrom, setTo and setMonth, which update the stored
 * dates and then redraw the buttons.
 */
#include "zeva/zeva_search_dialog.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_month_range_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_row.h"
#include "zeva/zeva_tabs_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

// Fields holding only spaces count as empty; submit() relies on this to refuse a search with no
// criteria.
bool ZevaTableFilter::isActive() const
{
    return !broj.trimmed().isEmpty() || !partner.trimmed().isEmpty() || !pib.trimmed().isEmpty();
}

// Blank fields are left out, so an inactive filter gives an empty text.
QString ZevaTableFilter::summary(const ZevaTabDef& tab) const
{
    QStringList parts;
    if (!broj.trimmed().isEmpty())
        parts.append(tab.brojLabel + QStringLiteral(": ") + broj.trimmed());
    if (!partner.trimmed().isEmpty())
        parts.append(tab.partnerLabel + QStringLiteral(": ") + partner.trimmed());
    if (!pib.trimmed().isEmpty())
        parts.append(QStringLiteral("PIB: ") + pib.trimmed());
    return parts.join(QStringLiteral(", "));
}

ZevaSearchForm::ZevaSearchForm(const ZevaTabDef& tab, const ZevaTableFilter& filter, const QStringList& statuses,
                               std::optional<QDate> from, std::optional<QDate> to, QWidget* parent)
    : QWidget(parent)
    , m_fromDate(from)
    , m_toDate(to)
{
    setObjectName(QStringLiteral("ZevaSearchForm"));
    setMaximumWidth(640);
    auto* v = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Može se uneti samo deo teksta. Pretraga ne razlikuje velika i mala slova."));
    hint->setObjectName(QStringLiteral("zevaSearchHint"));
    hint->setStyleSheet(QStringLiteral("color: #616161;"));
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    hint->setWordWrap(true);
    v->addWidget(hint);
    auto* form = new QFormLayout;
    m_broj = new QLineEdit(filter.broj);
    m_partner = new QLineEdit(filter.partner);
    m_pib = new QLineEdit(filter.pib);
    form->addRow(tab.brojLabel, m_broj);
    form->addRow(tab.partnerLabel, m_partner);
    form->addRow(QStringLiteral("PIB"), m_pib);
    v->addLayout(form);
    // When submit() returns nothing, the form stays open with the reason shown. onResult is tested
    // as well, because calling an empty std::function throws.
    for (QLineEdit* e : {m_broj, m_partner, m_pib})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (const auto r = submit(); r && onResult)
                onResult(*r);
        });
    auto* group = new QGroupBox(QStringLiteral("Status:"));
    auto* grid = new QGridLayout(group);
    const QStringList& all = zevaStatusTexts();
    // The boxes fill rows of three, so index 4 lands in row 1, column 1. A box's text is also its
    // key for statusBox() and submit(), and a passed status that the register does not list gets
    // no box and drops out of the result.
    for (int i = 0; i < all.size(); ++i) {
        auto* box = new QCheckBox(all[i]);
        box->setChecked(statuses.contains(all[i]));
        grid->addWidget(box, i / 3, i % 3);
        m_statuses.append(box);
    }
    v->addWidget(group);
    auto* period = new QHBoxLayout;
    m_allDates = new QCheckBox(QStringLiteral("Svi datumi"));
    // Set before the signal is connected: ticking the box emits toggled, and the handler uses
    // m_error and the date buttons, which do not exist yet. A period with just one end also starts
    // as all dates.
    m_allDates->setChecked(!(from && to));
    connect(m_allDates, &QCheckBox::toggled, this, [this] {
        m_error->clear();
        redrawDates();
    });
    period->addWidget(m_allDates);
    period->addWidget(new QLabel(QStringLiteral("Period:")));
    period->addStretch(1);
    v->addLayout(period);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Od")));
    m_from = new QPushButton;
    connect(m_from, &QPushButton::clicked, this, [this] { pickDate(true); });
    dates->addWidget(m_from, 1);
    dates->addWidget(new QLabel(QStringLiteral("Do")));
    m_to = new QPushButton;
    connect(m_to, &QPushButton::clicked, this, [this] { pickDate(false); });
    dates->addWidget(m_to, 1);
    v->addLayout(dates);
    auto* month = new QPushButton(zuvIcon(ZuvIcon::Calendar), QStringLiteral("Odaberi mesec"));
    month->setObjectName(QStringLiteral("zevaSearchMonth"));
    connect(month, &QPushButton::clicked, this, [this] { selectMonth(); });
    v->addWidget(month, 0, Qt::AlignLeft);
    m_error = new QLabel;
    m_error->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_error->setWordWrap(true);
    v->addWidget(m_error);
    // Must come after m_allDates and both date buttons are created, since it reads the one and
    // writes to the others.
    redrawDates();
    // The number takes the keys when the dialog shows.
    zuvSetInitialFocus(m_broj);
}

// The match is exact, letter case included; an unknown status gives a null pointer.
QCheckBox* ZevaSearchForm::statusBox(const QString& status) const
{
    for (QCheckBox* b : m_statuses)
        if (b->text() == status)
            return b;
    return nullptr;
}

QString ZevaSearchForm::errorText() const
{
    return m_error->text();
}

// A missing date leaves its button without a caption. Ticking all dates only disables the buttons;
// the stored dates survive and apply again when it is unticked.
void ZevaSearchForm::redrawDates()
{
    const auto shown = [](const std::optional<QDate>& d) { return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    m_from->setText(shown(m_fromDate));
    m_to->setText(shown(m_toDate));
    m_from->setEnabled(!m_allDates->isChecked());
    m_to->setEnabled(!m_allDates->isChecked());
}

// Keeps the period in order by moving the other end along: with an end of 10.03, choosing 15.03 as
// the start sets both to 15.03. An end that is missing stays missing, and submit() then asks for
// it.
void ZevaSearchForm::setFrom(const QDate& date)
{
    // If the box was ticked, this already runs the toggled handler, which redraws the old dates;
    // the redraw at the end is still needed.
    m_allDates->setChecked(false);
    m_fromDate = date;
    if (m_toDate && *m_toDate < date)
        m_toDate = date;
    m_error->clear();
    redrawDates();
}

// The mirror of setFrom: with a start of 10.03, choosing 05.03 as the end sets both to 05.03.
void ZevaSearchForm::setTo(const QDate& date)
{
    m_allDates->setChecked(false);
    m_toDate = date;
    if (m_fromDate && *m_fromDate > date)
        m_fromDate = date;
    m_error->clear();
    redrawDates();
}

// Takes both ends as given, without ordering them; submit() refuses a reversed pair.
void ZevaSearchForm::setMonth(const QDate& from, const QDate& to)
{
    m_allDates->setChecked(false);
    m_fromDate = from;
    m_toDate = to;
    m_error->clear();
    redrawDates();
}

QCoro::Task<void> ZevaSearchForm::pickDate(bool from)
{
    // The form can be destroyed while the picker is open, so the members may be touched after the
    // wait only if this guarded pointer is still set.
    QPointer<ZevaSearchForm> self(this);
    // The picker opens at the date being edited, else at the other end of the period, else at
    // today.
    const QDate start = from ? m_fromDate.value_or(m_toDate.value_or(QDate::currentDate()))
                             : m_toDate.value_or(m_fromDate.value_or(QDate::currentDate()));
    ZuvDatePickerDialog::Options options;
    options.initialDate = start;
    options.firstDate = QDate(2020, 1, 1);
    options.lastDate = QDate(2035, 1, 1);
    const auto picked = co_await showZuvDatePicker(this, options);
    if (!self || !picked)
        co_return;
    from ? setFrom(*picked) : setTo(*picked);
}

QCoro::Task<void> ZevaSearchForm::selectMonth()
{
    QPointer<ZevaSearchForm> self(this);
    const auto month = co_await showMonthRangePickerDialog(this, QDate::currentDate());
    if (self && month)
        setMonth(month->from(), month->to());
}

// The checks run from the period to the criteria as a whole, and the first that fails sets the
// error line. Nothing is stored in the form, so it can be called again after a correction.
std::optional<ZevaSearchResult> ZevaSearchForm::submit()
{
    ZevaSearchResult r;
    r.filter = {m_broj->text().trimmed(), m_partner->text().trimmed(), m_pib->text().trimmed()};
    for (QCheckBox* b : std::as_const(m_statuses))
        if (b->isChecked())
            r.statuses.append(b->text());
    const bool all = m_allDates->isChecked();
    // Has to precede the comparison below, which dereferences both dates.
    if (!all && (!m_fromDate || !m_toDate)) {
        m_error->setText(QStringLiteral("Za period unesite i datum od i datum do, ili uključite Sve datume."));
        return std::nullopt;
    }
    if (!all && *m_fromDate > *m_toDate) {
        m_error->setText(QStringLiteral("Datum od ne može biti posle datuma do."));
        return std::nullopt;
    }
    // A complete period is a criterion by itself, so an otherwise empty form is refused only when
    // all dates are ticked.
    if (!r.filter.isActive() && r.statuses.isEmpty() && all) {
        m_error->setText(QStringLiteral("Unesite makar jedan podatak za pretragu ili filter."));
        return std::nullopt;
    }
    // With all dates ticked, the result carries no period even if the form still holds dates.
    if (!all) {
        r.from = m_fromDate;
        r.to = m_toDate;
    }
    return r;
}

// The arguments are taken by value because the coroutine outlives the call that started it, and
// references to a caller's temporaries could dangle across the wait.
QCoro::Task<std::optional<ZevaSearchResult>> showZevaSearchDialog(QWidget* context, ZevaTabDef tab, ZevaTableFilter filter,
                                                                  QStringList statuses, std::optional<QDate> from, std::optional<QDate> to)
{
    // Shared by this coroutine and the button handlers, and empty until one of them stores an
    // answer; leaving the dialog therefore returns none.
    auto result = std::make_shared<std::optional<ZevaSearchResult>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [tab, filter, statuses, from, to, result](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Pretraga / Filter - ") + tab.title);
        auto* form = new ZevaSearchForm(tab, filter, statuses, from, to);
        // The answer is stored before the dialog closes, because closing is what lets the waiting
        // coroutine go on to read it.
        form->onResult = [dialog, result](const ZevaSearchResult& r) {
            *result = r;
            dialog->closeWith(true);
        };
        // At most 640 wide and 78 % of the screen's height; a longer form scrolls.
        dialog->setContent(zuvCappedScrollingContent(form, ZuvDialogSizeRule{.maxWidth = 640, .heightShare = 0.78}));
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        QPushButton* clear = dialog->addAction(QStringLiteral("Poništi filter"));
        // Skips submit(), which would refuse empty criteria. The stored value is an empty result
        // rather than none, so the caller can tell clearing the filter from leaving the dialog.
        QObject::connect(clear, &QPushButton::clicked, dialog, [dialog, result] {
            *result = ZevaSearchResult{};
            dialog->closeWith(true);
        });
        QPushButton* search = dialog->addAction(QStringLiteral("Pretraga"), ZuvConfirmDialog::ActionStyle::Filled);
        search->setIcon(zuvIcon(ZuvIcon::Search, Qt::white));
        QObject::connect(search, &QPushButton::clicked, form, [form] {
            if (const auto r = form->submit(); r && form->onResult)
                form->onResult(*r);
        });
        dialog->setKeyboardActions(true);
        return dialog;
    });
    // The value the dialog closes with is not used; the wait only marks the point from which the
    // shared answer is final.
    co_await zuvDialogResult(surface);
    co_return *result;
}

} // namespace zuv
