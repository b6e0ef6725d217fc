/*
 * Provides the edit form of a code-list row, the partner's tabbed details dialog and the flow that
 * takes a new partner from the NBS register. The form checks what was typed, leaves it in
 * lastSifarnikEditValues() and finishes with true, but saves nothing: the caller has to read the
 * values and save them. The details dialog saves to the server by itself and stays open. Both work
 * through coroutines during which a dialog can be destroyed, so guarded pointers or a shared flag
 * are tested after a wait, and busy flags hold off a second action meanwhile.
 */
#include "code_lists/sifarnik_dialogs.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/local_db/sifarnik_rights.h"
#include "app/server/admin_requests.h"
#include "app/server/sifarnici_api_client.h"
#include "app/desktop/zuv_native_preview.h"
#include "code_lists/common/goods_tariff_dropdown.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "code_lists/partner_register.h"
#include "code_lists/sifarnik_list_page.h"
#include "code_lists/sifarnik_list_rules.h"
#include "code_lists/sifarnik_async.h"
#include "platform/app_error.h"
#include "code_lists/common/sef_unit_picker.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_thin_scroll_bar.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QFormLayout>
#include <QHash>
#include <QIcon>
#include <QFrame>
#include <QTabWidget>
#include <QComboBox>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

using sifarnik_ui::awaited;
using sifarnik_ui::errorText;

using namespace SifarnikListRules;

namespace {



// Lets the user mark and copy the text, such as a PIB from the register preview; long lines wrap.
QLabel* selectableText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

// The fields a partner keeps on this firm's server, in the dialog's order.
QStringList partnerFields()
{
    static const QStringList order{"naziv", "adresa", "posta", "pib",     "matbr", "id",  "crf",   "zirorac",
                                   "zirorac2", "zirorac3", "sifdel", "tel", "fax", "web", "email", "komer"};
    return order;
}

// Narrows `wanted` to the columns this firm's local table has, in the order of `wanted`. A
// snapshot without columns says nothing about the table, so the whole list is returned then. For
// example, {sifra, naziv, tel} against a table with sifra, naziv and jm gives {sifra, naziv}.
QStringList keptColumns(const AppSession& session, const QString& table, const QStringList& wanted)
{
    const auto snapshot = SifarnikRepository(session).ramAlias(table);
    if (snapshot->columns().isEmpty())
        return wanted;
    QStringList out;
    for (const QString& f : wanted) {
        if (snapshot->column(f) >= 0)
            out.append(f);
    }
    return out;
}

// The grid's own label for the column wins, then the three fixed names, and what is left goes to
// the register's labels.
QString fieldLabel(const QString& entity, const QString& key)
{
    for (const SifarnikGridColumn& c : SifarnikListRules::columns(entity, QString(), true))
        if (c.field == key)
            return c.label;
    if (key == u"naziv")
        return QStringLiteral("Naziv");
    if (key == u"adresa")
        return QStringLiteral("Adresa");
    if (key == u"posta")
        return QStringLiteral("Mesto");
    return PartnerRegister::label(key);
}

// The label of a field in the edit dialog; a field without one shows its name.
QString editLabel(const QString& entity, const QString& key)
{
    using Labels = QHash<QString, QString>;
    // The same key can mean different things: "fax" is the tariff number of an article and a
    // second telephone elsewhere. An entity listed here uses its own table alone; a key missing
    // from it shows as the bare key and is not looked up in `other`.
    static const QHash<QString, Labels> byEntity{
        {"roba",
         {{"sifra", "Šifra"},
          {"naziv", "Naziv"},
          {"matbr", "Barkod"},
          {"adresa", "Naziv u drugom redu"},
          {"posta", "Pakovanje"},
          {"zirorac", "Gotov proizvod (D/N)"},
          {"tel", "Jedinica mere"},
          {"jm", "Jedinica mere"},
          {"fax", "Tarifni broj"},
          {"grupa", "Grupa"},
          {"proizv", "Proizvođač"},
          {"dobav", "Uvoznik / dobavljač"},
          {"marka", "Marka / šifra robne marke"},
          {"sifdel", "Oznaka / tip akciznih proizvoda"},
          {"partija", "Tip artikla / šifra kupca"},
          {"porez", "Minimalna količina"}}},
        {"komercijalisti", {{"sifra", "Šifra"}, {"naziv", "Ime i prezime"}, {"proviz", "Provizija"}, {"grupa", "ID korisnika"}}},
        {"roba_pp",
         {{"sifra", "Šifra robe iz ZUV-a"}, {"sifra2", "Šifra partnera / kase"}, {"naziv", "Naziv"}, {"barkod", "Barkod"},
          {"pak", "Pakovanje"}}},
    };
    static const Labels other{
        {"sifra", "Šifra"},          {"sifra2", "Šifra partnera / kase"}, {"naziv", "Naziv"},
        {"barkod", "Barkod"},        {"pak", "Pakovanje"},                {"posta", "Pošta / mesto"},
        {"adresa", "Adresa"},        {"gln", "GLN broj"},                 {"tel", "Telefon"},
        {"ime", "Ime"},              {"sifpar", "Šifra objekta partnera"}, {"intbrr", "Interni broj za rutiranje"},
        {"proviz", "Provizija"},     {"grupa", "ID korisnika"},           {"matbr", "Matični broj / barkod"},
        {"zirorac", "Račun banke"},  {"fax", "2. telefon"},               {"id", "JBKJS"},
        {"crf", "CRF"},              {"pib", "PIB"},                      {"sifdel", "Šifra delatnosti"},
        {"web", "Web"},              {"email", "EMail"},                  {"komer", "Komercijalista"},
    };
    const auto table = byEntity.constFind(entity);
    const Labels& labels = table == byEntity.constEnd() ? other : *table;
    return labels.value(key, key);
}

// The code lists an article's group, producer and supplier are picked from by F2.
QString goodsLookupEntity(const QString& key)
{
    // An empty result marks a key that is not picked from a list; the form's constructor and the
    // F2 handling both test for that.
    if (key == u"grupa")
        return QStringLiteral("grupe");
    if (key == u"proizv" || key == u"dobav")
        return QStringLiteral("partneri");
    return {};
}

QString goodsLookupTable(const QString& key)
{
    return key == u"grupa" ? QStringLiteral("s_gr") : QStringLiteral("s_pp");
}

// A partner's values the form does not show and its save must not drop: the VAT flag.
const QStringList kCarriedPartnerKeys{QStringLiteral("pdv")};

// "CRF": Da, Ne or not defined over the field's hidden text; a choice replaces the text, and
// without the right to edit the choice is off and the text stays as it came.
QComboBox* makeCrfChoice(QLineEdit* value, bool editable, QWidget* parent)
{
    auto* choice = new QComboBox(parent);
    choice->setObjectName(QStringLiteral("crf"));
    choice->addItem(QStringLiteral("Da"), QStringLiteral("D"));
    choice->addItem(QStringLiteral("Ne"), QStringLiteral("N"));
    choice->addItem(QStringLiteral("? nedefinisano"), QString());
    // The match ignores case and outer blanks, so " d " selects "Da". Any other text selects the
    // third entry, while the hidden text itself stays unchanged until the user chooses.
    const int at = choice->findData(value->text().trimmed().toUpper());
    choice->setCurrentIndex(at >= 0 ? at : 2);
    choice->setEnabled(editable);
    // activated() is sent for a choice by the user and not for setCurrentIndex(), so building the
    // box leaves the text alone. Picking "? nedefinisano" writes an empty text.
    QObject::connect(choice, &QComboBox::activated, value, [choice, value](int index) { value->setText(choice->itemData(index).toString()); });
    value->setVisible(false);
    return choice;
}

// The lists whose new code is proposed by the server, checked and saved in its normal form.
const QStringList kNormalisedCodeEntities{QStringLiteral("partneri"), QStringLiteral("roba"), QStringLiteral("komercijalisti"),
                                          QStringLiteral("poslovnice")};

const QString kFinishedProductRefusal = QStringLiteral("Gotov proizvod može biti samo D, N ili prazan.");

// "Odbaciti nezapamćene izmene?" with "Ne" first; "Ne" gives the focus back to where it was.
QCoro::Task<bool> askToDropChanges(QWidget* form)
{
    // The focused widget is noted before the question takes the keyboard. It gets the focus back
    // only if the form still exists and the widget belongs to it.
    QPointer<QWidget> owner(form);
    QPointer<QWidget> focused = QApplication::focusWidget();
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(form, QStringLiteral("Odbaciti nezapamćene izmene?"), false);
    const bool discard = co_await asking;
    if (!discard && owner && focused && owner->isAncestorOf(focused))
        focused->setFocus(Qt::OtherFocusReason);
    co_return discard;
}

// An error whose text cleans down to nothing is shown with a general sentence, so the box is not
// empty.
QCoro::Task<> showRegisterError(QWidget* context, QString text)
{
    const QString shown = cleanError(text).isEmpty() ? QStringLiteral("Nepoznata greška pri NBS proveri.") : cleanError(text);
    const QList<QPair<QString, QVariant>> choices1{{QStringLiteral("U redu"), QVariant(true)}};
    co_await askSifarnikChoice(context, QStringLiteral("NBS provera nije uspela"), shown,
                               choices1, 480);
}

} // namespace

