/*
 * Builds and runs the editor of one dispatch note: five tabs over a shared set of keyed fields,
 * and the steps that save it to the server, send it and follow the answer. Data enters through
 * applyInitialData, applyDraft, a picked partner or a fiscal receipt, and leaves through
 * payload(), which is also compared with m_untouched to tell whether the user has changed
 * anything. Sending runs in a fixed order: validate, save, confirm, check the recipient, send,
 * poll. The long steps are coroutines on the editor, so they hold a QPointer to it and test that
 * after a wait before touching members again. m_sending, m_loading and m_openRequestId decide what
 * the buttons may start.
 */
#include "zeva/zeva_edit_dialog.h"

#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/zuv_dialog_size.h"

#include "app/server/sifarnici_api_client.h"

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"

#include "platform/app_error.h"
#include "platform/server_reason.h"
#include "platform/sef_units.h"
#include "ui/desktop/zuv_tab_keys.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "app/desktop/zuv_native_preview.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_editor_fisk.h"
#include "zeva/zeva_lookup_dialogs.h"
#include "zeva/zeva_picker_dialog.h"
#include "fiscal/receipts/fisk_checks.h"
#include "fiscal/receipts/fisk_repository.h"
#include "zeva/zeva_address_parts.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_draft_payload.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_row.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

using zeva::awaited;
using zeva::failureText;

// The timer lives in the coroutine's frame, so it stays alive across the wait and goes when the
// wait ends. The event loop keeps running meanwhile: the window repaints, and the editor may even
// be closed, so callers test their QPointer afterwards.
QCoro::Task<void> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Keeps the digits in their order and drops the rest, so "RS 123-45" gives "12345". Text without a
// digit gives an empty string, which checkRecipientRegistered treats as a missing PIB.
QString digitsOf(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// Gives a reply's value as text whatever its JSON type, since the same member may arrive as a
// string, a truth value or a nested object. Objects and arrays come out as compact JSON; null and
// a missing member give an empty string, so callers test for emptiness instead of type.
QString jsonText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                              : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// The server's message of a reply: detail (or its inner message), else message, else the fallback.
QString serverMessage(const QJsonObject& o, const QString& fallback)
{
    const QJsonValue detail = o.value(QStringLiteral("detail"));
    if (detail.isObject()) {
        // The order of the keys is the order of preference, and a blank value is passed over. With
        // {"detail": "", "message": "Nema prava"} the first key is skipped and "Nema prava" is
        // returned.
        for (const char* key : {"detail", "message", "error", "sef_response", "xml_file"}) {
            const QJsonValue v = detail.toObject().value(QString::fromLatin1(key));
            if (!v.isUndefined() && !jsonText(v).trimmed().isEmpty())
                return jsonText(v).trimmed();
        }
    }
    // Reached with a plain text detail, and also with a detail object that has none of the keys
    // above filled: that object is then shown whole, as compact JSON.
    if (!detail.isUndefined() && !jsonText(detail).trimmed().isEmpty())
        return jsonText(detail).trimmed();
    if (!jsonText(o.value(QStringLiteral("message"))).trimmed().isEmpty())
        return jsonText(o.value(QStringLiteral("message"))).trimmed();
    return fallback;
}

// A server that names its refusal is read by that name; one that gives only a text, by the text.
bool isDuplicate(const QJsonObject& reply, const QString& text)
{
    // A reason that is present settles the question alone. A reply with some other reason is no
    // duplicate even when its text contains "duplicate", so the user is not asked to overwrite
    // because of a wording.
    const QString reason = reply.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty())
        return reason == QLatin1String(kReasonDuplicateNumber);
    const QString t = text.toLower();
    return t.contains(QStringLiteral("već postoji")) || t.contains(QStringLiteral("vec postoji")) || t.contains(QStringLiteral("duplicate"))
           || t.contains(QStringLiteral("isti broj nije dozvoljen"));
}

// The codes a goods row may carry when the note is sent. validateBeforeSend compares them with the
// result of sefUnitCode, not with the text in the cell, and the comparison is exact, letter case
// included.
const QStringList kAllowedUnits{"KWH", "H87", "KGM", "KMT", "GRM", "MTR", "LTR", "TNE", "MTK", "MTQ", "MIN", "HUR",
                                "DAY", "MON", "ANN", "SEC", "ACT", "H18", "H16", "CMK", "XKI", "KT",  "PR",  "KWT"};

// The first non-blank value of a block under one of the keys, matched in any letter case.
QString mv(const QVariantMap& block, const QStringList& keys)
{
    return ZevaRow::first(block, keys);
}

// A refusal read out of a server reply by postForm, as opposed to a failure to reach the server.
// DuplicateNumber derives from it, so a caller with no special answer to a taken number can handle
// both alike.
class EditorFailure : public AppError
{
public:
    using AppError::AppError;
};

// The number is taken already, by the register or by another draft.
class DuplicateNumber : public EditorFailure
{
public:
    using EditorFailure::EditorFailure;
};

} // namespace

// One set of hooks for all editors of the process, returned by reference so that it can be filled
// from outside. A hook that is set replaces the real dialog; an empty one leaves the real dialog
// in use, which is why the callers here test the hook first.
ZevaEditor::Dialogs& ZevaEditor::dialogs()
{
    static Dialogs d;
    return d;
}

// Returned by reference, so the value can be changed for the whole process. followSend reads it
// again in every round, so a change also reaches a send that is already being followed.
int& ZevaEditor::pollIntervalMs()
{
    static int ms = 3000;
    return ms;
}

// Starts at kMaxPolls and can be changed through the reference. sendDocument reads it once, when
// it hands the limit to followSend; asking again about an open request uses a limit of 1 instead.
int& ZevaEditor::maxPolls()
{
    static int polls = kMaxPolls;
    return polls;
}

// The order matters here: the tabs and the receipt button come first, then the initial data or the
// draft, and the snapshot of the untouched form last. The reads started on the way finish after
// the constructor has returned and enter their results through automatic(), so that they don't
// count as the user's changes.
ZevaEditor::ZevaEditor(const AppSession& session, const QVariantMap& initialData, std::optional<QJsonObject> draft, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_fromDraft(draft.has_value())
{
    setObjectName(QStringLiteral("ZevaEditor"));
    // No height of its own beyond what its rows need: the tab pages scroll inside, so in a window
    // lower than the dialog's first size the tab bar and the action row stay whole.
    setMinimumWidth(900);
    setAcceptDrops(true);
    auto* v = new QVBoxLayout(this);
    m_attachments = new ZevaEditorAttachments(this);
    m_basic = new ZevaEditorBasicTab(m_fields, *m_attachments, [this] { proposeNumber(); }, this);
    m_parties = new ZevaEditorPartiesTab(m_session, m_fields, [this] { choosePartner(); }, this);
    m_destination = new ZevaEditorDestinationTab(m_session, m_fields, m_magacini, m_fglobal, [this] { chooseBranch(); }, this);
    m_carrier = new ZevaEditorCarrierTab(
        m_session, m_fields, *m_parties, m_permissions,
        {.pickPartner = [this] { return pickCodeListRow(QStringLiteral("s_pp")); },
         .message = [this](QString text, QString title) { return message(std::move(text), std::move(title)); }},
        this);
    m_goodsTab = new ZevaEditorGoodsTab(
        m_session,
        {.pickRoba = [this] { return pickCodeListRow(QStringLiteral("s_roba")); },
         .message = [this](QString text) { return message(std::move(text)); },
         .confirm = [this](QString title, QString text, bool outsideCloses) { return confirm(std::move(title), std::move(text), outsideCloses); },
         .automatic = [this](const std::function<void()>& change) { automatic(change); }},
        this);
    // Every tab scrolls its own column: else the tallest of them sets the editor's height, and a
    // lower window cuts the action row under it.
    m_tabs = new QTabWidget;
    // Every section's title in bold, as the first tab's; their fields keep the plain font.
    m_tabs->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    // The order of the tabs is relied on elsewhere by number: validateBeforeSend opens 0
    // (Osnovno), 1 (Pošiljalac/Primalac) and 4 (Roba), and the recipient check and the receipt
    // import open 1. A tab inserted or moved here needs those numbers changed too.
    m_tabs->addTab(m_basic->build(), QStringLiteral("Osnovno"));
    m_tabs->addTab(m_parties->build(), QStringLiteral("Pošiljalac/Primalac"));
    m_tabs->addTab(m_carrier->build(), QStringLiteral("Prevoznik"));
    m_tabs->addTab(m_destination->build(), QStringLiteral("Odredište"));
    // The sender stands in as recipient of an internal note, unless it came from a fiscal
    // receipt; a kind chosen by the user ends that.
    connect(m_basic->tip(), &QComboBox::currentTextChanged, this, [this] { showSenderAsRecipient(); });
    // activated comes from the user's own choice, while currentTextChanged also comes from
    // setCurrentText. So applyDraft and fillFromFiscalReceipt can set the kind in code without
    // this handler clearing m_primalacFromFisk.
    connect(m_basic->tip(), &QComboBox::activated, this, [this] {
        m_primalacFromFisk = false;
        showSenderAsRecipient();
    });
    showSenderAsRecipient();
    m_tabs->addTab(m_goodsTab->build(), QStringLiteral("Roba"));
    zuvInstallTabKeys(m_tabs);
    v->addWidget(m_tabs, 1);
    m_fiskImport = new QPushButton(zuvIcon(ZuvIcon::QrCode), QStringLiteral("Dodaj internu otpremnicu prema QR kodu fisk. računa"));
    zuvStyleButton(m_fiskImport, ZuvActionLook::Outlined);
    connect(m_fiskImport, &QPushButton::clicked, this, [this] { importFromFiscalReceipt(); });
    v->addWidget(m_fiskImport);
    // The receipt button depends on the goods being blank, which can change by editing a cell as
    // well as by adding or removing rows. The table's signal covers the first and the model's
    // signals the other two.
    connect(m_goodsTab->table(), &QTableWidget::itemChanged, this, [this] { showFiskImport(); });
    connect(m_goodsTab->table()->model(), &QAbstractItemModel::rowsInserted, this, [this] { showFiskImport(); });
    connect(m_goodsTab->table()->model(), &QAbstractItemModel::rowsRemoved, this, [this] { showFiskImport(); });
    auto* actions = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Otkaži"));
    m_send = new QPushButton(QStringLiteral("Pošalji otpremnicu"));
    m_save = new QPushButton(QStringLiteral("Sačuvaj i izađi"));
    // Leaving is the quiet action, in text alone; sending and saving keep their raised look.
    zuvStyleButton(m_cancel, ZuvActionLook::Text);
    for (QPushButton* b : {m_cancel, m_send, m_save})
        actions->addWidget(b, 1);
    v->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] { requestCancel(); });
    connect(m_send, &QPushButton::clicked, this, [this] { sendDocument(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveDocument(); });
    // An entirely new note gets the firm both as sender and as place of dispatch. Initial data
    // that names no sender gets the firm as sender alone, in applyInitialData, because such data
    // brings its own place of dispatch.
    if (!draft && initialData.isEmpty())
        fillSenderFromSession(true);
    applyInitialData(initialData);
    showFiskImport();
    // These two start here and are not awaited: each runs up to its first wait and goes on later
    // from the event loop. loadFirmData comes after the sender has been filled, because it uses
    // m_senderFromFirm to decide whether the sender's postal code may be completed. It also holds
    // Send and Save disabled until it ends.
    loadFirmData();
    loadPermissions();
    m_goodsTab->loadItemExtraSettings();
    // The draft goes in after the initial data, so where both are given the draft's values win.
    // The defaults in the other branch are left out for a draft: an empty carrier, an empty goods
    // list or a missing number there is what was saved.
    if (draft) {
        applyDraft(*draft);
    } else {
        // A new note goes by the firm's own transport: the sender is its carrier, unless the
        // note it was made from names one.
        if (m_carrier->nacinCombo()->currentText() == u"Sopstveni prevoz" && value(QStringLiteral("prevoznik.naziv")).isEmpty())
            fillPrevoznikFromPosiljalac();
        if (m_goodsTab->table()->rowCount() == 0)
            addGoodsRow();
        // At opening the number is only offered; why none could be is said by "Predloži broj".
        if (value(QStringLiteral("broj_otpremnice")).isEmpty())
            proposeNumber(false);
    }
    // The state that requestCancel compares with. It is taken after the steps above have filled
    // the form, otherwise an editor opened and closed at once would ask about unsaved changes.
    m_untouched = payload();
}

