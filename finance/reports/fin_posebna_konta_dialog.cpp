// "Posebna konta": the trial balance's special accounts edited on a copy. A row is saved only when
// its account and condition pass the grammar the server evaluates with; inserting or deleting a
// row shifts the "$" references behind it, a move only renumbers. Each row carries its own insert,
// move and delete buttons.

#include "finance/reports/fin_report_pages.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zuv {

namespace {

// A row of the list with its own fill: the list's stylesheet leaves a child's palette unpainted.
class ShadedRow : public QWidget
{
public:
    // A null or mouse-handling row is not needed here: the widget only holds one colour, and
    // rowWidget() creates it with kUnselected, so a new row starts with an invisible fill.
    explicit ShadedRow(QColor shade)
        : m_shade(shade)
    {}
    QColor shade() const { return m_shade; }
    // Called for the steps of the fade in shadeRows(). update() only queues a repaint, so several
    // calls in one pass of the event loop end in a single paint.
    void setShade(QColor shade)
    {
        m_shade = shade;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The painter is a temporary that ends with this statement, so it is closed before the
        // base class handles the event. The labels and buttons are child widgets and are drawn
        // over the fill.
        QPainter(this).fillRect(rect(), m_shade);
        QWidget::paintEvent(event);
    }

private:
    QColor m_shade;
};

// Works on its own m_rows and shows them through refresh(), which rebuilds the whole list. A
// change to m_rows therefore has to be followed by refresh(), because the row buttons hold the
// positions they were built with. The editor fields above the list describe one row, and m_target
// says where saveItem() puts it: a position replaces that row, no position appends. A step that
// changes m_target must do so before refresh(), which reads it for the save button's text. The
// caller takes the result from rows() once the dialog is accepted.
class PosebnaKontaDialog : public QDialog
{
public:
    PosebnaKontaDialog(finance::FinPosebnaKonta rows, AppSession session, QWidget* parent)
        : QDialog(parent)
        , m_session(std::move(session))
        , m_rows(std::move(rows))
    {
        setObjectName(QStringLiteral("finPosebnaKontaDialog"));
        setWindowTitle(QStringLiteral("Posebna konta"));
        // Stable, so rows that arrive with the same rbr keep the order they came in. The sort must
        // precede finRenumber(), since from here on the position in m_rows is the order and the
        // old numbers are replaced.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const auto& a, const auto& b) { return a.rbr < b.rbr; });
        finance::finRenumber(m_rows);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 12, 20, 12);
        auto* help = new QLabel(QStringLiteral("2040 = tačno konto.  2040% = konta sa početkom 2040.  2040# = zbir konta nivoa 2040.  Formula: 6#-5# ili "
                                               "4$-5$ (Rbr iz ove tabele). Prazno konto daje prazan red/komentar."),
                                this);
        help->setObjectName(QStringLiteral("finPkHelp"));
        help->setWordWrap(true);
        zuvSetDesignFont(help, 13);
        column->addWidget(help);
        auto* editor = new QHBoxLayout;
        m_konto = new QLineEdit(this);
        m_konto->setObjectName(QStringLiteral("finPkKonto"));
        m_konto->setFixedWidth(245);
        // Accounts are capital letters and digits: a touch keyboard offers capitals first.
        m_konto->setInputMethodHints(Qt::ImhPreferUppercase);
        m_opis = new QLineEdit(this);
        m_opis->setObjectName(QStringLiteral("finPkOpis"));
        m_save = new QPushButton(this);
        m_save->setObjectName(QStringLiteral("finPkSave"));
        m_save->setAutoDefault(false);
        connect(m_save, &QPushButton::clicked, this, [this] { saveItem(); });
        // Enter saves from these two fields; the condition field is not connected, and there
        // keyPressEvent() swallows the key.
        for (QLineEdit* e : {m_konto, m_opis})
            connect(e, &QLineEdit::returnPressed, this, [this] { saveItem(); });
        auto* plan = new QPushButton(QStringLiteral("Kontni plan"), this);
        plan->setObjectName(QStringLiteral("finPkPlan"));
        plan->setAutoDefault(false);
        connect(plan, &QPushButton::clicked, this, [this] { chooseFromPlan(); });
        editor->addWidget(labelled(QStringLiteral("Konto ili formula"), m_konto));
        editor->addWidget(labelled(QStringLiteral("Opis (nije obavezan)"), m_opis), 1);
        editor->addWidget(plan, 0, Qt::AlignBottom);
        editor->addWidget(m_save, 0, Qt::AlignBottom);
        column->addLayout(editor);
        auto* conditionRow = new QHBoxLayout;
        m_uslov = new QLineEdit(this);
        m_uslov->setObjectName(QStringLiteral("finPkUslov"));
        conditionRow->addWidget(labelled(QStringLiteral("Uslov prikaza (npr. 6$-7$ >= 0)"), m_uslov, QStringLiteral("Prazno = red se uvek prikazuje")), 1);
        conditionRow->addWidget(new QLabel(QStringLiteral("Prikaži kolone:"), this));
        // The order of these boxes is a contract: saveItem() and edit() address them by index, 0
        // for showPs, 1 for showPromet and 2 for showUkupno.
        for (const char* text : {"Poč. stanje", "Promet", "Ukupno"}) {
            auto* box = new QCheckBox(QString::fromUtf8(text), this);
            box->setChecked(true);
            m_columns.append(box);
            conditionRow->addWidget(box);
        }
        conditionRow->addWidget(new QLabel(QStringLiteral("Saldo: uvek"), this));
        column->addLayout(conditionRow);
        auto* looks = new QHBoxLayout;
        looks->addWidget(new QLabel(QStringLiteral("Boja teksta:"), this));
        // The object name takes the count before the swatch is appended, so the names run from
        // finPkColour0, which is the "no colour" swatch.
        for (const char* colour : kColours) {
            auto* swatch = new QToolButton(this);
            swatch->setObjectName(QStringLiteral("finPkColour") + QString::number(m_swatches.size()));
            swatch->setFixedSize(30, 30);
            swatch->setToolTip(*colour ? QString::fromLatin1(colour) : QStringLiteral("Bez boje"));
            const QString value = QString::fromLatin1(colour);
            // Only the editor's colour changes here; the row in m_rows gets it when saveItem()
            // runs. The value is captured by copy because the loop variable is gone when the click
            // comes.
            connect(swatch, &QToolButton::clicked, this, [this, value] {
                m_color = value;
                showColour();
            });
            m_swatches.append({value, swatch});
            looks->addWidget(swatch);
        }
        m_bold = new QCheckBox(QStringLiteral("Bold"), this);
        m_italic = new QCheckBox(QStringLiteral("Italic"), this);
        looks->addSpacing(12);
        looks->addWidget(m_bold);
        looks->addWidget(m_italic);
        looks->addStretch(1);
        m_cancelEdit = new QPushButton(QStringLiteral("Odustani od izmene"), this);
        m_cancelEdit->setObjectName(QStringLiteral("finPkCancelEdit"));
        m_cancelEdit->setFlat(true);
        m_cancelEdit->setAutoDefault(false);
        // Leaves m_rows untouched: a row that insertAt() has already put in stays in the list, and
        // the next save appends. selected() is evaluated before refresh() clears the list, so the
        // selection survives the rebuild.
        connect(m_cancelEdit, &QPushButton::clicked, this, [this] {
            clearEditor();
            refresh(selected());
        });
        looks->addWidget(m_cancelEdit);
        column->addLayout(looks);
        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("finPkError"));
        m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
        m_error->setWordWrap(true);
        column->addWidget(m_error);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("finPkList"));
        // The filter sees the list's keys before the list does, which lets eventFilter() replace
        // its own handling of the arrows, Enter and Insert.
        m_list->installEventFilter(this);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setResizeMode(QListView::Adjust);
        // The selected row's blue is the row's own fill, faded in and out (shadeRows); the list
        // paints no selection of its own under it.
        m_list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #e0e0e0; } QListWidget::item:selected { background: transparent; }"));
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { shadeRows(); });
        // A double click on the empty list's note also arrives here, as row 0; edit() turns it
        // away because m_rows has no such position.
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { edit(m_list->row(item)); });
        column->addWidget(m_list, 1);
        auto* actions = new QHBoxLayout;
        // Returns the button so that those refresh() has to enable or hide can be kept in members.
        const auto action = [&](const QString& text, const QString& name, auto slot) {
            auto* b = new QPushButton(text, this);
            b->setObjectName(name);
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, slot);
            actions->addWidget(b);
            return b;
        };
        // Adds below the selected row: with row index 1 selected the new row gets index 2. Without
        // a selection it goes to the end.
        action(QStringLiteral("Dodaj red"), QStringLiteral("finPkAdd"), [this] { insertAt(selected() ? *selected() + 1 : int(m_rows.size())); });
        m_deleteAll = action(QStringLiteral("Obriši listu"), QStringLiteral("finPkDeleteAll"), [this] { deleteAll(); });
        // refresh() shows this button only while the list is empty, so the suggestion does not
        // overwrite rows the user entered.
        m_suggest = action(QStringLiteral("Predlog"), QStringLiteral("finPkSuggest"), [this] {
            m_rows = finance::finPosebnaKontaSuggestion();
            clearEditor();
            refresh(std::nullopt);
        });
        actions->addStretch(1);
        column->addLayout(actions);
        // "Odustani" before "U redu". Neither is the default: Enter belongs to the row editor and the list.
        const ZuvClosingRow closing = zuvClosingRow(this, QStringLiteral("Odustani"), QStringLiteral("U redu"), false);
        QHBoxLayout* buttons = closing.row;
        QPushButton* cancel = closing.cancel;
        cancel->setObjectName(QStringLiteral("finPkCancel"));
        QPushButton* ok = closing.confirm;
        ok->setObjectName(QStringLiteral("finPkOk"));
        // Accepting hands over m_rows as they stand. Text still in the editor fields is not part
        // of them until saveItem() has run.
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        column->addLayout(buttons);
        // refresh() uses the save, cancel, delete and suggestion buttons as well as the list, so
        // it can only run after all of them are created. clearEditor() goes first because
        // refresh() reads m_target.
        applySize();
        clearEditor();
        refresh(std::nullopt);
        m_konto->setFocus();
    }

    // A reference into the dialog: it must be copied before the dialog is deleted.
    const finance::FinPosebnaKonta& rows() const { return m_rows; }

    // A size the user gave the dialog is kept for the next opening.
    void rememberSize()
    {
        // A size equal to the one applySize() worked out means there is nothing to keep, so the
        // dialog goes on following the window's size at later openings.
        if (size() == m_ruleSize)
            return;
        if (!TableWindowPreferences::saveSize(zuvReportDesktopSession(m_session), QString::fromLatin1(kGeometryId), QSizeF(size())))
            qWarning("Posebna konta: the dialog's size was not remembered (the preferences store refused it)");
    }