// The unit is read from `jm` only where the goods table has that column and lacks `tel`. A table
// with both, with neither, or not loaded yet gives `tel`.
QString sifarnikGoodsUnitField(const AppSession& session)
{
    const auto snapshot = SifarnikRepository(session).ramAlias(QStringLiteral("s_roba"));
    return snapshot->column(QStringLiteral("tel")) < 0 && snapshot->column(QStringLiteral("jm")) >= 0 ? QStringLiteral("jm")
                                                                                                      : QStringLiteral("tel");
}

// Asks a question and returns the value attached to the pressed button. The last button of the
// list is drawn filled, so callers put the main action last. Callers compare the answer with
// QVariant(true), which makes a dialog closed without a button count as a no.
QCoro::Task<QVariant> askSifarnikChoice(QWidget* context, QString title, QString text, QList<QPair<QString, QVariant>> buttons,
                                        int width)
{
    ZuvDialogSurface* surface = showZuvDialog(context, [title, text, buttons, width](ZuvDialogSurface* over) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(title);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(selectableText(text, scroll));
        // As wide as asked where the window has the room; over a smaller one the room there is, the
        // lines wrapped, so that nothing stands past the dialog's edge.
        const QMargins margins = dialog->layout() ? dialog->layout()->contentsMargins() : QMargins();
        // With 400 of room, margins of 24 on both sides and a frame of 1, the text gets 400 - 48 -
        // 2 = 350 even if 480 was asked. The lower bound of 1 keeps the width positive when the
        // margins eat up the room.
        const int room = over->contentRoom().width() - margins.left() - margins.right() - 2 * dialog->frameWidth();
        scroll->setMinimumWidth(std::max(1, std::min(width, room)));
        dialog->setContent(scroll);
        for (int i = 0; i < buttons.size(); ++i)
            dialog->addCloseAction(buttons[i].first, buttons[i].second,
                                   i == buttons.size() - 1 ? ZuvConfirmDialog::ActionStyle::Filled
                                                           : ZuvConfirmDialog::ActionStyle::Text,
                                   i == buttons.size() - 1);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_return co_await zuvDialogResult(surface);
}

// ---- generic edit dialog ----

SifarnikEditDialog::SifarnikEditDialog(AppSession session, SifarnikEditRequest request, QStringList fields, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_request(std::move(request))
{
    // Each key becomes one row, and the branches for special rows end with `continue` so that the
    // plain field is not built as well. Whatever widget is displayed, its text sits in a QLineEdit
    // stored in m_fields, and the rest of the class reads and writes values there. The tariff is
    // the exception.
    auto* form = new QFormLayout(this);
    for (const QString& key : fields) {
        if (m_request.entity == u"roba" && key == u"fax") {
            // The tariff has no entry in m_fields, so typedValues() and confirm() add its value
            // under "fax" themselves.
            m_tariff = new ZuvGoodsTariffDropdown(m_session, zuvFieldText(m_request.row.value(key)), m_request.editable, this);
            form->addRow(QStringLiteral("Tarifni broj:"), m_tariff);
            continue;
        }
        QLineEdit* edit = nullptr;
        if (m_request.entity == u"partneri" && key == u"crf") {
            edit = new QLineEdit(zuvFieldText(m_request.row.value(key)), this);
            // The visible choice carries the name "crf", so the hidden text needs a different one.
            edit->setObjectName(QStringLiteral("crfValue"));
            QComboBox* choice = makeCrfChoice(edit, m_request.editable, this);
            choice->setFixedWidth(170);
            form->addRow(QStringLiteral("CRF:"), choice);
            m_fields.insert(key, edit);
            continue;
        }
        if (m_request.entity == u"roba" && !goodsLookupEntity(key).isEmpty()) {
            // The group, producer and supplier are codes of their lists: F2 or the button picks one.
            ZuvCodeListFieldOptions options;
            options.enabled = m_request.editable;
            options.repository = SifarnikRepository(m_session);
            options.table = goodsLookupTable(key);
            // The key is captured by value because the button is clicked long after this loop has
            // ended.
            ZuvCodeListField* lookup = ZuvSifarnik::field(editLabel(m_request.entity, key), [this, key] { chooseCode(key); }, options, this);
            edit = lookup->edit();
            edit->setObjectName(key);
            edit->setText(zuvFieldText(m_request.row.value(key)));
            if (const auto limit = SifarnikRights::fieldLimit(m_request.entity, key))
                edit->setMaxLength(*limit);
            // The form's own label column names it, as every other field.
            lookup->label()->setVisible(false);
            form->addRow(editLabel(m_request.entity, key) + u':', lookup);
            m_fields.insert(key, edit);
            continue;
        }
        if (m_request.entity == u"roba" && (key == u"tel" || key == u"jm")) {
            // The goods keep the short label; F2 or the button picks it from the SEF units.
            auto* unit = new SefUnitField(zuvDesktopSession(m_session), zuvFieldText(m_request.row.value(key)),
                m_request.editable, false, true, this);
            edit = unit->lineEdit();
            edit->setObjectName(key);
            if (const auto limit = SifarnikRights::fieldLimit(m_request.entity, key))
                edit->setMaxLength(*limit);
            form->addRow(editLabel(m_request.entity, key) + u':', unit);
            m_fields.insert(key, edit);
            continue;
        }
        edit = new QLineEdit(zuvFieldText(m_request.row.value(key)), this);
        edit->setObjectName(key);
        if (const auto limit = SifarnikRights::fieldLimit(m_request.entity, key))
            edit->setMaxLength(*limit);
        const bool code = key == u"sifra";
        // The code of an existing row identifies it, so it can be typed only while a row is being
        // created.
        edit->setReadOnly(!m_request.editable || (code && !m_request.creating));
        // Without the right to edit, every editor is off, as the save is.
        edit->setEnabled(m_request.editable);
        m_fields.insert(key, edit);
        if (code && m_request.entity == u"roba_pp") {
            // The goods code of a linked row is one of the firm's articles, picked from the goods list.
            edit->setReadOnly(!m_request.editable || !m_request.creating);
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            edit->setFixedWidth(260);
            line->addWidget(edit);
            m_chooseGoods = new QPushButton(zuvIcon(ZuvIcon::Search), QStringLiteral("Šifarnik robe"), row);
            // In a QDialog an auto-default button answers Enter; here Enter has to go on walking
            // the fields.
            m_chooseGoods->setAutoDefault(false);
            m_chooseGoods->setEnabled(m_request.editable && m_request.creating);
            connect(m_chooseGoods, &QPushButton::clicked, this, [this] { chooseGoods(); });
            line->addWidget(m_chooseGoods);
            line->addStretch();
            form->addRow(QStringLiteral("Šifra robe iz ZUV-a:"), row);
            continue;
        }
        // Lists outside kNormalisedCodeEntities, and existing rows, fall through to the plain
        // field without the two buttons.
        if (code && m_request.creating && kNormalisedCodeEntities.contains(m_request.entity)) {
            // A new code can be asked of the server and checked before the save.
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(edit, 1);
            auto* buttons = new QVBoxLayout;
            m_suggest = new QPushButton(QStringLiteral("Predloži"), row);
            m_check = new QPushButton(QStringLiteral("Proveri"), row);
            for (QPushButton* b : {m_suggest, m_check}) {
                b->setAutoDefault(false);
                b->setEnabled(m_request.editable);
                buttons->addWidget(b);
            }
            line->addLayout(buttons);
            connect(m_suggest, &QPushButton::clicked, this, [this] { suggestCode(); });
            connect(m_check, &QPushButton::clicked, this, [this] { checkCode(); });
            form->addRow(editLabel(m_request.entity, key) + u':', row);
            continue;
        }
        if (m_request.entity == u"roba" && key == u"zirorac") {
            // Only D or N (either case), or nothing; the save writes capitals.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[dDnN]?")), edit));
            edit->setInputMethodHints(Qt::ImhPreferUppercase);
        }
        form->addRow(editLabel(m_request.entity, key) + u':', edit);
    }
    // The walking order follows `fields`, the order of the rows on screen, and not the order in
    // which m_fields iterates. Read-only and hidden fields stay out, so a step never lands on one
    // that cannot be typed into. The first entry also gets the focus when the form appears.
    for (const QString& key : fields) {
        QLineEdit* edit = m_fields.value(key);
        // A hidden value (the CRF choice's) is not walked: its choice is.
        if (edit && !edit->isReadOnly() && !edit->isHidden() && m_request.editable) {
            m_order.append(edit);
            edit->installEventFilter(this);
        }
    }
    // Ctrl+Enter saves from whatever holds the focus in the form: the shown code and the CRF
    // choice too, which Enter does not walk.
    for (QWidget* child : findChildren<QWidget*>()) {
        auto* line = qobject_cast<QLineEdit*>(child);
        if (child->focusPolicy() != Qt::NoFocus && !(line && m_order.contains(line)))
            child->installEventFilter(this);
    }
    // Read back from the finished widgets and not from the request's row, so a text the widgets
    // changed on their own, for instance by a length limit, does not count as the user's edit.
    m_initial = typedValues();
    if (!m_order.isEmpty())
        sifarnik_ui::focusWhenShown(m_order.first());
}

// The texts are taken untrimmed, so an added blank counts as a change when requestExit() compares
// this with m_initial.
QMap<QString, QString> SifarnikEditDialog::typedValues() const
{
    QMap<QString, QString> values;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        values.insert(it.key(), it.value()->text());
    if (m_tariff)
        values.insert(QStringLiteral("fax"), m_tariff->value());
    return values;
}

// One filter serves two groups: the fields in m_order walk with Enter, Up and Down and open their
// lists with F2, while the other widgets react to Ctrl+Enter alone. Returning true consumes the
// key, so neither the field nor the dialog's keyboard actions see it.
bool SifarnikEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Enter saves from any field, as "Snimi" does (the keypad's Enter too); a plain Enter
    // walks on to the next field.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        confirm();
        return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || !m_order.contains(edit))
        return QWidget::eventFilter(watched, event);
    // Other Ctrl and Alt combinations belong to the field. Shift is not tested, so Shift+Enter
    // walks like Enter.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QWidget::eventFilter(watched, event);
    // True for a linked row's goods code. Such a field is in m_order only while the row is being
    // created, since it is read-only otherwise.
    const bool goodsCode = m_chooseGoods && edit == m_fields.value(QStringLiteral("sifra"));
    if (goodsCode && key->key() == Qt::Key_F2) {
        chooseGoods();
        return true;
    }
    const QString fieldKey = m_fields.key(edit);
    if (m_request.entity == u"roba" && key->key() == Qt::Key_F2 && !goodsLookupEntity(fieldKey).isEmpty()) {
        chooseCode(fieldKey);
        return true;
    }
    const int at = int(m_order.indexOf(edit));
    int step = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down)
        step = 1;
    else if (key->key() == Qt::Key_Up)
        step = -1;
    if (step == 0)
        return QWidget::eventFilter(watched, event);
    // No wrap-around, and Enter on the last field does not save: "Snimi" does.
    const int next = at + step;
    // In a form of five fields, Down on the last gives 4 + 1 = 5 and Up on the first gives -1; the
    // key is consumed and the focus stays.
    if (next < 0 || next >= m_order.size())
        return true;
    // Stops the walk at a bad flag. The mouse and Tab do not pass through here, so confirm() makes
    // the same test again before the values leave the form.
    if (m_request.entity == u"roba" && fieldKey == u"zirorac") {
        const QString refusal = validationText();
        showNote(refusal);
        if (!refusal.isEmpty())
            return true;
    }
    if (goodsCode) {
        // The focus leaves a linked row's goods code only for an article the firm has.
        [](QPointer<SifarnikEditDialog> self, QPointer<QLineEdit> target) -> QCoro::Task<> {
            // The coroutine is started and not awaited, so the key press returns at once and the
            // focus moves when the server has answered. The form and the target come in as
            // parameters because a coroutine copies those into its frame; lambda captures would
            // die with the temporary lambda.
            QCoro::Task<bool> checking = self->validateGoodsCode();
            const bool known = co_await checking;
            if (self && target && known)
                target->setFocus(Qt::TabFocusReason);
        }(this, m_order[next]);
        return true;
    }
    m_order[next]->setFocus(Qt::TabFocusReason);
    return true;
}

