/*
 * Builds the reminder dialogs and waits for their answers in coroutines: the list with its editor
 * and delete question, and the alarm card. The list takes its rows from the store; edits go out
 * through save(), and the store's changed() signal brings the new rows back through redraw().
 * editReminder() returns a finished reminder without touching the store, and
 * showUpecatljivPodsetnik() only reports the answer, leaving the snoozing to its caller. The
 * selection is held as a reminder id because the rows are rebuilt on each redraw. A coroutine that
 * uses its widget after a wait first checks the QPointer to it.
 */
#include "tools/alati_podsetnici_dialogs.h"

#include "platform/app_error.h"

#include "tools/alati_edit_target.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace zuv {

namespace {

// Only the editor passes dismissible as true; the list, the delete question and the alarm stay
// open on a press beside them. The root navigator is used when place is not inside an active
// workspace scope.
ZuvDialogOptions modalOptions(QWidget* place, bool dismissible)
{
    ZuvDialogOptions options;
    options.barrierDismissible = dismissible;
    options.useRootNavigator = !ZuvWorkspaceScope::active(place);
    return options;
}

QComboBox* choice(QWidget* parent, const QString& name, const QStringList& items, int value)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    // value counts from one and the index from zero: weekday 3 selects index 2, "Sreda". A value
    // outside the list lands on its nearest end, so 0 gives the first item and 40 of 31 the last.
    // items must not be empty, since the upper bound would then fall below the lower one.
    box->setCurrentIndex(std::clamp(value - 1, 0, int(items.size()) - 1));
    return box;
}

QStringList numbered(int last)
{
    QStringList out;
    // numbered(3) gives "1.", "2.", "3.", so an item's number is its index plus one, which
    // result() relies on.
    for (int i = 1; i <= last; ++i)
        out << QString::number(i) + u'.';
    return out;
}