protected:
    // Returning true consumes the key, so the list does not act on it as well. Other events go on
    // to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && selected()) {
                edit(*selected());
                return true;
            }
            // One step from the selected row, or from the first row when none is selected, kept in
            // the list; the empty list's note is never selected.
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
                // The clamp holds the step inside the list: with 3 rows and index 2 selected, Down
                // gives 3 and is cut back to 2. With nothing selected, Down goes to index 1 and Up
                // stays at 0. The emptiness test is required, as an empty list would give
                // std::clamp an upper bound of -1, below its lower bound.
                if (!m_rows.isEmpty())
                    m_list->setCurrentRow(std::clamp(selected().value_or(0) + (key->key() == Qt::Key_Down ? 1 : -1), 0, int(m_rows.size()) - 1));
                return true;
            }
            // Inserts above the selected row, unlike "Dodaj red", which inserts below it. Without
            // a selection both append.
            if (key->key() == Qt::Key_Insert) {
                insertAt(selected().value_or(int(m_rows.size())));
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    // A line edit emits returnPressed and still lets the key travel up to the dialog, so without
    // this override one Enter could both save the row and press a button. Other keys, Escape among
    // them, keep QDialog's behaviour.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter belongs to the fields and the list, never the dialog's default button.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return;
        QDialog::keyPressEvent(event);
    }

