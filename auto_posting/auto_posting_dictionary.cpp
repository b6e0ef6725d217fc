/*
 * Adds partners or accounts that posting needs and the firm's code lists lack, then tells the
 * caller whether posting may go on. provisionAutoPostingDictionaryRows reads the rights, lets a
 * partner that differs just by a missing JBKJS be completed, and then either saves the remaining
 * rows straight away or shows the dialog, which saves the ticked rows through a callback. Both
 * routes use the same default values, the same row check and the same saveRow, and both end by
 * syncing the local list when something was saved. The dialog keeps its state in m_rows and
 * redraws from it with rebuild, so a change goes into m_rows first. The work is done in coroutines
 * that can outlive the window, so after waiting they look at a QPointer before touching a widget.
 */
#include "auto_posting/auto_posting_dictionary.h"

#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_editor_elements.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/local_db/sifarnik_rights.h"
#include "app/desktop/app_appearance_controller.h"
#include "app/server/sifarnici_api_client.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_prerequisites.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "ui/widgets/zuv_icon.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCloseEvent>
#include <QCoro/QCoroFuture>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zuv {

namespace {

ZuvOrderedTexts vatPayerChoices()
{
    return {{QStringLiteral("D"), QStringLiteral("Da")}, {QStringLiteral("N"), QStringLiteral("Ne")}};
}

// Looks the code up from the start of the list. An unknown or empty code gives an empty label, so
// its cell is drawn with the arrow alone.
QString choiceLabel(const ZuvOrderedTexts& choices, const QString& code)
{
    for (const auto& [value, label] : choices)
        if (value == code)
            return label;
    return {};
}

// A choice cell drawn as the closed choice menu: its label and the drop-down arrow on the menu
// colour.
void paintChoiceCell(QPainter* painter, const QRect& cell, const QString& label, bool enabled, const QFont& font)
{
    const AppAppearanceController& appearance = AppAppearanceController::instance();
    // The menu shape is inset from the cell: a cell of 100 by 24 leaves an area of 96 by 18.
    const QRect area = cell.adjusted(2, 3, -2, -3);
    const QColor background = appearance.menuColor();
    QColor foreground = AppAppearanceController::readableForeground(background);
    if (!enabled)
        foreground.setAlpha(120);
    // The painter belongs to the caller, so the pen, brush, font and antialiasing set here are put
    // back by restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(area, 4, 4);
    painter->setFont(font);
    painter->setPen(foreground);
    const QFontMetrics metrics(font);
    constexpr int kArrow = 16;
    // The text gives up 6 pixels on the left and 24 on the right for the arrow. In an area 96 wide
    // that leaves 66 for the label, and a longer one is elided rather than drawn under the arrow.
    const QRect text = area.adjusted(6, 0, -(kArrow + 8), 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(label, Qt::ElideRight, text.width()));
    const QRect arrow(area.right() - 4 - kArrow, area.center().y() - kArrow / 2, kArrow, kArrow);
    zuvIcon(ZuvIcon::ArrowDropDown, foreground).paint(painter, arrow, Qt::AlignCenter);
    painter->restore();
}

// The codes stored in a row's fax field. rowsProblem keeps its own list of the same four codes, so
// a code added here must be added there too, or its rows are refused at saving.
ZuvOrderedTexts accountAnalyticsChoices()
{
    return {{QStringLiteral("1"), QStringLiteral("1 - Konto bez subanalitike (moguće OJ)")},
            {QStringLiteral("2"), QStringLiteral("2 - Konto sa subanalitikom (moguće OJ)")},
            {QStringLiteral("3"), QStringLiteral("3 - Konto bez subanalitike (isključene OJ)")},
            {QStringLiteral("4"), QStringLiteral("4 - Konto sa subanalitikom (isključene OJ)")}};
}

// The rows as the dialog and the save work on them: a partner's VAT flag "D" when empty, an
// account's analytics kind 1 when empty.
QList<QVariantMap> workingRows(const QList<QVariantMap>& rows, bool accounts)
{
    QList<QVariantMap> out;
    // The row is taken by value, so the caller's rows keep their empty fields. Blanks count as
    // empty: an account with fax "  " comes out with "1". Running the result through here again
    // changes nothing, which matters because both the provisioning and the dialog's constructor do
    // it.
    for (QVariantMap row : rows) {
        const char* key = accounts ? "fax" : "pdv";
        if (row.value(QLatin1String(key)).toString().trimmed().isEmpty())
            row.insert(QLatin1String(key), accounts ? QStringLiteral("1") : QStringLiteral("D"));
        out.append(row);
    }
    return out;
}

// The first refusal among the rows to be saved, or nothing.
QString rowsProblem(const QList<QVariantMap>& rows, bool accounts)
{
    for (const QVariantMap& row : rows) {
        const QString pib = row.value(QStringLiteral("pib")).toString();
        // The presence of the key decides, not its content: a row with an empty account list is
        // still held to these two checks, and a row without the key skips them.
        if (row.contains(QStringLiteral("bank_accounts"))) {
            const QString pdv = row.value(QStringLiteral("pdv")).toString();
            if (pdv != u"D" && pdv != u"N")
                return QStringLiteral("NBS ne potvrđuje status PDV-a. Za partnera ") + pib + QStringLiteral(" izaberite Da ili Ne pre dodavanja.");
            // autoPostingPartnerValues has three account fields to fill, so a fourth account would
            // be dropped without a word. The row is refused here instead; three accounts pass.
            if (row.value(QStringLiteral("bank_accounts")).toList().size() > 3)
                return QStringLiteral("Partner ") + pib
                       + QStringLiteral(" ima više od tri računa. Dopunite partnera u šifarniku i ponovite proveru; računi se ne odbacuju.");
        }
        const QString naziv = row.value(QStringLiteral("naziv")).toString();
        const QString fax = row.value(QStringLiteral("fax")).toString();
        // The analytics code and the length limit apply to accounts alone. A name of 60 characters
        // passes and one of 61 is refused; a partner's name is merely required not to be blank.
        const bool badAccount = accounts && (!QStringList{"1", "2", "3", "4"}.contains(fax) || naziv.size() > 60);
        if (naziv.trimmed().isEmpty() || badAccount)
            return QStringLiteral("Za svaki izabrani red unesite naziv") + (accounts ? QStringLiteral(" i izaberite analitiku 1, 2, 3 ili 4") : QString())
                   + u'.';
    }
    return {};
}

// The account row sent to the server: code, name and analytics kind, and the groups only when the
// row has them (a firm's chart need not have those columns, and the server refuses unknown ones).
QJsonObject accountValues(const QVariantMap& row)
{
    QJsonObject values;
    for (const char* key : {"sifra", "naziv", "fax"})
        values.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    for (const char* key : {"amg", "rvg"}) {
        const QString value = row.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            values.insert(QLatin1String(key), value);
    }
    return values;
}

QString codeListOf(bool accounts)
{
    return accounts ? QStringLiteral("s_kp") : QStringLiteral("s_pp");
}

// Saves one new row on the server and reports failure by an exception. The arguments are taken by
// value because the coroutine goes on using them after it has been suspended, when a caller's
// reference might be gone.
QCoro::Task<void> saveRow(AppSession session, QVariantMap row, bool accounts)
{
    const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
    if (accounts) {
        const QString code = row.value(QStringLiteral("sifra")).toString();
        QFuture<QJsonObject> checking =
            api.sifarniciCheckCode(QStringLiteral("konta"), session.firmId(), session.displayPosGod(), code, session.bearerToken());
        co_await checking;
        // An account that someone has added in the meantime counts as done. The return is without
        // an error, so the dialog locks the row as saved, while the name and analytics typed there
        // are not sent.
        if (checking.result().value(QStringLiteral("exists")).toBool())
            co_return;
        const QJsonObject values = accountValues(row);
        server::SifarnikSaveOptions options;
        options.preserveSourceCode = true;
        QFuture<void> saving = api.sifarniciSave(QStringLiteral("konta"), session.firmId(), session.displayPosGod(), values,
                                                 session.bearerToken(), options);
        co_await saving;
        // The future is already finished here; the call is made because waitForFinished rethrows
        // an exception stored in the future. Without it a refused save could pass for a successful
        // one.
        saving.waitForFinished();
        co_return;
    }
    server::SifarnikSaveOptions options;
    // The values built for a partner hold no sifra, unlike an account's, so the code has to come
    // from this option.
    options.nextPartnerCode = true;
    const QJsonObject values = autoPostingPartnerValues(row);
    QFuture<void> saving = api.sifarniciSave(QStringLiteral("partneri"), session.firmId(), session.displayPosGod(), values,
                                             session.bearerToken(), options);
    co_await saving;
    saving.waitForFinished();
}

// The local list and the prepared inputs follow what the server now holds.
QCoro::Task<void> refreshAfterAdding(AppSession session, QString table)
{
    const SifarnikRepository dictionaries(session);
    // The sync is awaited before the gateway is told to refresh, so the refresh does not start
    // while the local table is still being brought up to date.
    QFuture<SifarnikSyncResult> syncing = dictionaries.syncTable(table, true);
    co_await syncing;
    const AutoPostingRepository gateway(session, QStringLiteral("SEF"));
    gateway.refreshDictionaries();
}

// The local partners of a PIB, plain or with "RS" before it, as the engine compares them.
QCoro::Task<ZuvList> localPartnersOf(AppSession session, QString pib)
{
    const SifarnikRepository dictionaries(session);
    // The trailing wildcard makes this a wide first pass: 123456789 also brings in 1234567890 and
    // a PIB stored with blanks after it. Callers must narrow the result with the engine's own
    // comparison before treating a row as the partner.
    QFuture<QList<QVariantMap>> reading =
        dictionaries.loadRows(QStringLiteral("s_pp"), QStringLiteral("pib LIKE ? OR pib LIKE ?"), {pib + u'%', QStringLiteral("RS") + pib + u'%'});
    const QList<QVariantMap> rows = co_await reading;
    ZuvList partners;
    for (const QVariantMap& row : rows)
        partners.push_back(apFromJson(QJsonObject::fromVariantMap(row)));
    co_return partners;
}

QString partnerText(const ZuvValue& partner, const char* upper, const char* lower)
{
    // The upper-case field is read first and the lower-case one when that is empty, so a partner
    // record works with either spelling of its field names.
    const QString big = AutoPostingLocalEngine::s(apGet(partner, QString::fromLatin1(upper)));
    return big.isEmpty() ? AutoPostingLocalEngine::s(apGet(partner, QString::fromLatin1(lower))) : big;
}

// A document of a PIB with a JBKJS whose partner exists with that PIB and no JBKJS: the JBKJS is
// written into that partner, after the operator confirms, rather than a second partner added.
// The rows completed (or found existing) leave the list; false stops the posting.
QCoro::Task<bool> completePartnersJbkjs(QWidget* context, AppSession session, QList<QVariantMap>* rows, QJsonObject rights,
                                        bool* savedAny)
{
    const QPointer<QWidget> caller(context);
    const SifarnikRepository dictionaries(session);
    // An empty local list would match nothing, and each partner would then look new. The table is
    // therefore fetched once before the comparison starts.
    QFuture<int> counting = dictionaries.getLocalCount(QStringLiteral("s_pp"));
    if (co_await counting == 0) {
        QFuture<SifarnikSyncResult> syncing = dictionaries.syncTable(QStringLiteral("s_pp"), true);
        co_await syncing;
    }
    // Rows that still have to be added are gathered apart and handed back at the very end. When
    // the operator stops or a save throws, the caller's list is as it was.
    QList<QVariantMap> left;
    for (const QVariantMap& row : std::as_const(*rows)) {
        const QString pib = row.value(QStringLiteral("pib")).toString().trimmed();
        const QString jbkjs = row.value(QStringLiteral("id")).toString().trimmed();
        // Without a JBKJS there is nothing to write into an existing partner, so the row goes on
        // to the ordinary adding.
        if (jbkjs.isEmpty()) {
            left.append(row);
            continue;
        }
        // The key has the form PIB:JBKJS, for example 123456789:12345, the same shape that rowKey
        // gives a partner's row.
        const ZuvValue key(pib + u':' + jbkjs);
        const ZuvList partners = co_await localPartnersOf(session, pib);
        // A partner with both numbers is already there, so the row is dropped and not added again.
        if (!matchingPostingPartners(partners, key).empty())
            continue;
        const ZuvList candidates = postingPartnerCompletionCandidates(partners, key);
        // No partner of this PIB can take the JBKJS, so a new one is needed and the row stays in
        // the list.
        if (candidates.empty()) {
            left.append(row);
            continue;
        }
        if (!caller)
            co_return false;
        // Comparing with a JSON true means that a missing right, or one sent as text or a number,
        // counts as refused. Completing a partner needs can_edit, whereas adding one needs
        // can_add.
        if (rights.value(QStringLiteral("can_edit")) != QJsonValue(true) || rights.value(QStringLiteral("direct_zuv")) != QJsonValue(true)) {
            co_await autoPostingAsk(caller, {QStringLiteral("autoPostingJbkjsRefused"), QStringLiteral("Dopuna JBKJS partnera"),
                                             QStringLiteral("Postoji partner sa istim PIB-om i praznim JBKJS-om, ali nemate pravo izmene "
                                                            "šifarnika partnera."),
                                             QStringLiteral("Zatvori"), QString(), false});
            co_return false;
        }
        // Several cards of the PIB: the operator names the one; "Odustani" names none.
        std::optional<ZuvValue> chosen;
        if (candidates.size() == 1) {
            chosen = candidates.front();
        } else {
            // The cards are offered one at a time: declining the first shows the second, and
            // accepting one ends the round. Declining them all leaves chosen empty, which stops
            // the posting below.
            for (const ZuvValue& candidate : candidates) {
                const QString shown = partnerText(candidate, "SIFRA", "sifra").trimmed() + QStringLiteral(" — ")
                                      + partnerText(candidate, "NAZIV", "naziv").trimmed();
                const bool taken = co_await autoPostingAsk(
                    caller, {QStringLiteral("autoPostingJbkjsChoice"), QStringLiteral("Izaberite partnera za dopunu JBKJS ") + jbkjs, shown,
                             QStringLiteral("Odustani"), QStringLiteral("Izaberi"), true});
                if (!caller)
                    co_return false;
                if (taken) {
                    chosen = candidate;
                    break;
                }
            }
        }
        if (!chosen || !caller)
            co_return false;
        const QString code = partnerText(*chosen, "SIFRA", "sifra");
        const QString name = partnerText(*chosen, "NAZIV", "naziv");
        // Asked even when there was a single candidate or the operator has just picked one,
        // because this question shows the PIB and the JBKJS that are about to be written.
        const bool confirmed = co_await autoPostingAsk(
            caller, {QStringLiteral("autoPostingJbkjsQuestion"), QStringLiteral("Dopuna JBKJS postojećeg partnera"),
                     QStringLiteral("Partner: ") + code.trimmed() + QStringLiteral(" — ") + name.trimmed() + QStringLiteral("\nPIB: ") + pib
                         + QStringLiteral("\nUpisati JBKJS ") + jbkjs + QStringLiteral(" ovom partneru?"),
                     QStringLiteral("Odustani"), QStringLiteral("Upiši JBKJS"), true});
        if (!confirmed || !caller)
            co_return false;
        server::SifarnikSaveOptions options;
        options.completePartnerJbkjs = true;
        options.preserveSourceCode = true;
        // The card is addressed by its auto value when it has one, and by its code otherwise. The
        // code goes out exactly as stored; it is trimmed only for the text shown to the operator.
        const QString autoKey = partnerText(*chosen, "AUTO", "auto");
        options.key = autoKey.isEmpty() ? QJsonObject{{"sifra", code}} : QJsonObject{{"auto", autoKey}};
        const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        // Just the PIB and the JBKJS are sent, with the card named by options.key, so the card's
        // name and address are not part of this request.
        QFuture<void> saving = api.sifarniciSave(QStringLiteral("partneri"), session.firmId(), session.displayPosGod(),
                                                 QJsonObject{{"pib", pib}, {"id", jbkjs}}, session.bearerToken(), options);
        co_await saving;
        *savedAny = true;
        co_await refreshAfterAdding(session, QStringLiteral("s_pp"));
        // The partners are read again after the sync to prove that the key now finds exactly one.
        // Zero or two matches throw, since posting could not tell which partner is meant. A later
        // row with the same key then finds the partner and is dropped.
        const ZuvList again = co_await localPartnersOf(session, pib);
        if (matchingPostingPartners(again, key).size() != 1)
            throw AppError(QStringLiteral("JBKJS je snimljen, ali partner još nije jednoznačan. Osvežite šifarnik i ponovite proveru."));
    }
    *rows = left;
    co_return true;
}

} // namespace