// The editor's content; "Sačuvaj" closes the dialog with the reminder as a QVariant of its JSON.
class PodsetnikEditor : public QWidget
{
public:
    PodsetnikEditor(const std::optional<AlatiPodsetnik>& edited, const QDateTime& now, ZuvConfirmDialog* dialog)
        : QWidget(dialog)
        , m_edited(edited)
    {
        // A new reminder is proposed for the next minute: at 14:20:45 this is 14:21:45, and the
        // seconds are dropped below to give 14:21. At 23:59 the proposal passes midnight, and
        // taking the date from soon as well moves it to the next day.
        const QDateTime soon = now.addSecs(60);
        AlatiPodsetnik r;
        r.vreme = QTime(soon.time().hour(), soon.time().minute());
        r.datum = soon;
        r.danUNedelji = now.date().dayOfWeek();
        r.danUMesecu = now.date().day();
        r.mesecUGodini = now.date().month();
        // A stored reminder may lack the fields its repetition doesn't use. Those keep the
        // defaults set above, so every optional in r holds a value and the pages for the other
        // repetitions have something to show when the user switches to them.
        if (edited) {
            const AlatiPodsetnik& e = *edited;
            r.id = e.id;
            r.poruka = e.poruka;
            r.vreme = e.vreme.isValid() ? e.vreme : r.vreme;
            r.ponavljanje = e.ponavljanje;
            r.aktivan = e.aktivan;
            r.datum = e.datum.value_or(*r.datum);
            r.danUNedelji = e.danUNedelji.value_or(*r.danUNedelji);
            r.danUMesecu = e.danUMesecu.value_or(*r.danUMesecu);
            r.mesecUGodini = e.mesecUGodini.value_or(*r.mesecUGodini);
        }
        m_value = r;
        // The content is 520 wide, beside the room the dialog keeps for its scroll bar.
        setFixedWidth(int(responsiveDialogWidth(dialog, 520)));
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QLabel(QStringLiteral("Poruka"), this));
        m_message = new QPlainTextEdit(r.poruka, this);
        m_message->setObjectName(QStringLiteral("podsetnikPoruka"));
        // Tab leaves the message for the next control instead of being typed into the text.
        m_message->setTabChangesFocus(true);
        // Room for three lines of text plus 14 for frame and margins: a line spacing of 16 gives
        // 62.
        m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * 3 + 14);
        column->addWidget(m_message);

        auto* row = new QHBoxLayout;
        m_time = new QPushButton(zuvIcon(ZuvIcon::Schedule), QString(), this);
        m_time->setObjectName(QStringLiteral("podsetnikVreme"));
        m_active = new QCheckBox(QStringLiteral("Aktivan"), this);
        m_active->setObjectName(QStringLiteral("podsetnikAktivan"));
        m_active->setChecked(r.aktivan);
        row->addWidget(m_time);
        row->addWidget(m_active);
        row->addStretch(1);
        column->addLayout(row);
        connect(m_time, &QPushButton::clicked, this, [this] { pickTime(); });

        column->addWidget(new QLabel(QStringLiteral("Ponavljanje"), this));
        // The items stand in the order of PodsetnikPonavljanje, because result() casts the index
        // straight back to it. The value is raised by one since choice() counts from one.
        m_kind = choice(this, QStringLiteral("podsetnikPonavljanje"),
                        {QStringLiteral("Bez ponavljanja – jednom"), QStringLiteral("Svakog dana"), QStringLiteral("Određenog dana u nedelji"),
                         QStringLiteral("Određenog dana u mesecu"), QStringLiteral("Određenog dana i meseca u godini")},
                        int(r.ponavljanje) + 1);
        column->addWidget(m_kind);

        // One page for each repetition, added in the order of the items in m_kind: date, daily
        // note, weekday, day of month, day and month. The index of the box is used directly as the
        // page number, so a new repetition needs its item and its page at the same position.
        m_fields = new QStackedWidget(this);
        // The date button as compact as the time button, at the top left of its place.
        auto* once = new QWidget(m_fields);
        auto* onceRow = new QHBoxLayout(once);
        onceRow->setContentsMargins(0, 0, 0, 0);
        m_date = new QPushButton(zuvIcon(ZuvIcon::Calendar), QString(), once);
        m_date->setObjectName(QStringLiteral("podsetnikDatum"));
        connect(m_date, &QPushButton::clicked, this, [this] { pickDate(); });
        onceRow->addWidget(m_date, 0, Qt::AlignTop);
        onceRow->addStretch(1);
        m_fields->addWidget(once);
        m_fields->addWidget(new QLabel(QStringLiteral("Podsetnik se prikazuje svakog dana u izabrano vreme."), m_fields));
        // Created under m_fields and then moved into the box that labelled() makes beside it.
        m_weekday = choice(m_fields, QStringLiteral("podsetnikDanUNedelji"),
                           {QStringLiteral("Ponedeljak"), QStringLiteral("Utorak"), QStringLiteral("Sreda"), QStringLiteral("Četvrtak"),
                            QStringLiteral("Petak"), QStringLiteral("Subota"), QStringLiteral("Nedelja")},
                           *r.danUNedelji);
        m_fields->addWidget(labelled(QStringLiteral("Dan u nedelji"), m_weekday));
        m_monthDay = choice(m_fields, QStringLiteral("podsetnikDanUMesecu"), numbered(31), *r.danUMesecu);
        m_fields->addWidget(labelled(QStringLiteral("Dan u mesecu"), m_monthDay));
        auto* yearly = new QWidget(m_fields);
        auto* yearlyRow = new QHBoxLayout(yearly);
        yearlyRow->setContentsMargins(0, 0, 0, 0);
        yearlyRow->setSpacing(12);
        // The day here and the one on the monthly page are separate boxes that start from the same
        // danUMesecu. A change in one doesn't reach the other; result() reads the one on the
        // visible page.
        m_yearDay = choice(yearly, QStringLiteral("podsetnikDan"), numbered(31), *r.danUMesecu);
        m_yearMonth = choice(yearly, QStringLiteral("podsetnikMesec"), numbered(12), *r.mesecUGodini);
        yearlyRow->addWidget(labelled(QStringLiteral("Dan"), m_yearDay));
        yearlyRow->addWidget(labelled(QStringLiteral("Mesec"), m_yearMonth));
        m_fields->addWidget(yearly);
        column->addWidget(m_fields);
        connect(m_kind, &QComboBox::currentIndexChanged, m_fields, &QStackedWidget::setCurrentIndex);
        // m_kind received its index before the connection was made, so the first page has to be
        // chosen by hand.
        m_fields->setCurrentIndex(m_kind->currentIndex());

        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("podsetnikGreska"));
        m_error->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_error->hide();
        column->addWidget(m_error);
        // Gives the time and date buttons their text, which were created without one; both must
        // exist by now.
        redraw();
        // The message takes the keys when the dialog shows.
        zuvSetInitialFocus(m_message);
    }

    // The reminder to keep, or none (with the message shown) when the message is empty.
    std::optional<AlatiPodsetnik> result(const QDateTime& now)
    {
        // A message of spaces alone counts as empty, and the text is kept without its outer white
        // space.
        const QString message = m_message->toPlainText().trimmed();
        if (message.isEmpty()) {
            m_error->setText(QStringLiteral("Unesite poruku podsetnika."));
            m_error->show();
            // With the label as context, the call is dropped if the editor is gone before the 4 s
            // pass.
            QTimer::singleShot(4000, m_error, &QLabel::hide);
            return std::nullopt;
        }
        AlatiPodsetnik r;
        (void)now;
        // An edited reminder keeps its id, by which the store finds the entry to replace. A new
        // one gets the system clock in microseconds since the epoch, written as decimal text.
        r.id = m_edited ? m_edited->id
                        : QString::number(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
        r.poruka = message;
        r.vreme = m_value.vreme;
        r.ponavljanje = PodsetnikPonavljanje(m_kind->currentIndex());
        r.aktivan = m_active->isChecked();
        // Only the fields that belong to the chosen repetition are filled; the others stay unset,
        // whatever their pages show. A reminder changed from weekly to daily thus loses its
        // weekday when it is kept.
        if (r.ponavljanje == PodsetnikPonavljanje::jednom)
            r.datum = m_value.datum;
        // Undoes the shift made in choice(): "Sreda" at index 2 becomes 3, the same numbering as
        // QDate::dayOfWeek(), where Monday is 1.
        if (r.ponavljanje == PodsetnikPonavljanje::nedeljno)
            r.danUNedelji = m_weekday->currentIndex() + 1;
        if (r.ponavljanje == PodsetnikPonavljanje::mesecno)
            r.danUMesecu = m_monthDay->currentIndex() + 1;
        // The yearly repetition is the one that needs two fields, and it shares danUMesecu with
        // the monthly one.
        if (r.ponavljanje == PodsetnikPonavljanje::godisnje) {
            r.danUMesecu = m_yearDay->currentIndex() + 1;
            r.mesecUGodini = m_yearMonth->currentIndex() + 1;
        }
        return r;
    }

private:
    QWidget* labelled(const QString& text, QWidget* field)
    {
        // The box takes the field's current parent, so the field must already have one; only then
        // is the field moved into the box.
        auto* box = new QWidget(field->parentWidget());
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new QLabel(text, box));
        field->setParent(box);
        col->addWidget(field);
        return box;
    }

    void redraw()
    {
        // datum can be read without a check because the constructor fills it for every repetition
        // and pickDate() only replaces it.
        m_time->setText(QStringLiteral("Vreme: ") + podsetnikVremeTekst(m_value.vreme));
        m_date->setText(QStringLiteral("Datum: ") + podsetnikDatumTekst(m_value.datum->date()));
    }

    void pickTime()
    {
        // The lambda captures nothing and takes the editor as a parameter: parameters are copied
        // into the coroutine's frame, while captures would vanish with the lambda object at the
        // end of this statement. The QPointer turns null if the editor is destroyed while the
        // picker is open.
        [](QPointer<PodsetnikEditor> self) -> QCoro::Task<> {
            QCoro::Task<std::optional<QTime>> picking = showZuvTimePicker(self, self->m_value.vreme);
            const std::optional<QTime> picked = co_await std::move(picking);
            // picked is empty when no time was chosen, and the earlier one then stays.
            if (self && picked) {
                self->m_value.vreme = QTime(picked->hour(), picked->minute());
                self->redraw();
            }
        }(this);
    }

    void pickDate()
    {
        [](QPointer<PodsetnikEditor> self) -> QCoro::Task<> {
            ZuvDatePickerDialog::Options options;
            const QDateTime now = QDateTime::currentDateTime();
            options.initialDate = self->m_value.datum->date();
            // The range runs from yesterday, 86400 s back, to 315360000 s ahead, which is 3650
            // days or nearly ten years.
            options.firstDate = now.addSecs(-86400).date();
            options.lastDate = now.addSecs(315360000).date();
            QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(self, options);
            const std::optional<QDate> picked = co_await std::move(picking);
            if (self && picked) {
                // Only the day is taken from the picker. The hour and minute of the reminder are
                // kept apart in vreme, so the date is stored at midnight.
                self->m_value.datum = QDateTime(*picked, QTime(0, 0));
                self->redraw();
            }
        }(this);
    }

    // Needed after construction only for its id; it is empty for a new reminder.
    std::optional<AlatiPodsetnik> m_edited;
    // After construction only vreme and datum are kept current here, since their buttons hold no
    // value of their own. The rest is read from the widgets in result().
    AlatiPodsetnik m_value;
    QPlainTextEdit* m_message = nullptr;
    QPushButton* m_time = nullptr;
    QCheckBox* m_active = nullptr;
    QComboBox* m_kind = nullptr;
    QStackedWidget* m_fields = nullptr;
    QPushButton* m_date = nullptr;
    QComboBox* m_weekday = nullptr;
    QComboBox* m_monthDay = nullptr;
    QComboBox* m_yearDay = nullptr;
    QComboBox* m_yearMonth = nullptr;
    QLabel* m_error = nullptr;
};