// Opens the goods list at the code typed so far and takes over the chosen article's code. `field`
// is a child of the form, so the test of `self` after the wait covers it too. Closing the list
// without a choice leaves the text as it was.
QCoro::Task<> SifarnikEditDialog::chooseGoods()
{
    if (!m_chooseGoods || !m_chooseGoods->isEnabled())
        co_return;
    QPointer<SifarnikEditDialog> self(this);
    QLineEdit* field = m_fields.value(QStringLiteral("sifra"));
    ZuvSifarnikPickerOptions options;
    options.initialCode = field->text();
    QCoro::Task<std::optional<QVariantMap>> picking =
        openSifarnikPicker(this, QStringLiteral("roba"), m_session, QStringLiteral("Šifarnik robe"), options);
    const std::optional<QVariantMap> chosen = co_await picking;
    if (self && chosen) {
        field->setText(zuvFieldText(chosen->value(QStringLiteral("sifra"))));
        field->setFocus(Qt::OtherFocusReason);
    }
}

// Serves both F2 and the button of the group, producer and supplier fields. The button's click
// does not look at the form's state, so the read-only test is made here.
QCoro::Task<> SifarnikEditDialog::chooseCode(QString key)
{
    QLineEdit* field = m_fields.value(key);
    if (!field || field->isReadOnly())
        co_return;
    QPointer<SifarnikEditDialog> self(this);
    QPointer<QLineEdit> target(field);
    ZuvSifarnikPickerOptions options;
    options.initialCode = field->text();
    QCoro::Task<std::optional<QVariantMap>> picking =
        openSifarnikPicker(this, goodsLookupEntity(key), m_session, editLabel(m_request.entity, key), options);
    const std::optional<QVariantMap> chosen = co_await picking;
    if (self && target && chosen) {
        target->setText(zuvFieldText(chosen->value(QStringLiteral("sifra"))));
        target->setFocus(Qt::OtherFocusReason);
    }
}

// Returns the refusal to show, or an empty string when nothing is wrong. Only an article's flag is
// tested: "d" and " N " pass, "X" does not. The form may lack the field when the firm's table has
// no such column, and then there is nothing to refuse.
QString SifarnikEditDialog::validationText() const
{
    if (m_request.entity == u"roba") {
        if (const QLineEdit* flag = m_fields.value(QStringLiteral("zirorac"))) {
            const QString value = flag->text().trimmed().toUpper();
            if (!value.isEmpty() && value != u"D" && value != u"N")
                return kFinishedProductRefusal;
        }
    }
    return {};
}

// Asks the server whether the article exists and shows the reason if the code cannot be used.
// Nothing but a JSON true under "exists" counts as known. A failed call gives false as well, so
// without the server a linked row's code can be neither left with Enter nor saved. It needs the
// code field, which every form with the goods button has.
QCoro::Task<bool> SifarnikEditDialog::validateGoodsCode()
{
    QPointer<SifarnikEditDialog> self(this);
    const QString code = m_fields.value(QStringLiteral("sifra"))->text();
    if (code.trimmed().isEmpty()) {
        showNote(QStringLiteral("Unesite šifru robe iz ZUV-a."));
        co_return false;
    }
    try {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(QStringLiteral("roba"), m_session.firmId(),
                                                                           m_session.displayPosGod(), code, m_session.bearerToken()));
        const QJsonObject reply = co_await checking;
        if (!self)
            co_return false;
        if (reply.value(QStringLiteral("exists")) != QJsonValue(true)) {
            showNote(QStringLiteral("Šifra robe mora postojati u ZUV šifarniku robe."));
            co_return false;
        }
    } catch (const std::exception& e) {
        if (self)
            showNote(cleanError(sifarnik_ui::errorText(e)));
        co_return false;
    }
    showNote({});
    co_return true;
}

// The single way out of the form without saving. It does nothing while confirm() waits for the
// server, and m_exiting stops a second Escape from asking the question twice. The empty result it
// finishes with makes showSifarnikEditDialog() return false. An edit typed and then undone leaves
// the values equal to m_initial, so no question is asked.
QCoro::Task<> SifarnikEditDialog::requestExit()
{
    if (m_checking || m_exiting)
        co_return;
    QPointer<SifarnikEditDialog> self(this);
    if (typedValues() != m_initial) {
        m_exiting = true;
        QCoro::Task<bool> asking = askToDropChanges(this);
        const bool discard = co_await asking;
        if (!self)
            co_return;
        m_exiting = false;
        if (!discard)
            co_return;
    }
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(QVariant());
}

QString SifarnikEditDialog::errorText() const
{
    return m_note;
}

// Refusals and failures show at the bottom of the screen for a few seconds; the form keeps
// what was typed.
void SifarnikEditDialog::showNote(const QString& text)
{
    // An empty text clears what errorText() reports and shows nothing.
    m_note = text;
    if (!text.isEmpty())
        zuvShowTransientMessage(this, text);
}

// Puts the server's next code into the field in its normal form, replacing what was typed. The
// parent's code goes along because a branch is numbered under its partner.
QCoro::Task<> SifarnikEditDialog::suggestCode()
{
    QPointer<SifarnikEditDialog> self(this);
    showNote({});
    try {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        QCoro::Task<QJsonObject> asking = awaited(
            api.sifarniciNextCode(m_request.entity, m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), m_request.parentCode));
        const QJsonObject reply = co_await asking;
        if (!self)
            co_return;
        // Going through QVariant accepts the code as a JSON text or as a number: 17 and "17" give
        // the same string.
        const QString code = reply.value(QStringLiteral("sifra")).toVariant().toString();
        if (QLineEdit* field = m_fields.value(QStringLiteral("sifra")))
            field->setText(SifarnikRights::normalizeCode(m_request.entity, code));
    } catch (const std::exception& e) {
        if (self)
            showNote(cleanError(sifarnik_ui::errorText(e)));
    }
}