// Accepts 9 to 13 digits and nothing else: 8 or 14 digits, a blank or an "RS" in front are
// refused. The expression is static, so it is compiled once.
bool postingPibAccepted(const QString& pib)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{9,13}$"));
    return digits.match(pib).hasMatch();
}

// Turns a working row into the fields the server takes. The town moves from mesto to posta, and an
// empty VAT flag becomes "D". Town, address and registration number are sent when the row has the
// key, even with an empty value; without the key the field is left out, so it is not sent as
// blank.
QJsonObject autoPostingPartnerValues(const QVariantMap& row)
{
    QJsonObject values{{QStringLiteral("pib"), row.value(QStringLiteral("pib")).toString()},
                       {QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                       {QStringLiteral("naziv"), row.value(QStringLiteral("naziv")).toString()}};
    const QString pdv = row.value(QStringLiteral("pdv")).toString();
    values.insert(QStringLiteral("pdv"), pdv.isEmpty() ? QStringLiteral("D") : pdv);
    if (row.contains(QStringLiteral("mesto")))
        values.insert(QStringLiteral("posta"), row.value(QStringLiteral("mesto")).toString());
    for (const char* key : {"adresa", "matbr"}) {
        if (row.contains(QLatin1String(key)))
            values.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    }
    const QVariantList banks = row.value(QStringLiteral("bank_accounts")).toList();
    const char* const accountKeys[] = {"zirorac", "zirorac2", "zirorac3"};
    // Accounts fill the fields in order: two accounts set zirorac and zirorac2 and leave zirorac3
    // out. More than three are refused earlier by rowsProblem.
    for (int i = 0; i < 3 && i < banks.size(); ++i)
        values.insert(QLatin1String(accountKeys[i]), banks[i].toString());
    return values;
}

// Prepares the rows, builds the widgets and ends with the first rebuild. Each row gets two flags
// of the dialog's own: add, ticked from the start when the user may add, and saved. Without the
// right no row is ticked, so the main button finds nothing to save and simply accepts, which is
// how "Nastavi bez dodavanja" works.
AutoPostingDictionaryDialog::AutoPostingDictionaryDialog(QWidget* parent, bool accounts, bool canAdd, const QList<QVariantMap>& rows,
                                                         SaveRow onSave)
    : QDialog(parent)
    , m_accounts(accounts)
    , m_canAdd(canAdd)
    , m_onSave(std::move(onSave))
{
    // The dialog deletes itself once closed, so its results must be read while finished is being
    // emitted and not after the wait for it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("autoPostingDictionaryDialog"));
    setWindowTitle(accounts ? QStringLiteral("Dodavanje konta iz šema knjiženja") : QStringLiteral("Dodavanje nepostojećih partnera"));
    for (QVariantMap row : zuv::workingRows(rows, accounts)) {
        // One row with bank_accounts is enough to show the bank, address and registration columns
        // for the whole table.
        m_hasBanks = m_hasBanks || row.contains(QStringLiteral("bank_accounts"));
        row.insert(QStringLiteral("add"), canAdd);
        row.insert(QStringLiteral("saved"), false);
        m_rows.append(row);
    }
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(windowTitle(), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    QStringList notes;
    if (accounts) {
        notes << QStringLiteral("Naziv se preuzima redom sa konta od 3, 2, pa 1 cifre. VA je početno 1; klikom na ćeliju izaberite jednu "
                                "od četiri opcije iz kontnog plana.")
              << QStringLiteral("Potvrda dodaje samo izabrane redove u šifarnik. Knjiženje dokumenata potvrđuje se naknadno.");
    }
    if (!canAdd)
        notes << QStringLiteral("Nemate pravo dodavanja. Nedostajuće stavke možete pregledati; takvi dokumenti ostaju za kontrolu.");
    for (const QString& note : notes) {
        auto* label = new QLabel(note, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(6);
    layout->addWidget(m_progress);

    m_controller = new ZuvTableController(this);
    m_grid = new ZuvTable(this);
    layout->addWidget(m_grid, 1);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("autoPostingDictionaryError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The error text can have a line for each failed row, so it scrolls within 110 pixels instead
    // of pushing the table out of the window.
    auto* errorArea = new QScrollArea(this);
    errorArea->setWidget(m_errorLabel);
    errorArea->setWidgetResizable(true);
    errorArea->setFrameShape(QFrame::NoFrame);
    errorArea->setMaximumHeight(110);
    m_errorArea = errorArea;
    layout->addWidget(errorArea);

    auto* buttons = new QHBoxLayout();
    m_cancel = new QPushButton(QStringLiteral("Otkaži / zatvori"), this);
    connect(m_cancel, &QPushButton::clicked, this, &AutoPostingDictionaryDialog::reject);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_main = new QPushButton(canAdd ? QStringLiteral("Dodaj izabrane i nastavi") : QStringLiteral("Nastavi bez dodavanja"), this);
    m_main->setDefault(true);
    connect(m_main, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_main);
    layout->addLayout(buttons);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // Sixty percent of the free screen height, but at least 360: 1000 gives 600, and 500 gives 360
    // rather than 300. Without a screen the height is 500.
    const int height = screen ? int(screen->availableGeometry().height() * 0.6) : 500;
    m_preferred = QSize(accounts ? 1100 : 1460, std::max(360, height));
    // Must come after all the widgets above are made, because rebuild uses the progress bar, the
    // error area, both buttons and the table without checking them.
    rebuild();
    // The keys start on the main button, so Enter goes on with the posting rather than cancel it;
    // after the frame, as the dialog's surface places them on its first control first.
    QTimer::singleShot(0, this, [this] { m_main->setFocus(Qt::OtherFocusReason); });
}

QSize AutoPostingDictionaryDialog::sizeHint() const
{
    return QDialog::sizeHint().expandedTo(m_preferred);
}

// Tells whether the server already holds something from this dialog, even if other rows failed.
// reject uses it for its answer and the provisioning to decide on a sync.
bool AutoPostingDictionaryDialog::savedAny() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const QVariantMap& row) { return row.value(QStringLiteral("saved")).toBool(); });
}

// The one rule for changing a row, asked by the table, the check box, the choice menu and the key
// handler. It is asked again when a delayed action finally runs, since a save may have started in
// between.
bool AutoPostingDictionaryDialog::canEdit(const QVariantMap& row) const
{
    return m_canAdd && !m_saving && !row.value(QStringLiteral("saved")).toBool();
}

// Identifies a row across rebuilds and waits. A partner's key contains its JBKJS, so editing that
// changes the key: "123456789:" becomes "123456789:12345". Whoever looks for a row after an edit
// must use the key from before it.
QString AutoPostingDictionaryDialog::rowKey(const QVariantMap& row) const
{
    if (m_accounts)
        return row.value(QStringLiteral("sifra")).toString();
    return row.value(QStringLiteral("pib")).toString() + u':' + row.value(QStringLiteral("id")).toString();
}

// Gives the first row with the key, or -1. Callers search again after each delay, because a
// position or reference taken earlier may no longer fit m_rows.
int AutoPostingDictionaryDialog::indexOfKey(const QString& key) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (rowKey(m_rows.at(i)) == key)
            return i;
    return -1;
}

void AutoPostingDictionaryDialog::toggleAdd(const QString& key)
{
    const int at = indexOfKey(key);
    if (at < 0 || !canEdit(m_rows.at(at)))
        return;
    m_rows[at].insert(QStringLiteral("add"), !m_rows.at(at).value(QStringLiteral("add")).toBool());
    rebuild();
}

// Opens the choice menu over a cell by laying a real menu button on it and clicking that. It does
// nothing when the row is gone or locked, or when the field has no column in the table as now
// shown.
void AutoPostingDictionaryDialog::openChoice(const QString& key, const QString& field)
{
    const int at = indexOfKey(key);
    if (at < 0 || !canEdit(m_rows.at(at)))
        return;
    int column = -1;
    for (int c = 0; c < m_grid->config().columns.size(); ++c)
        if (m_grid->config().columns.at(c).key == field)
            column = c;
    if (column < 0)
        return;
    const QVariantMap& row = m_rows.at(at);
    const ZuvOrderedTexts choices = field == u"fax" ? accountAnalyticsChoices() : vatPayerChoices();
    const QPointer<AutoPostingDictionaryDialog> self(this);
    auto* menu = new AutoPostingChoiceMenu(row.value(field).toString(), choices,
                                           [self, key, field](const QString& code) {
                                               // choose ends in a rebuild of the table, so it waits
                                               // for the next turn of the event loop, when the
                                               // menu's own callback has returned.
                                               QTimer::singleShot(0, self, [self, key, field, code] {
                                                   if (self)
                                                       self->choose(key, field, code);
                                               });
                                           },
                                           m_grid->viewport());
    // Named by its row, so that it stays with the row whatever the table shows meanwhile.
    menu->setObjectName(m_accounts ? QStringLiteral("analytics:") + row.value(QStringLiteral("sifra")).toString()
                                   : QStringLiteral("partner-pdv:") + key);
    menu->setGeometry(m_grid->cellRect(at, column));
    menu->show();
    menu->button()->click();
    QMenu* open = menu->openMenu();
    // No menu came up, so there will be no hiding to wait for and the button is removed at once.
    // Otherwise it goes away together with its menu.
    if (!open) {
        menu->deleteLater();
        return;
    }
    connect(open, &QMenu::aboutToHide, menu, &QObject::deleteLater);
}

QCoro::Task<void> AutoPostingDictionaryDialog::choose(QString key, QString field, QString code)
{
    // An open edit is finished first; the value is written only when that succeeded.
    const QPointer<AutoPostingDictionaryDialog> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    // The row is looked up only now, since finishing the edit can run onSaveRow, which replaces
    // the row and rebuilds the table.
    const int at = indexOfKey(key);
    if (at < 0 || !canEdit(m_rows.at(at)))
        co_return;
    m_rows[at].insert(field, code);
    rebuild();
}

// Closing is blocked during a save. Afterwards it answers Accepted if any row was saved, even
// though the user cancelled, so the caller goes on with what was added.
void AutoPostingDictionaryDialog::reject()
{
    if (m_saving)
        return;
    done(savedAny() ? QDialog::Accepted : QDialog::Rejected);
}

// The window's close button comes this way. QDialog's handler goes on to reject, so the answer
// follows the same rule as the cancel button.
void AutoPostingDictionaryDialog::closeEvent(QCloseEvent* event)
{
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Brings every widget in line with m_rows, m_saving, m_error and m_selected, and gives the table a
// new set of columns and rows. The callbacks stay in the table after this returns, so those that
// need the dialog hold a QPointer to it.
void AutoPostingDictionaryDialog::rebuild()
{
    m_progress->setRunning(m_saving);
    m_errorLabel->setText(m_error);
    m_errorArea->setVisible(!m_error.isEmpty());
    m_cancel->setEnabled(!m_saving);
    m_main->setEnabled(!m_saving);

    const QPointer<AutoPostingDictionaryDialog> self(this);
    const auto editable = [self](const ZuvTableRow& row) { return std::optional<bool>(self && self->canEdit(row.toMap())); };
    const auto column = [&](const char* key, const char* title, double width, bool edits) {
        ZuvTableColumn c = autoPostingColumn(key, title, width);
        c.editable = edits;
        if (edits)
            c.canEdit = editable;
        return c;
    };
    ZuvTableColumn add = column("add", "Dodaj", 55, false);
    add.display = [](const ZuvTableRow& row) {
        return std::optional<QString>(row.value(QStringLiteral("add")).toBool() ? QStringLiteral("Da") : QStringLiteral("Ne"));
    };
    // The column is not editable as text; the box is painted from the row's add flag and changed
    // by a tap or by Space. It asks canEdit, so a saved row shows its box as locked.
    add.cellPainter = zuvCheckBoxCell(
        this, [](const ZuvTableRow& row) { return row.value(QStringLiteral("add")).toBool(); },
        [self](const ZuvTableRow& row) { return self && self->canEdit(row.toMap()); });
    add.onTap = [self](const ZuvTableRow& row) {
        const QString key = self ? self->rowKey(row.toMap()) : QString();
        // toggleAdd rebuilds the table and replaces the very columns that hold this handler, so it
        // runs on the next turn, once the handler has returned.
        QTimer::singleShot(0, self, [self, key] {
            if (self)
                self->toggleAdd(key);
        });
    };
    ZuvTableColumn name = column("naziv", "Naziv", m_accounts ? 340 : 300, true);
    // A returned text refuses the value and is the message for it; nullopt lets it through. A name
    // of blanks is refused, as it is in rowsProblem.
    name.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (value.toString().trimmed().isEmpty())
            co_return QStringLiteral("Unesite naziv.");
        co_return std::nullopt;
    };
    ZuvTableConfig config;
    if (m_accounts) {
        ZuvTableColumn analytics = column("fax", "Analitika (VA)", 200, true);
        analytics.choices = accountAnalyticsChoices();
        analytics.choiceWidth = 400;
        analytics.letterChoice = true;
        analytics.choiceKeyShortcuts = true;
        config.columns = {add, column("sifra", "Novi konto", 125, false), column("parent", "Naziv sa konta", 130, false), name, analytics};
    } else {
        config.columns = {add};
        if (m_hasBanks) {
            ZuvTableColumn banks = column("bank_accounts", "Žiro računi (NBS)", 190, false);
            banks.display = [](const ZuvTableRow& row) {
                return std::optional<QString>(row.value(QStringLiteral("bank_accounts")).toStringList().join(QStringLiteral(", ")));
            };
            config.columns.append(banks);
        }
        config.columns.append(column("pib", "PIB", 100, false));
        // The JBKJS can be typed only when the rows came with bank accounts; otherwise it is shown
        // for reading.
        ZuvTableColumn jbkjs = column("id", "JBKJS", 75, m_hasBanks);
        jbkjs.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
            static const QRegularExpression fiveDigits(QStringLiteral("^\\d{5}$"));
            const QString typed = value.toString();
            // Five digits or nothing: "12345" and an empty cell pass, "1234" and "12345 " are
            // refused.
            if (!typed.isEmpty() && !fiveDigits.match(typed).hasMatch())
                co_return QStringLiteral("JBKJS mora imati 5 cifara ili ostati prazan.");
            co_return std::nullopt;
        };
        config.columns.append(jbkjs);
        if (m_hasBanks)
            config.columns << column("matbr", "Matični broj", 110, true) << column("adresa", "Adresa", 220, true)
                           << column("mesto", "Mesto", 150, true);
        ZuvTableColumn vat = column("pdv", "Učesnik PDV-a", 125, true);
        vat.choices = vatPayerChoices();
        vat.letterChoice = true;
        vat.choiceKeyShortcuts = true;
        config.columns << name << vat;
    }
    // Runs once all columns are in config, so the VAT and the analytics column get the same
    // painter and menu. Field and choices are copied into the callbacks, because config is moved
    // into the table at the end.
    for (ZuvTableColumn& c : config.columns) {
        if (!c.hasChoices())
            continue;
        const QString field = c.key;
        const ZuvOrderedTexts choices = c.choices;
        c.cellPainter = [self, field, choices](QPainter* painter, const QRect& cell, const ZuvTableRow& row) {
            if (self)
                paintChoiceCell(painter, cell, choiceLabel(choices, row.value(field).toString()), self->canEdit(row.toMap()), self->m_grid->font());
        };
        c.onTap = [self, field](const ZuvTableRow& row) {
            const QString key = self ? self->rowKey(row.toMap()) : QString();
            QTimer::singleShot(0, self, [self, key, field] {
                if (self)
                    self->openChoice(key, field);
            });
        };
    }
    config.rowActions = {ZuvTableRowAction::Edit};
    config.allowInsert = false;
    config.allowDelete = false;
    config.enterEditsRow = true;
    config.rowEditable = editable;
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    // Space ticks or clears the selected row's check box, as a click on it does.
    config.scanKeyHandler = [self](QKeyEvent* e) {
        // While a row is being edited the keys belong to its editor, so false passes them on.
        if (!self || e->type() != QEvent::KeyPress || self->m_grid->isRowEditing())
            return false;
        // Text typed over a row is its first field's, as after Enter: a missing name is typed
        // straight away, never lost to the list.
        const bool typed = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !e->text().isEmpty()
                           && e->text().at(0).isPrint() && e->key() != Qt::Key_Space;
        if (typed) {
            const int at = self->m_grid->selectedIndex();
            if (at < 0 || at >= self->m_rows.size() || !self->canEdit(self->m_rows.at(at)))
                return false;
            // Return opens the row's editor first, then the typed key is sent again to that
            // editor. Typing "M" on a selected row thus starts the edit with "M" already in the
            // field. sendEvent works at once, so the editor can be checked for on the next line.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(self->m_grid, &enter);
            if (self->m_grid->isRowEditing() && self->m_grid->cellEditor()) {
                QKeyEvent again(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
                QApplication::sendEvent(self->m_grid->cellEditor(), &again);
            }
            return true;
        }
        // Space with a modifier such as Shift is left to the table.
        if (e->key() != Qt::Key_Space || e->modifiers() != Qt::NoModifier)
            return false;
        const int at = self->m_grid->selectedIndex();
        if (at < 0 || at >= self->m_rows.size())
            return false;
        const QString key = self->rowKey(self->m_rows.at(at));
        QTimer::singleShot(0, self, [self, key] {
            if (self)
                self->toggleAdd(key);
        });
        return true;
    };
    ZuvTableParams params;
    params.controller = m_controller;
    params.editable = m_canAdd;
    params.selectedIndex = m_selected;
    // The selection is remembered here and handed back at the next rebuild, otherwise each tick or
    // saved row would lose the user's place.
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The edited row replaces the working row it was before the edit.
        const int at = self->indexOfKey(self->rowKey(stored.toMap()));
        // The search uses the stored row, as the edited one may already have a different JBKJS and
        // so a different key.
        if (at >= 0) {
            self->m_rows[at] = edited.toMap();
            self->rebuild();
        }
    };
    QList<ZuvTableRow> shown;
    for (const QVariantMap& row : m_rows)
        shown.append(ZuvTableRow(row));
    m_grid->build(std::move(shown), std::move(config), std::move(params));
}

