/*
 * Builds the transport tab and fills its carrier, driver and vehicle fields from whichever source
 * the transport mode allows. The mode combo drives everything: a change of its text only shows or
 * hides rows and buttons, while a choice made by the user also empties the fields and may copy the
 * sender or recipient in. The values live in the shared ZevaEditorFields under dotted keys, and
 * the one piece kept beside them is the carrier's partner code, which must change together with
 * the carrier. The look-ups are coroutines that wait on a dialog or search, check that the tab
 * still exists, and then write their result into the fields. build() has to run first, because the
 * other steps use the widgets and fields it creates.
 */
#include "zeva/zeva_editor_carrier_tab.h"

#include "zeva/zeva_editor_fields.h"
#include "zeva/zeva_editor_parties_tab.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_lookup_dialogs.h"
#include "zeva/zeva_row.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Shared by clearPrevoznikFields and showButtons, so a key added here is both emptied and hidden
// with the carrier. It also needs a field in build(), since both look it up by key.
const char* const kCarrierKeys[] = {"prevoznik.naziv", "prevoznik.adresa", "prevoznik.grad", "prevoznik.pib", "prevoznik.maticni_broj",
                                    "prevoznik.jbkjs"};
// Used for emptying only; showButtons keeps its own lists, because the name rows and the identity
// card row follow different visibility rules.
const char* const kDriverKeys[] = {"vozac.ime",           "vozac.prezime",          "vozac.email",           "vozac.telefon",
                                   "vozilo.registracija", "vozac.vozacka_dozvola", "vozac.broj_licne_karte"};

// Trims each part and drops the blank ones, so no stray comma appears: {" Glavna 5 ", ""} gives
// "Glavna 5", and a list of blanks gives an empty string.
QString joinedNonBlank(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept.append(p.trimmed());
    return kept.join(QStringLiteral(", "));
}

} // namespace

// The fields, the parties tab and the permissions are held by reference and must outlive this
// object. The permissions are therefore read afresh at each use, and rights that arrive later
// count once showButtons runs again. The session is a copy.
ZevaEditorCarrierTab::ZevaEditorCarrierTab(const AppSession& session, ZevaEditorFields& fields, ZevaEditorPartiesTab& parties,
                                           const QJsonObject& permissions, Services services, QWidget* parent)
    : QObject(parent)
    , m_session(session)
    , m_fields(fields)
    , m_parties(parties)
    , m_permissions(permissions)
    , m_services(std::move(services))
    , m_parent(parent)
{
}

// Keys are plain ASCII, but labels carry letters such as "č", hence the different decoding of the
// two.
void ZevaEditorCarrierTab::addFields(QWidget* form, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    for (const auto& [key, label] : fields)
        m_fields.add(form, QString::fromLatin1(key), QString::fromUtf8(label));
}

// These strings are compared literally in this class, without diacritics in "Licno" and "Licna".
// Changing one here means changing it in showFullTransport, showButtons, applyNacinOtpremeChange
// and the partner look-ups as well.
const QStringList& ZevaEditorCarrierTab::nacinOtpremeOptions()
{
    static const QStringList modes{QStringLiteral("Sopstveni prevoz"), QStringLiteral("Prevoznik"), QStringLiteral("Prevoz primaoca"),
                                   QStringLiteral("Licno preuzimanje"), QStringLiteral("Licna dostava")};
    return modes;
}

// Any other text, an empty one included, counts as a personal mode and hides the carrier and
// vehicle rows.
bool ZevaEditorCarrierTab::showFullTransport(const QString& nacin)
{
    return nacin == u"Sopstveni prevoz" || nacin == u"Prevoznik" || nacin == u"Prevoz primaoca";
}