// Checks the code in the normal form the save would give it, while the field keeps what was typed.
// It only informs: the result is not remembered, and confirm() asks the server again for a new
// row.
QCoro::Task<> SifarnikEditDialog::checkCode()
{
    QPointer<SifarnikEditDialog> self(this);
    QLineEdit* field = m_fields.value(QStringLiteral("sifra"));
    const QString code = SifarnikRights::normalizeCode(m_request.entity, field ? field->text() : QString());
    if (code.trimmed().isEmpty()) {
        showNote(QStringLiteral("Unesite šifru za proveru."));
        co_return;
    }
    showNote({});
    bool exists = false;
    try {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(m_request.entity, m_session.firmId(), m_session.displayPosGod(), code,
                                                                           m_session.bearerToken(), m_request.parentCode));
        const QJsonObject reply = co_await checking;
        if (!self)
            co_return;
        exists = reply.value(QStringLiteral("exists")) == QJsonValue(true);
    } catch (const std::exception& e) {
        if (self)
            showNote(cleanError(sifarnik_ui::errorText(e)));
        co_return;
    }
    const QString title = exists ? QStringLiteral("Provera šifre") : QStringLiteral("Šifra je slobodna");
    const QString text = exists ? QStringLiteral("Šifra već postoji: ") + code + QStringLiteral(". Unesite drugu šifru.")
                                : QStringLiteral("Nova šifra je u redu: ") + code + u'.';
    QCoro::Task<QVariant> answer = askSifarnikChoice(this, title, text, {{QStringLiteral("U redu"), true}}, 420);
    co_await answer;
}

// Collects the values, refuses empty or wrong ones, brings codes to their normal form, asks the
// server and then finishes the surface. A refusal at any step leaves the form open with its text.
// m_checking is set while the server is asked, so a second Ctrl+Enter or click returns at once; it
// has to be cleared on each path that keeps the form open, or the form could be neither saved nor
// closed.
QCoro::Task<> SifarnikEditDialog::confirm()
{
    if (m_checking || !m_request.editable)
        co_return;
    QPointer<SifarnikEditDialog> self(this);
    auto fail = [this](const QString& text) { showNote(text); };
    QVariantMap values;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        values.insert(it.key(), it.value()->text());
    // The value is copied from the opened row only if the form has no field for it and the row
    // brought it, so a field on the form takes precedence.
    if (m_request.entity == u"partneri") {
        for (const QString& key : kCarriedPartnerKeys)
            if (!m_fields.contains(key) && m_request.row.contains(key))
                values.insert(key, zuvFieldText(m_request.row.value(key)));
    }
    if (m_tariff)
        values.insert(QStringLiteral("fax"), m_tariff->value());
    if (m_fields.contains(QStringLiteral("sifra")) && values.value(QStringLiteral("sifra")).toString().trimmed().isEmpty()) {
        fail(QStringLiteral("Unesite šifru."));
        co_return;
    }
    if (m_fields.contains(QStringLiteral("naziv")) && values.value(QStringLiteral("naziv")).toString().trimmed().isEmpty()) {
        fail(QStringLiteral("Unesite naziv."));
        co_return;
    }
    if (const QString refusal = validationText(); !refusal.isEmpty()) {
        fail(refusal);
        co_return;
    }
    if (m_request.entity == u"roba" && values.contains(QStringLiteral("zirorac")))
        values.insert(QStringLiteral("zirorac"), values.value(QStringLiteral("zirorac")).toString().trimmed().toUpper());
    // Codes keep their blanks, as the list pads them; every other text is saved trimmed. An
    // existing row's code goes back as it came, and a linked row or branch names its parent.
    const bool linked = m_request.entity == u"roba_pp";
    // For a partner, " Ana " as a name becomes "Ana" and the code goes through normalizeCode(). A
    // linked row has two codes, sifra and sifra2, and both are normalised. In a list outside
    // kNormalisedCodeEntities the code stays exactly as typed, blanks included.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const bool codeField = it.key() == u"sifra" || (linked && it.key() == u"sifra2");
        if (!codeField)
            it.value() = it.value().toString().trimmed();
        else if (kNormalisedCodeEntities.contains(m_request.entity) || linked)
            it.value() = SifarnikRights::normalizeCode(m_request.entity, it.value().toString());
    }
    // Placed after the loop on purpose of order: the row's stored code must overwrite the
    // normalised one, or the save could miss the row it belongs to.
    if (!m_request.creating && m_request.row.contains(QStringLiteral("sifra")))
        values.insert(QStringLiteral("sifra"), m_request.row.value(QStringLiteral("sifra")));
    // The parent named in the row wins; a new row has none, and then the parent the form was
    // opened under is used.
    if (linked || m_request.entity == u"poslovnice") {
        const QString own = zuvFieldText(m_request.row.value(QStringLiteral("sifpp")));
        values.insert(QStringLiteral("sifpp"), own.isEmpty() ? m_request.parentCode : own);
    }
    if (m_chooseGoods) {
        m_checking = true;
        QCoro::Task<bool> checking = validateGoodsCode();
        const bool known = co_await checking;
        if (!self)
            co_return;
        // Cleared before the refusal is acted on, so that the user can correct the code and save
        // again.
        m_checking = false;
        if (!known)
            co_return;
    }
    // A new linked row passes two tests: above, that the article exists in "roba", and here, that
    // the code is still free in its own list under the same parent. An existing row keeps its code
    // and skips this one.
    if (m_request.creating && m_fields.contains(QStringLiteral("sifra"))) {
        // A courtesy: the server refuses a taken code on save in any case.
        m_checking = true;
        // Already in its normal form: the values above normalise every code they save.
        const QString code = values.value(QStringLiteral("sifra")).toString();
        try {
            const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
            QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
                m_request.entity, m_session.firmId(), m_session.displayPosGod(), code, m_session.bearerToken(), m_request.parentCode));
            const QJsonObject reply = co_await checking;
            if (!self)
                co_return;
            m_checking = false;
            if (reply.value(QStringLiteral("exists")) == QJsonValue(true)) {
                fail(QStringLiteral("Šifra ") + code.trimmed() + QStringLiteral(" već postoji."));
                co_return;
            }
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_checking = false;
            fail(cleanError(sifarnik_ui::errorText(e)));
            co_return;
        }
    }
    // The values are written before finish(), which lets the waiting caller go on and read them.
    // The next confirmed form overwrites them, so the caller has to take them straight after the
    // dialog returns.
    lastSifarnikEditValues() = values;
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(true);
}

// Chooses the form's fields by entity, shows the form in a resizable frame and returns true only
// if confirm() went through. True means that the values are ready in lastSifarnikEditValues(), not
// that they are saved.
QCoro::Task<bool> showSifarnikEditDialog(QWidget* context, AppSession session, SifarnikEditRequest request)
{
    QStringList fields;
    if (request.entity == u"partneri") {
        // The salesperson is the supervisor's to set.
        QStringList wanted = QStringList{"sifra"} + partnerFields();
        if (!request.supervisor)
            wanted.removeAll(QStringLiteral("komer"));
        // A column this firm's table lacks gets no field, so the save does not send a value for
        // it.
        fields = keptColumns(session, QStringLiteral("s_pp"), wanted);
    } else if (request.entity == u"roba") {
        // The article's own fields as this firm's goods list keeps them.
        fields = keptColumns(session, QStringLiteral("s_roba"),
                             {"sifra", "naziv", "matbr", "adresa", "posta", "zirorac", sifarnikGoodsUnitField(session), "fax",
                              "grupa", "proizv", "dobav", "marka", "sifdel", "partija", "porez"});
    } else if (request.entity == u"roba_pp") {
        // A linked code has the same five fields under a partner and under a cash register, whose
        // list shows only three of them.
        fields = QStringList{"sifra", "sifra2", "barkod", "naziv", "pak"};
    } else {
        // The remaining lists get one field per grid column; columns named with the marker prefix
        // are skipped.
        for (const SifarnikGridColumn& c : SifarnikListRules::columns(request.entity, request.parentCode))
            if (!c.field.startsWith(kZuvMarkerPrefix))
                fields.append(c.field);
    }
    ZuvDialogSurface* surface = showZuvDialog(context, [session, request, fields](ZuvDialogSurface* parent) {
        // A scrolling column 650 wide, its scroll bar included: the form takes what the bar leaves,
        // so no field is cut under it. Over a narrower window the column takes the room the frame
        // has there, so that the code's buttons and the fields' right edges are not cut off. The
        // frame is movable and resizable and keeps its size per list.
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The program's thin bar, as its grids have, not the toolkit's pale handle with arrows.
        scroll->setVerticalScrollBar(new ZuvThinScrollBar(Qt::Vertical));
        // With 600 of room and a frame that takes 60, the column is 540 wide; from 710 of room
        // upwards it is the full 650.
        const int room = parent->contentRoom().width() - int(zuvAlertFrameAllowance(true).width());
        scroll->setMinimumWidth(std::max(1, std::min(650, room)));
        auto* edit = new SifarnikEditDialog(session, request, fields, scroll);
        scroll->setWidget(edit);
        ZuvResizableAlertConfig config;
        config.session = zuvDesktopSession(session);
        config.geometryId = QStringLiteral("sifarnik.") + request.entity + QStringLiteral(".editor");
        config.title = request.creating ? QStringLiteral("Novi unos") : QStringLiteral("Izmena");
        config.size = QSizeF(690, 594);
        // The frame's Escape, the dialog's Escape and "Odustani" all lead to requestExit(), so
        // typed changes are asked about whichever way the user leaves.
        config.onEscape = [edit] { edit->requestExit(); };
        auto* frame = new ZuvResizableAlertDialog(parent, config, scroll);
        ZuvConfirmDialog* dialog = frame->confirmDialog();
        // Enter presses the focused button; in a field Enter still walks the form.
        dialog->setKeyboardActions(true);
        QPushButton* cancel = dialog->addAction(QStringLiteral("Odustani"));
        QObject::connect(cancel, &QPushButton::clicked, edit, [edit] { edit->requestExit(); });
        dialog->setOnEscape([edit] { edit->requestExit(); });
        QPushButton* save = dialog->addAction(QStringLiteral("Snimi"), ZuvConfirmDialog::ActionStyle::Filled, request.editable);
        save->setEnabled(request.editable);
        QObject::connect(save, &QPushButton::clicked, edit, [edit] { edit->confirm(); });
        // The form's fields and buttons are the stops of Tab: the areas that scroll them follow
        // the focused field and would be stops that show no focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        if (auto* outer = frame->findChild<QScrollArea*>(QStringLiteral("zuvAlertContentScroll")))
            outer->setFocusPolicy(Qt::NoFocus);
        return frame;
    });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result == QVariant(true);
}