// Finishes an open edit, checks the ticked rows, saves them one by one and closes if all went
// well. If one fails the dialog stays open, with the failures listed and the saved rows locked.
QCoro::Task<void> AutoPostingDictionaryDialog::save()
{
    if (m_saving)
        co_return;
    const QPointer<AutoPostingDictionaryDialog> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    // The rows are copied, so the loop below can set flags in m_rows and rebuild while it walks
    // through them. A row that is not ticked is not checked either, and its missing name does not
    // hold up the rest.
    QList<QVariantMap> chosen;
    for (const QVariantMap& row : std::as_const(m_rows))
        if (row.value(QStringLiteral("add")).toBool() && !row.value(QStringLiteral("saved")).toBool())
            chosen.append(row);
    m_error = rowsProblem(chosen, m_accounts);
    if (!m_error.isEmpty()) {
        rebuild();
        co_return;
    }
    // With nothing ticked the answer is still Accepted: posting goes on without adding anything.
    if (chosen.isEmpty()) {
        done(QDialog::Accepted);
        co_return;
    }
    // Set before the rebuild, which is what disables the buttons and locks the rows for the whole
    // of the save.
    m_saving = true;
    rebuild();
    QStringList failures;
    for (const QVariantMap& row : std::as_const(chosen)) {
        const QString key = rowKey(row);
        QVariantMap values = row;
        // add and saved are the dialog's own marks and are not passed to the saving callback.
        values.remove(QStringLiteral("add"));
        values.remove(QStringLiteral("saved"));
        QString failure;
        // A failure is noted per row and the loop goes on to the next, so one refused row does not
        // keep the others from being saved.
        try {
            co_await m_onSave(values);
        } catch (const AppError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            failures << key + QStringLiteral(": ") + failure;
            continue;
        }
        // A saved row is locked and no longer chosen, so a retry never saves it twice.
        const int at = indexOfKey(key);
        if (at >= 0) {
            m_rows[at].insert(QStringLiteral("saved"), true);
            m_rows[at].insert(QStringLiteral("add"), false);
        }
        rebuild();
    }
    // Cleared before the rebuild, so that the buttons and the unsaved rows can be used again. If
    // the second of three rows failed, the first and third are now locked, and pressing the main
    // button again sends the second alone.
    m_saving = false;
    if (!failures.isEmpty()) {
        m_error = QStringLiteral("Neki redovi nisu sačuvani. Uspešni redovi su zaključani; možete ponoviti preostale.\n") + failures.join(u'\n');
        rebuild();
        co_return;
    }
    rebuild();
    done(QDialog::Accepted);
}