// Creates every widget and field first and connects the mode combo last. The returned scroll area
// has no parent yet, so the caller has to place it or own it.
QWidget* ZevaEditorCarrierTab::build()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("zevaCarrierScroll"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes from field to field, not onto the area that scrolls them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    auto* method = new QGroupBox(QStringLiteral("Način otpreme"));
    auto* methodForm = new QFormLayout(method);
    m_nacin = new QComboBox;
    // Adding the items selects the first mode. The combo is not connected yet, so this does not
    // reach showButtons while the boxes and fields it needs are still missing.
    m_nacin->addItems(nacinOtpremeOptions());
    methodForm->addRow(QStringLiteral("Način otpreme *"), m_nacin);
    m_fields.add(method, QStringLiteral("mesto_utovara"), QStringLiteral("Mesto utovara"));
    m_fields.add(method, QStringLiteral("mesto_isporuke"), QStringLiteral("Mesto isporuke"));
    m_methodForm = methodForm;
    column->addWidget(method);

    m_carrierBox = new QGroupBox(QStringLiteral("Prevoznik"));
    auto* carrierForm = new QFormLayout(m_carrierBox);
    m_choosePrevoznik = new QPushButton(QStringLiteral("Odaberi prevoznika"));
    m_choosePrevoznik->setObjectName(QStringLiteral("choosePrevoznik"));
    // The returned task is dropped on purpose of the call's shape: a QCoro task starts at once and
    // runs on to its end without its handle. The same holds for the other three buttons.
    connect(m_choosePrevoznik, &QPushButton::clicked, this, [this] { choosePrevoznikPartner(); });
    carrierForm->addRow(m_choosePrevoznik);
    addFields(m_carrierBox, {{"prevoznik.naziv", "Naziv *"},
                             {"prevoznik.adresa", "Adresa *"},
                             {"prevoznik.grad", "Grad *"},
                             {"prevoznik.pib", "pib *"},
                             {"prevoznik.maticni_broj", "Matični broj *"},
                             {"prevoznik.jbkjs", "jbkjs"}});
    m_carrierForm = carrierForm;
    column->addWidget(m_carrierBox);

    // One section for the driver and vehicle, or, for the personal modes, the person.
    m_driverBox = new QGroupBox(QStringLiteral("Vozač / Vozilo"));
    auto* driverForm = new QFormLayout(m_driverBox);
    // The firm's own vehicles and drivers, for its own transport.
    m_chooseVehicle = new QPushButton(QStringLiteral("Odaberi vozilo / vozača"));
    connect(m_chooseVehicle, &QPushButton::clicked, this, [this] { chooseVoziloVozac(); });
    driverForm->addRow(m_chooseVehicle);
    // The transporting partner's own vehicles and drivers.
    m_choosePartnerVehicle = new QPushButton(QStringLiteral("Odaberi vozilo / vozača"));
    m_choosePartnerVehicle->setObjectName(QStringLiteral("choosePartnerVehicle"));
    connect(m_choosePartnerVehicle, &QPushButton::clicked, this, [this] { choosePartnerVoziloVozac(); });
    driverForm->addRow(m_choosePartnerVehicle);
    m_choosePerson = new QPushButton(QStringLiteral("Lice"));
    connect(m_choosePerson, &QPushButton::clicked, this, [this] { chooseLice(); });
    driverForm->addRow(m_choosePerson);
    addFields(m_driverBox, {{"vozac.ime", "Ime"},
                            {"vozac.prezime", "Prezime"},
                            {"vozac.email", "Email"},
                            {"vozac.telefon", "Telefon"},
                            {"vozilo.registracija", "Reg. broj vozila *"},
                            {"vozac.vozacka_dozvola", "Vozačka dozvola"},
                            {"vozac.broj_licne_karte", "Broj lične karte *"}});
    m_driverForm = driverForm;
    column->addWidget(m_driverBox);
    column->addStretch(1);
    scroll->setWidget(page);

    // This signal also fires when code sets the mode, so a loaded draft gets the right rows
    // without its carrier or driver being emptied.
    connect(m_nacin, &QComboBox::currentTextChanged, this, [this] { showButtons(); });
    // Only a choice of the user changes the carrier; a draft or initial data bring their own.
    connect(m_nacin, &QComboBox::activated, this, [this](int index) { applyNacinOtpremeChange(m_nacin->itemText(index)); });
    // The first mode was selected before the signal was connected, so the initial visibility has
    // to be set by hand.
    showButtons();
    return scroll;
}