// ---- partner dialog ----

const QStringList& PartnerDetailsDialog::detailKeys()
{
    // saveDetails() walks these keys together with the name keys. A text field whose key is in
    // neither list can be edited on the tab but is not sent, apart from the salesperson, which is
    // added separately.
    static const QStringList keys{"pib",      "matbr",  "id",      "crf",      "zirorac",  "zirorac2", "zirorac3", "sifdel",
                                  "tel",      "fax",    "web",     "email",    "regbr",    "konto_d",  "rabat",    "adr_isp",
                                  "pp_prev",  "valuta", "ime_dir", "ime_okon", "dat_sar",  "dat_god",  "dat_zip",  "uslovi",
                                  "napomena", "vl_ime", "vl_adr",  "vl_tel",   "vl_mob",   "ag_naziv", "ag_ime",   "ag_adr",
                                  "ag_tel",   "ag_email", "konto_k", "cenap"};
    return keys;
}

namespace {

// The partner's own name and place: filled by the register too, and kept editable here.
const QStringList kNameKeys{"naziv", "adresa", "posta"};

// Reads a flag that may arrive as a bool, a number or a text. True itself, 1, "d" and "Yes" count
// as yes; null, an empty text and anything outside the list count as no. With `trimmed` off, outer
// blanks matter, so "D " is then a no.
bool yesText(const QVariant& value, bool trimmed)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    QString t = value.isNull() ? QStringLiteral("null") : zuvFieldText(value);
    if (trimmed)
        t = t.trimmed();
    static const QStringList yes{"D", "DA", "T", "TRUE", "1", "Y", "YES"};
    return yes.contains(t.toUpper());
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// The dialog keeps three pictures of the partner: m_partner is the row as shown, with register
// data merged in; m_stored is what the server is known to hold; m_baseline is what the widgets
// said at opening or after the last save. m_stored is copied from the member because the parameter
// has been moved from by then, so m_partner has to be declared before it.
PartnerDetailsDialog::PartnerDetailsDialog(AppSession session, QVariantMap partner, QJsonObject permissions, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_partner(std::move(partner))
    , m_stored(m_partner)
    , m_permissions(std::move(permissions))
{
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    m_title->setFont(tf);
    layout->addWidget(m_title);
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(otherDataTab(), QStringLiteral("Ostali podaci"));
    const QString code = zuvFieldText(m_partner.value(QStringLiteral("sifra")));
    // Builds a child list under this partner's code. The callbacks hold a guarded pointer, since
    // the list may still report back while the dialog is being taken down.
    const auto embedded = [this, code](const QString& entity, const QString& title) {
        SifarnikListPageOptions options;
        options.parentCode = code;
        options.embedded = true;
        QPointer<PartnerDetailsDialog> self(this);
        // Closing the list returns to the first tab; the dialog stays.
        options.onBack = [self] {
            if (!self)
                return;
            self->m_tabs->setCurrentIndex(0);
            if (QWidget* focused = QApplication::focusWidget(); focused && self->isAncestorOf(focused))
                focused->clearFocus();
        };
        options.onBusyChanged = [self](bool busy) {
            if (!self)
                return;
            // While an embedded list works, refresh() turns the dialog's buttons off and
            // requestClose() refuses, so the list is not closed in the middle of its call.
            self->m_nestedBusy = busy;
            self->refresh();
        };
        return new SifarnikListPage(m_session, entity, title, options, m_tabs);
    };
    m_branches = embedded(QStringLiteral("poslovnice"), QStringLiteral("Poslovnice partnera"));
    m_tabs->addTab(m_branches, QStringLiteral("Poslovnice"));
    m_goodsCodes = embedded(QStringLiteral("roba_pp"), QStringLiteral("Uporedni šifarnik oznaka robe"));
    m_tabs->addTab(m_goodsCodes, QStringLiteral("Uporedni šifarnik oznaka robe"));
    layout->addWidget(m_tabs, 1);
    m_notice = new QLabel(this);
    m_notice->setVisible(false);
    layout->addWidget(m_notice);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [this] { requestClose(); });
    actions->addWidget(m_close);
    // Without the right to edit, m_save stays null; refresh() tests for that.
    if (canEdit(m_permissions)) {
        m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
        m_save->setAutoDefault(false);
        connect(m_save, &QPushButton::clicked, this, [this] { saveDetails(); });
        actions->addWidget(m_save);
    }
    layout->addLayout(actions);
    setMinimumSize(900, 560);
    // Has to come after the tabs are built, as otherDataTab() is what fills m_fields and m_checks;
    // an earlier picture would make the untouched dialog look changed.
    m_baseline = guardValues();
    refresh();
    // Both loads run beside the first frame; neither is waited for.
    QTimer::singleShot(0, this, [this] {
        loadSalespeople();
        loadCarrierName(m_fields.value(QStringLiteral("pp_prev"))->text());
    });
}

// Builds the first tab from m_partner. A row is built for each known key, even one the server's
// row lacks, and the last loop merely hides it. That way the other methods can read fields such as
// "komer", "pp_prev" or the "pdv" box without asking whether they exist.
QWidget* PartnerDetailsDialog::otherDataTab()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    auto* top = new QHBoxLayout;
    top->addStretch();
    m_nbs = new QPushButton(zuvIcon(ZuvIcon::Bank), QStringLiteral("NBS"), body);
    m_nbs->setAutoDefault(false);
    connect(m_nbs, &QPushButton::clicked, this, [this] { lookUpRegister(); });
    top->addWidget(m_nbs);
    column->addLayout(top);

