/*
 * Builds the first page of the note's form and adds the behaviour its plain widgets lack. Text
 * boxes are registered by key in a shared field store, through which the date refresh reads and
 * sets them. Date and time boxes are read-only and filled from pickers, opened by their icon or by
 * an event filter; unit combos can stand for a value outside their list; and three dispatch
 * date-times are computed as a chain. The page has to be built before the rest is used, since the
 * widgets and keys don't exist until then.
 */
#include "zeva/zeva_editor_basic_tab.h"

#include "ui/widgets/zuv_design_font.h"
#include "zeva/zeva_editor_attachments.h"
#include "zeva/zeva_editor_fields.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace zuv {

namespace {

// Both formats serve for writing a field and for parsing it back, so a change here applies to both
// directions at once. A text in another format parses as invalid and counts as no value.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm");
// In seconds: 15 * 60 = 900, the unit addSecs takes.
constexpr int kProposalStepSecs = 15 * 60;

// A framed section of the tab, as on the editor's other tabs, its rows in a form of their own.
QFormLayout* addSection(QVBoxLayout* column, const QString& title)
{
    // The form installs itself as the box's layout, so its parentWidget() is this group box; build
    // relies on that when it hands the section to the field store.
    auto* box = new QGroupBox(title);
    box->setObjectName(QStringLiteral("zevaBasicSection"));
    column->addWidget(box);
    return new QFormLayout(box);
}

} // namespace

// The fields and attachments are kept as references, so both must outlive this object.
// proposeNumber must hold a callable, since the button calls it without a check.
ZevaEditorBasicTab::ZevaEditorBasicTab(ZevaEditorFields& fields, ZevaEditorAttachments& attachments, std::function<void()> proposeNumber,
                                       QObject* parent)
    : QObject(parent)
    , m_fields(fields)
    , m_attachments(attachments)
    , m_proposeNumber(std::move(proposeNumber))
{
}

// Read-only keeps typed text out, so the content is either set by code or comes from a picker in
// the expected format. The hash records the kind of picker and also marks the field as one the
// event filter handles.
void ZevaEditorBasicTab::makePicked(QLineEdit* edit, bool date)
{
    edit->setReadOnly(true);
    QAction* open = edit->addAction(zuvIcon(date ? ZuvIcon::Calendar : ZuvIcon::Schedule), QLineEdit::TrailingPosition);
    connect(open, &QAction::triggered, this, [this, edit, date] { pick(edit, date); });
    m_picked.insert(edit, date);
    edit->installEventFilter(this);
}