// Derives the whole visible state from the current mode and rights, with no memory of the previous
// mode, so it can be called again at any time after build().
void ZevaEditorCarrierTab::showButtons()
{
    const QString nacin = m_nacin->currentText();
    // A personal pick-up or delivery has no carrier and no vehicle: only the person who takes
    // or brings the goods. Hidden fields keep what they hold and are still sent.
    const bool full = showFullTransport(nacin);
    // Hiding goes through the form layout so that the row's label disappears together with its
    // field.
    for (const char* key : {"mesto_utovara", "mesto_isporuke"})
        m_methodForm->setRowVisible(m_fields.field(QString::fromLatin1(key)), full);
    m_carrierBox->setVisible(full);
    // In the other two full modes the carrier is copied from the sender or the recipient, so there
    // is nothing to pick.
    m_choosePrevoznik->setVisible(nacin == u"Prevoznik");
    for (const char* key : kCarrierKeys)
        m_carrierForm->setRowVisible(m_fields.field(QString::fromLatin1(key)), full);
    // The first and last name are left out of this list because they stay visible in both kinds of
    // mode.
    for (const char* key : {"vozac.email", "vozac.telefon", "vozilo.registracija", "vozac.vozacka_dozvola"})
        m_driverForm->setRowVisible(m_fields.field(QString::fromLatin1(key)), full);
    // The condition is the reverse of the rows above: the identity card matters only for a person
    // without a vehicle.
    m_driverForm->setRowVisible(m_fields.field(QStringLiteral("vozac.broj_licne_karte")), !full);
    m_driverBox->setTitle(full ? QStringLiteral("Vozač / Vozilo") : QStringLiteral("Lično preuzimanje / lična dostava"));
    // The person's three fields all must be filled; a driver's name may stay empty.
    const auto label = [this](const char* key, const QString& text) {
        // labelForField returns a plain QWidget, null if the row has no label; the cast lets such
        // a row be skipped.
        if (auto* l = qobject_cast<QLabel*>(m_driverForm->labelForField(m_fields.field(QString::fromLatin1(key)))))
            l->setText(text);
    };
    label("vozac.ime", full ? QStringLiteral("Ime") : QStringLiteral("Ime *"));
    label("vozac.prezime", full ? QStringLiteral("Prezime") : QStringLiteral("Prezime *"));
    // At most one of these three driver buttons shows at a time. "Licno preuzimanje" shows none,
    // so its person is typed by hand.
    m_chooseVehicle->setVisible(nacin == u"Sopstveni prevoz");
    m_choosePartnerVehicle->setVisible((nacin == u"Prevoznik" || nacin == u"Prevoz primaoca") && sifarnikActive(m_permissions));
    m_choosePerson->setVisible(nacin == u"Licna dostava");
}

// Handles both a choice in the combo and a direct call with a mode. "Prevoznik" and the personal
// modes end with the carrier and driver empty.
void ZevaEditorCarrierTab::applyNacinOtpremeChange(const QString& nacin)
{
    // Needed only for a direct call. Setting the text updates the rows through currentTextChanged
    // but does not emit activated, so this method is not entered a second time.
    if (m_nacin->currentText() != nacin)
        m_nacin->setCurrentText(nacin);
    // Emptying comes before filling, otherwise it would wipe the party just copied in.
    clearPrevoznikFields();
    clearVozacVoziloFields();
    if (nacin == u"Sopstveni prevoz")
        fillPrevoznikFromPosiljalac();
    else if (nacin == u"Prevoz primaoca")
        fillPrevoznikFromPrimalac();
}

// The code goes with the fields: if it stayed, transportPartnerSifra would return the former
// carrier's code and offer that firm's vehicles.
void ZevaEditorCarrierTab::clearPrevoznikFields()
{
    m_prevoznikSifra.clear();
    for (const char* key : kCarrierKeys)
        m_fields.field(QString::fromLatin1(key))->clear();
}

// Reaches hidden rows too. Since hidden fields are still sent, an identity card from a personal
// mode would otherwise go out unseen with a vehicle mode.
void ZevaEditorCarrierTab::clearVozacVoziloFields()
{
    for (const char* key : kDriverKeys)
        m_fields.field(QString::fromLatin1(key))->clear();
}