    const bool editable = canEdit(m_permissions);
    const auto labelFor = [](const QString& key) {
        return kNameKeys.contains(key) ? fieldLabel(QStringLiteral("partneri"), key) : PartnerRegister::label(key);
    };
    // One row: the bold label in a 185-wide column, then the field.
    const auto addRow = [this, labelFor](QVBoxLayout* into, QWidget* parent, const QString& key, QWidget* input,
                                         QLabel* name = nullptr) {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = boldLabel(labelFor(key) + u':', row);
        label->setFixedWidth(185);
        line->addWidget(label);
        // The input is created without a parent; the row takes it over here and deletes it with
        // itself.
        input->setParent(row);
        // A name label marks a code field: the input becomes narrow and gets a search button, with
        // the name filling the rest of the line.
        if (name) {
            input->setFixedWidth(150);
            line->addWidget(input);
            // The code's search button, as the code-list fields have it: a click is F2, Tab passes it.
            auto* pick = new QToolButton(row);
            zuvSetIconOnly(pick, ZuvIcon::Search, QStringLiteral("Izbor iz šifarnika (F2)"));
            pick->setFocusPolicy(Qt::NoFocus);
            pick->setObjectName(key + QStringLiteral("Pick"));
            connect(pick, &QToolButton::clicked, this, [this, key] { chooseCode(key); });
            m_pickButtons.insert(key, pick);
            line->addWidget(pick);
            name->setParent(row);
            line->addWidget(name, 1);
        } else {
            line->addWidget(input, 1);
        }
        into->addWidget(row);
        m_rows.insert(key, row);
    };
    const auto textRow = [&](QVBoxLayout* into, QWidget* parent, const QString& key) {
        auto* edit = new QLineEdit(zuvFieldText(m_partner.value(key)));
        edit->setObjectName(key);
        edit->setReadOnly(!editable);
        m_fields.insert(key, edit);
        addRow(into, parent, key, edit);
    };
    const auto checkRow = [&](QVBoxLayout* into, QWidget* parent, const QString& key) {
        auto* box = new QCheckBox(PartnerRegister::label(key), parent);
        box->setObjectName(key);
        // Outer blanks are dropped for "pdv" alone; the other two flags are matched as they came.
        box->setChecked(yesText(m_partner.value(key), key == u"pdv"));
        box->setEnabled(editable);
        m_checks.insert(key, box);
        into->addWidget(box);
        m_rows.insert(key, box);
    };
    for (const QString& key : kNameKeys)
        textRow(column, body, key);
    for (const char* key : {"pib", "matbr", "regbr"})
        textRow(column, body, QLatin1StringView(key));
    for (const char* key : {"pdv", "poljopr", "inopp"})
        checkRow(column, body, QLatin1StringView(key));
    for (const char* key : {"id", "konto_d"})
        textRow(column, body, QLatin1StringView(key));
    {
        // "CRF": Da, Ne or not defined; the field keeps its text, the choice replaces it.
        auto* crfText = new QLineEdit(zuvFieldText(m_partner.value(QStringLiteral("crf"))));
        m_fields.insert(QStringLiteral("crf"), crfText);
        m_crf = makeCrfChoice(crfText, editable, nullptr);
        addRow(column, body, QStringLiteral("crf"), m_crf);
        // No layout holds the hidden text, so it needs a parent to be deleted with the row.
        crfText->setParent(m_crf->parentWidget());
    }
    for (const char* key : {"zirorac", "zirorac2", "zirorac3", "sifdel"})
        textRow(column, body, QLatin1StringView(key));
    {
        auto* komer = new QLineEdit(zuvFieldText(m_partner.value(QStringLiteral("komer"))));
        komer->setObjectName(QStringLiteral("komer"));
        komer->setReadOnly(!canChangeSalesperson());
        komer->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
        komer->installEventFilter(this);
        m_fields.insert(QStringLiteral("komer"), komer);
        m_salespersonName = new ZuvElidedLabel;
        m_salespersonName->setMaximumLines(2);
        addRow(column, body, QStringLiteral("komer"), komer, m_salespersonName);
        // textChanged also fires for a code set by chooseCode(), so the name beside it follows
        // both typing and picking. The name comes from the list in memory, which makes a refresh
        // on each keystroke cheap.
        connect(komer, &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    for (const char* key : {"tel", "fax", "web", "email"})
        textRow(column, body, QLatin1StringView(key));
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    struct Box
    {
        const char* title;
        QStringList keys;
    };
    const QList<Box> boxes{{"Poslovni uslovi i saradnja",
                            {"rabat", "cenap", "adr_isp", "pp_prev", "valuta", "ime_dir", "ime_okon", "dat_sar", "dat_god",
                             "dat_zip", "uslovi", "napomena"}},
                           {"Podaci o vlasniku", {"vl_ime", "vl_adr", "vl_tel", "vl_mob"}},
                           {"Podaci o knjigovodstvenoj agenciji / kontakt osobi", {"ag_naziv", "ag_ime", "ag_adr", "ag_tel", "ag_email"}},
                           {"Povezivanje XML robe", {"konto_k"}}};
    for (const Box& b : boxes) {
        auto* frame = new QFrame(body);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* inside = new QVBoxLayout(frame);
        inside->addWidget(boldLabel(QString::fromUtf8(b.title), frame));
        bool any = false;
        for (const QString& key : b.keys) {
            // A box is shown when the partner's row has at least one of its keys; within a shown
            // box the missing ones are hidden row by row.
            any = any || m_partner.contains(key);
            if (key == u"pp_prev") {
                // The carrier: a partner's code with its name beside it.
                auto* carrier = new QLineEdit(zuvFieldText(m_partner.value(key)));
                carrier->setObjectName(key);
                carrier->setReadOnly(!editable);
                carrier->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
                carrier->installEventFilter(this);
                m_fields.insert(key, carrier);
                m_carrierName = new ZuvElidedLabel;
                m_carrierName->setMaximumLines(2);
                addRow(inside, frame, key, carrier, m_carrierName);
                // textEdited fires for typing only, so chooseCode() has to load the name itself
                // after a pick. The old name is cleared at once, so that it does not stand beside
                // a different code while the lookup runs.
                connect(carrier, &QLineEdit::textEdited, this, [this](const QString& text) {
                    m_carrierName->setText(QString());
                    loadCarrierName(text);
                });
            } else {
                textRow(inside, frame, key);
            }
        }
        frame->setVisible(any);
        column->addWidget(frame);
    }
    column->addStretch();
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
        it.value()->setVisible(shows(it.key()));
    scroll->setWidget(body);
    return scroll;
}

bool PartnerDetailsDialog::shows(const QString& key) const
{
    // The server's row decides which fields are offered; the salesperson is always there.
    return key == u"komer" || m_partner.contains(key);
}

QString PartnerDetailsDialog::carrierName() const
{
    return m_carrierName ? m_carrierName->text() : QString();
}

QString PartnerDetailsDialog::salespersonName() const
{
    return m_salespersonName->text();
}

// Two of these are compared to find unsaved changes. Typing a character and deleting it again
// gives equal maps, so no question is asked.
QMap<QString, QVariant> PartnerDetailsDialog::guardValues() const
{
    QMap<QString, QVariant> values;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        values.insert(it.key(), it.value()->text());
    for (auto it = m_checks.begin(); it != m_checks.end(); ++it)
        values.insert(it.key(), it.value()->isChecked());
    return values;
}

// Until the list arrives, no salesperson's name is shown; the refresh() at the end fills it in.
// The flag is copied into the coroutine before the wait, so it can be read even if the dialog
// itself is gone by then.
QCoro::Task<> PartnerDetailsDialog::loadSalespeople()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QList<QVariantMap>> listing = listSalespeople(m_session);
        QList<QVariantMap> people = co_await listing;
        if (!*alive)
            co_return;
        m_salespeople = std::move(people);
        refresh();
    } catch (const std::exception& e) {
        if (*alive)
            showNotice(cleanError(errorText(e)));
    }
}

// Runs for each edit of the code, so several lookups can be under way together. An answer is used
// only if the field still holds the code it was started for: a late reply for "12" cannot replace
// the name found for "123". Codes are compared trimmed, and a name appears only when exactly one
// row matches; none or several leave it empty.
QCoro::Task<> PartnerDetailsDialog::loadCarrierName(QString code)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (code.trimmed().isEmpty()) {
        m_carrierName->setText(QString());
        co_return;
    }
    try {
        const SifarnikRepository repo(m_session);
        QCoro::Task<void> preparing = awaited(repo.prepareLookup(QStringLiteral("s_pp")));
        co_await preparing;
        if (!*alive || m_fields.value(QStringLiteral("pp_prev"))->text() != code)
            co_return;
        const auto rows = repo.ramAlias(QStringLiteral("s_pp"));
        const int codeColumn = rows->column(QStringLiteral("sifra"));
        const int nameColumn = rows->column(QStringLiteral("naziv"));
        QStringList names;
        // Without a code column the loop does not run and the name stays empty; without a name
        // column a match adds an empty name.
        for (qsizetype r = 0; codeColumn >= 0 && r < rows->size(); ++r) {
            if (rows->rowValues(r)[codeColumn].trimmed() == code.trimmed())
                names.append(nameColumn >= 0 ? rows->rowValues(r)[nameColumn].trimmed() : QString());
        }
        m_carrierName->setText(names.size() == 1 ? names.first() : QString());
    } catch (const std::exception& e) {
        if (*alive && m_fields.value(QStringLiteral("pp_prev"))->text() == code) {
            m_carrierName->setText(QString());
            showNotice(QStringLiteral("Naziv prevoznika nije učitan: ") + errorText(e));
        }
    }
}

// F2 in a code field is consumed even when the field is read-only or the dialog is busy, so it
// does not travel on to another handler.
bool PartnerDetailsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && key->key() == Qt::Key_F2 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            for (const char* name : {"komer", "pp_prev"}) {
                if (edit == m_fields.value(QLatin1StringView(name))) {
                    if (!edit->isReadOnly() && !m_busy && !m_nestedBusy)
                        chooseCode(QLatin1StringView(name));
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Lets the user pick the salesperson or the carrier from its list. The button and F2 both come
// here, and m_choosing keeps a second picker from opening over the first. `key` has to name an
// existing field, as it is read without a test.
QCoro::Task<> PartnerDetailsDialog::chooseCode(QString key)
{
    if (m_choosing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<QLineEdit> edit = m_fields.value(key);
    const bool salesperson = key == u"komer";
    ZuvSifarnikOpenOptions open;
    open.initialCode = edit->text().trimmed();
    if (salesperson) {
        // Limits the picker to the salespeople loaded for this dialog; the carrier may be any
        // partner.
        QSet<QString> codes;
        for (const QVariantMap& p : std::as_const(m_salespeople))
            codes.insert(zuvFieldText(p.value(QStringLiteral("sifra"))).trimmed());
        open.allowedCodes = codes;
    }
    m_choosing = true;
    std::optional<QVariantMap> row;
    try {
        QCoro::Task<std::optional<QVariantMap>> picking =
            ZuvSifarnik::open(this, SifarnikRepository(m_session), salesperson ? QStringLiteral("s_kom") : QStringLiteral("s_pp"), open);
        row = co_await picking;
    } catch (const std::exception& e) {
        if (*alive)
            showNotice(cleanError(errorText(e)));
    }
    if (!*alive)
        co_return;
    // A picker that failed also comes through here with `row` empty, so the flag is released and
    // the field gets the focus back in that case too.
    m_choosing = false;
    if (!edit)
        co_return;
    if (row) {
        const QString code = zuvFieldText(row->value(QStringLiteral("sifra")));
        // The salesperson's code keeps its blanks because refresh() compares it exactly with the
        // listed codes. The carrier's is trimmed, which loadCarrierName() allows for by trimming
        // both sides.
        edit->setText(salesperson ? code : code.trimmed());
        if (!salesperson) {
            m_carrierName->setText(QString());
            loadCarrierName(edit->text());
        }
    }
    edit->setFocus(Qt::OtherFocusReason);
    // Looks for the nearest scroll area above the field and brings the field into view there.
    for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(edit);
            break;
        }
}

bool PartnerDetailsDialog::hasUnsavedChanges() const
{
    return guardValues() != m_baseline;
}

// Escape and "Zatvori" both come here. A running call refuses it, another tab sends the user back
// to the first one, and only from there are unsaved changes asked about and the dialog finished.
// It finishes with m_saved, so the caller learns of an earlier save even if the last edits were
// dropped.
QCoro::Task<> PartnerDetailsDialog::requestClose()
{
    if (m_busy || m_nestedBusy || m_closing)
        co_return;
    if (m_tabs->currentIndex() != 0) {
        // From another tab the first Esc goes back to "Ostali podaci".
        m_tabs->setCurrentIndex(0);
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        co_return;
    }
    QPointer<PartnerDetailsDialog> self(this);
    if (hasUnsavedChanges()) {
        m_closing = true;
        QCoro::Task<bool> asking = askToDropChanges(this);
        const bool discard = co_await asking;
        if (!self)
            co_return;
        m_closing = false;
        if (!discard)
            co_return;
    }
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(m_saved);
}

// Two conditions: the right to edit and being the main operator. Without both the field is
// read-only and its value is left out of the save.
bool PartnerDetailsDialog::canChangeSalesperson() const
{
    return canEdit(m_permissions) && isMainOperator(m_session);
}

QString PartnerDetailsDialog::titleText() const
{
    return m_title->text();
}

QString PartnerDetailsDialog::notice() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}

// Shows a text for four seconds. The timer hides the label only if it still shows the same text,
// so a notice at 0 s does not take down a different one put up at 3 s. The label is also the
// timer's context, so nothing runs after it is deleted.
void PartnerDetailsDialog::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(true);
    QTimer::singleShot(4000, m_notice, [label = m_notice, text] {
        if (label->text() == text)
            label->setVisible(false);
    });
}