// The parameters are taken by value so that the coroutine's frame owns them for as long as the
// dialog is open.
QCoro::Task<std::optional<AlatiPodsetnik>> editReminder(QWidget* place, std::optional<AlatiPodsetnik> edited, std::function<QDateTime()> now)
{
    // Carries the reminder from the save button to the code after the wait. It is shared because
    // the button's handler belongs to the dialog and the other owner is this coroutine, and
    // neither has to outlive the other.
    auto holder = std::make_shared<std::optional<AlatiPodsetnik>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        place,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(edited ? QStringLiteral("Izmena podsetnika") : QStringLiteral("Novi podsetnik"));
            auto* editor = new PodsetnikEditor(edited, now(), dialog);
            dialog->setContent(editor);
            dialog->setScrollable(true);
            dialog->setKeyboardActions(true);
            // The invalid QVariant marks a cancelled edit; saving closes with true, so the two can
            // be told apart by isValid() alone.
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* save = dialog->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
            save->setObjectName(QStringLiteral("podsetnikSacuvaj"));
            // Captured by value, because the handler runs long after the function that builds the
            // dialog has returned.
            QObject::connect(save, &QPushButton::clicked, dialog, [dialog, editor, holder, now] {
                // Assigns and tests in one step. When result() returns nothing, its error text is
                // showing and the dialog stays open for another try.
                if ((*holder = editor->result(now())))
                    dialog->closeWith(true);
            });
            return dialog;
        },
        modalOptions(place, true));
    const QVariant result = co_await zuvDialogResult(surface);
    // Without a valid result holder is not consulted, and the caller gets no reminder.
    if (!result.isValid())
        co_return std::nullopt;
    co_return *holder;
}