// The role is the key prefix, so "posiljalac" reads "posiljalac.naziv" and so on. Each carrier
// field is overwritten, also with an empty value; the partner code is left to the callers.
void ZevaEditorCarrierTab::fillPrevoznikFromParty(const QString& role)
{
    const auto party = [&](const char* key) { return m_fields.value(role + u'.' + QString::fromLatin1(key)); };
    m_fields.field(QStringLiteral("prevoznik.naziv"))->setText(party("naziv"));
    // The party's whole address line as it came, else its street and place.
    const QString address = m_parties.wholeAddress(role).trimmed();
    // With no whole address line, street "Glavna 5" and place "Niš" give "Glavna 5, Niš"; if the
    // street is blank, only "Niš" remains.
    m_fields.field(QStringLiteral("prevoznik.adresa"))->setText(address.isEmpty() ? joinedNonBlank({party("ulica"), party("mesto")}) : address);
    m_fields.field(QStringLiteral("prevoznik.grad"))->setText(party("mesto"));
    m_fields.field(QStringLiteral("prevoznik.pib"))->setText(party("pib"));
    m_fields.field(QStringLiteral("prevoznik.maticni_broj"))->setText(party("maticni_broj"));
    m_fields.field(QStringLiteral("prevoznik.jbkjs"))->setText(party("jbkjs"));
}

void ZevaEditorCarrierTab::fillPrevoznikFromPosiljalac()
{
    fillPrevoznikFromParty(QStringLiteral("posiljalac"));
}

void ZevaEditorCarrierTab::fillPrevoznikFromPrimalac()
{
    // The recipient's own values, also while an internal note shows the sender in its place.
    fillPrevoznikFromParty(QStringLiteral("primalac"));
    // For this mode transportPartnerSifra takes the code from the parties tab, so none is kept
    // here.
    m_prevoznikSifra.clear();
}

QCoro::Task<void> ZevaEditorCarrierTab::choosePrevoznikPartner()
{
    // The tab can be destroyed while the dialog is open, but the coroutine still resumes. The
    // guarded pointer is then null and must be tested before any member is touched.
    QPointer<ZevaEditorCarrierTab> self(this);
    const std::optional<QVariantMap> row = co_await m_services.pickPartner();
    // A cancelled dialog gives no row and leaves the present carrier and driver as they were.
    if (!self || !row)
        co_return;
    // The partner's agent fields hold no identity card number, so without this step the one of the
    // former driver would survive the change of carrier.
    clearVozacVoziloFields();
    fillPrevoznikFromPartner(*row);
}

void ZevaEditorCarrierTab::fillPrevoznikFromPartner(const QVariantMap& row)
{
    const auto text = [&row](const char* key) { return ZevaRow::text(row.value(QString::fromLatin1(key))); };
    // Remembering the code lets transportPartnerSifra answer later without searching the code
    // list.
    m_prevoznikSifra = ZevaEditorPartiesTab::storedCode(row);
    m_fields.field(QStringLiteral("prevoznik.grad"))->setText(ZevaEditorPartiesTab::postalParts(text("posta")).second);
    m_fields.field(QStringLiteral("prevoznik.naziv"))->setText(text("naziv"));
    m_fields.field(QStringLiteral("prevoznik.adresa"))->setText(text("adresa"));
    m_fields.field(QStringLiteral("prevoznik.pib"))->setText(text("pib"));
    m_fields.field(QStringLiteral("prevoznik.maticni_broj"))->setText(text("matbr"));
    m_fields.field(QStringLiteral("prevoznik.jbkjs"))->setText(text("id"));
    fillVozacVoziloFromPrevoznikPartner(row);
}

void ZevaEditorCarrierTab::fillVozacVoziloFromPrevoznikPartner(const QVariantMap& row)
{
    // The partner's agent fields: the lower-case key, else the upper-case one.
    const auto agent = [&row](const char* key) {
        const QString lower = QString::fromLatin1(key);
        const QString v = ZevaRow::text(row.value(lower));
        // The presence of the lower-case key decides, not its content: if "ag_tel" exists but is
        // empty, the result is empty even when "AG_TEL" holds a number.
        return row.contains(lower) ? v : ZevaRow::text(row.value(lower.toUpper()));
    };
    // "licence#registration", and "first last".
    const QString naziv = agent("ag_naziv");
    const qsizetype hash = naziv.indexOf(u'#');
    // "123#NI-45" gives licence "123" and registration "NI-45". Without a "#" the whole text is
    // the licence and the registration is emptied.
    m_fields.field(QStringLiteral("vozac.vozacka_dozvola"))->setText(hash < 0 ? naziv : naziv.left(hash).trimmed());
    m_fields.field(QStringLiteral("vozilo.registracija"))->setText(hash < 0 ? QString() : naziv.mid(hash + 1).trimmed());
    const QString person = agent("ag_ime");
    static const QRegularExpression blank(QStringLiteral("\\s"));
    // Only the first blank splits, so "A B C" gives first name "A" and last name "B C"; a single
    // word leaves the last name empty.
    const qsizetype gap = person.indexOf(blank);
    m_fields.field(QStringLiteral("vozac.ime"))->setText(gap < 0 ? person : person.left(gap));
    m_fields.field(QStringLiteral("vozac.prezime"))->setText(gap < 0 ? QString() : person.mid(gap + 1).trimmed());
    m_fields.field(QStringLiteral("vozac.email"))->setText(agent("ag_email"));
    m_fields.field(QStringLiteral("vozac.telefon"))->setText(agent("ag_tel"));
}