private:
    // The key under which the size is both saved and loaded; changing it drops the sizes users
    // already have.
    static constexpr const char* kGeometryId = "fin_bruto_bilans_page.posebna.editor";

    // A field with its label over it and, when given, its help under it: both stay in view while
    // the field holds text.
    QWidget* labelled(const QString& label, QLineEdit* field, const QString& help = {})
    {
        // The field was created as the dialog's child and moves into the new box, so the caller
        // places the box in a layout, not the field.
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto* title = new QLabel(label, box);
        zuvSetDesignFont(title, 12);
        title->setBuddy(field);
        v->addWidget(title);
        field->setParent(box);
        v->addWidget(field);
        if (!help.isEmpty()) {
            auto* note = new QLabel(help, box);
            note->setFont(title->font());
            note->setStyleSheet(QStringLiteral("color: #616161;"));
            v->addWidget(note);
        }
        return box;
    }

    // The window's width less 32 (at most 1050) by its height less 80 (at most 720), unless the
    // user's own size is remembered.
    void applySize()
    {
        // Without a parent an area of 1100 by 800 is assumed, which asks for 1068 by 720 before
        // the rule's limit of 1050 on the width. For a very low window, say 300 high, 300 - 80 =
        // 220 is raised to 240, the same as the minimum height set below.
        const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
        const QSizeF area = window ? QSizeF(window->size()) : QSizeF(1100, 800);
        ZuvDialogSizeRule rule;
        rule.widthMargin = 32;
        rule.maxWidth = 1050;
        rule.maxHeight = 720;
        zuvApplyDialogSize(this, rule, QSizeF(area.width() - 32, std::max(240.0, area.height() - 80)));
        // Must be taken before a kept size is applied. Otherwise rememberSize() would compare the
        // kept size with itself and miss that it differs from the rule.
        m_ruleSize = size();
        setMinimumSize(320, 240);
        // Comes after setMinimumSize(), so a kept size smaller than 320 by 240 is enlarged to it.
        if (const std::optional<QSizeF> kept = TableWindowPreferences::loadSize(zuvReportDesktopSession(m_session), QString::fromLatin1(kGeometryId)))
            resize(kept->toSize());
    }

    std::optional<int> selected() const
    {
        // The list makes its first row current when it takes the focus; only a selected row counts.
        const int r = m_list->currentRow();
        // The range test against m_rows rules out the empty list's note, which is item 0 while
        // m_rows has no rows, and -1 for no current row. It also stands before item(r), which is
        // dereferenced.
        return r >= 0 && r < m_rows.size() && m_list->item(r)->isSelected() ? std::optional<int>(r) : std::nullopt;
    }

    // Throws away all row widgets and builds them again from m_rows, since the numbers, button
    // states and captured positions depend on the order. The selection is lost with them, so the
    // caller passes the position to select, or nothing.
    void refresh(std::optional<int> select)
    {
        m_list->clear();
        for (int i = 0; i < m_rows.size(); ++i) {
            // Giving the list as parent appends the item at once, so item i and m_rows[i] stay in
            // step.
            auto* item = new QListWidgetItem(m_list);
            QWidget* row = rowWidget(i);
            // As high as the row asks, as wide as the list: the texts give way to the buttons.
            item->setSizeHint(QSize(1, row->sizeHint().height()));
            m_list->setItemWidget(item, row);
        }
        // ItemIsEnabled without ItemIsSelectable keeps the note readable but impossible to select.
        if (m_rows.isEmpty())
            (new QListWidgetItem(QStringLiteral("Lista posebnih konta je prazna."), m_list))->setFlags(Qt::ItemIsEnabled);
        // Selecting triggers shadeRows(). The new row widgets start unshaded, so the selected one
        // fades in again after a rebuild.
        if (select && *select < m_rows.size())
            m_list->setCurrentRow(*select);
        m_deleteAll->setEnabled(!m_rows.isEmpty());
        m_suggest->setVisible(m_rows.isEmpty());
        // The number the saved row will carry: the target's own, or one past the end for an
        // append. With 7 rows and no target the button reads "Dodaj red 8"; while row 3 is edited,
        // "Izmeni red 3"; after an insert at that place, "Dodaj red 3".
        const int target = m_target && *m_target < m_rows.size() ? m_rows[*m_target].rbr : int(m_rows.size()) + 1;
        m_save->setText((m_changing ? QStringLiteral("Izmeni") : QStringLiteral("Dodaj")) + QStringLiteral(" red ") + QString::number(target));
        m_cancelEdit->setVisible(m_target.has_value());
        showColour();
    }

    // One row: number and account in bold, the description as the trial balance prints it (its
    // colour, bold, italic), the explanation under them, and the row's four buttons at the end.
    QWidget* rowWidget(int i)
    {
        const finance::FinPosebnoKonto& r = m_rows[i];
        // Created without a parent; setItemWidget() in refresh() hands it to the list. shadeRows()
        // casts the item widgets back to ShadedRow, so a row's outer widget has to stay of this
        // type.
        auto* row = new ShadedRow(kUnselected);
        row->setObjectName(QStringLiteral("finPkRow") + QString::number(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 6, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* first = new QHBoxLayout;
        QFont bold = row->font();
        bold.setBold(true);
        // The number and the account keep their widths; the other texts are cut with an ellipsis
        // where the row's buttons begin.
        const auto label = [row](const QString& text, int width) -> QLabel* {
            if (width > 0) {
                auto* l = new QLabel(text, row);
                l->setFixedWidth(width);
                return l;
            }
            return new ZuvElidedLabel(text, row);
        };
        QLabel* number = label(QString::number(r.rbr) + u'.', 48);
        number->setFont(bold);
        QLabel* account = label(r.konto, 145);
        account->setFont(bold);
        const QString description = !r.opis.isEmpty() ? r.opis : r.konto.isEmpty() ? QStringLiteral("Komentar ili prazno") : QStringLiteral("Opis iz kontnog plana");
        QLabel* opis = label(description, 0);
        QFont styled = row->font();
        styled.setBold(r.bold);
        styled.setItalic(r.italic);
        opis->setFont(styled);
        // A hand-edited colour that is not "#RRGGBB" falls back to the default text colour.
        if (QColor(r.textColor).isValid() && r.textColor.size() == 7)
            opis->setStyleSheet(QStringLiteral("color: %1;").arg(r.textColor));
        first->addWidget(number);
        first->addWidget(account);
        first->addWidget(opis, 1);
        texts->addLayout(first);
        QString second = finance::finKontoExplanation(r.konto);
        if (!r.uslov.isEmpty())
            second += QStringLiteral("  |  Uslov: ") + r.uslov;
        // "Saldo" is added without a condition because that column has no switch in the editor.
        second += QStringLiteral("  |  Kolone: ") + (r.showPs ? QStringLiteral("PS ") : QString()) + (r.showPromet ? QStringLiteral("Promet ") : QString())
                  + (r.showUkupno ? QStringLiteral("Ukupno ") : QString()) + QStringLiteral("Saldo");
        auto* explanation = label(second, 0);
        // The indent equals the fixed width of the number label, so the explanation starts past
        // the number.
        explanation->setContentsMargins(48, 0, 0, 0);
        texts->addWidget(explanation);
        line->addLayout(texts, 1);
        // The slots capture i, the position at build time. They stay right only because a change
        // of order or count is followed by refresh(), which replaces these buttons.
        const auto button = [&](ZuvIcon icon, const QString& tip, const QString& name, bool enabled, auto slot) {
            auto* b = new QToolButton(row);
            b->setObjectName(name + QString::number(i));
            b->setIcon(zuvIcon(icon));
            b->setToolTip(tip);
            b->setAutoRaise(true);
            b->setEnabled(enabled);
            connect(b, &QToolButton::clicked, this, slot);
            line->addWidget(b);
        };
        button(ZuvIcon::Add, QStringLiteral("Umetni red iznad"), QStringLiteral("finPkInsert"), true, [this, i] { insertAt(i); });
        button(ZuvIcon::ExpandLess, QStringLiteral("Pomeri gore"), QStringLiteral("finPkUp"), i > 0, [this, i] { move(i, -1); });
        button(ZuvIcon::ExpandMore, QStringLiteral("Pomeri dole"), QStringLiteral("finPkDown"), i + 1 < m_rows.size(), [this, i] { move(i, 1); });
        button(ZuvIcon::Delete, QStringLiteral("Obriši"), QStringLiteral("finPkDelete"), true, [this, i] { remove(i); });
        return row;
    }

    // The selected row turns light blue, and a row left turns back, over 200 ms.
    void shadeRows()
    {
        // Bounded by both counts, because the list can hold the note while m_rows is empty, or
        // hold fewer items than m_rows while it is being filled.
        for (int i = 0; i < m_rows.size() && i < m_list->count(); ++i) {
            auto* row = static_cast<ShadedRow*>(m_list->itemWidget(m_list->item(i)));
            if (!row)
                continue;
            const QColor target = m_list->item(i)->isSelected() ? kSelected : kUnselected;
            // A row has at most one fade, found again by its name and owned by the row, so it goes
            // away with the row when the list is rebuilt.
            auto* fade = row->findChild<QVariantAnimation*>(QStringLiteral("finPkShade"), Qt::FindDirectChildrenOnly);
            // The end value tells where the row is heading, even in mid-fade. A row already going
            // to the right colour is left alone, as a restart would make its 200 ms begin anew.
            if (fade && fade->endValue().value<QColor>() == target)
                continue;
            // The fade starts from the shade shown at this moment, so a row deselected halfway
            // through turns back from there without a jump.
            const QColor now = row->shade();
            if (!fade && now == target)
                continue;
            if (!fade) {
                fade = new QVariantAnimation(row);
                fade->setObjectName(QStringLiteral("finPkShade"));
                fade->setDuration(200);
                connect(fade, &QVariantAnimation::valueChanged, row, [row](const QVariant& value) { row->setShade(value.value<QColor>()); });
            }
            fade->stop();
            fade->setStartValue(now);
            fade->setEndValue(target);
            fade->start();
        }
    }

    // The chosen colour's field has the wide border and, but for "no colour", a white check mark.
    void showColour()
    {
        const QString primary = palette().color(QPalette::Highlight).name();
        for (const auto& [value, swatch] : std::as_const(m_swatches)) {
            // A plain, case-sensitive text comparison. A row whose colour is not among the
            // swatches leaves none of them marked, but m_color still holds it and saving writes it
            // back unchanged.
            const bool chosen = value == m_color;
            const QString fill = value.isEmpty() ? palette().color(QPalette::Base).name() : value;
            // The chosen colour carries a white check; "no colour" shows the empty mark.
            swatch->setIcon(chosen && !value.isEmpty() ? zuvIcon(ZuvIcon::Check, Qt::white)
                            : value.isEmpty()          ? zuvIcon(ZuvIcon::Block, QColor(0x77, 0x77, 0x77))
                                                       : QIcon());
            swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: %3px solid %4; border-radius: 5px; font-weight: bold; }")
                                      .arg(fill, value.isEmpty() ? QStringLiteral("#777777") : QStringLiteral("#ffffff"),
                                           QString::number(chosen ? 3 : 1), chosen ? primary : QStringLiteral("#9e9e9e")));
            swatch->setChecked(chosen);
        }
    }

    QString colour() const { return m_color; }

    // "Kontni plan": the account picker on the field's text; a chosen account replaces the field.
    QCoro::Task<void> chooseFromPlan()
    {
        // The dialog can be destroyed while the picker is open. The guard lives in the coroutine,
        // not in the dialog, so it can be tested before any member is touched.
        QPointer<PosebnaKontaDialog> self(this);
        ZuvSifarnikPickerOptions options;
        options.initialCode = m_konto->text().trimmed();
        auto picking = openSifarnikPicker(this, QStringLiteral("konta"), m_session, QStringLiteral("Kontni plan"), options);
        const std::optional<QVariantMap> row = co_await picking;
        if (!self || !row)
            co_return;
        // Replaces the whole text, so a formula that stood in the field is gone. Nothing is saved
        // until saveItem() checks it.
        m_konto->setText(row->value(QStringLiteral("sifra")).toString());
        setError(QString());
        m_konto->setFocus();
    }

    // Resets the fields to those of a new row and forgets the target, so a save after it appends.
    // The swatches and the save button's text follow only with the next refresh().
    void clearEditor()
    {
        m_konto->clear();
        m_opis->clear();
        m_uslov->clear();
        for (QCheckBox* c : m_columns)
            c->setChecked(true);
        m_bold->setChecked(false);
        m_italic->setChecked(false);
        m_color.clear();
        m_target.reset();
        m_changing = false;
    }

    void setError(const QString& text) { m_error->setText(text); }

    void saveItem()
    {
        // Both texts are checked before m_rows is touched. On a failure the fields and m_target
        // stay as they are, so the user can correct the text and save to the same place. What gets
        // stored is the normalised form, not the typed one.
        const std::optional<QString> konto = finance::finNormalizeKonto(m_konto->text());
        if (!konto) {
            setError(finance::finKontoErrorText());
            return;
        }
        const std::optional<QString> uslov = finance::finNormalizeCondition(m_uslov->text());
        if (!uslov) {
            setError(finance::finConditionErrorText());
            return;
        }
        // Built from scratch rather than from the row it replaces, so a property not copied here
        // falls back to its default on saving. A new property of the row has to be added both here
        // and in edit().
        finance::FinPosebnoKonto item;
        item.konto = *konto;
        item.opis = m_opis->text().trimmed();
        item.uslov = *uslov;
        item.showPs = m_columns[0]->isChecked();
        item.showPromet = m_columns[1]->isChecked();
        item.showUkupno = m_columns[2]->isChecked();
        item.textColor = m_color;
        item.bold = m_bold->isChecked();
        item.italic = m_italic->isChecked();
        int at;
        // Covers both an edited row and one just put in by insertAt(); the position is checked
        // again so that a target outside the list appends instead.
        if (m_target && *m_target < m_rows.size()) {
            at = *m_target;
            m_rows[at] = item;
        } else {
            m_rows.append(item);
            at = int(m_rows.size()) - 1;
        }
        // The fresh item does not carry the old row's number, so the numbering is restored before
        // refresh() displays it.
        finance::finRenumber(m_rows);
        // Clearing before refresh() makes the button offer the next new row. The position to
        // select is already held in at.
        clearEditor();
        setError(QString());
        refresh(at);
        m_list->setFocus();
    }

    // Copies the row into the editor and leaves m_rows alone until saveItem(). Text not yet saved
    // from another row is overwritten.
    void edit(int i)
    {
        if (i < 0 || i >= m_rows.size())
            return;
        const finance::FinPosebnoKonto& r = m_rows[i];
        m_target = i;
        m_changing = true;
        m_konto->setText(r.konto);
        m_opis->setText(r.opis);
        m_uslov->setText(r.uslov);
        m_columns[0]->setChecked(r.showPs);
        m_columns[1]->setChecked(r.showPromet);
        m_columns[2]->setChecked(r.showUkupno);
        // Set before refresh(), whose showColour() marks the matching swatch.
        m_color = r.textColor;
        m_bold->setChecked(r.bold);
        m_italic->setChecked(r.italic);
        setError(QString());
        refresh(i);
        m_konto->setFocus();
    }

    // The row enters m_rows at once, before anything is typed, and becomes the target. m_changing
    // stays false, so the button says "Dodaj" although saving fills this existing row. The clamp
    // allows p equal to the row count, which appends.
    void insertAt(int p)
    {
        p = std::clamp(p, 0, int(m_rows.size()));
        finance::finInsertRow(m_rows, p);
        clearEditor();
        // Has to follow clearEditor(), which resets the target, and precede refresh(), which reads
        // it.
        m_target = p;
        setError(QString());
        refresh(p);
        m_list->setFocus();
    }

    // No question: the rows are only a copy until "U redu".
    void remove(int i)
    {
        if (!finance::finDeleteRow(m_rows, i))
            return;
        // Keeps the editor attached to the same row. Deleting the edited row empties the editor;
        // deleting an earlier one moves the target up, so with target 4 and row 2 deleted it
        // becomes 3, and the typed text stays.
        if (m_target == i)
            clearEditor();
        else if (m_target && *m_target > i)
            m_target = *m_target - 1;
        setError(QString());
        // Selects the row that moved into the gap, or the new last one: deleting index 4 of 5 rows
        // leaves 4, and min(4, 3) selects 3.
        refresh(m_rows.isEmpty() ? std::nullopt : std::optional<int>(std::min(i, int(m_rows.size()) - 1)));
        m_list->setFocus();
    }

    void move(int i, int d)
    {
        if (!finance::finMoveRow(m_rows, i, d))
            return;
        // The target follows its row. If the edited row moves, the target moves by d; if another
        // row passes over it, it shifts one place the other way. With target 2, moving row 3 up
        // makes it 3, and moving row 1 down makes it 1.
        if (m_target == i)
            m_target = i + d;
        else if (m_target && d < 0 && *m_target >= i + d && *m_target < i)
            m_target = *m_target + 1;
        else if (m_target && d > 0 && *m_target > i && *m_target <= i + d)
            m_target = *m_target - 1;
        refresh(i + d);
        m_list->setFocus();
    }

    QCoro::Task<void> deleteAll()
    {
        // The question is awaited, so the dialog may be gone when the answer comes; self is tested
        // before m_rows is used.
        QPointer<PosebnaKontaDialog> self(this);
        auto asking = ZuvConfirmDialog::askTitled(this, QStringLiteral("finPkDeleteAllQuestion"), QStringLiteral("Obriši listu"),
                                                  QStringLiteral("Da li želite da obrišete sve redove iz liste posebnih konta?"));
        const bool yes = co_await asking;
        if (!self || !yes)
            co_return;
        m_rows.clear();
        clearEditor();
        setError(QString());
        refresh(std::nullopt);
        m_list->setFocus();
    }

    static constexpr QColor kSelected = QColor(0x90, 0xCA, 0xF9);
    // The same blue at no strength: the fade runs through lighter blues, never through grey.
    static constexpr QColor kUnselected = QColor(0x90, 0xCA, 0xF9, 0);
    // The empty first entry means no colour. The others have the seven-character form that
    // rowWidget() requires before it applies a colour.
    static constexpr const char* kColours[] = {"", "#000000", "#1F4E79", "#0D2A4A", "#1B5E20", "#9B1C1C", "#E57373", "#6A1B9A"};

    AppSession m_session;
    finance::FinPosebnaKonta m_rows;
    QList<QPair<QString, QToolButton*>> m_swatches;
    QPushButton* m_cancelEdit = nullptr;
    QLineEdit* m_konto = nullptr;
    QLineEdit* m_opis = nullptr;
    QLineEdit* m_uslov = nullptr;
    // In the order showPs, showPromet, showUkupno.
    QList<QCheckBox*> m_columns;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    // The editor's colour, empty for none; it belongs to the row only after saving.
    QString m_color;
    QLabel* m_error = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_suggest = nullptr;
    // A position in m_rows, not an rbr. remove() and move() must adjust it together with the rows,
    // or a save would overwrite the wrong one.
    std::optional<int> m_target;
    // Affects only the wording of the save button; whether a save replaces or appends is decided
    // by m_target.
    bool m_changing = false;
    QSize m_ruleSize;
};

} // namespace

// Gives the edited rows after "U redu", and nothing when the dialog is cancelled or destroyed. The
// caller's own list is not altered, since the rows are taken by value.
QCoro::Task<std::optional<finance::FinPosebnaKonta>> showFinPosebnaKontaDialog(QWidget* context, finance::FinPosebnaKonta rows, AppSession session)
{
    QPointer<PosebnaKontaDialog> dialog = new PosebnaKontaDialog(std::move(rows), std::move(session), context);
    // Deleted once its answer is read: a dialog gone before its finished() reached the waiting
    // coroutine would leave it waiting.
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once; the coroutine then waits for finished() while the event loop keeps
    // running. The dialog is a child of context and can be destroyed with it, hence the test of
    // the pointer after the wait.
    dialog->open();
    const int result = co_await qCoro(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Runs before the result is examined, so the size is kept after a cancel too.
    dialog->rememberSize();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    // deleteLater() acts only once control is back in the event loop, so the dialog still exists
    // here. The rows are copied out because rows() refers to the dialog's own member.
    finance::FinPosebnaKonta edited = dialog->rows();
    co_return edited;
}

} // namespace zuv
