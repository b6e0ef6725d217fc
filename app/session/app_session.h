#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zuv {

// One firm the user may open, as the firm list gave it.
struct AppFirmAccess
{
    QVariantMap serverRoute;
    QString firmId;
    bool externalAccess = false;
    QString effectiveOperId;
    QString externalLinkId;
    QString ownerId;
    QString naziv;
    QString pib;
    QString url;
    QString apl;
    bool readOnly = false;
    bool eracAcceptReject = false;
    bool eracStorno = false;
    bool eracPoveziArtikle = false;
    bool eracKontiraj = false;
    bool eracKnjiziRobno = false;
    bool eracUlazniPdv = false;
    bool eracSaglasnostUmanjenje = false;

    QString shownFirmId() const;
    // A copy for the work server the login just confirmed; throws AppError when the firm's local
    // data identity does not fit that server.
    AppFirmAccess atConfirmedServer(const QString& url, const std::optional<QString>& apl = std::nullopt,
                                    std::optional<bool> readOnly = std::nullopt) const;

    QJsonObject toWindowJson() const;
    static AppFirmAccess fromWindowJson(const QJsonObject& json);
};

// The record of one logged-in user in one firm and business year. A value: nothing changes after it
// is built; copyWith makes a new one.
struct AppSession
{
    QString registrationId;
    QString userName;
    QString userId;
    QString operId;
    QString token;
    std::optional<QString> masterToken;
    QString apiNvx;
    QString deviceId;
    QString deviceName;
    QString devicePlatform;
    QString userNaziv;
    QString userPib;
    QString operNaziv;
    QString operEmail;
    QString operApl;
    bool firmReadOnly = false;
    bool eracCanAcceptReject = false;
    bool eracCanStorno = false;
    bool eracCanPoveziArtikle = false;
    bool eracCanKontiraj = false;
    bool eracCanKnjiziRobno = false;
    bool eracCanUlazniPdv = false;
    bool eracCanSaglasnostUmanjenje = false;
    QString masterServerUrl;
    QString workServerUrl;
    QString serverName;
    QString iniUserName;
    QString zevaXmlDir;
    QString eracXmlDir;
    QString zuvEracDir;
    QString zevaDraftXmlDir;
    QString eracDraftXmlDir;
    int zevaAutoSyncSeconds = 300;
    int sifSyncSeconds = 5;
    QStringList zevaJediniceMere;
    QStringList zevaAkcizneKategorije;
    QMap<QString, QStringList> zevaTipoviPakovanjaByAkciza;
    QStringList zevaAkcizeSaSifromRobneMarke; // a set in insertion order
    QString storedFirmId;
    QString storedFirmName;
    QString storedFirmPib;
    QString storedFirmMb;
    QString storedFirmJbkjs;
    QString storedFirmAdresa;
    QString storedFirmMesto;
    QString storedFirmTel;
    QString storedFirmWeb;
    QString storedFirmEmail;
    QList<AppFirmAccess> accessibleFirms;
    QString posGod;
    bool hasYearDatabase = false;
    QStringList availableYears;

    const QString& firmId() const { return storedFirmId; }

    QString bearerToken() const;
    QString displayWorkServerUrl() const;
    QString displayPosGod() const;
    // Firm values: the firm identity of (token, firm) overrides what was stored.
    QString firmName() const;
    QString firmPib() const;
    QString firmMb() const;
    QString firmJbkjs() const;
    QString firmAdresa() const;
    QString firmMesto() const;
    QString firmTel() const;
    QString firmEmail() const;
    QString firmWeb() const;
    QString displayFirmName() const;
    QString displayFirmPib() const;
    QString displayUserName() const;
    QString displayUserPib() const;
    QString displayOperName() const;
    QString displayOperEmail() const;

    std::optional<AppFirmAccess> currentFirmAccess() const;
    bool externalAccess() const;
    QString effectiveOperId() const;
    bool supportAccess() const;
    QString permissionOperId() const;
    QString shownFirmId() const;
    QString localDatabaseIdentity() const;
    QList<AppFirmAccess> accessibleFirmsWithCurrent() const;

    bool allowsApplication(const QString& letter) const;
    bool canWriteApplication() const;
    bool canUseRobnoApp() const;
    bool canUseFinansijskoApp() const;
    bool canUseKasaApp() const;
    bool canUseZaradeApp() const;
    bool canUseRobno() const;
    bool canUseFinansijsko() const;
    bool canUseEracuni() const;
    bool canUseEotpremnice() const;
    bool canUseFiskalni() const;
    bool canAcceptRejectErac() const;
    bool canStornoErac() const;
    bool canPoveziArtikleErac() const;
    bool canKontirajErac() const;
    bool canKnjiziRobnoErac() const;
    bool canObracunUlazniPdvErac() const;
    bool canSaglasnostUmanjenjeErac() const;

    struct Changes
    {
        std::optional<QString> firmId;
        std::optional<QString> firmName;
        std::optional<QString> firmPib;
        std::optional<bool> firmReadOnly;
        std::optional<QString> operApl;
        std::optional<QString> workServerUrl;
    };
    AppSession copyWith(const QString& posGod, const Changes& changes = {}) const;
    void registerFirmIdentity() const;

    QJsonObject toWindowJson() const;
    // Throws AppError for a missing or mistyped key.
    static AppSession fromWindowJson(const QJsonObject& json);
};

// The JSON object carried in the second "."-separated piece of a token, or none.
std::optional<QJsonObject> tokenPayload(const QString& token);
// token unchanged when it already begins with "bearer " in any case, else with "Bearer " in front.
QString bearerForm(const QString& token);

// The identity of a firm's local data: the five-digit firm id on the central server, else the
// owner and the firm's local number. Throws AppError when they do not fit.
QString localDataIdentity(const QString& firmId, const QString& localNumber, const QString& ownerId,
                          const QString& serverUrl);

// The central server's base URL: ZUV_CENTRAL_SERVER_URL when set, else the built-in address.
QString centralServerUrl();

} // namespace zuv