// Returns the code at once when it is known and otherwise searches for it. The own and personal
// modes never search.
QCoro::Task<QString> ZevaEditorCarrierTab::transportPartnerSifra()
{
    QPointer<ZevaEditorCarrierTab> self(this);
    const QString nacin = m_nacin->currentText();
    if (nacin == u"Prevoznik") {
        // A failed search leaves the code empty and is not remembered, so the next call tries
        // again, for instance after the user has corrected the PIB.
        if (m_prevoznikSifra.trimmed().isEmpty()) {
            std::optional<QVariantMap> found;
            try {
                QFuture<std::optional<QVariantMap>> lookup = SifarnikRepository(m_session).findPartnerByPibOrJbkjs(
                    m_fields.value(QStringLiteral("prevoznik.jbkjs")), m_fields.value(QStringLiteral("prevoznik.pib")));
                found = co_await zeva::awaited(std::move(lookup));
            } catch (const std::exception&) {
                // Without the local code list the carrier stays unknown.
            }
            // Tested after the try block because both a result and a failure arrive after a wait,
            // and the next step writes a member.
            if (!self)
                co_return QString();
            m_prevoznikSifra = found ? ZevaEditorPartiesTab::storedCode(*found) : QString();
        }
        const QString code = m_prevoznikSifra;
        co_return code;
    }
    if (nacin == u"Prevoz primaoca") {
        // The recipient's code belongs to the parties tab. It is read again after the wait, since
        // resolving is what may have supplied it.
        if (m_parties.primalacSifra().trimmed().isEmpty())
            co_await m_parties.resolvePrimalacSifra();
        if (!self)
            co_return QString();
        const QString code = m_parties.primalacSifra();
        co_return code;
    }
    co_return QString();
}

QCoro::Task<void> ZevaEditorCarrierTab::chooseVoziloVozac()
{
    QPointer<ZevaEditorCarrierTab> self(this);
    const std::optional<ZevaVehiclePicker::Choice> choice = co_await ZevaVehiclePicker::pick(m_parent, m_session);
    if (!self || !choice)
        co_return;
    // A copy that can be changed, because the names split below are written back into the row.
    std::optional<QVariantMap> vozac = choice->vozac;
    // An own driver kept only under a name: its first word is the first name.
    if (vozac && ZevaRow::text(vozac->value(QStringLiteral("ime"))).isEmpty()
        && ZevaRow::text(vozac->value(QStringLiteral("prezime"))).isEmpty()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // "A B C" becomes "ime" = "A" and "prezime" = "B C". Skipping empty parts keeps leading
        // blanks from producing an empty first name.
        QStringList words = ZevaRow::text(vozac->value(QStringLiteral("naziv"))).split(blanks, Qt::SkipEmptyParts);
        if (!words.isEmpty()) {
            // takeFirst also removes the word, so it has to run before the rest is joined into the
            // last name.
            vozac->insert(QStringLiteral("ime"), words.takeFirst());
            vozac->insert(QStringLiteral("prezime"), words.join(u' '));
        }
    }
    applyVoziloVozac(choice->vozilo, vozac);
}