// Works out the title, the buttons' states and the salesperson's name from the members, keeping
// nothing of its own. Whoever changes m_partner, m_salespeople or one of the busy flags has to
// call it afterwards, or the screen stays behind.
void PartnerDetailsDialog::refresh()
{
    m_title->setText(QStringLiteral("Partner ") + zuvFieldText(m_partner.value(QStringLiteral("sifra"))).trimmed()
                     + QStringLiteral(" - ") + zuvFieldText(m_partner.value(QStringLiteral("naziv"))).trimmed());
    const bool busy = m_busy || m_nestedBusy;
    // The button follows the PIB as opened or last saved, not the one being typed.
    m_nbs->setEnabled(!busy && !zuvFieldText(m_partner.value(QStringLiteral("pib"))).trimmed().isEmpty());
    m_close->setEnabled(!busy);
    if (m_save)
        m_save->setEnabled(!busy);
    // The salesperson's name: the one listed salesperson with the code, none when several match.
    const QString komer = m_fields.value(QStringLiteral("komer"))->text();
    QStringList names;
    for (const QVariantMap& p : m_salespeople) {
        if (zuvFieldText(p.value(QStringLiteral("sifra"))) == komer)
            names.append(zuvFieldText(p.value(QStringLiteral("naziv"))));
    }
    m_salespersonName->setText(names.size() == 1 ? names.first() : QString());
    for (auto it = m_pickButtons.begin(); it != m_pickButtons.end(); ++it)
        it.value()->setEnabled(!busy && !m_fields.value(it.key())->isReadOnly());
}

// The signal comes last, with the state already updated. showPartnerDetails() reads wasSaved()
// when it hears `false`, so a save has to set m_saved before it ends the busy state.
void PartnerDetailsDialog::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
    emit busyChanged(busy);
}