// Returns true when posting may go on and false when it should stop, because the operator backed
// out or the calling window is gone. When rows are added without the dialog, a bad row or a failed
// save is thrown as an AppError instead.
QCoro::Task<bool> provisionAutoPostingDictionaryRows(QWidget* context, AppSession session, QList<QVariantMap> rows, bool accounts,
                                                     bool askBeforeAdd)
{
    // Nothing is missing, so the server is not even asked for the rights.
    if (rows.isEmpty())
        co_return true;
    const QPointer<QWidget> caller(context);
    const QString table = codeListOf(accounts);
    const server::SifarniciApiClient api(session.displayWorkServerUrl());
    QFuture<QJsonObject> asking = api.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.bearerToken());
    co_await asking;
    const QJsonObject rights = SifarnikRights::forTable(asking.result(), table);
    const bool direct = rights.value(QStringLiteral("can_add")) == QJsonValue(true)
                        && rights.value(QStringLiteral("direct_zuv")) == QJsonValue(true);
    if (!caller)
        co_return false;
    // Done before any adding, since a row settled by completing an existing partner leaves the
    // list. If that empties it, there is nothing more to add and posting goes on.
    if (!accounts) {
        bool completed = false;
        const bool goOn = co_await completePartnersJbkjs(caller, session, &rows, rights, &completed);
        if (!goOn || !caller)
            co_return false;
        if (rows.isEmpty())
            co_return true;
    }
    const QList<QVariantMap> working = workingRows(rows, accounts);
    // Adding without a dialog needs the right to add and a caller that did not ask for
    // confirmation, and is for partners alone: accounts go to the dialog because their name and
    // analytics are there to be chosen. Without the right the dialog opens too, for viewing.
    const bool addDirectly = direct && !accounts && !askBeforeAdd;
    if (!addDirectly) {
        // The dialog saves the chosen rows itself; its save owns copies of what it needs.
        AutoPostingDictionaryDialog::SaveRow onSave = [session, accounts](QVariantMap row) { return saveRow(session, std::move(row), accounts); };
        auto* dialog = new AutoPostingDictionaryDialog(caller, accounts, direct, working, onSave);
        // The dialog is deleted after closing, so its answer is copied while finished is emitted
        // into a flag that the lambda and this coroutine share.
        const auto savedAny = std::make_shared<bool>(false);
        QObject::connect(dialog, &QDialog::finished, dialog, [savedAny, dialog] { *savedAny = dialog->savedAny(); });
        const int answer = co_await zuvExecDialog(dialog, caller);
        // The sync comes before the result is looked at, so rows already on the server reach the
        // local list even when the caller's window has gone.
        if (*savedAny)
            co_await refreshAfterAdding(session, table);
        co_return caller && answer == QDialog::Accepted;
    }
    // All rows are checked before the first is sent, so a bad third row does not leave the first
    // two added.
    const QString problem = rowsProblem(working, accounts);
    if (!problem.isEmpty())
        throw AppError(problem);
    bool savedAny = false;
    QString failure;
    for (const QVariantMap& row : working) {
        try {
            co_await saveRow(session, row, accounts);
            savedAny = true;
        } catch (const AppError& e) {
            failure = e.message();
        }
        // Unlike the dialog, this stops at the first failure. If the second of three rows is
        // refused, the first stays on the server and the third is not tried.
        if (!failure.isEmpty())
            break;
    }
    // Comes before the throw below, so the rows saved ahead of a failure are in the local list and
    // are not taken for missing the next time.
    if (savedAny)
        co_await refreshAfterAdding(session, table);
    if (!failure.isEmpty())
        throw AppError(failure);
    co_return true;
}

} // namespace zuv