bool ZevaEditorBasicTab::eventFilter(QObject* watched, QEvent* event)
{
    const auto found = m_picked.constFind(watched);
    // Objects that makePicked didn't register pass through untouched. Registered ones were
    // inserted as QLineEdit, which is what makes the static cast below valid.
    if (found == m_picked.cend())
        return QObject::eventFilter(watched, event);
    auto* edit = static_cast<QLineEdit*>(watched);
    // Opens on release rather than press, and only for the left button, so a right click keeps its
    // usual effect. Returning true ends the event here, before the line edit handles it.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && edit->isEnabled()) {
        pick(edit, found.value());
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Modifiers must match exactly: Alt+F4 or Ctrl+Space doesn't open the picker and goes on
        // to normal handling, and Down needs Alt.
        const bool opens = (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)
                           || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)
                           || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier);
        if (opens) {
            pick(edit, found.value());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// A coroutine: it runs up to the picker, gives control back to the event loop and resumes when the
// picker closes. Callers drop the returned task, as nothing waits for the result. The field is
// passed by value as a QPointer because it may be destroyed while the picker is open.
QCoro::Task<void> ZevaEditorBasicTab::pick(QPointer<QLineEdit> edit, bool date)
{
    if (!edit)
        co_return;
    if (date) {
        ZuvDatePickerDialog::Options options;
        const QDate shown = QDate::fromString(edit->text().trimmed(), kDateFormat);
        // The picker starts at the date in the field; an empty or unreadable text falls back to
        // today.
        options.initialDate = shown.isValid() ? shown : QDate::currentDate();
        options.firstDate = QDate(2020, 1, 1);
        options.lastDate = QDate(2035, 1, 1);
        const std::optional<QDate> picked = co_await showZuvDatePicker(edit, options);
        // Two separate cases leave without writing: the field has gone in the meantime, or the
        // picker returned no value.
        if (edit && picked)
            edit->setText(picked->toString(kDateFormat));
        co_return;
    }
    const QTime shown = QTime::fromString(edit->text().trimmed(), kTimeFormat);
    // As with dates, the field's own time is the starting point, and the current time stands in
    // when it can't be parsed.
    const std::optional<QTime> picked = co_await showZuvTimePicker(edit, shown.isValid() ? shown : QTime::currentTime());
    if (edit && picked)
        edit->setText(picked->toString(kTimeFormat));
}

// The keys double as object names and as keys in the field store, so they must match the ones
// refreshDispatchDateTimes uses. The date field is returned so that the caller can give it a first
// value.
QLineEdit* ZevaEditorBasicTab::addDateTimeRow(QFormLayout* form, const QString& dateKey, const QString& timeKey, const QString& label)
{
    auto* row = new QHBoxLayout;
    auto* date = new QLineEdit;
    date->setObjectName(dateKey);
    date->setPlaceholderText(QStringLiteral("DD.MM.GGGG"));
    m_fields.insert(dateKey, date);
    makePicked(date, true);
    row->addWidget(date, 1);
    if (!timeKey.isEmpty()) {
        row->addWidget(new QLabel(QStringLiteral("Vreme *")));
        auto* time = new QLineEdit;
        time->setObjectName(timeKey);
        time->setPlaceholderText(QStringLiteral("SS:MM"));
        time->setFixedWidth(125);
        makePicked(time, false);
        m_fields.insert(timeKey, time);
        row->addWidget(time);
    }
    form->addRow(label + QStringLiteral(" *"), row);
    return date;
}

// The combo is kept in its own map, while the amount beside it goes to the field store as ordinary
// text starting at "0.000". The unit is therefore read through unitValue and not through the
// store.
QComboBox* ZevaEditorBasicTab::addUnitCombo(QFormLayout* form, const QString& key, const QStringList& units, const QString& label,
                                    const QString& amountKey, const QString& amountLabel)
{
    auto* row = new QHBoxLayout;
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    combo->addItems(units);
    combo->setFixedWidth(260);
    // A choice of the user replaces a unit kept from a draft that the list does not hold.
    connect(combo, &QComboBox::activated, this, [this, key] { m_keptUnits.remove(key); });
    m_unitCombos.insert(key, combo);
    row->addWidget(combo);
    row->addWidget(new QLabel(amountLabel));
    auto* amount = new QLineEdit(QStringLiteral("0.000"));
    amount->setObjectName(amountKey);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_fields.insert(amountKey, amount);
    row->addWidget(amount, 1);
    form->addRow(label, row);
    return combo;
}

// A kept unit wins over what the combo shows, since the combo then stands at its first entry. An
// unknown key gives an empty string.
QString ZevaEditorBasicTab::unitValue(const QString& key) const
{
    if (m_keptUnits.contains(key))
        return m_keptUnits.value(key);
    const QComboBox* combo = m_unitCombos.value(key);
    return combo ? combo->currentText().trimmed() : QString();
}

void ZevaEditorBasicTab::setUnitValue(const QString& key, const QString& unit)
{
    QComboBox* combo = m_unitCombos.value(key);
    if (!combo)
        return;
    // The match is exact and case-sensitive. With the list blank, g, kg, t, the unit "kg" selects
    // index 2 and nothing is kept; "KG" isn't found, so the combo goes to the blank index 0 and
    // "KG" is kept for unitValue to return.
    const int at = combo->findText(unit.trimmed());
    combo->setCurrentIndex(at >= 0 ? at : 0);
    if (at < 0 && !unit.trimmed().isEmpty())
        m_keptUnits.insert(key, unit.trimmed());
    else
        m_keptUnits.remove(key);
}

// Overwrites all three pairs of fields, including planned times that were changed by hand. At
// 10:07:42 with nothing entered, the results are 10:22, 10:37 and 10:52. With 12:00 entered for
// the same day, that later time stays and the others become 12:15 and 12:30.
void ZevaEditorBasicTab::refreshDispatchDateTimes()
{
    const QDateTime soon = QDateTime::currentDateTime().addSecs(kProposalStepSecs);
    // Seconds are dropped because the fields show only minutes. The date is taken after the
    // addition, so 23:50 proposes 00:05 on the next day.
    const QDateTime proposed(soon.date(), QTime(soon.time().hour(), soon.time().minute()));
    const QDateTime entered(QDate::fromString(m_fields.value(QStringLiteral("stvarni_datum_otpreme")), kDateFormat),
                            QTime::fromString(m_fields.value(QStringLiteral("stvarno_vreme_otpreme")), kTimeFormat));
    // An entered time that has passed, or is earlier than the proposal, is replaced by the
    // proposal. On the first call the fields are empty, so the entered value is invalid and the
    // proposal is used.
    const QDateTime actual = entered.isValid() && entered > proposed ? entered : proposed;
    const QDateTime start = actual.addSecs(kProposalStepSecs);
    const QDateTime end = start.addSecs(kProposalStepSecs);
    for (const auto& [dateKey, timeKey, when] : {std::tuple{"stvarni_datum_otpreme", "stvarno_vreme_otpreme", actual},
                                                 std::tuple{"planirani_datum_pocetka", "planirano_vreme_pocetka", start},
                                                 std::tuple{"planirani_datum_zavrsetka", "planirano_vreme_zavrsetka", end}}) {
        // The lookup is by key and the result is used without a check, so the date and time rows
        // must be registered before this runs.
        m_fields.field(QLatin1String(dateKey))->setText(when.date().toString(kDateFormat));
        m_fields.field(QLatin1String(timeKey))->setText(when.time().toString(kTimeFormat));
    }
}

QWidget* ZevaEditorBasicTab::build()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    m_loadPanel = new QLabel;
    m_loadPanel->setObjectName(QStringLiteral("zevaLoadPanel"));
    m_loadPanel->setWordWrap(true);
    m_loadPanel->hide();
    column->addWidget(m_loadPanel);
    QFormLayout* form = addSection(column, QStringLiteral("Osnovni podaci"));
    m_tip = new QComboBox;
    m_tip->addItems({QStringLiteral("Eksterna"), QStringLiteral("Interna")});
    form->addRow(QStringLiteral("Tip otpremnice *"), m_tip);
    auto* number = new QHBoxLayout;
    auto* broj = new QLineEdit;
    broj->setObjectName(QStringLiteral("broj_otpremnice"));
    m_fields.insert(QStringLiteral("broj_otpremnice"), broj);
    m_propose = new QPushButton(zuvIcon(ZuvIcon::NumberedList), QStringLiteral("Predloži broj"));
    connect(m_propose, &QPushButton::clicked, this, [this] { m_proposeNumber(); });
    number->addWidget(broj, 1);
    number->addWidget(m_propose);
    form->addRow(QStringLiteral("Broj otpremnice *"), number);
    // The store gets the group box rather than the form, and gives back the new field so that its
    // input hint can be set.
    m_fields.add(form->parentWidget(), QStringLiteral("broj_paketa"), QStringLiteral("Broj paketa"), QStringLiteral("0"))
        ->setInputMethodHints(Qt::ImhDigitsOnly);
    // The three marks flow onto a second line where the tab is narrow.
    auto* marksRow = new QWidget;
    marksRow->setObjectName(QStringLiteral("zevaBasicMarks"));
    auto* marks = new ZuvFlowLayout(marksRow);
    m_povratRobe = new QCheckBox(QStringLiteral("Povrat robe"));
    m_opasneMaterije = new QCheckBox(QStringLiteral("Opasne materije"));
    m_robaTudjeStrane = new QCheckBox(QStringLiteral("Roba tuđe strane"));
    for (QCheckBox* mark : {m_povratRobe, m_opasneMaterije, m_robaTudjeStrane})
        marks->addWidget(mark);
    form->addRow(marksRow);
    // The dangerous-goods texts stay in the form while the box is hidden, and are sent all the same.
    m_dangerousBox = new QFrame;
    m_dangerousBox->setObjectName(QStringLiteral("opasne_materije_box"));
    m_dangerousBox->setFrameShape(QFrame::StyledPanel);
    auto* dangerous = new QFormLayout(m_dangerousBox);
    dangerous->addRow(new QLabel(QStringLiteral("<b>Opasne materije</b>")));
    for (const auto& [key, label] : {std::pair{"opasne_materije_naziv", "Naziv:"}, std::pair{"opasne_materije_opis", "Opis / vrednost:"},
                                     std::pair{"opasne_materije_komentar", "Komentar:"}}) {
        auto* caption = new QLabel(QString::fromUtf8(label));
        caption->setFixedWidth(115);
        caption->setStyleSheet(QStringLiteral("color: #1565c0;"));
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(key));
        m_fields.insert(QLatin1String(key), edit);
        dangerous->addRow(caption, edit);
    }
    // The mark starts unchecked and toggled comes only on a change, so the first hiding has to be
    // done here; after that the box follows the mark.
    m_dangerousBox->setVisible(false);
    connect(m_opasneMaterije, &QCheckBox::toggled, m_dangerousBox, &QWidget::setVisible);
    form->addRow(m_dangerousBox);

    // The same variable now points to the next section's form, so rows added from here on land in
    // that box.
    form = addSection(column, QStringLiteral("Datumi otpreme"));
    auto* proposal = new QHBoxLayout;
    auto* proposalText = new QLabel(QStringLiteral("Predlog vremena: stvarno +15 min, početak +15 min, završetak +15 min"));
    proposalText->setStyleSheet(QStringLiteral("color: #555;"));
    zuvSetDesignFont(proposalText, 11);
    proposal->addWidget(proposalText, 1);
    m_refreshTimes = new QToolButton;
    m_refreshTimes->setObjectName(QStringLiteral("osvezi_vremena"));
    zuvSetIconOnly(m_refreshTimes, ZuvIcon::Sync, QStringLiteral("Osveži predložene datume i vremena"));
    connect(m_refreshTimes, &QToolButton::clicked, this, [this] { refreshDispatchDateTimes(); });
    proposal->addWidget(m_refreshTimes);
    form->addRow(proposal);
    // The issue date has no time field and isn't part of the proposal chain: it is set to today
    // once, and the refresh button leaves it alone.
    addDateTimeRow(form, QStringLiteral("datum_izdavanja"), {}, QStringLiteral("Datum izdavanja"))
        ->setText(QDate::currentDate().toString(kDateFormat));
    addDateTimeRow(form, QStringLiteral("stvarni_datum_otpreme"), QStringLiteral("stvarno_vreme_otpreme"), QStringLiteral("Stvarni datum otpreme"));
    addDateTimeRow(form, QStringLiteral("planirani_datum_pocetka"), QStringLiteral("planirano_vreme_pocetka"),
                   QStringLiteral("Planirani datum početka otpreme"));
    addDateTimeRow(form, QStringLiteral("planirani_datum_zavrsetka"), QStringLiteral("planirano_vreme_zavrsetka"),
                   QStringLiteral("Planirani datum završetka otpreme"));
    // Must follow the three rows above, as it reads and fills their fields by key.
    refreshDispatchDateTimes();

    form = addSection(column, QStringLiteral("Mere"));
    // The blank first entry means no unit chosen, and it is also the position setUnitValue falls
    // back to for a unit that isn't listed.
    addUnitCombo(form, QStringLiteral("jm_tezine"), {QString(), QStringLiteral("g"), QStringLiteral("kg"), QStringLiteral("t")},
                 QStringLiteral("Jedinica mere za težinu"), QStringLiteral("tezina_bruto"), QStringLiteral("Težina isporuke bruto"));
    addUnitCombo(form, QStringLiteral("jm_zapremine"), {QString(), QStringLiteral("m3"), QStringLiteral("l")},
                 QStringLiteral("Jedinica mere za zapreminu"), QStringLiteral("zapremina_bruto"), QStringLiteral("Zapremina isporuke bruto"));

    form = addSection(column, QStringLiteral("Reference"));
    QWidget* references = form->parentWidget();
    m_fields.add(references, QStringLiteral("broj_ugovora"), QStringLiteral("Broj ugovora"));
    m_fields.add(references, QStringLiteral("broj_narudzbenice"), QStringLiteral("Broj narudžbenice / ponude"));
    m_fields.add(references, QStringLiteral("broj_okvirnog_sporazuma"), QStringLiteral("Broj okvirnog sporazuma"));

    form = addSection(column, QStringLiteral("Prilozi"));
    // The attachments object makes its widgets here, so a draft's attachments can be loaded into
    // it only after this page is built.
    form->addRow(m_attachments.build());
    // Takes up spare height at the bottom, so the sections keep their natural size in a tall
    // window.
    column->addStretch(1);
    // The tab is taller than a small editor window: it scrolls rather than squashing its boxes.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("zevaBasicScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Its bar stands also while every box fits, as in the editor's other tabs.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes from field to field; the area that merely scrolls them is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area takes ownership of the page. The page is handed over with its layout already
    // in place, which QScrollArea needs to size it properly.
    scroll->setWidget(page);
    return scroll;
}

} // namespace zuv