// The list "Podsetnici": redrawn whenever the store changes.
class PodsetniciList : public QWidget
{
public:
    // store may be null: the list is then empty and save() does nothing. surface is both the
    // parent of the card and what the close buttons finish.
    PodsetniciList(AlatiPodsetniciStore* store, std::function<QDateTime()> now, ZuvDialogSurface* surface)
        : QWidget(surface)
        , m_store(store)
        , m_now(std::move(now))
    {
        setObjectName(QStringLiteral("alatiPodsetnici"));
        setProperty("zuvDialogCard", true);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#alatiPodsetnici { background: palette(window); border: 1px solid #9aa7b5; border-radius: 8px; }"));
        setMinimumSize(720, 420);
        setMaximumSize(920, 620);
        auto* column = new QVBoxLayout(this);
        auto* head = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(zuvIcon(ZuvIcon::Alarm).pixmap(24, 24));
        head->addWidget(icon);
        auto* title = new QLabel(QStringLiteral("Podsetnici"), this);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        zuvSetDesignFont(title, 20);
        head->addWidget(title, 1);
        auto* cross = new QPushButton(this);
        zuvSetIconOnly(cross, ZuvIcon::Close, QStringLiteral("Zatvori"));
        cross->setObjectName(QStringLiteral("podsetniciZnakZatvori"));
        cross->setFlat(true);
        // surface is also the context object, so the connection ends with it and the captured
        // pointer is never used after it is destroyed.
        connect(cross, &QPushButton::clicked, surface, [surface] { surface->finish(); });
        head->addWidget(cross);
        // The dialog's help button sits in the top right corner: the close mark stays clear of it.
        head->addSpacing(kZuvHelpAutoButtonReach - column->contentsMargins().right());
        column->addLayout(head);
        column->addWidget(divider(QStringLiteral("podsetniciGlavaLinija")));

        m_empty = new QLabel(QStringLiteral("Nema definisanih podsetnika."), this);
        m_empty->setAlignment(Qt::AlignCenter);
        column->addWidget(m_empty, 1);
        m_table = new QTableWidget(0, 4, this);
        m_table->setObjectName(QStringLiteral("alatiPodsetniciTabela"));
        m_table->setHorizontalHeaderLabels({QStringLiteral("Aktivan"), QStringLiteral("Vreme"), QStringLiteral("Poruka"), QStringLiteral("Ponavljanje")});
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->verticalHeader()->hide();
        // A message shows on at most two lines, the rest cut with an ellipsis.
        m_table->setWordWrap(true);
        m_table->setTextElideMode(Qt::ElideRight);
        // Rows have a fixed height for two lines of text, so a long message cannot stretch its
        // row. A line spacing of 16 gives 40.
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().lineSpacing() * 2 + 8);
        m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->horizontalHeader()->setHighlightSections(false);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The header on the primary container colour, the selected row on it at 65 % over the white
        // rows, given as the colour that gives (the style would lay a see-through one down twice).
        m_table->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; font-weight: bold; padding: 4px; border: none;"
                                              " border-right: 1px solid #b7c6e6; }"
                                              "QTableWidget { selection-background-color: #e0ebff; selection-color: palette(text); }")
                                   .arg(QStringLiteral("#cfe0ff")));
        // The viewport is watched rather than the table, because its width also changes when the
        // vertical scroll bar comes or goes.
        m_table->viewport()->installEventFilter(this);
        column->addWidget(m_table, 1);
        connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
            // Changes caused by redraw() are ignored, so that rebuilding the rows doesn't
            // overwrite the id that redraw() itself uses to find the selected row again.
            const int row = m_table->currentRow();
            if (m_redrawing)
                return;
            m_selectedId = row >= 0 && row < m_ids.size() ? std::optional<QString>(m_ids[row]) : std::nullopt;
            enableActions();
        });
        // Sets the id itself before editing, so edit(true) opens the row that was pressed.
        connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
            if (row < m_ids.size()) {
                m_selectedId = m_ids[row];
                edit(true);
            }
        });
        connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            // Only column 0 has a check box. QTableWidget also sends this signal for items placed
            // by code, so without the m_redrawing test filling the table would write to the store.
            if (m_redrawing || item->column() != 0 || item->row() >= m_ids.size())
                return;
            // The id and the state are copied into the lambda first: the store emits changed()
            // during the call, and redraw() then rebuilds both m_ids and the items of the table.
            save([id = m_ids[item->row()], on = item->checkState() == Qt::Checked](AlatiPodsetniciStore* s) { s->postaviAktivan(id, on); });
        });

        column->addWidget(divider(QStringLiteral("podsetniciDnoLinija")));
        auto* foot = new QHBoxLayout;
        // "Dodaj" and "Zatvori" work without a selection, so only the two buttons between them are
        // kept as members for enableActions().
        auto* add = footButton(QStringLiteral("Dodaj"), ZuvIcon::Add, QStringLiteral("podsetniciDodaj"), true);
        m_edit = footButton(QStringLiteral("Izmeni"), ZuvIcon::Edit, QStringLiteral("podsetniciIzmeni"), false);
        m_delete = footButton(QStringLiteral("Obriši"), ZuvIcon::Delete, QStringLiteral("podsetniciObrisi"), false);
        auto* close = footButton(QStringLiteral("Zatvori"), ZuvIcon::Close, QStringLiteral("podsetniciZatvori"), true);
        foot->addWidget(add);
        foot->addWidget(m_edit);
        foot->addWidget(m_delete);
        foot->addStretch(1);
        foot->addWidget(close);
        column->addLayout(foot);
        m_status = new QLabel(this);
        m_status->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_status->hide();
        column->addWidget(m_status);
        connect(add, &QPushButton::clicked, this, [this] { edit(false); });
        connect(m_edit, &QPushButton::clicked, this, [this] { edit(true); });
        connect(m_delete, &QPushButton::clicked, this, [this] { remove(); });
        connect(close, &QPushButton::clicked, surface, [surface] { surface->finish(); });
        // Covers changes from any user of this store object, not just this list. The connection
        // ends when either side is destroyed.
        if (store)
            connect(store, &AlatiPodsetniciStore::changed, this, [this] { redraw(); });
        // The first fill, from what the store has already loaded; nothing here asks it to read the
        // file.
        redraw();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize)
            shareColumns();
        // The event is passed on, so the table still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }

private:
    QFrame* divider(const QString& name)
    {
        auto* line = new QFrame(this);
        line->setObjectName(name);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: #c4cbd4;"));
        return line;
    }

    QPushButton* footButton(const QString& text, ZuvIcon glyph, const QString& name, bool filled)
    {
        // The icon is white on a filled button and blue on an outlined one, since it is drawn in a
        // fixed colour and doesn't follow the style.
        auto* button = new QPushButton(zuvIcon(glyph, filled ? QColor(Qt::white) : QColor(0x1f, 0x5f, 0xa8)), text, this);
        button->setObjectName(name);
        zuvStyleButton(button, filled ? ZuvActionLook::Filled : ZuvActionLook::Outlined);
        return button;
    }

    // "Aktivan" 70 and "Vreme" 75 wide; of the rest the message takes three shares, the repetition two.
    void shareColumns()
    {
        // Never below zero, even when the viewport is narrower than the two fixed columns.
        const int rest = std::max(0, m_table->viewport()->width() - 70 - 75);
        m_table->setColumnWidth(0, 70);
        m_table->setColumnWidth(1, 75);
        // A viewport of 722 leaves 577: the message gets 346 after integer division and the
        // repetition the remaining 231. Taking the last width by subtraction makes the columns
        // fill the viewport exactly.
        m_table->setColumnWidth(2, rest * 3 / 5);
        m_table->setColumnWidth(3, rest - rest * 3 / 5);
    }

    void enableActions()
    {
        m_edit->setEnabled(m_selectedId.has_value());
        m_delete->setEnabled(m_selectedId.has_value());
    }

    void redraw()
    {
        // Set for the whole rebuild, so that the selection and item handlers stay silent until the
        // rows, m_ids and the selection agree again.
        m_redrawing = true;
        const QList<AlatiPodsetnik> items = m_store ? m_store->stavke() : QList<AlatiPodsetnik>();
        m_ids.clear();
        m_table->setRowCount(int(items.size()));
        int selectedRow = -1;
        for (int i = 0; i < items.size(); ++i) {
            const AlatiPodsetnik& r = items[i];
            // Keeps m_ids parallel to the rows: the handlers turn a row number into a reminder
            // through it.
            m_ids << r.id;
            auto* active = new QTableWidgetItem;
            // The flags are set outright rather than added to, which leaves out ItemIsEditable;
            // the box can be ticked but the cell takes no text.
            active->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            active->setCheckState(r.aktivan ? Qt::Checked : Qt::Unchecked);
            m_table->setItem(i, 0, active);
            m_table->setItem(i, 1, new QTableWidgetItem(podsetnikVremeTekst(r.vreme)));
            m_table->setItem(i, 2, new QTableWidgetItem(r.poruka));
            m_table->setItem(i, 3, new QTableWidgetItem(podsetnikTipTekst(r)));
            // The selection follows the reminder to its new row after items were added or removed.
            // The last test keeps the first match should an id occur twice.
            if (m_selectedId && r.id == *m_selectedId && selectedRow < 0)
                selectedRow = i;
        }
        if (selectedRow >= 0)
            m_table->selectRow(selectedRow);
        else
            m_table->clearSelection();
        // The note and the table take turns in the same place: one is visible when the other is
        // hidden.
        m_empty->setVisible(items.isEmpty());
        m_table->setVisible(!items.isEmpty());
        m_redrawing = false;
        // Needed here because the selection handler, which normally does this, was silenced during
        // the rebuild.
        enableActions();
    }

    // A store failure is shown under the list; nothing is lost from the store.
    void save(const std::function<void(AlatiPodsetniciStore*)>& change)
    {
        // The QPointer is null when no store was given or when it has been destroyed since.
        if (!m_store)
            return;
        try {
            // When the change succeeds, the store has emitted changed() and the table is already
            // redrawn by the time this returns. An earlier error text is then taken away.
            change(m_store);
            m_status->hide();
        } catch (const AppError& e) {
            m_status->setText(QString::fromUtf8(e.what()));
            m_status->show();
        }
    }

    void edit(bool existing)
    {
        std::optional<AlatiPodsetnik> edited;
        if (existing) {
            if (!m_selectedId || !m_store)
                return;
            // The reminder is looked up in the store's current list, not rebuilt from the table's
            // texts. If its id is no longer there, no editor opens.
            for (const AlatiPodsetnik& r : m_store->stavke())
                if (!edited && r.id == *m_selectedId)
                    edited = r;
            if (!edited)
                return;
        }
        // The list is passed as a guarded pointer, since it may be closed while the editor is
        // open. edited is passed by value, and after the wait it also decides between replacing
        // and adding.
        [](QPointer<PodsetniciList> self, std::optional<AlatiPodsetnik> edited) -> QCoro::Task<> {
            QCoro::Task<std::optional<AlatiPodsetnik>> editing = editReminder(self, edited, self->m_now);
            const std::optional<AlatiPodsetnik> result = co_await std::move(editing);
            if (!self || !result)
                co_return;
            self->save([&](AlatiPodsetniciStore* s) { edited ? s->izmeni(*result) : s->dodaj(*result); });
            // The redraw set off by the store ran with the old selection. Setting the id now and
            // drawing once more moves the selection to the reminder just kept, which for a new one
            // is its first chance to be selected.
            self->m_selectedId = result->id;
            self->redraw();
        }(this, edited);
    }

    void remove()
    {
        if (!m_selectedId)
            return;
        [](QPointer<PodsetniciList> self) -> QCoro::Task<> {
            QPointer<ZuvDialogSurface> surface = showZuvDialog(
                self,
                [](ZuvDialogSurface* parent) {
                    auto* dialog = new ZuvConfirmDialog(parent);
                    dialog->setTitle(QStringLiteral("Brisanje podsetnika"));
                    dialog->setText(QStringLiteral("Da li želite da obrišete izabrani podsetnik?"));
                    dialog->setKeyboardActions(true);
                    // Each button closes with its own answer, and toBool() below reads it.
                    dialog->addCloseAction(QStringLiteral("Ne"), false);
                    dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                    return dialog;
                },
                modalOptions(self, false));
            const QVariant yes = co_await zuvDialogResult(surface);
            // An invalid QVariant converts to false, so closing the question without an answer
            // deletes nothing. The list and the selection are checked again because both may have
            // changed during the wait.
            if (!self || !yes.toBool() || !self->m_selectedId)
                co_return;
            const QString id = *self->m_selectedId;
            self->save([&](AlatiPodsetniciStore* s) { s->obrisi(id); });
            // The redraw inside save() still saw the id and left the buttons enabled; clearing it
            // and drawing again turns them off.
            self->m_selectedId.reset();
            self->redraw();
        }(this);
    }

    QPointer<AlatiPodsetniciStore> m_store;
    // The source of the current time, handed on to the editor for its proposed values.
    std::function<QDateTime()> m_now;
    QLabel* m_empty = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_status = nullptr;
    // Reminder ids by table row, refilled in redraw().
    QStringList m_ids;
    // Survives a rebuild of the rows, which a row number would not.
    std::optional<QString> m_selectedId;
    // True only inside redraw(); the table's handlers return early while it is set.
    bool m_redrawing = false;
};

} // namespace