// Makes a change that isn't the user's. The form is compared with the snapshot before the change:
// if they were equal, the snapshot moves along; if the user had already typed something, it stays.
// So a number offered in an untouched form lets Otkaži close without a question, while a remark
// typed before the offer still brings the question.
void ZevaEditor::automatic(const std::function<void()>& change)
{
    const bool untouched = payload() == m_untouched;
    change();
    if (untouched)
        m_untouched = payload();
}

// Does nothing while a save or send holds the editor busy, or once a result has been given. An
// unchanged form closes without a question. The comparison covers what payload() contains, so a
// new field must be added there for its change to be noticed.
QCoro::Task<void> ZevaEditor::requestCancel()
{
    if (m_sending || m_finished)
        co_return;
    if (payload() != m_untouched) {
        QPointer<ZevaEditor> self(this);
        // Remembered before the question opens, because the dialog takes the keyboard. It is a
        // QPointer since the widget, for example a cell's editor, may be gone by the time the user
        // answers.
        QPointer<QWidget> focused = QApplication::focusWidget();
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Odbaciti nezapamćene izmene?"), false);
        const bool discard = co_await asking;
        if (!self)
            co_return;
        if (!discard) {
            // Unless a later Esc has asked again meanwhile, the keyboard goes back where it was.
            const ZuvDialogSurface* surface = ZuvDialogSurface::of(this);
            if (focused && (!surface || surface->isCurrent()))
                focused->setFocus(Qt::OtherFocusReason);
            co_return;
        }
    }
    finish(ZevaEditResult::Cancelled);
}

// The reverse of payload(): every registered field is set, and a key the draft doesn't have gives
// empty text, so defaults already in the form don't survive into it.
void ZevaEditor::applyDraft(const QJsonObject& payload)
{
    for (const QString& key : m_fields.keys()) {
        // A dot in the key stands for one level of nesting. "primalac.pib" has its dot at 8, so it
        // is read as member "pib" of the object "primalac"; "broj_otpremnice" has none and is read
        // from the top level.
        const int dot = int(key.indexOf(u'.'));
        const QJsonValue v = dot < 0 ? payload.value(key) : payload.value(key.left(dot)).toObject().value(key.mid(dot + 1));
        m_fields.setText(key, v.toString());
    }
    // The marks are truth values, or their text in an older draft.
    const auto mark = [&payload](const char* key) {
        const QJsonValue v = payload.value(QLatin1String(key));
        static const QStringList truths{"true", "1", "yes", "da"};
        return v.isBool() ? v.toBool() : truths.contains(v.toString().trimmed().toLower());
    };
    // The whole address is kept by the parties tab besides the street field. Without a value here
    // partyAdresa falls back to the street, so a blank one is simply not set.
    for (const char* role : {"posiljalac", "primalac"}) {
        const QString whole = payload.value(QLatin1String(role)).toObject().value(QStringLiteral("adresa")).toString().trimmed();
        if (!whole.isEmpty())
            m_parties->setWholeAddress(QLatin1String(role), whole);
    }
    m_basic->povratRobe()->setChecked(mark("povrat_robe"));
    m_basic->opasneMaterije()->setChecked(mark("opasne_materije"));
    m_basic->robaTudjeStrane()->setChecked(mark("roba_tudje_strane"));
    for (const char* key : {"jm_tezine", "jm_zapremine"})
        m_basic->setUnitValue(QLatin1String(key), payload.value(QLatin1String(key)).toString());
    // Accepts the full word as well as the single letter, in any letter case: "I", "interna" and
    // "Interna otpremnica" become Interna. Anything else, an empty value included, becomes
    // Eksterna.
    const QString tip = payload.value(QStringLiteral("tip_otpremnice")).toString().trimmed().toLower();
    m_basic->tip()->setCurrentText(tip == u"i" || tip.startsWith(u"intern") ? QStringLiteral("Interna") : QStringLiteral("Eksterna"));
    // An internal note made from a fiscal receipt went to the seller; reopened, it still does.
    const QString ownPib = payload.value(QStringLiteral("posiljalac")).toObject().value(QStringLiteral("pib")).toString().trimmed();
    // payload() writes the sender's PIB into both parties of an ordinary internal note, so two
    // different PIBs mean that the recipient was a party of its own. Sender "111" and recipient
    // "222" set the flag; "111" in both, or an empty recipient, does not.
    const QString toPib = payload.value(QStringLiteral("primalac")).toObject().value(QStringLiteral("pib")).toString().trimmed();
    m_primalacFromFisk = m_basic->tip()->currentText() == u"Interna" && !toPib.isEmpty() && toPib != ownPib;
    // Setting the kind above may have refreshed the tabs already, but with the old value of
    // m_primalacFromFisk. This second call shows them by the value just worked out.
    showSenderAsRecipient();
    // findText gives -1 for a method the list doesn't have; the current choice then stays instead
    // of the box being emptied.
    if (const int at = m_carrier->nacinCombo()->findText(payload.value(QStringLiteral("nacin_otpreme")).toString()); at >= 0)
        m_carrier->nacinCombo()->setCurrentIndex(at);
    m_attachments->setFromJson(payload.value(QStringLiteral("prilozi")).toArray());
    // The rows are replaced, not added to: initial data applied earlier may have left some. The
    // draft's order is kept, as the refusals in validateBeforeSend name items by their position.
    m_goodsTab->table()->setRowCount(0);
    for (const QJsonValue& v : payload.value(QStringLiteral("roba")).toArray()) {
        const int row = m_goodsTab->table()->rowCount();
        m_goodsTab->table()->insertRow(row);
        m_goodsTab->setGoodsRow(row, v.toObject().toVariantMap());
    }
}

ZevaEditor::~ZevaEditor()
{
    // A send cut short by closing leaves no progress over the register.
    closeSendingProgress();
}