// Looks the partner up by the PIB now in the field, shows what the register returned and, if the
// user agrees, fills the empty fields. Nothing is sent for saving: the filled values wait for
// "Sačuvaj" like typed ones.
QCoro::Task<> PartnerDetailsDialog::lookUpRegister()
{
    if (m_busy)
        co_return;
    QLineEdit* pibField = m_fields.value(QStringLiteral("pib"));
    const QString pib = pibField ? pibField->text().trimmed() : QString();
    if (pib.isEmpty())
        co_return;
    QPointer<PartnerDetailsDialog> self(this);
    // C++ does not allow co_await inside a catch block, so the error text is carried out of it and
    // shown after the try.
    std::optional<QString> failure;
    setBusy(true);
    try {
        server::NbsCompanyQuery query;
        query.pib = pib;
        const server::ApiClient api(m_session.displayWorkServerUrl());
        QCoro::Task<QJsonObject> asking = awaited(api.nbsCompany(m_session.bearerToken(), query));
        const QJsonObject reply = co_await asking;
        if (!self)
            co_return;
        const PartnerRegisterValues values = PartnerRegister::fromReply(reply);
        bool any = false;
        // A reply whose values are all blank is treated as nothing found, and the preview is not
        // offered.
        for (const auto& v : values.values)
            any = any || !v.second.trimmed().isEmpty();
        if (!any) {
            co_await showRegisterError(this, QStringLiteral("NBS nije vratio podatke za prosleđeni PIB, matični broj ili račun."));
        } else {
            const bool editable = canEdit(m_permissions);
            // Without the right to edit there is one button and it answers false, so the preview
            // can be read but fills nothing.
            QList<QPair<QString, QVariant>> buttons{{editable ? QStringLiteral("Otkaži") : QStringLiteral("Zatvori"), QVariant(false)}};
            if (editable)
                buttons.append({QStringLiteral("Popuni prazna polja"), QVariant(true)});
            auto askSifarnikChoiceTask = askSifarnikChoice(this, QStringLiteral("NBS podaci"),
                                                           PartnerRegister::preview(values), buttons);
            const QVariant answer = co_await askSifarnikChoiceTask;
            if (self && answer == QVariant(true)) {
                // The typed texts are laid over the row first, so a field the user has just filled
                // in counts as full and is not overwritten.
                QVariantMap current = m_partner;
                for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
                    current.insert(it.key(), it.value()->text());
                const QStringList filled = PartnerRegister::fillEmpty(current, values);
                for (const QString& key : filled) {
                    // The value goes into m_partner but not into m_stored. saveDetails() sends a
                    // text field only if m_partner has the key and the text differs from m_stored,
                    // so a value from the register is sent even for a key the server's row lacked.
                    m_partner.insert(key, current.value(key));
                    if (QLineEdit* f = m_fields.value(key))
                        f->setText(current.value(key).toString());
                }
            }
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self && failure)
        co_await showRegisterError(this, *failure);
    if (self)
        setBusy(false);
}

// Sends the text fields that changed, together with the flags, which go along unchanged too, and
// the salesperson if this operator may set it. A failure shows its message and leaves the fields,
// m_stored and m_baseline as they were, so the same save can be repeated.
QCoro::Task<> PartnerDetailsDialog::saveDetails()
{
    if (m_busy || !canEdit(m_permissions))
        co_return;
    QPointer<PartnerDetailsDialog> self(this);
    QJsonObject body;
    // Changed against what the server holds: a register fill changes the dialog's copy too.
    for (const QString& key : kNameKeys + detailKeys()) {
        const QLineEdit* edit = m_fields.value(key);
        // With "011" stored as tel, typing "012" sends it, and typing "011" again leaves it out. A
        // key the partner's row lacks is left out whatever its hidden field holds.
        if (edit && m_partner.contains(key) && edit->text() != zuvFieldText(m_stored.value(key)))
            body.insert(key, edit->text());
    }
    // This flag is sent as text, "D" or empty, while the two below go as JSON booleans and only if
    // the row has them. yesText() can read both forms back.
    body.insert(QStringLiteral("pdv"), m_checks.value(QStringLiteral("pdv"))->isChecked() ? QStringLiteral("D") : QString());
    for (const char* key : {"poljopr", "inopp"}) {
        if (m_partner.contains(QLatin1StringView(key)))
            body.insert(QLatin1StringView(key), m_checks.value(QLatin1StringView(key))->isChecked());
    }
    if (canChangeSalesperson())
        body.insert(QStringLiteral("komer"), m_fields.value(QStringLiteral("komer"))->text());
    setBusy(true);
    try {
        server::SifarnikSaveOptions options;
        options.key = QJsonObject{{QStringLiteral("sifra"), zuvFieldText(m_partner.value(QStringLiteral("sifra")))}};
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        QCoro::Task<void> saving = awaited(api.sifarniciSave(QStringLiteral("partneri"), m_session.firmId(),
                                                             m_session.displayPosGod(), body, m_session.bearerToken(), options));
        co_await saving;
        if (self) {
            // What was sent now counts as held by the server, so the next save compares against
            // it. Retaking the baseline below lets the dialog close without the question about
            // unsaved changes.
            for (auto it = body.begin(); it != body.end(); ++it) {
                m_partner.insert(it.key(), it.value().toVariant());
                m_stored.insert(it.key(), it.value().toVariant());
            }
            m_saved = true;
            m_baseline = guardValues();
            refresh();
            showNotice(QStringLiteral("Podaci partnera su sačuvani."));
        }
    } catch (const std::exception& e) {
        if (self)
            showNotice(cleanError(errorText(e)));
    }
    if (self)
        setBusy(false);
}

// Returns true if the dialog finished with true or a save was noted along the way. The flag lives
// on the heap and is shared with the dialog's signal handler, because the frame can be closed
// without a result after a save has already reached the server.
QCoro::Task<bool> showPartnerDetails(QWidget* context, AppSession session, QVariantMap partner, QJsonObject permissions)
{
    auto saved = std::make_shared<bool>(false);
    ZuvDialogSurface* surface = showZuvDialog(context, [session, partner, permissions, saved](ZuvDialogSurface* parent) {
        // Movable and resizable; Ctrl held on closing keeps its size for the next partner. The
        // content is 900 by 560 inside the frame's bar and the dialog's margins.
        ZuvResizableDialogConfig frame;
        frame.session = zuvDesktopSession(session);
        frame.geometryId = QStringLiteral("sifarnik.partneri.details");
        frame.initialSize = QSizeF(940, 724);
        frame.minimumSize = QSizeF(640, 420);
        frame.edgeResize = true;
        return new ZuvResizableDialog(parent, frame, [session, partner, permissions, saved](QWidget* box) {
            auto* dialog = new ZuvConfirmDialog(box);
            auto* details = new PartnerDetailsDialog(session, partner, permissions, dialog);
            dialog->setOnEscape([details] { details->requestClose(); });
            // Escape closes with no result; a save that reached the server still counts.
            QObject::connect(details, &PartnerDetailsDialog::busyChanged, details, [details, saved](bool busy) {
                if (!busy && details->wasSaved())
                    *saved = true;
            });
            dialog->setContent(details);
            return dialog;
        });
    }, ZuvDialogOptions{false});
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result == QVariant(true) || *saved;
}

// ---- new partner from the register ----

QCoro::Task<> runNbsNewPartner(SifarnikListPage& pageRef)
{
    // The page can go away during any of the dialogs and calls that follow, so `pageRef` is used
    // only before the first wait and the guarded pointer after it.
    QPointer<SifarnikListPage> page(&pageRef);
    // The search starts from the PIB of the row at hand: the one being typed, else the selected one.
    const std::optional<QVariantMap> atHand = pageRef.table() && pageRef.table()->workingRow()
                                                  ? std::optional<QVariantMap>(*pageRef.table()->workingRow())
                                                  : pageRef.selectedRow();
    const QString rowPib = atHand ? zuvFieldText(atHand->value(QStringLiteral("pib"))).trimmed() : QString();
    // The search form: three fields one under the other.
    QPointer<QLineEdit> pibEdit, mbEdit, racunEdit;
    ZuvDialogSurface* surface = showZuvDialog(page, [&pibEdit, &mbEdit, &racunEdit, rowPib](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("NBS – pretraga partnera"));
        auto* content = new QWidget;
        auto* form = new QFormLayout(content);
        for (auto [label, target, name] : {std::tuple{"PIB", &pibEdit, "pib"}, std::tuple{"Matični broj", &mbEdit, "matbr"},
                                           std::tuple{"Račun banke", &racunEdit, "racun"}}) {
            auto* edit = new QLineEdit(content);
            edit->setObjectName(QLatin1StringView(name));
            edit->setMinimumWidth(420);
            // The PIB and the registration number are figures: a touch keyboard offers digits.
            if (target != &racunEdit)
                edit->setInputMethodHints(Qt::ImhDigitsOnly);
            form->addRow(QString::fromUtf8(label), edit);
            // Enter in any field asks the register, as "Proveri" does.
            QObject::connect(edit, &QLineEdit::returnPressed, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
            *target = edit;
        }
        pibEdit->setText(rowPib);
        sifarnik_ui::focusWhenShown(pibEdit);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant(false));
        dialog->addCloseAction(QStringLiteral("Proveri"), QVariant(true), ZuvConfirmDialog::ActionStyle::Filled);
        return dialog;
    });
    QString pib, mb, racun;
    // The texts are copied out while the fields still exist; when the awaited result arrives, the
    // form may already be deleted. The captured locals live in this coroutine's frame and so are
    // valid at that moment.
    QObject::connect(surface, &ZuvDialogSurface::aboutToClose, [&] {
        pib = pibEdit ? pibEdit->text() : QString();
        mb = mbEdit ? mbEdit->text() : QString();
        racun = racunEdit ? racunEdit->text() : QString();
    });
    const QVariant asked = co_await zuvDialogResult(surface);
    if (!page || asked != QVariant(true))
        co_return;
    // One of the three is enough for a search; blanks alone do not count.
    if (pib.trimmed().isEmpty() && mb.trimmed().isEmpty() && racun.trimmed().isEmpty()) {
        page->showNotice(QStringLiteral("Unesite PIB, matični broj ili račun banke."));
        co_return;
    }
    const AppSession session = page->session();
    const QJsonObject permissions = page->permissions();
    // Filled in the catch block and shown after it, as co_await cannot be used inside one.
    std::optional<QString> failure;
    page->setBusy(true);
    try {
        server::NbsCompanyQuery query;
        query.pib = pib;
        query.maticniBroj = mb;
        query.racun = racun;
        const server::SifarniciApiClient api(session.displayWorkServerUrl());
        QCoro::Task<QJsonObject> register_ = awaited(api.nbsCompany(session.bearerToken(), query));
        const QJsonObject reply = co_await register_;
        const PartnerRegisterValues values = PartnerRegister::fromReply(reply, pib, mb);
        const QString preview = PartnerRegister::preview(values);
        // The code list is searched by the numbers the register returned, trimmed, and not by what
        // was typed. A search by bank account can therefore find a partner stored under the same
        // PIB.
        QCoro::Task<QJsonObject> existence = awaited(api.sifarniciPartnerExists(
            session.firmId(), values.value(QStringLiteral("matbr")).trimmed(), values.value(QStringLiteral("pib")).trimmed(),
            session.displayPosGod(), values.value(QStringLiteral("zirorac")).trimmed(), session.bearerToken()));
        const QJsonObject exists = co_await existence;
        if (!page)
            co_return;
        const bool editRight = canEdit(permissions);
        const bool supervisor = permissions.value(QStringLiteral("is_supervisor")) == QJsonValue(true);
        // Three outcomes follow: a known partner can be opened for editing with the register's
        // data proposed, an unknown one is refused without the right to add, and otherwise the
        // user is offered to add it.
        if (exists.value(QStringLiteral("exists")) == QJsonValue(true)) {
            const QVariantMap existing = normalizedRow(exists.value(QStringLiteral("partner")).toObject().toVariantMap());
            QList<QPair<QString, QVariant>> buttons{{editRight ? QStringLiteral("Otkaži") : QStringLiteral("Zatvori"), QVariant(false)}};
            if (editRight)
                buttons.append({QStringLiteral("Promeni podatke partnera"), QVariant(true)});
            // A firm's name often ends in its form's own dot ("d.o.o."): the sentence does not add a second.
            const QString name = zuvFieldText(existing.value(QStringLiteral("naziv"))).trimmed();
            const QString text = QStringLiteral("Partner postoji na šifri ") + zuvFieldText(existing.value(QStringLiteral("sifra"))).trimmed()
                                 + QStringLiteral(": ") + name + (name.endsWith(u'.') ? QString() : QStringLiteral(".")) + QStringLiteral("\n\n")
                                 + preview;
            const QVariant answer = co_await askSifarnikChoice(page, QStringLiteral("NBS – partner već postoji"), text, buttons);
            if (page && answer == QVariant(true)) {
                // Opened as a change of an existing row, so its code is shown but cannot be
                // altered; the new-partner branch below asks for a new row instead. The found row
                // is later passed to save() with the edited values, whereas a new partner has no
                // old row to pass.
                SifarnikEditRequest request{QStringLiteral("partneri"), PartnerRegister::proposedEdit(existing, values), QString(),
                                            true, false, supervisor};
                const bool confirmed = co_await showSifarnikEditDialog(page, session, request);
                if (page && confirmed) {
                    auto saveTask = page->save(existing, lastSifarnikEditValues());
                    co_await saveTask;
                }
            }
        } else if (!SifarnikListRules::canAdd(QStringLiteral("partneri"), permissions)) {
            const QList<QPair<QString, QVariant>> choices2{{QStringLiteral("U redu"), QVariant(true)}};
            co_await askSifarnikChoice(page, QStringLiteral("NBS – partner nije pronađen u šifarniku"),
                                       QStringLiteral("Partner ne postoji u šifarniku. Nemate privilegiju za dodavanje novog partnera."),
                                       choices2, 480);
        } else {
            const QList<QPair<QString, QVariant>> choices3{{QStringLiteral("Otkaži"), QVariant(false)},
                                                                {QStringLiteral("Dodaj novog partnera"), QVariant(true)}};
            const QVariant answer = co_await askSifarnikChoice(page, QStringLiteral("NBS – novi partner"), preview,
                                                               choices3);
            if (page && answer == QVariant(true)) {
                // The next code is asked for only after the user has agreed to add the partner.
                QCoro::Task<QJsonObject> next = awaited(api.sifarniciNextCode(QStringLiteral("partneri"), session.firmId(),
                                                                              session.displayPosGod(), session.bearerToken()));
                const QJsonObject code = co_await next;
                QVariantMap row;
                for (const auto& [k, v] : values.values)
                    row.insert(k, v);
                // Set after the register's values are copied, so the server's code stands even if
                // those values held one under the same key.
                row.insert(QStringLiteral("sifra"),
                           SifarnikRights::normalizeCode(QStringLiteral("partneri"), code.value(QStringLiteral("sifra")).toVariant()));
                SifarnikEditRequest request{QStringLiteral("partneri"), row, QString(), true, true, supervisor};
                if (page) {
                    const bool confirmed = co_await showSifarnikEditDialog(page, session, request);
                    if (page && confirmed) {
                        auto saveTask = page->save(std::nullopt, lastSifarnikEditValues());
                        co_await saveTask;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (page && failure)
        co_await showRegisterError(page, *failure);
    // The paths after setBusy(true) that still have a page end here, errors included, so the page
    // does not stay locked. The busy state covers the dialogs as well as the server calls.
    if (page)
        page->setBusy(false);
}

} // namespace zuv