// Gives true for "U redu", false for the snooze button and nothing when the dialog ends without a
// valid answer, so a caller can tell a snooze from a closed dialog. The reminder is taken by value
// and stays in the coroutine's frame during the wait.
QCoro::Task<std::optional<bool>> showUpecatljivPodsetnik(QWidget* place, AlatiPodsetnik reminder)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        place,
        [&](ZuvDialogSurface* parent) {
            auto* card = new QFrame(parent);
            card->setObjectName(QStringLiteral("alatiPodsetnikAlarm"));
            card->setProperty("zuvDialogCard", true);
            card->setMaximumWidth(650);
            card->setStyleSheet(QStringLiteral("#alatiPodsetnikAlarm { background: palette(window); border: 4px solid #b00020; border-radius: 16px; }"));
            auto* column = new QVBoxLayout(card);
            column->setAlignment(Qt::AlignHCenter);
            auto* icon = new QLabel(card);
            icon->setObjectName(QStringLiteral("alatiPodsetnikIkona"));
            icon->setPixmap(zuvIcon(ZuvIcon::Alarm, QColor(0xb0, 0x00, 0x20)).pixmap(72, 72));
            auto* head = new QLabel(QStringLiteral("PODSETNIK"), card);
            head->setStyleSheet(QStringLiteral("font-weight: bold;"));
            zuvSetDesignFont(head, 24);
            auto* time = new QLabel(podsetnikVremeTekst(reminder.vreme), card);
            time->setStyleSheet(QStringLiteral("font-weight: bold;"));
            auto* line = new QFrame(card);
            line->setFrameShape(QFrame::HLine);
            auto* message = new QLabel(reminder.poruka, card);
            message->setObjectName(QStringLiteral("alatiPodsetnikPoruka"));
            message->setWordWrap(true);
            // Lets the user mark and copy the text of the message.
            message->setTextInteractionFlags(Qt::TextSelectableByMouse);
            zuvSetDesignFont(message, 22);
            for (QLabel* l : {icon, head, time, message}) {
                l->setAlignment(Qt::AlignCenter);
                column->addWidget(l);
            }
            // The loop has placed icon, heading, time and message at 0 to 3, so inserting at 3
            // puts the line between the time and the message.
            column->insertWidget(3, line);
            // Side by side and centred, 12 apart; the second on a line 8 below where the card is narrow.
            ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(card, 12);
            buttons->setVerticalSpacing(8);
            buttons->setLineAlignment(Qt::AlignHCenter);
            auto* snooze = new QPushButton(zuvIcon(ZuvIcon::Snooze, QColor(0x1f, 0x5f, 0xa8)), QStringLiteral("Odloži 5 minuta"), card);
            zuvStyleButton(snooze, ZuvActionLook::Outlined);
            snooze->setObjectName(QStringLiteral("alatiPodsetnikOdlozi"));
            auto* ok = new QPushButton(zuvIcon(ZuvIcon::Check, Qt::white), QStringLiteral("U redu"), card);
            ok->setObjectName(QStringLiteral("alatiPodsetnikUredu"));
            zuvStyleButton(ok, ZuvActionLook::Filled);
            ok->setDefault(true);
            buttons->addWidget(snooze);
            buttons->addWidget(ok);
            column->addWidget(buttons->parentWidget());
            // Only reports the choice. The five minutes named on the button are not applied here;
            // the caller has to create the snoozed copy.
            QObject::connect(snooze, &QPushButton::clicked, parent, [parent] { parent->finish(false); });
            QObject::connect(ok, &QPushButton::clicked, parent, [parent] { parent->finish(true); });
            // The zero timer waits for the event loop, so the focus is set after the code that
            // builds and opens the dialog has run. The button is held by a QPointer because it may
            // be gone by then.
            QTimer::singleShot(0, ok, [ok = QPointer<QPushButton>(ok)] {
                if (ok)
                    ok->setFocus(Qt::OtherFocusReason);
            });
            return card;
        },
        modalOptions(place, false));
    const QVariant answer = co_await zuvDialogResult(surface);
    // Tested before toBool(), which would turn a missing answer into false and so into a snooze.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<> showAlatiPodsetnici(QWidget* place, AlatiPodsetniciStore* store, std::function<QDateTime()> now)
{
    // An empty std::function would throw when the editor asks for the time, so the system clock
    // stands in for it.
    if (!now)
        now = [] { return QDateTime::currentDateTime(); };
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        place, [&](ZuvDialogSurface* parent) { return new PodsetniciList(store, now, parent); }, modalOptions(place, false));
    // A press beside the list leaves it open (it holds a reminder being edited); Esc closes it.
    surface->setEscapeCloses(true);
    // Keeps the coroutine waiting until the list is closed; its result is not used, as each change
    // was already stored when it was made.
    co_await zuvDialogResult(surface);
}

} // namespace zuv