// Shared by the firm's and the partner's pickers. A missing vehicle or driver leaves its fields
// alone, while a given row overwrites them even with empty values.
void ZevaEditorCarrierTab::applyVoziloVozac(const std::optional<QVariantMap>& vozilo, const std::optional<QVariantMap>& vozac)
{
    const auto text = [](const QVariantMap& row, const char* key) { return ZevaRow::text(row.value(QString::fromLatin1(key))); };
    // Vehicle rows and driver rows keep their number under the same two keys, so one helper serves
    // the registration and the driving licence.
    const auto licence = [&](const QVariantMap& row) {
        const QString reg = text(row, "reg_broj");
        return reg.isEmpty() ? text(row, "reg_br") : reg;
    };
    if (vozilo)
        m_fields.field(QStringLiteral("vozilo.registracija"))->setText(licence(*vozilo));
    if (vozac) {
        m_fields.field(QStringLiteral("vozac.ime"))->setText(text(*vozac, "ime"));
        m_fields.field(QStringLiteral("vozac.prezime"))->setText(text(*vozac, "prezime"));
        m_fields.field(QStringLiteral("vozac.vozacka_dozvola"))->setText(licence(*vozac));
        m_fields.field(QStringLiteral("vozac.email"))->setText(text(*vozac, "email"));
        m_fields.field(QStringLiteral("vozac.telefon"))->setText(text(*vozac, "telefon"));
        // The identity card row is hidden in the vehicle modes, yet the value is stored and
        // travels with the document.
        m_fields.field(QStringLiteral("vozac.broj_licne_karte"))->setText(text(*vozac, "lk"));
    }
}

bool ZevaEditorCarrierTab::sifarnikActive(const QJsonObject& permissions)
{
    const QJsonValue prava = permissions.value(QStringLiteral("sif_prava"));
    if (!prava.isObject())
        return false;
    const QJsonValue voz = prava.toObject().value(QStringLiteral("s_pp_voz"));
    // The comparison includes the JSON type, so 1 or "true" does not count, and neither does a
    // missing key.
    return voz.isObject() && voz.toObject().value(QStringLiteral("active")) == QJsonValue(true);
}

QCoro::Task<void> ZevaEditorCarrierTab::choosePartnerVoziloVozac()
{
    QPointer<ZevaEditorCarrierTab> self(this);
    // The mode is noted before any wait, so the name and PIB below belong to the same party as the
    // code even if the mode changes meanwhile.
    const bool carrier = m_nacin->currentText() == u"Prevoznik";
    // The task starts running right here and reads the mode before it first waits, hence the same
    // mode as the line above.
    QCoro::Task<QString> resolving = transportPartnerSifra();
    const QString code = co_await resolving;
    if (!self)
        co_return;
    const QString name = m_fields.value(carrier ? QStringLiteral("prevoznik.naziv") : QStringLiteral("primalac.naziv"));
    const QString pib = m_fields.value(carrier ? QStringLiteral("prevoznik.pib") : QStringLiteral("primalac.pib"));
    // The partner's vehicles are looked up by its code, so without one the user gets a message and
    // no picker opens.
    if (code.trimmed().isEmpty()) {
        const QString text = QStringLiteral("Najpre odaberite prevoznika ili primaoca koji postoji u šifarniku partnera.");
        const QString title = QStringLiteral("Vozila i vozači");
        co_await m_services.message(text, title);
        co_return;
    }
    // A copy for the picker, as m_permissions refers to an object of the editor that may change
    // while the dialog is open.
    const QJsonObject rights = m_permissions;
    const std::optional<ZevaPartnerVehiclePicker::Choice> choice
        = co_await ZevaPartnerVehiclePicker::pick(m_parent, m_session, code, name, pib, rights);
    if (self && choice)
        applyVoziloVozac(choice->vozilo, choice->vozac);
}

// Writes just the three fields that a personal mode shows; the hidden driver and vehicle fields
// are not touched.
QCoro::Task<void> ZevaEditorCarrierTab::chooseLice()
{
    QPointer<ZevaEditorCarrierTab> self(this);
    const std::optional<QVariantMap> person = co_await ZevaPersonPicker::pick(m_parent, m_session);
    if (!self || !person)
        co_return;
    m_fields.field(QStringLiteral("vozac.ime"))->setText(ZevaRow::text(person->value(QStringLiteral("ime"))));
    m_fields.field(QStringLiteral("vozac.prezime"))->setText(ZevaRow::text(person->value(QStringLiteral("prezime"))));
    m_fields.field(QStringLiteral("vozac.broj_licne_karte"))->setText(ZevaRow::text(person->value(QStringLiteral("lk"))));
}

} // namespace zuv
