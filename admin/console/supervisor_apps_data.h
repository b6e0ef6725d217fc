#pragma once

// What the supervisor console knows of the user's operators: the nine managed application letters
// and their rules (pure functions of their arguments), one device slot of an operator, and the
// operator row that the grid and every sub-dialog share and edit in place.

#include <QChar>
#include <QDateTime>
#include <QTimeZone>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

namespace zuv::admin {

// One managed application: its letter and its name, in the console's fixed order.
struct SupervisorAppDef
{
    QChar letter;
    QString name;
};

// R F K Z r f e o x, in this order: the grid's columns, every letters text written, the info line.
const QList<SupervisorAppDef>& supervisorApps();
QString managedAplLetters();

// The letters allowed when the user row (or its `apl`) is missing; its C is no managed letter.
inline constexpr char16_t kDefaultAllowedApl[] = u"orfRFC";

// Every managed letter found anywhere in the value's text, once, in list order.
QString normalizeApl(const QJsonValue& value);
QString normalizeApl(const QString& value);
// The managed letters found in both texts, in list order.
QString filterAllowedApl(const QString& letters, const QString& allowed);
// What is written for an operator: the source's unmanaged characters (no "C"), each once, in their
// order, then the chosen managed letters in list order.
QString mergeManagedApl(const QString& source, const QString& chosen);
// "Dozvoljene aplikacije na nivou operatera: Robno, ... ."
QString allowedInfoText(const QString& allowed);
// The letters with one letter added or removed, limited to the allowed ones and in list order; a
// letter that is not allowed changes nothing.
QString toggledApl(const QString& letters, QChar letter, bool on, const QString& allowed);
// Truth values of admin rows arrive as booleans, numbers or texts.
bool boolFromValue(const QJsonValue& value);
// A column over all operators: unchecked when none (or no operator) has it, checked when all do,
// else mixed.
Qt::CheckState columnState(int having, int count);

// The letters a link's rights dialog writes: the ticked ones among those it offered, and whatever
// the link held that the dialog did not offer (other applications, other characters), kept as is.
QString rightsDialogApl(const QString& former, const QString& offered, const QString& ticked);
// A link's truth values: numbers count when not zero; texts "1", "true", "da", "yes".
bool linkBool(const QJsonValue& value);
// The code-list rights of a new link: 26 code lists in their stored order, each {active, add,
// edit, delete}; the chart of accounts starts inactive. Compact JSON text.
QString newLinkCodeListRights(bool may);
// The `nvx_olink` row of a new link, however it is made (one operator, all operators, all firms). Code-list rights need a
// business-year database and a writing operator; e-invoice rights a writing operator; "00" may
// unpost anything, the others only their own documents. `apl` goes as given.
QJsonObject newOperatorLinkRow(const QString& userId, const QString& firmId, const QString& operId, const QString& apl,
                               bool readonly, bool firmHasYear);

// The validity of a pending activation code (valid 300 s from its request): "Nema aktivnog koda.",
// "Važi do: dd.MM.yyyy hh:mm:ss", "Istekao: ..." or, for a time that does not read, "Generisan: ...".
// A time with a zone is that moment wherever it is shown; expiries are written in `shownIn`.
QString registrationExpiryText(const QString& requestTime, const QString& code, const QDateTime& now,
                               const QTimeZone& shownIn = QTimeZone::systemTimeZone());

// The first key of the row equal to the key, both lower-cased; its value as trimmed text (null and
// missing give "").
QString rowValue(const QJsonObject& row, const QString& key);

// One device slot of an operator; free when its id is empty.
struct SupervisorRegisteredDevice
{
    QString slot; // "DEVICE1", "DEVICE2", "DEVICE3" or "Sync"
    QString id;
    QString name;
    QString platform;
    QString registeredAt;
    QString lastSeenAt;

    static SupervisorRegisteredDevice fromRow(const QJsonObject& row, const QString& slot, const QString& prefix);
    bool isRegistered() const { return !id.isEmpty(); }
    // The name, or "nepoznat uređaj".
    QString displayName() const;
    // The key prefix of the slot's columns ("device1_" ... "sync_device_").
    static QString prefixOf(const QString& slot);
};

// One operator of the console. The grid, the details, devices and activation dialogs, the per-firm
// dialog and the report hold the same object and edit it in place; `edited` tells the others.
class SupervisorOperRow : public QObject
{
    Q_OBJECT
public:
    explicit SupervisorOperRow(QObject* parent = nullptr);
    // An `nvx_oper` row read under the user's allowed letters.
    static SupervisorOperRow* fromAdminRow(const QJsonObject& row, const QString& allowedApl, QObject* parent = nullptr);

    QString operId;
    QString userName;
    QString fullName;
    QString email;
    QString level;
    QString checkCode;
    QString checkDt;
    QString checkIp;
    QString apl;
    QString savedApl;
    QString savedEmail;
    QString sourceApl;
    bool readonly = false;
    bool savedReadonly = false;
    bool emailReading = false;
    // DEVICE1..3 and, for "00" only, Sync; free slots included.
    QList<SupervisorRegisteredDevice> devices;

    bool emailChanged() const { return email.trimmed() != savedEmail.trimmed(); }
    bool changed() const { return apl != savedApl || readonly != savedReadonly || emailChanged(); }
    void markDetailsSaved();
    // The slots whose id is set, in slot order: the device count and the dialogs use this one rule.
    QList<SupervisorRegisteredDevice> registeredDevices() const;
    // A slot signed off leaves the list; `withCode` also empties the pending activation code (a
    // DEVICE slot's sign-off withdraws it on the server).
    void forgetDevice(const QString& slot, bool withCode);
    // Searchable text: id, user name, full name and e-mail, lower-cased.
    QString searchText() const;
    // Tells every holder that a field changed.
    void touch() { emit edited(); }

signals:
    void edited();
};

} // namespace zuv::admin