// Acts on the first showing only. Later ones, such as coming back from a minimized window, leave
// the keyboard where the user had it.
void ZevaEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // The keyboard starts in the first field of the tab shown, once the dialog around it has
    // settled its own focus.
    QTimer::singleShot(0, this, [this] {
        QWidget* page = m_tabs->currentWidget();
        const QWidget* focus = QApplication::focusWidget();
        // Focus already inside the editor is respected, except on the tab bar, where it may land
        // by itself. Focus outside the editor doesn't stop the search below.
        if (!page || (focus && isAncestorOf(focus) && focus != m_tabs->tabBar()))
            return;
        // The focus chain is a ring through the whole window, so the walk ends when it is back at
        // the page. It passes over widgets of other pages and those that are hidden, disabled or
        // not reachable with Tab; if none fits, the focus stays as it is.
        for (QWidget* next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain()) {
            if (page->isAncestorOf(next) && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
}

QLineEdit* ZevaEditor::addField(QWidget* form, const QString& key, const QString& label, const QString& value)
{
    return m_fields.add(form, key, label, value);
}

QLineEdit* ZevaEditor::field(const QString& key) const
{
    return m_fields.field(key);
}

QPlainTextEdit* ZevaEditor::note(const QString& key) const
{
    return m_fields.note(key);
}

QString ZevaEditor::value(const QString& key) const
{
    return m_fields.value(key);
}

// ---- across the tabs ----

QCoro::Task<void> ZevaEditor::choosePartner()
{
    // The partner is filled in first and checked afterwards. The result of the check is not used
    // here: an unregistered recipient gives a notice but stays in the form, and the refusal that
    // counts comes when the note is sent.
    QPointer<ZevaEditor> self(this);
    const std::optional<QVariantMap> row = co_await pickCodeListRow(QStringLiteral("s_pp"));
    if (!self || !row)
        co_return;
    fillPartner(*row);
    co_await checkRecipientRegistered(false);
}

// Carries one partner row into three places: the recipient, the destination and, when the
// recipient transports the goods, the carrier. choosePartner and the receipt import both come
// through here, so they fill the form alike.
void ZevaEditor::fillPartner(const QVariantMap& row)
{
    const auto text = [&row](const char* key) { return ZevaRow::text(row.value(QString::fromLatin1(key))); };
    const auto [code, city] = postalParts(text("posta"));
    m_parties->fillRecipient(row);
    // The goods go to the partner's delivery address, else to its seat, cut into its parts.
    const QString line = text("adr_isp").isEmpty() ? text("adresa") : text("adr_isp");
    const ZevaAddressParts parts = zevaParseAddressParts(line, city, {}, code, line);
    field(QStringLiteral("odrediste.ulica"))->setText(parts.street);
    field(QStringLiteral("odrediste.broj"))->setText(parts.number);
    field(QStringLiteral("odrediste.mesto"))->setText(parts.city);
    field(QStringLiteral("odrediste.postanski_broj"))->setText(parts.postal);
    splitStreetNumber(QStringLiteral("odrediste.ulica"), QStringLiteral("odrediste.broj"));
    // The recipient that transports the goods is the carrier, with a vehicle and driver of its own.
    if (m_carrier->nacinCombo()->currentText() == u"Prevoz primaoca") {
        // Cleared before the new carrier goes in, so that no vehicle or driver of an earlier
        // carrier stays beside the name of this one.
        clearPrevoznikFields();
        clearVozacVoziloFields();
        fillPrevoznikFromPrimalac();
    }
}

QCoro::Task<void> ZevaEditor::chooseBranch()
{
    // Branches are looked up by the recipient's code, not by its name or PIB. A recipient typed in
    // by hand has no code, so one is looked for first; if there is still none, the user is told
    // what to do and no picker opens.
    QPointer<ZevaEditor> self(this);
    if (m_parties->primalacSifra().trimmed().isEmpty())
        co_await resolvePrimalacSifra();
    if (!self)
        co_return;
    if (m_parties->primalacSifra().trimmed().isEmpty()) {
        co_await message(QStringLiteral("Najpre odaberi primaoca ili unesi PIB primaoca koji postoji u šifarniku partnera."),
                         QStringLiteral("Poslovnice"));
        co_return;
    }
    std::optional<QVariantMap> row;
    if (dialogs().pickBranch)
        row = co_await dialogs().pickBranch(this, m_parties->primalacSifra());
    else
        row = co_await ZevaBranchPicker::pick(this, m_session, m_parties->primalacSifra(), m_permissions);
    if (self && row)
        fillDestinationFromBranch(*row);
}

// Reads what the operator may do with the code lists. A failed read is not reported: the
// permissions stay an empty object and still count as loaded, so the rest of the form works
// without waiting for them.
QCoro::Task<void> ZevaEditor::loadPermissions()
{
    QPointer<ZevaEditor> self(this);
    QJsonObject permissions;
    try {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        QFuture<QJsonObject> read = api.sifarniciPermissions(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken());
        permissions = co_await zeva::awaited(std::move(read));
    } catch (const std::exception&) {
        // Without the rights the partner's vehicles are not offered; the fields stay editable.
    }
    if (!self)
        co_return;
    // Stored in the member before the buttons are refreshed. The branch picker is later given the
    // same object, so it works with empty permissions until this point.
    m_permissions = permissions;
    m_permissionsLoaded = true;
    m_carrier->showButtons();
}

// The rule for when the sender takes the recipient's place: an internal note whose recipient did
// not come from a receipt. payload(), validateBeforeSend and checkRecipientRegistered apply the
// same rule on their own, so a change here has to be made in those three as well, or the form
// would show one recipient and send another.
void ZevaEditor::showSenderAsRecipient()
{
    const bool standsIn = m_basic->tip()->currentText() == u"Interna" && !m_primalacFromFisk;
    m_parties->setSenderStandsIn(standsIn);
    m_destination->setSenderStandsIn(standsIn);
}

// A receipt with items replaces the goods rows, so the import is offered just while there is
// nothing in them to lose.
void ZevaEditor::showFiskImport()
{
    if (m_fiskImport)
        m_fiskImport->setVisible(goodsBlank());
}

// A drag is accepted as soon as it carries links of some kind; which of them can be attached is
// sorted out at the drop.
void ZevaEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ZevaEditor::dropEvent(QDropEvent* event)
{
    // Links that don't point to a local file, such as one dragged from a browser, are left out. A
    // drop of two files and one web link hands over two paths.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addAttachmentPaths(paths);
    event->acceptProposedAction();
}

// Returns the chosen row, or nothing when the user leaves the list. The table name is taken by
// value because the coroutine goes on after the caller's argument may be gone. Among the hooks,
// "s_pp" uses pickPartner and every other name pickRoba, so a third table would need a branch of
// its own.
QCoro::Task<std::optional<QVariantMap>> ZevaEditor::pickCodeListRow(QString table)
{
    const auto& hook = table == u"s_pp" ? dialogs().pickPartner : dialogs().pickRoba;
    if (hook)
        co_return co_await hook(this);
    // A named local, so that it lives in the coroutine's frame for as long as the code list is
    // open.
    const SifarnikRepository repository(m_session);
    co_return co_await ZuvSifarnik::open(this, repository, table);
}

// Turns the form into an internal note that sends the receipt's goods back to the seller. The
// partner is the seller as found in the code list; without one, the name and PIB are read from the
// receipt itself.
void ZevaEditor::fillFromFiscalReceipt(const QJsonObject& data, const std::optional<QVariantMap>& partner)
{
    const QString pfr = fiskValueText(data.value(QStringLiteral("pfr"))).trimmed().isEmpty()
                            ? fiskValueText(data.value(QStringLiteral("broj_racuna"))).trimmed()
                            : fiskValueText(data.value(QStringLiteral("pfr"))).trimmed();
    m_basic->tip()->setCurrentText(QStringLiteral("Interna"));
    // Raised after the kind is set and followed by a refresh, because setting the kind has already
    // shown the tabs without the flag. Without it payload() would write the firm itself as
    // recipient instead of the seller.
    m_primalacFromFisk = true;
    showSenderAsRecipient();
    // Chosen before the partner is filled in: fillPartner makes the recipient the carrier when the
    // method is "Prevoz primaoca", and an earlier choice of that kind must not decide here.
    m_carrier->nacinCombo()->setCurrentText(QStringLiteral("Licna dostava"));
    if (partner) {
        fillPartner(*partner);
    } else {
        field(QStringLiteral("primalac.pib"))->setText(fiskSellerPibFromData(data));
        field(QStringLiteral("primalac.naziv"))->setText(fiskSellerNameFromData(data));
        // The code may belong to a partner picked earlier. Left in place, chooseBranch would offer
        // that partner's branches for this seller.
        m_parties->clearPrimalacSifra();
    }
    // The remark already typed is kept and the receipt's line goes under it: "Hitno" becomes two
    // lines, "Hitno" and the sentence with the PFR number. Without a PFR number the remark stays
    // as it was.
    QStringList note;
    if (const QString before = value(QStringLiteral("napomena_na_dokumentu")); !before.isEmpty())
        note.append(before);
    if (!pfr.isEmpty())
        note.append(QStringLiteral("Interna otpremnica prema fiskalnom računu ") + pfr);
    m_fields.setText(QStringLiteral("napomena_na_dokumentu"), note.join(u'\n'));
    const QList<QVariantMap> items = zevaReceiptItems(data);
    // A receipt without items leaves the goods table alone; the parties and the remark have been
    // filled by then.
    if (items.isEmpty())
        return;
    m_goodsTab->table()->setRowCount(0);
    for (const QVariantMap& item : items) {
        const int row = m_goodsTab->table()->rowCount();
        m_goodsTab->table()->insertRow(row);
        // A receipt may leave out the unit or the quantity. An empty unit becomes "kom", put
        // through normalizeJm, and an empty quantity becomes 1, so an item with just a name still
        // gives a complete row.
        const QString jm = item.value(QStringLiteral("jm")).toString();
        const QString qty = item.value(QStringLiteral("kolicina")).toString();
        m_goodsTab->setGoodsRow(row, {{"naziv", item.value(QStringLiteral("naziv"))},
                          {"jm", normalizeJm(jm.isEmpty() ? QStringLiteral("kom") : jm)},
                          {"kolicina", qty.isEmpty() ? QStringLiteral("1") : qty}});
    }
}

// Runs from the scan to the final report: read the receipt, try to record it in the register, fill
// the form, propose a number. Recording is a side task: when it is not allowed or not needed, the
// reason goes into the report and the note is filled all the same.
QCoro::Task<void> ZevaEditor::importFromFiscalReceipt()
{
    if (m_sending)
        co_return;
    QPointer<ZevaEditor> self(this);
    const QString title = QStringLiteral("Fiskalni račun");
    const std::optional<ZevaFiskScan> scanned = co_await ZevaFiskScanner::scan(this, m_session);
    // Besides a cancelled scan, an editor that has been hidden meanwhile ends the import too,
    // since its messages would have no window to stand over.
    if (!self || !scanned || !isVisible())
        co_return;
    // Filled inside the try block and shown after it, because C++ does not allow co_await inside a
    // catch handler. The other coroutines here carry their failure out in the same way.
    QString failure;
    QString report;
    try {
        const FiskRepository repo(m_session);
        QJsonObject data;
        QString outcome;
        // The scanner gives either the text of a QR code or a receipt picked from the register. A
        // text still has to be verified over the network; the stored receipt goes straight on to
        // the filling.
        if (const QString* link = std::get_if<QString>(&*scanned)) {
            const QString text = link->trimmed();
            if (text.isEmpty())
                co_return;
            if (!zevaIsTaxCoreUrl(text)) {
                const QString refused = QStringLiteral("Očitani QR kod nije TaxCore URL fiskalnog računa.\n\n") + text;
                co_await message(refused, title);
                co_return;
            }
            data = co_await repo.verifyUrl(text);
            if (!self)
                co_return;
            // Both marks must be the JSON value true. A missing member, or the text "true", counts
            // as a receipt that was not read, and the form stays untouched.
            if (data.value(QStringLiteral("ok")) != QJsonValue(true) || data.value(QStringLiteral("exists")) != QJsonValue(true)) {
                QString error = fiskValueText(data.value(QStringLiteral("error"))).trimmed();
                if (error.isEmpty())
                    error = QStringLiteral("Račun nije uspešno očitan.");
                co_await message(error, title);
                co_return;
            }
            const QString pfr = fiskValueText(data.value(QStringLiteral("pfr"))).trimmed().isEmpty()
                                    ? fiskValueText(data.value(QStringLiteral("broj_racuna"))).trimmed()
                                    : fiskValueText(data.value(QStringLiteral("pfr"))).trimmed();
            // The conditions stand in the order in which they can be answered: the operator's
            // right to the receipts application, then a PFR number, then the search for a
            // duplicate by that number, then the decision about the firm. The first that fails
            // gives its sentence and nothing is saved.
            if (!m_session.operApl.contains(u'x')) {
                outcome = QStringLiteral("Fiskalni račun nije upisan u evidenciju jer operater nema pristup aplikaciji Fiskalni računi.");
            } else if (pfr.isEmpty()) {
                outcome = QStringLiteral("Fiskalni račun nije upisan u evidenciju jer PFR broj nije prepoznat.");
            } else if (const std::optional<FiskDuplicateInfo> duplicate = co_await repo.findDuplicateByPfr(pfr)) {
                outcome = QStringLiteral("Fiskalni račun već postoji u evidenciji i nije ponovo dodat.");
            } else if (const FiskSaveDecision decision = repo.saveDecision(data); !decision.canSave) {
                outcome = QStringLiteral("Fiskalni račun nije upisan u evidenciju. ") + decision.message;
            } else {
                // decision.targetFirm is passed on as it is; when it is set, the receipt goes to
                // that firm's register and the report names the firm.
                co_await repo.saveVerified(data, decision.targetFirm);
                outcome = decision.targetFirm
                              ? QStringLiteral("Fiskalni račun je upisan u evidenciju fiskalnih računa za firmu ") + decision.targetFirm->firmId + u'.'
                              : QStringLiteral("Fiskalni račun je upisan u evidenciju fiskalnih računa.");
            }
        } else {
            data = std::get<QJsonObject>(*scanned);
            // A stored receipt gets the two marks that a verified one carries, so the data has the
            // same form whichever way it came.
            data.insert(QStringLiteral("ok"), true);
            data.insert(QStringLiteral("exists"), true);
            outcome = QStringLiteral("Fiskalni račun je izabran iz postojeće evidencije i nije ponovo dodat.");
        }
        if (!self)
            co_return;
        const QString pfr = fiskValueText(data.value(QStringLiteral("pfr"))).trimmed().isEmpty()
                                ? fiskValueText(data.value(QStringLiteral("broj_racuna"))).trimmed()
                                : fiskValueText(data.value(QStringLiteral("pfr"))).trimmed();
        const QString pib = fiskSellerPibFromData(data);
        const QString seller = fiskSellerNameFromData(data);
        std::optional<QVariantMap> partner;
        // Without a PIB there is nothing to look up and the partner stays empty; the form then
        // takes the seller's name and PIB from the receipt.
        if (!pib.isEmpty()) {
            QFuture<std::optional<QVariantMap>> lookup = SifarnikRepository(m_session).findPartnerByPib(pib);
            partner = co_await zeva::awaited(std::move(lookup));
        }
        if (!self)
            co_return;
        fillFromFiscalReceipt(data, partner);
        // Awaited, so that the number is in place, or its failure has been read, before the report
        // opens over the editor. The form was filled just before, so the proposal sees the note as
        // it now stands.
        co_await proposeNumber();
        if (!self || !isVisible())
            co_return;
        report = QStringLiteral("Fiskalni račun je očitan i otpremnica je popunjena.\n\n") + outcome
                 + QStringLiteral("\n\nTip otpremnice: Interna\nNačin otpreme: Lična dostava\n");
        if (!pfr.isEmpty())
            report += QStringLiteral("PFR: ") + pfr + u'\n';
        if (!pib.isEmpty())
            report += QStringLiteral("PIB prodavca: ") + pib + u'\n';
        if (!seller.isEmpty())
            report += QStringLiteral("Prodavac: ") + seller;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self || !isVisible())
        co_return;
    if (!failure.isEmpty()) {
        const QString text = QStringLiteral("Nije uspelo očitavanje fiskalnog računa za internu otpremnicu.\n\n") + failure;
        co_await message(text, title);
        co_return;
    }
    co_await message(report, title);
    // Opens the parties tab after the report is closed, so the user lands on the seller just
    // filled in as recipient.
    if (self)
        m_tabs->setCurrentIndex(1);
}

// Fills the form from a document or a warehouse instead of a saved draft. The values lie in blocks
// (osnovno, transport, prevoznik and so on) and may go by several names; mv takes the first that
// isn't blank. An empty map changes nothing, which is the case of an entirely new note.
void ZevaEditor::applyInitialData(const QVariantMap& data)
{
    if (data.isEmpty())
        return;
    const auto set = [this](const char* key, const QString& text) { m_fields.setText(QLatin1String(key), text.trimmed()); };
    const auto block = [&data](const char* key) { return data.value(QLatin1String(key)).toMap(); };
    set("broj_otpremnice", ZevaRow::text(data.value(QStringLiteral("broj_otpremnice"))));
    if (const QString datum = ZevaRow::text(data.value(QStringLiteral("datum_izdavanja"))); !datum.isEmpty())
        set("datum_izdavanja", zevaXmlDateToSr(datum));
    const QVariantMap osnovno = block("osnovno");
    const QVariantMap transport = block("transport");
    const QVariantMap prevoznik = block("prevoznik");
    const QVariantMap vozac = block("vozac");
    const QVariantMap vozilo = block("vozilo");
    const QVariantMap odrediste = block("odrediste");
    // The kind at the top level goes before the one in the osnovno block. When neither is given
    // the box keeps its present choice, unlike in applyDraft, where a missing kind means Eksterna.
    if (const QString tip = ZevaRow::text(data.value(QStringLiteral("tip_otpremnice"))); !tip.isEmpty()) {
        m_basic->tip()->setCurrentText(tip == u"I" || tip.toLower().startsWith(u"intern") ? QStringLiteral("Interna") : QStringLiteral("Eksterna"));
    } else if (const QString kind = mv(osnovno, {"tip_otpremnice", "tip_dokumenta", "tip"}); !kind.isEmpty()) {
        m_basic->tip()->setCurrentText(kind == u"I" || kind.toLower().startsWith(u"intern") ? QStringLiteral("Interna") : QStringLiteral("Eksterna"));
    }
    // The marks are truth values here; a mark given as text is not one.
    const auto truth = [&data](const char* key) {
        const QVariant v = data.value(QLatin1String(key));
        return v.typeId() == QMetaType::Bool && v.toBool();
    };
    if (truth("povrat_robe"))
        m_basic->povratRobe()->setChecked(true);
    m_basic->opasneMaterije()->setChecked(truth("opasne_materije") || mv(osnovno, {"opasne_materije"}).toLower() == u"true");
    m_basic->robaTudjeStrane()->setChecked(truth("roba_tudje_strane") || mv(osnovno, {"roba_tudje_strane"}).toLower() == u"true");
    if (const QString nacin = mv(transport, {"nacin_otpreme", "shipment_method"}); !nacin.isEmpty()) {
        if (const int at = m_carrier->nacinCombo()->findText(nacin); at >= 0)
            m_carrier->nacinCombo()->setCurrentIndex(at);
    }
    // A note without a number of packages shows "0" and not an empty field.
    const QString paketi = mv(osnovno, {"broj_paketa", "package_count"});
    set("broj_paketa", paketi.isEmpty() ? QStringLiteral("0") : paketi);
    set("broj_ugovora", mv(osnovno, {"broj_ugovora"}));
    set("broj_narudzbenice", mv(osnovno, {"broj_narudzbenice"}));
    set("broj_okvirnog_sporazuma", mv(osnovno, {"broj_okvirnog_sporazuma"}));
    set("napomena_na_dokumentu", mv(osnovno, {"napomena"}));
    m_basic->setUnitValue(QStringLiteral("jm_tezine"), mv(osnovno, {"jm_tezine"}));
    set("tezina_bruto", mv(osnovno, {"tezina_bruto", "tezina"}));
    m_basic->setUnitValue(QStringLiteral("jm_zapremine"), mv(osnovno, {"jm_zapremine"}));
    set("zapremina_bruto", mv(osnovno, {"zapremina_bruto", "zapremina"}));
    // A note that names no sender of its own (a new one from a warehouse) is the firm's.
    if (block("posiljalac").isEmpty())
        fillSenderFromSession(false);
    else
        applyPartyInitialData(block("posiljalac"), QStringLiteral("posiljalac"));
    applyPartyInitialData(block("primalac"), QStringLiteral("primalac"));
    set("mesto_utovara", mv(osnovno, {"mesto_utovara"}));
    set("mesto_isporuke", mv(osnovno, {"mesto_isporuke"}));
    set("prevoznik.naziv", mv(prevoznik, {"naziv", "name"}));
    set("prevoznik.adresa", mv(prevoznik, {"adresa", "address"}));
    set("prevoznik.grad", mv(prevoznik, {"mesto", "grad", "city"}));
    set("prevoznik.pib", mv(prevoznik, {"pib", "tax_id"}));
    set("prevoznik.maticni_broj", mv(prevoznik, {"maticni_broj", "maticni"}));
    set("prevoznik.jbkjs", mv(prevoznik, {"jbkjs"}));
    set("vozac.ime", mv(vozac, {"ime_samo", "first_name", "ime"}));
    set("vozac.prezime", mv(vozac, {"prezime", "last_name", "family_name"}));
    set("vozac.email", mv(vozac, {"email"}));
    set("vozac.telefon", mv(vozac, {"telefon", "phone"}));
    set("vozac.vozacka_dozvola", mv(vozac, {"vozacka_dozvola"}));
    set("vozac.broj_licne_karte", mv(vozac, {"broj_licne_karte", "licna_karta"}));
    set("vozilo.registracija", mv(vozilo, {"registracija", "reg_broj", "registration"}));
    for (const char* role : {"otprema", "odrediste"}) {
        const QString own = QString::fromLatin1(role);
        // The document keeps both addresses in the one odrediste block and tells them apart by the
        // ending of the key. For "otprema" and "ulica" the key read is "ulica_otpreme" and the
        // field set is "otprema.ulica"; for "odrediste" it is "ulica_odredista".
        const QString suffix = own == u"otprema" ? QStringLiteral("_otpreme") : QStringLiteral("_odredista");
        for (const char* k : {"ulica", "broj", "mesto", "postanski_broj", "sifra_objekta"}) {
            const QByteArray key = (QString::fromLatin1(k) + suffix).toLatin1();
            field(own + u'.' + QString::fromLatin1(k))->setText(mv(odrediste, {key.constData()}));
        }
        splitStreetNumber(own + QStringLiteral(".ulica"), own + QStringLiteral(".broj"));
    }
    set("napomena_o_isporuci", mv(odrediste, {"napomena_o_isporuci"}));
    // An internal return goes back to the firm: the document's destination is not this one's.
    if (truth("clear_odrediste")) {
        for (const char* k : {"odrediste.ulica", "odrediste.broj", "odrediste.mesto", "odrediste.postanski_broj", "odrediste.sifra_objekta"})
            set(k, {});
    }
    m_goodsTab->table()->setRowCount(0);
    for (const QVariant& v : data.value(QStringLiteral("roba")).toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap item = v.toMap();
        QVariantMap row{{"sifra", mv(item, {"sifra", "seller_item_id", "buyers_item_id"})},
                        {"naziv", mv(item, {"naziv", "name"})},
                        {"jm", mv(item, {"jm", "unit_code"})},
                        {"kolicina", mv(item, {"kolicina", "qty", "quantity"})},
                        {"barkod", mv(item, {"barkod", "gtin"})}};
        for (const char* k : {"akcizna_kategorija", "tip_pakovanja_gramaza", "sifra_robne_marke", "sifra_kupca"})
            row.insert(QLatin1String(k), mv(item, {k}));
        // Copied as they are, not through mv, because they hold structured values and mv gives
        // text. A key that is absent stays absent in the row.
        for (const char* k : {"extra_props", "additional_item_properties"}) {
            if (item.contains(QLatin1String(k)))
                row.insert(QLatin1String(k), item.value(QLatin1String(k)));
        }
        const int at = m_goodsTab->table()->rowCount();
        m_goodsTab->table()->insertRow(at);
        m_goodsTab->setGoodsRow(at, row);
    }
}

// Takes one party of a document, whose address may come whole, in parts, or both. What is missing
// of one is made from the other, so that the whole address and the street are both filled when
// either is known.
void ZevaEditor::applyPartyInitialData(const QVariantMap& party, const QString& role)
{
    const QString street = mv(party, {"ulica", "street", "street_name"});
    const QString place = mv(party, {"mesto", "grad", "city", "city_name"});
    QString whole = mv(party, {"adresa", "address"});
    // Blank parts are filtered out before joining, so no stray comma appears: "Glavna 5" and "Novi
    // Sad" give "Glavna 5, Novi Sad", and the place alone gives "Novi Sad".
    if (whole.isEmpty())
        whole = QStringList{street, place}.filter(QRegularExpression(QStringLiteral("\\S"))).join(QStringLiteral(", "));
    const auto set = [this, &role](const char* key, const QString& text) { field(role + u'.' + QLatin1String(key))->setText(text); };
    set("naziv", mv(party, {"naziv", "name"}));
    m_parties->setWholeAddress(role, whole);
    set("ulica", street.isEmpty() ? whole : street);
    set("mesto", place);
    set("postanski_broj", mv(party, {"postanski_broj", "postanski", "postal", "postal_zone"}));
    set("pib", mv(party, {"pib", "tax_id", "company_id"}));
    set("maticni_broj", mv(party, {"maticni_broj", "maticni", "registration_id"}));
    set("jbkjs", mv(party, {"jbkjs"}));
    set("kontakt", mv(party, {"kontakt", "contact"}));
    set("telefon", mv(party, {"telefon", "phone"}));
    set("email", mv(party, {"email", "mail"}));
}

// The whole address kept by the parties tab goes first, as it may hold more than the street field,
// such as the place.
QString ZevaEditor::partyAdresa(const QString& role) const
{
    const QString whole = m_parties->wholeAddress(role).trimmed();
    return whole.isEmpty() ? value(role + QStringLiteral(".ulica")) : whole;
}

// Fills the sender from the firm of the session, and with dispatchAddress the place of dispatch
// too. Blank session values are skipped and don't clear a field. The address is cut into parts;
// where the cutting finds no street or city, the uncut text is used instead.
void ZevaEditor::fillSenderFromSession(bool dispatchAddress)
{
    const QString name = m_session.firmName().trimmed().isEmpty() ? m_session.displayFirmName() : m_session.firmName().trimmed();
    const QString address = m_session.firmAdresa().trimmed();
    const QString sessionPlace = m_session.firmMesto().trimmed();
    const auto [postalOfPlace, cityOfPlace] = zevaPostalCityParts(sessionPlace);
    const ZevaAddressParts parts = zevaParseAddressParts(address, cityOfPlace, {}, postalOfPlace, address);
    const QString street = parts.street.isEmpty() ? address : parts.street;
    const QString place = parts.city.isEmpty() ? sessionPlace : parts.city;
    const QString whole = QStringList{address, sessionPlace}.filter(QRegularExpression(QStringLiteral("\\S"))).join(QStringLiteral(", "));
    const auto put = [this](const QString& key, const QString& text) {
        if (!text.trimmed().isEmpty())
            field(key)->setText(text.trimmed());
    };
    put(QStringLiteral("posiljalac.naziv"), name);
    if (!whole.isEmpty())
        m_parties->setWholeAddress(QStringLiteral("posiljalac"), whole);
    put(QStringLiteral("posiljalac.ulica"), street);
    put(QStringLiteral("posiljalac.mesto"), place);
    put(QStringLiteral("posiljalac.postanski_broj"), parts.postal);
    put(QStringLiteral("posiljalac.pib"), m_session.firmPib());
    put(QStringLiteral("posiljalac.maticni_broj"), m_session.firmMb());
    put(QStringLiteral("posiljalac.jbkjs"), m_session.firmJbkjs());
    put(QStringLiteral("posiljalac.telefon"), m_session.firmTel());
    put(QStringLiteral("posiljalac.email"), m_session.firmEmail());
    // Tells loadFirmData what came from the firm: 1 is the sender alone, 2 the sender and the
    // place of dispatch. The postal code is later completed just for what this method filled, so a
    // sender named by a document is left as it is.
    m_senderFromFirm = dispatchAddress ? 2 : 1;
    if (!dispatchAddress)
        return;
    put(QStringLiteral("otprema.ulica"), street);
    put(QStringLiteral("otprema.broj"), parts.number);
    put(QStringLiteral("otprema.mesto"), place);
    put(QStringLiteral("otprema.postanski_broj"), parts.postal);
    splitStreetNumber(QStringLiteral("otprema.ulica"), QStringLiteral("otprema.broj"));
}

// The one description of the form's state, with three uses: the body sent to the server, the data
// applyDraft reads back, and the comparison that finds unsaved changes. It only reads, and the
// same form gives an equal object. A field left out here would be lost on saving, and Otkaži would
// drop it without asking.
QJsonObject ZevaEditor::payload() const
{
    QJsonObject p;
    for (const char* key : {"broj_otpremnice", "datum_izdavanja"})
        p.insert(QString::fromLatin1(key), value(QString::fromLatin1(key)));
    p.insert(QStringLiteral("tip_otpremnice"), m_basic->tip()->currentText());
    p.insert(QStringLiteral("povrat_robe"), m_basic->povratRobe()->isChecked());
    p.insert(QStringLiteral("opasne_materije"), m_basic->opasneMaterije()->isChecked());
    p.insert(QStringLiteral("roba_tudje_strane"), m_basic->robaTudjeStrane()->isChecked());
    for (const char* key : {"opasne_materije_naziv", "opasne_materije_opis", "opasne_materije_komentar", "broj_paketa"})
        p.insert(QString::fromLatin1(key), value(QString::fromLatin1(key)));
    p.insert(QStringLiteral("jm_tezine"), m_basic->unitValue(QStringLiteral("jm_tezine")));
    p.insert(QStringLiteral("tezina_bruto"), value(QStringLiteral("tezina_bruto")));
    p.insert(QStringLiteral("jm_zapremine"), m_basic->unitValue(QStringLiteral("jm_zapremine")));
    p.insert(QStringLiteral("zapremina_bruto"), value(QStringLiteral("zapremina_bruto")));
    for (const char* key : {"broj_ugovora", "broj_narudzbenice", "broj_okvirnog_sporazuma", "napomena_na_dokumentu", "napomena_o_isporuci",
                            "stvarni_datum_otpreme", "stvarno_vreme_otpreme", "planirani_datum_pocetka", "planirano_vreme_pocetka",
                            "planirani_datum_zavrsetka", "planirano_vreme_zavrsetka", "mesto_utovara", "mesto_isporuke"})
        p.insert(QString::fromLatin1(key), value(QString::fromLatin1(key)));
    p.insert(QStringLiteral("nacin_otpreme"), m_carrier->nacinCombo()->currentText());
    p.insert(QStringLiteral("sifra_objekta_otpreme"), value(QStringLiteral("otprema.sifra_objekta")));
    p.insert(QStringLiteral("sifra_objekta_odredista"), value(QStringLiteral("odrediste.sifra_objekta")));
    const QStringList partyKeys{"naziv", "adresa", "ulica", "mesto", "postanski_broj", "pib", "maticni_broj", "jbkjs", "kontakt", "telefon", "email"};
    const bool internal = m_basic->tip()->currentText() == u"Interna";
    for (const char* role : {"posiljalac", "primalac"}) {
        QJsonObject party;
        for (const QString& k : partyKeys) {
            // An internal note goes to the firm itself; only the contact is the recipient's own.
            const bool own = k == u"kontakt" || k == u"telefon" || k == u"email";
            // Decides field by field whose value the recipient gets. In an ordinary internal note
            // "primalac.pib" is read from "posiljalac.pib", while "primalac.telefon" remains the
            // recipient's own. With a recipient taken from a receipt, or in an external note, each
            // party gives its own values.
            const QString from = (internal && !own && !m_primalacFromFisk) ? QStringLiteral("posiljalac") : QString::fromLatin1(role);
            party.insert(k, k == u"adresa" ? partyAdresa(from) : value(from + u'.' + k));
        }
        p.insert(QString::fromLatin1(role), party);
    }
    // The carrier has a single address field and a single place field; each is written under two
    // names, adresa and ulica, grad and mesto, so that a reader of either name finds it.
    p.insert(QStringLiteral("prevoznik"), QJsonObject{{"naziv", value(QStringLiteral("prevoznik.naziv"))},
                                                      {"adresa", value(QStringLiteral("prevoznik.adresa"))},
                                                      {"ulica", value(QStringLiteral("prevoznik.adresa"))},
                                                      {"grad", value(QStringLiteral("prevoznik.grad"))},
                                                      {"mesto", value(QStringLiteral("prevoznik.grad"))},
                                                      {"postanski_broj", ""},
                                                      {"pib", value(QStringLiteral("prevoznik.pib"))},
                                                      {"maticni_broj", value(QStringLiteral("prevoznik.maticni_broj"))},
                                                      {"jbkjs", value(QStringLiteral("prevoznik.jbkjs"))}});
    p.insert(QStringLiteral("vozilo"), QJsonObject{{"registracija", value(QStringLiteral("vozilo.registracija"))}, {"tip", ""}});
    p.insert(QStringLiteral("vozac"), QJsonObject{{"ime", value(QStringLiteral("vozac.ime"))},
                                                  {"prezime", value(QStringLiteral("vozac.prezime"))},
                                                  {"email", value(QStringLiteral("vozac.email"))},
                                                  {"telefon", value(QStringLiteral("vozac.telefon"))},
                                                  {"vozacka_dozvola", value(QStringLiteral("vozac.vozacka_dozvola"))},
                                                  {"broj_licne_karte", value(QStringLiteral("vozac.broj_licne_karte"))},
                                                  {"reg_broj_vozila", value(QStringLiteral("vozilo.registracija"))}});
    for (const char* role : {"otprema", "odrediste"}) {
        QJsonObject a;
        for (const char* k : {"ulica", "broj", "mesto", "postanski_broj", "sifra_objekta"})
            a.insert(QString::fromLatin1(k), value(QString::fromLatin1(role) + u'.' + QString::fromLatin1(k)));
        p.insert(QString::fromLatin1(role), a);
    }
    QJsonArray roba;
    // Rows go out in the order of the table, and applyDraft inserts them in that same order when
    // the draft is opened again.
    for (int r = 0; r < m_goodsTab->table()->rowCount(); ++r)
        roba.append(goodsRowJson(r));
    p.insert(QStringLiteral("roba"), roba);
    p.insert(QStringLiteral("prilozi"), m_attachments->json());
    return p;
}

// Differs from payload() in the attachments alone, which are put in the form meant for the server.
// The comparison for unsaved changes keeps to payload(), so both sides of it have attachments in
// one form.
QJsonObject ZevaEditor::serverPayload() const
{
    QJsonObject p = payload();
    p.insert(QStringLiteral("prilozi"), m_attachments->jsonForServer());
    return p;
}

namespace {

// A dialog over the editor that only the program closes (Esc does nothing): the send's progress,
// and its success with "Dalje".
QPointer<ZuvDialogSurface> showFixedDialog(QWidget* over, const QString& title, QWidget* content, const QString& action)
{
    // Escape is turned off on the surface as well as in the dialog, and a click outside does not
    // close it. With an empty action there is no button either, so the dialog stays until finish()
    // is called on the returned surface. The QPointer turns null when the surface is gone.
    return showZuvDialog(
        over,
        [title, content, action](ZuvDialogSurface* surface) -> QWidget* {
            surface->setEscapeCloses(false);
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(title);
            dialog->setContent(content);
            if (!action.isEmpty()) {
                dialog->addCloseAction(action, true, ZuvConfirmDialog::ActionStyle::Filled, true);
                dialog->setKeyboardActions(true);
            }
            dialog->setOnEscape([] {});
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
}

} // namespace

// Opens the progress without a button, so whoever shows it must see to its end through
// closeSendingProgress. message, showSentDialog, the end of sendDocument and the destructor do
// that.
void ZevaEditor::showSendingProgress()
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, content);
    busy->start();
    v->addWidget(busy);
    v->addWidget(new QLabel(QStringLiteral("Slanje u toku...")));
    auto* wait = new QLabel(QStringLiteral("Čeka se odgovor SEF-a i provera statusa. Ovo može trajati do 60 sekundi."));
    wait->setWordWrap(true);
    v->addWidget(wait);
    m_progress = showFixedDialog(this, QStringLiteral("Pošalji otpremnicu"), content, {});
}

// May be called when no progress is open and more than once in a row: the pointer is tested and
// then cleared. message() relies on this, as most of its calls have no progress to close.
void ZevaEditor::closeSendingProgress()
{
    if (m_progress)
        m_progress->finish();
    m_progress.clear();
}

// Completes when the user presses Dalje or the time runs out, and only then does followSend report
// the note as sent. For an editor no longer visible it completes at once.
QCoro::Task<void> ZevaEditor::showSentDialog()
{
    closeSendingProgress();
    const QString title = QStringLiteral("Otpremnica uspešno poslata !");
    const QString text = QStringLiteral("Lista izlaznih otpremnica će se automatski osvežiti.");
    if (!isVisible())
        co_return;
    if (dialogs().message) {
        co_await dialogs().message(this, title, text);
        co_return;
    }
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPointer<ZuvDialogSurface> surface = showFixedDialog(this, title, label, QStringLiteral("Dalje"));
    // Unanswered, it goes by itself: the register behind it is already reloading.
    QTimer::singleShot(3000, surface, [surface] {
        if (surface)
            surface->finish(true);
    });
    co_await zuvDialogResult(surface);
}

// Shows one text and completes when it is closed. The texts are taken by value because they must
// outlive the caller's statement while the dialog is open. A hidden editor shows nothing and the
// caller simply goes on.
QCoro::Task<void> ZevaEditor::message(QString text, QString title)
{
    // A final word of a send replaces its progress.
    closeSendingProgress();
    if (!isVisible())
        co_return;
    if (dialogs().message) {
        co_await dialogs().message(this, title, text);
        co_return;
    }
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, text](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

// Yes is given only by pressing Da. A dialog closed without a choice leaves an invalid answer,
// which counts as no, so closing it can neither overwrite nor send a note. outsideCloses tells
// whether a click beside the dialog may close it.
QCoro::Task<bool> ZevaEditor::confirm(QString title, QString text, bool outsideCloses)
{
    if (dialogs().confirm)
        co_return co_await dialogs().confirm(this, title, text);
    ZuvDialogOptions options;
    options.barrierDismissible = outsideCloses;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, text](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, options);
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.isValid() && answer.toBool();
}

// Stops at the first fault, in the order of the tabs: number, sender, recipient, goods. Each
// refusal opens the tab concerned, shows the text and gives false. Nothing is sent to the server
// from here.
QCoro::Task<bool> ZevaEditor::validateBeforeSend()
{
    // After the message the keyboard is where the fault is mended, not on the button that sent.
    const auto fail = [this](int tab, QWidget* mend, const QString& text) -> QCoro::Task<bool> {
        const QPointer<ZevaEditor> self(this);
        const QPointer<QWidget> target(mend);
        m_tabs->setCurrentIndex(tab);
        co_await message(text);
        if (self && target)
            target->setFocus(Qt::OtherFocusReason);
        co_return false;
    };
    // The first of a party's name and PIB that is empty.
    const auto missing = [this](const QString& role) {
        return field(role + (value(role + QStringLiteral(".naziv")).isEmpty() ? QStringLiteral(".naziv") : QStringLiteral(".pib")));
    };
    if (value(QStringLiteral("broj_otpremnice")).isEmpty())
        co_return co_await fail(0, field(QStringLiteral("broj_otpremnice")), QStringLiteral("Unesite Broj otpremnice."));
    if (value(QStringLiteral("posiljalac.naziv")).isEmpty() || value(QStringLiteral("posiljalac.pib")).isEmpty())
        co_return co_await fail(1, missing(QStringLiteral("posiljalac")), QStringLiteral("Popunite pošiljaoca: naziv i PIB."));
    // An internal note that goes to the firm itself is checked by the sender's data, because those
    // are what payload() writes as recipient. The recipient's own fields may then be empty.
    const bool internal = m_basic->tip()->currentText() == u"Interna" && !m_primalacFromFisk;
    const QString role = internal ? QStringLiteral("posiljalac") : QStringLiteral("primalac");
    if (value(role + QStringLiteral(".naziv")).isEmpty() || value(role + QStringLiteral(".pib")).isEmpty())
        co_return co_await fail(1, missing(role), QStringLiteral("Popunite primaoca: naziv i PIB."));
    if (m_goodsTab->table()->rowCount() == 0)
        co_return co_await fail(4, m_goodsTab->table(), QStringLiteral("Unesite bar jednu stavku robe."));
    for (int r = 0; r < m_goodsTab->table()->rowCount(); ++r) {
        // A cell that was never filled has no item at all, so the pointer is tested and a missing
        // one counts as an empty unit.
        const QString jm = m_goodsTab->table()->item(r, 2) ? m_goodsTab->table()->item(r, 2)->text().trimmed() : QString();
        // The typed unit is first turned into its code and the code is looked up in the list, so a
        // local name passes if sefUnitCode knows it. An empty unit is refused before the
        // conversion.
        if (jm.isEmpty() || !kAllowedUnits.contains(sefUnitCode(jm))) {
            // Rows count from 0 and the user's items from 1: the fault in row 0 is reported as
            // "Stavka 1".
            const QString refusal = QStringLiteral("Stavka %1: izaberite JM iz liste.").arg(r + 1);
            m_goodsTab->table()->setCurrentCell(r, 2);
            co_return co_await fail(4, m_goodsTab->table(), refusal);
        }
        // checkItem gives the text of its refusal, or an empty string when the excise data of the
        // row agree. It is asked after the unit, so a row with both faults names the unit first.
        const QString excise = goodsOptions().checkItem(r + 1, goodsText(r, QStringLiteral("akcizna_kategorija")),
                                                     goodsText(r, QStringLiteral("tip_pakovanja_gramaza")),
                                                     goodsText(r, QStringLiteral("sifra_robne_marke")));
        if (!excise.isEmpty()) {
            m_goodsTab->table()->setCurrentCell(r, 0);
            co_return co_await fail(4, m_goodsTab->table(), excise);
        }
    }
    co_return true;
}

// True means that the server has answered that the recipient is registered. Any doubt, such as no
// answer, a failed status or an unreadable body, gives false after a notice, so sendDocument
// stops. The sending flag changes nothing but the closing sentence of the notice.
QCoro::Task<bool> ZevaEditor::checkRecipientRegistered(bool sending)
{
    QPointer<ZevaEditor> self(this);
    const QString kCheckTitle = QStringLiteral("Provera primaoca");
    const bool internal = m_basic->tip()->currentText() == u"Interna" && !m_primalacFromFisk;
    // The same choice as in validateBeforeSend: for a note to the firm itself, the firm's own
    // registration is what gets checked.
    const QString role = internal ? QStringLiteral("posiljalac") : QStringLiteral("primalac");
    const QString pib = digitsOf(value(role + QStringLiteral(".pib")));
    const QString jbkjs = digitsOf(value(role + QStringLiteral(".jbkjs")));
    const QString name = value(role + QStringLiteral(".naziv"));
    const auto notRegistered = [&](const QString& statusText) {
        QString text = QStringLiteral("Primalac nije registrovan na eOtpremnice.\n\nNaziv: ") + (name.isEmpty() ? QStringLiteral("-") : name)
                       + QStringLiteral("\nPIB: ") + pib;
        if (!jbkjs.isEmpty())
            text += QStringLiteral("\nJBKJS: ") + jbkjs;
        if (!statusText.isEmpty())
            text += QStringLiteral("\n\nSEF odgovor: ") + statusText;
        return text + QStringLiteral("\n\n")
               + (sending ? QStringLiteral("Otpremnica nije poslata.")
                          : QStringLiteral("Primalac je upisan u formu, ali otpremnica neće moći da se pošalje dok primalac ne bude "
                                           "registrovan na eOtpremnice."));
    };
    // A PIB without digits names no registered company: it is refused, not waved through.
    if (pib.isEmpty()) {
        const QString notice = notRegistered(QString());
        co_await message(notice, kCheckTitle);
        if (self) {
            m_tabs->setCurrentIndex(1);
            field(role + QStringLiteral(".pib"))->setFocus(Qt::OtherFocusReason);
        }
        co_return false;
    }
    ZevaHttpReply reply;
    std::optional<QString> failure;
    try {
        auto companyStatusReply = awaited(ZevaRepository(m_session).companyStatus(pib, jbkjs));
        reply = co_await companyStatusReply;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // No answer is worded as a failed check and not as an unregistered recipient: nothing is known
    // about the recipient at this point.
    if (failure) {
        if (self) {
            const QString notice = QStringLiteral("Greška pri proveri primaoca na eOtpremnice:\n") + *failure;
            co_await message(notice, kCheckTitle);
        }
        co_return false;
    }
    if (!self)
        co_return false;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (reply.status >= 200 && reply.status <= 299) {
        if (!doc.isObject()) {
            co_await message(QStringLiteral("API nije vratio ispravan odgovor za proveru primaoca."), kCheckTitle);
            co_return false;
        }
        // Only the JSON value true passes. A missing member or the text "true" leads to the notice
        // below, with the server's status text when it gave one.
        if (doc.object().value(QStringLiteral("registered")) == QJsonValue(true))
            co_return true;
        const QString notice = notRegistered(jsonText(doc.object().value(QStringLiteral("status_text"))).trimmed());
        co_await message(notice, kCheckTitle);
        if (self)
            m_tabs->setCurrentIndex(1);
        co_return false;
    }
    // The detail of a JSON reply, else the raw body, so that an error page which isn't JSON still
    // has something to show.
    const QString detail = doc.isObject() && doc.object().contains(QStringLiteral("detail")) ? jsonText(doc.object().value(QStringLiteral("detail")))
                                                                                          : QString::fromUtf8(reply.body);
    // A server that doesn't know this route answers 404 as well. That says nothing about the
    // recipient, so it gets its own text and is kept apart from a recipient that is not
    // registered.
    if (reply.status == 404 && detail.toLower().contains(QStringLiteral("not found"))) {
        co_await message(QStringLiteral("API server ne prepoznaje rutu /zeva/company-status.\n\nOvo nije dokaz da primalac nije registrovan, "
                                        "već da provera nije stigla do nove API rute."),
                      kCheckTitle);
    } else {

        const QString notice = QStringLiteral("Nije uspela provera da li je primalac registrovan na eOtpremnice.\n\n") + detail;
        co_await message(notice, kCheckTitle);
    }
    co_return false;
}

// Works out the next number from the firm's own notes, the number mask, the business year and the
// dispatch warehouse. With report, the user asked for it: the number counts as the user's change
// and a failure is shown. Without it, as at opening, a failure stays silent and the form still
// counts as untouched.
QCoro::Task<void> ZevaEditor::proposeNumber(bool report)
{
    QPointer<ZevaEditor> self(this);
    // The note's own dispatch warehouse, read before anything is awaited: a later change is a new proposal.
    const QString warehouse = value(QStringLiteral("otprema.sifra_objekta")).trimmed();
    QString next;
    QString failure;
    try {
        ZevaRepository repo(m_session);
        auto loadContextReply = awaited(repo.loadContext());
        // The context comes before the listing, because the environment it returns is set in the
        // repository that then reads the rows.
        const QString env = co_await loadContextReply;
        repo.setEserv(env);
        // The firm's own notes only: an incoming note carries another firm's number.
        ZevaListQuery q;
        q.box = QStringLiteral("IO");
        auto listing = awaited(repo.loadLocalRows(q));
        const QList<ZevaRow> rows = co_await listing;
        if (!self)
            co_return;
        next = zevaSuggestNextNumber(ZevaBrojMask(zevaLoadBrojMask()), rows, m_session.displayPosGod(), warehouse);
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // Only the offer at opening is no change of the user's; a number asked for by "Predloži broj" is.
        const auto propose = [this, &next] { field(QStringLiteral("broj_otpremnice"))->setText(next); };
        if (report)
            propose();
        else
            automatic(propose);
        co_return;
    }
    if (report)
        co_await message(QStringLiteral("Ne mogu da predložim broj otpremnice.\n\n") + failure, QStringLiteral("Predlog broja"));
}

// Posts the form for "save" or "send". It returns only when the status is 2xx and the reply's ok
// is true; every other reply ends in an exception: DuplicateNumber when the number is taken,
// EditorFailure otherwise. The body is built before the wait, so later typing doesn't reach it.
QCoro::Task<QJsonObject> ZevaEditor::postForm(QString action, bool overwrite)
{
    QJsonObject body = serverPayload();
    // One decision under three names, which must agree. For a draft opened from the server and
    // sent with overwrite false, these three are false while is_update is still true.
    body.insert(QStringLiteral("overwrite_existing"), overwrite);
    body.insert(QStringLiteral("allow_overwrite"), overwrite);
    body.insert(QStringLiteral("replace_existing"), overwrite);
    body.insert(QStringLiteral("is_update"), overwrite || m_fromDraft);
    body.insert(QStringLiteral("opened_from_prepared_xml"), m_fromDraft);
    body.insert(QStringLiteral("prepared_xml_path"), QString());
    auto sendFormReply = awaited(ZevaRepository(m_session).sendForm(action, body));
    const ZevaHttpReply reply = co_await sendFormReply;
    // A body that isn't a JSON object gives an empty one, which has no ok and so is refused below
    // instead of being taken for success.
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    // Ends in a throw on both paths, so nothing after a call of it runs. It is used for failed
    // statuses and for 2xx replies without ok, because a taken number may be reported either way.
    const auto refuse = [&o](const QString& text) {
        if (isDuplicate(o, text))
            throw DuplicateNumber(text);
        throw EditorFailure(text);
    };
    if (reply.status < 200 || reply.status > 299)
        refuse(QStringLiteral("HTTP %1: ").arg(reply.status) + serverMessage(o, QString::fromUtf8(reply.body)));
    if (o.value(QStringLiteral("ok")) == QJsonValue(true))
        co_return o;
    QStringList errors;
    // The list of errors goes before the single message, being the more exact of the two. The
    // errors are joined one to a line and the whole text is searched for signs of a duplicate.
    for (const QJsonValue& e : o.value(QStringLiteral("errors")).toArray())
        errors.append(jsonText(e));
    if (!errors.isEmpty())
        refuse(errors.join(u'\n'));
    refuse(serverMessage(o, action == u"send" ? QStringLiteral("Slanje nije uspelo.") : QStringLiteral("Čuvanje XML-a nije uspelo.")));
    co_return o;
}

// Tells whether the number in the form is the one this editor has itself stored. After a send
// stored "15" and the user declined or corrected something, the next save of "15" replaces it
// without a refusal. If the number is changed to "16" this is false, and an existing 16 is refused
// as a duplicate.
bool ZevaEditor::ownSavedNumber() const
{
    return !m_savedBroj.isEmpty() && m_savedBroj == value(QStringLiteral("broj_otpremnice"));
}

// Sets m_sending, which the steps started by the user test first, and the buttons with it. Send
// and Save also wait for the firm's data, while Otkaži remains usable during that load.
void ZevaEditor::setBusy(bool busy)
{
    m_sending = busy;
    // A receipt read in while the note goes out would change what is being sent.
    for (QPushButton* b : {m_cancel, m_basic->proposeButton(), m_fiskImport})
        b->setEnabled(!busy);
    for (QPushButton* b : {m_send, m_save})
        b->setEnabled(!busy && !m_loading);
}

// Reads the firm's record and then the warehouses. What the first read gave is kept if the second
// fails; the error is shown in the panel of the first tab and the buttons come back, since a
// failed load doesn't prevent saving.
QCoro::Task<void> ZevaEditor::loadFirmData()
{
    QPointer<ZevaEditor> self(this);
    m_loading = true;
    m_loadError.clear();
    showLoadState();
    QString failure;
    try {
        const SifarnikRepository repo(m_session);
        auto fglobal = awaited(repo.loadFglobal());
        const QVariantMap row = co_await fglobal;
        if (!self)
            co_return;
        m_fglobal = row;
        // Runs only when the sender came from the session. It goes through automatic(), as does
        // the list of warehouses below, so an editor the user hasn't touched can still be closed
        // without a question.
        if (m_senderFromFirm > 0)
            automatic([this] { m_parties->completeFirmPostal(m_fglobal, m_senderFromFirm > 1); });
        auto magacini = awaited(repo.loadMagacini());
        const QList<QVariantMap> warehouses = co_await magacini;
        if (!self)
            co_return;
        m_magacini = warehouses;
        automatic([this] { m_destination->refreshWarehouseChoices(); });
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    m_loadError = failure;
    showLoadState();
}

// The panel is shown during the load and stays afterwards only if there is an error to read.
void ZevaEditor::showLoadState()
{
    m_basic->loadPanel()->setVisible(m_loading || !m_loadError.isEmpty());
    m_basic->loadPanel()->setText(m_loading ? QStringLiteral("Učitavam podatke firme iz lokalne FGLOBAL...")
                                   : QStringLiteral("Greška učitavanja FGLOBAL: ") + m_loadError);
    m_basic->loadPanel()->setStyleSheet(m_loadError.isEmpty() ? QStringLiteral("font-weight: bold; color: #1565c0;")
                                                     : QStringLiteral("font-weight: bold; color: #c62828;"));
    // Doesn't change the sending state. It is called for the buttons, whose state also depends on
    // m_loading.
    setBusy(m_sending);
}

// Gives the result once; a later call is ignored, for example a cancel that comes after a finished
// send. The callback may close the dialog around the editor, so nothing of the editor is used
// after it.
void ZevaEditor::finish(ZevaEditResult result)
{
    if (m_finished)
        return;
    m_finished = true;
    if (onFinished)
        onFinished(result);
}

// Saves and closes. A number taken by another note leads to a question, and yes repeats the save
// with overwriting on. A failure leaves the editor open with its contents and gives the buttons
// back.
QCoro::Task<void> ZevaEditor::saveDocument()
{
    if (m_sending)
        co_return;
    QPointer<ZevaEditor> self(this);
    setBusy(true);
    std::optional<QString> failure;
    std::optional<QString> duplicate;
    QJsonObject reply;
    try {
        // A draft opened from the server, or a number this editor has already stored, may be
        // replaced without a question; otherwise a taken number comes back as a duplicate.
        reply = co_await postForm(QStringLiteral("save"), m_fromDraft || ownSavedNumber());
    } catch (const DuplicateNumber& e) {
        duplicate = e.message();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (duplicate) {
        const QString question = *duplicate + QStringLiteral("\n\nDa li želite da snimite preko postojeće otpremnice?");
        const bool overwrite = co_await confirm(QStringLiteral("Dokument već postoji"), question, false);

        if (!self)
            co_return;
        if (!overwrite) {
            setBusy(false);
            co_return;
        }
        // The second attempt has no branch for duplicates: a refusal despite overwriting is shown
        // as an error and the question isn't repeated.
        try {
            reply = co_await postForm(QStringLiteral("save"), true);
        } catch (const std::exception& e) {
            failure = failureText(e);
        }
        if (!self)
            co_return;
    }
    // A reply with ok is not enough to close the editor: the status must say that the draft is
    // stored on the server, because closing drops the form's contents.
    if (!failure && reply.value(QStringLiteral("status")).toString() != u"SAVED_SERVER")
        failure = QStringLiteral("Server nije potvrdio čuvanje pripreme. Potrebna je aktuelna verzija API-ja.");
    if (!failure) {
        setBusy(false);
        finish(ZevaEditResult::Saved);
        co_return;
    }
    const QString notice = QStringLiteral("Greška pri čuvanju XML-a: ") + *failure;
    co_await message(notice, QStringLiteral("Greška"));
    if (self)
        setBusy(false);
}

// Carries the note from the form to the state system. The save comes before the question, so a
// user who says no still has the note among the prepared ones. The request's id is kept in
// m_openRequestId until there is a final answer, and as long as it is set a press of Send asks
// about that request and sends nothing new.
QCoro::Task<void> ZevaEditor::sendDocument()
{
    if (m_sending)
        co_return;
    QPointer<ZevaEditor> self(this);
    if (!m_openRequestId.isEmpty()) {
        // A send without its answer yet: ask about it before anything new goes out.
        setBusy(true);
        std::optional<QString> open;
        try {
            // One poll is enough here: the user gets the present state at once and can press
            // again. If the answer is final, followSend clears the id or closes the editor.
            co_await followSend(m_openRequestId, m_openXmlFile, 1);
        } catch (const std::exception& e) {
            open = failureText(e);
        }
        if (open && self) {
            const QString notice = QStringLiteral("Greška pri slanju otpremnice: ") + *open + QStringLiteral("\n\nXML ostaje u pripremi na WEB serveru.");
            co_await message(notice, QStringLiteral("Greška"));
        }
        if (self)
            setBusy(false);
        co_return;
    }
    // An invalid note is refused before anything is stored: stored, it would hold its number and
    // the corrected note could not be sent under it.
    if (!co_await validateBeforeSend() || !self)
        co_return;
    const auto text = [](const std::exception& e) { return failureText(e); };
    QString xmlFile;
    std::optional<QString> failure;
    try {
        const QString broj = value(QStringLiteral("broj_otpremnice"));
        // A taken number ends the send with an error here; unlike saveDocument, this path doesn't
        // offer to overwrite.
        const QJsonObject saved = co_await postForm(QStringLiteral("save"), m_fromDraft || ownSavedNumber());
        xmlFile = saved.value(QStringLiteral("xml_file")).toString().trimmed();
        // The number read before the wait, since it is the one that was stored; the field itself
        // may have been edited while the save ran.
        if (self)
            m_savedBroj = broj;
    } catch (const std::exception& e) {
        failure = text(e);
    }
    if (failure) {
        if (self) {
            const QString notice = QStringLiteral("Greška pri čuvanju XML-a pre slanja: ") + *failure;
            co_await message(notice, QStringLiteral("Greška"));
        }
        co_return;
    }
    if (!self)
        co_return;
    const bool yes = co_await confirm(QStringLiteral("Potvrdi slanje otpremnice"),
                                      QStringLiteral("Dokument je prvo sačuvan u pripremu.\n\nDa li želite da pošaljete otpremnicu na SEF?\n\n"
                                                     "XML je sačuvan na WEB serveru."),
                                      false);
    if (!self || !yes)
        co_return;
    // Asked again at each send, even if the partner was checked when chosen: the registration may
    // have changed, and a recipient typed in by hand has not been checked at all.
    if (!co_await checkRecipientRegistered(true) || !self)
        co_return;
    setBusy(true);
    showSendingProgress();
    // Lets the event loop run for a moment, so the progress dialog can be drawn before the form is
    // posted.
    co_await pause(120);
    if (!self)
        co_return;
    try {
        const QJsonObject sent = co_await postForm(QStringLiteral("send"), false);
        if (!self)
            co_return;
        // The file named by the send goes before the one named by the save; if the send names
        // none, the saved one is kept for the messages.
        if (!sent.value(QStringLiteral("xml_file")).toString().trimmed().isEmpty())
            xmlFile = sent.value(QStringLiteral("xml_file")).toString().trimmed();
        const QString requestId = jsonText(sent.value(QStringLiteral("request_id"))).trimmed();
        // Without an id there is nothing to ask about later. m_openRequestId stays empty, so the
        // next press starts a new send.
        if (requestId.isEmpty()) {
            co_await message(QStringLiteral("XML je poslat, ali API nije vratio request_id.\n\nXML ostaje u pripremi na WEB serveru."),
                             QStringLiteral("Pošalji otpremnicu"));
            if (self)
                setBusy(false);
            co_return;
        }
        // Stored before the first poll. If a poll fails with an exception, the note has already
        // gone out, and the next press must ask about it instead of sending it twice.
        m_openRequestId = requestId;
        m_openXmlFile = xmlFile;
        co_await followSend(requestId, xmlFile, maxPolls());
    } catch (const std::exception& e) {
        failure = text(e);
    }
    if (failure && self) {
        const QString notice = QStringLiteral("Greška pri slanju otpremnice: ") + *failure + QStringLiteral("\n\nXML ostaje u pripremi na WEB serveru.");
        co_await message(notice, QStringLiteral("Greška"));
    }
    // Common end of the paths that didn't return earlier. After a successful send the editor may
    // be closed by now, which is why it is tested again.
    if (self) {
        closeSendingProgress();
        setBusy(false);
    }
}

// Asks about one request until it is FOUND or ERROR, or until the polls or the time run out, then
// shows the outcome. A final answer clears m_openRequestId; an unfinished one, or a failed status
// check, leaves it for the next press of Send. Network failures are not caught here and go to the
// caller.
QCoro::Task<void> ZevaEditor::followSend(QString requestId, QString xmlFile, int polls)
{
    QPointer<ZevaEditor> self(this);
    QJsonObject last;
    QString status;
    QElapsedTimer waited;
    waited.start();
    for (int poll = 0; poll < polls; ++poll) {
        auto checkSendStatusReply = awaited(ZevaRepository(m_session).checkSendStatus(requestId));
        const ZevaHttpReply r = co_await checkSendStatusReply;
        if (!self)
            co_return;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        // A reply that isn't a JSON object is turned into an ERROR reply with the raw text as its
        // message, so the code below handles one form of answer.
        last = doc.isObject() ? doc.object()
                              : QJsonObject{{"ok", false}, {"status", "ERROR"}, {"message", QString::fromUtf8(r.body)}};
        if (r.status < 200 || r.status > 299) {
            const QString shown = QStringLiteral("XML je poslat na SEF, ali provera statusa nije uspela.\n\nRequest ID: ") + requestId
                                 + QStringLiteral("\nHTTP %1: ").arg(r.status) + serverMessage(last, QString::fromUtf8(r.body))
                                 + QStringLiteral("\n\nXML ostaje u pripremi na WEB serveru.");
            co_await message(shown, QStringLiteral("Provera statusa"));
            co_return;
        }
        status = jsonText(last.value(QStringLiteral("status"))).trimmed().toUpper();
        if (status == u"FOUND" || status == u"ERROR")
            break;
        // The texts promise an answer within 60 s: no poll starts after that.
        if (poll + 1 >= polls || waited.elapsed() + pollIntervalMs() > kSendWaitMs)
            break;
        co_await pause(pollIntervalMs());
        if (!self)
            co_return;
    }
    // Only an explicit false counts as a refusal. A reply without ok is judged by its status
    // alone.
    const bool okFalse = last.value(QStringLiteral("ok")) == QJsonValue(false);
    const auto v = [&](const char* key) { return jsonText(last.value(QString::fromLatin1(key))); };
    if (status != u"ERROR" && !okFalse && status != u"FOUND") {
        const QString shown = QStringLiteral("XML je poslat na SEF, ali u roku od 60 sekundi status još nije pronađen.\n\nRequest ID: ") + requestId
                             + QStringLiteral("\nStatus: ") + (last.contains(QStringLiteral("status")) ? v("status") : QStringLiteral("PENDING"))
                             + QStringLiteral("\n\nXML ostaje u pripremi i može se proveriti kasnije ili poslati ponovo:\n") + xmlFile;
        co_await message(shown, QStringLiteral("Provera statusa"));
    } else if (status == u"FOUND" && !okFalse) {
        // FOUND is a success only if at least one row was found and at least one was stored
        // locally. Missing or unreadable counts convert to 0 and land here too. The id is cleared
        // because the answer is final, and the editor stays open.
        if (v("rows_count").toInt() < 1 || v("saved_rows").toInt() < 1) {
            m_openRequestId.clear();
            const QString shown = QStringLiteral("SEF je vratio odgovor, ali nije upisan nijedan red u ZEVA tabelu.\n\nRequest ID: ") + requestId
                                 + QStringLiteral("\nStatus: ") + v("status") + QStringLiteral("\nFound role: ") + v("found_role")
                                 + QStringLiteral("\nRows count: ") + QString::number(v("rows_count").toInt()) + QStringLiteral("\nSaved rows: ")
                                 + QString::number(v("saved_rows").toInt()) + QStringLiteral("\n\nXML nije obrisan iz pripreme na WEB serveru.");
            co_await message(shown, QStringLiteral("Provera statusa"));
        } else {
            // The success is shown first and the editor closes after it, as the dialog stands over
            // the editor. The id and the busy state are reset before finish(), which may take the
            // editor away.
            co_await showSentDialog();
            if (self) {
                m_openRequestId.clear();
                setBusy(false);
                finish(ZevaEditResult::Sent);
            }
            co_return;
        }
    } else {
        QStringList errors;
        for (const QJsonValue& e : last.value(QStringLiteral("errors")).toArray())
            errors.append(jsonText(e));
        // When errors is not a list but plain text, the loop above finds nothing and the text
        // itself is shown.
        QString detail = errors.isEmpty() ? v("errors").trimmed() : errors.join(u'\n');
        QString head = v("message");
        if (head.isEmpty())
            head = v("error_message");
        if (head.isEmpty())
            head = QStringLiteral("SEF je vratio odgovor, ali obrada nije završena.");
        QString out = head + QStringLiteral("\n\nRequest ID: ") + requestId + QStringLiteral("\nSEF status: ") + v("sef_status")
                      + QStringLiteral("\nO_ID: ") + v("o_id") + QStringLiteral("\nP_ID: ") + v("p_id") + QStringLiteral("\nRows count: ")
                      + v("rows_count") + QStringLiteral("\nSaved rows: ") + v("saved_rows");
        if (!detail.isEmpty())
            out += QStringLiteral("\n\nDetalj greške:\n") + detail;
        out += QStringLiteral("\n\nXML nije obrisan iz pripreme na WEB serveru.");
        // The state system has answered: the next press sends anew.
        m_openRequestId.clear();
        const QString shown = out;
        // ERROR is the answer of the state system. Another status reaches this branch through ok
        // being false, and its title says that the local entry failed.
        const QString title = status == u"ERROR" ? QStringLiteral("SEF greška") : QStringLiteral("Lokalni upis nije uspeo");
        co_await message(shown, title);
    }
}

QCoro::Task<ZevaEditResult> showZevaEditDialog(QWidget* context, AppSession session, QVariantMap initialData,
                                               std::optional<QJsonObject> draft)
{
    // Shared by the callback and this coroutine, so it lives as long as either needs it. It starts
    // as Cancelled, which is therefore the result when the dialog goes away without the editor
    // having finished.
    auto result = std::make_shared<ZevaEditResult>(ZevaEditResult::Cancelled);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [session, initialData, draft, result](ZuvDialogSurface* parent) -> QWidget* {
            auto* editor = new ZevaEditor(session, initialData, draft);
            QPointer<ZuvDialogSurface> owner(parent);
            QPointer<ZevaEditor> guarded(editor);
            // The result is written before the surface is finished, because finishing wakes the
            // coroutine below, which reads it. The surface is held weakly, as it may be gone
            // before the editor reports.
            editor->onFinished = [owner, result](ZevaEditResult r) {
                *result = r;
                if (owner)
                    owner->finish(int(r));
            };
            ZuvResizableAlertConfig config;
            config.session = zuvDesktopSession(session);
            config.geometryId = QStringLiteral("zeva.edit");
            // A prepared note is not a new one: it is named by its number.
            const QString broj = draft ? draft->value(QStringLiteral("broj_otpremnice")).toString().trimmed() : QString();
            // A draft numbered 15 is titled "Pripremljena otpremnica 15"; for one without a
            // number, trimmed() removes the space left at the end.
            config.title = draft ? QStringLiteral("Pripremljena otpremnica %1").arg(broj).trimmed() : QStringLiteral("Nova otpremnica");
            config.size = QSizeF(1120, 820);
            config.minimumSize = QSizeF(960, 700);
            // Esc is "Otkaži": refused, as the button is, while a save or send runs, and asking
            // before it drops what was typed.
            config.onEscape = [guarded] {
                if (guarded && !guarded->sending())
                    guarded->requestCancel();
            };
            auto* dialog = new ZuvResizableAlertDialog(parent, config, editor);
            zevaFitContent(dialog);
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(surface);
    co_return *result;
}

} // namespace zuv
