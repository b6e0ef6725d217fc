#include "goods/operations/zuv_business_operations.h"

#include "app/server/api_client.h"
#include "app/server/zuv_code_rules.h"
#include "app/shell/windows/zuv_native_preview.h"
#include "goods/operations/zuv_business_request.h"
#include "goods/rob_api.h"
#include "legacy/report_screens/zuv_report_parameters.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

namespace zuv {

QVariantMap zuvOperationField(const QString& name, const QString& label, const QVariant& value, const QString& type, bool required,
                              const QString& lookup, const QString& dependsOn, std::optional<int> width)
{
    QVariantMap f{{QStringLiteral("name"), name},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("value"), value},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("required"), required}};
    if (!lookup.isEmpty())
        f.insert(QStringLiteral("lookup"), lookup);
    if (!dependsOn.isEmpty())
        f.insert(QStringLiteral("depends_on"), dependsOn);
    if (width)
        f.insert(QStringLiteral("width"), *width);
    if (lookup.endsWith(QStringLiteral("NALOG")))
        f.insert(QStringLiteral("numeric_fallback"), true);
    return f;
}

namespace {

// The allowed document kinds of a warehouse as the form's choices, in the server's order.
QCoro::Task<QVariantMap> allowedKindChoices(AppSession session, QString sifoj)
{
    const QJsonObject meta = co_await robAwait(
        RobApi(session.workServerUrl).naloziMeta(session.firmId(), session.posGod, session.token, sifoj));
    QVariantMap choices;
    QStringList order;
    for (const QJsonValue& v : meta.value(QStringLiteral("allowed_docs")).toArray()) {
        const QString vrsta = v.toObject().value(QStringLiteral("vrsta")).toString();
        choices.insert(vrsta, vrsta + QStringLiteral(" — ") + v.toObject().value(QStringLiteral("naziv")).toString());
        order.append(vrsta);
    }
    if (choices.isEmpty())
        throw server::ApiRequestError(QStringLiteral("Nema dozvoljenih dokumenata za izabrani magacin."));
    co_return QVariantMap{{QStringLiteral("choices"), choices}, {QStringLiteral("order"), order}};
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> showZuvStornoOperation(QWidget* context, AppSession session, QVariantMap target,
                                                               QVariantMap source)
{
    const QPointer<QWidget> alive(context);
    const QString sourceBroj = source.value(QStringLiteral("BROJ")).toString();
    QVariantMap vrstaField = zuvOperationField(QStringLiteral("VRSTA"), QStringLiteral("Vrsta izvornog dokumenta"),
                                               source.value(QStringLiteral("VRSTA")));
    vrstaField.insert(QStringLiteral("choices"), QVariantMap{});
    QVariantList fields{zuvOperationField(QStringLiteral("SIFOJ"), QStringLiteral("Magacin izvornog dokumenta"),
                                          source.value(QStringLiteral("SIFOJ")), QStringLiteral("text"), true, QStringLiteral("S_MAG")),
                        vrstaField,
                        zuvOperationField(QStringLiteral("BROJ"), QStringLiteral("Broj izvornog dokumenta"), sourceBroj,
                                          QStringLiteral("text"), true, {}, {}, 5)};
    const QString title = QStringLiteral("Formiraj storno dokument — nalog ") + target.value(QStringLiteral("VNAL")).toString() + u'/'
                          + target.value(QStringLiteral("NALOG")).toString();

    ZuvReportParametersOptions options;
    options.resolveOn = {QStringLiteral("SIFOJ")};
    options.layout = ZuvParameterLayout{4, 5, false, 620, true, true};
    options.resolve = [session](QVariantMap values, std::optional<QString>) -> QCoro::Task<QVariantMap> {
        const QVariantMap kinds = co_await allowedKindChoices(session, values.value(QStringLiteral("SIFOJ")).toString());
        const QVariantMap choices = kinds.value(QStringLiteral("choices")).toMap();
        const QString current = values.value(QStringLiteral("VRSTA")).toString();
        const QString value = choices.contains(current) ? current : kinds.value(QStringLiteral("order")).toStringList().first();
        co_return QVariantMap{{QStringLiteral("VRSTA"), QVariantMap{{QStringLiteral("choices"), choices}, {QStringLiteral("value"), value}}}};
    };

    while (alive) {
        const QVariantMap question{{QStringLiteral("title"), title}, {QStringLiteral("accept_label"), QStringLiteral("Pokreni")},
                                   {QStringLiteral("fields"), fields}};
        const std::optional<QVariantMap> answer = co_await showZuvReportParameters(alive, question, zuvDesktopSession(session), options);
        if (!alive || !answer)
            co_return std::nullopt;
        // A repeated form starts from what was typed.
        for (QVariant& f : fields) {
            QVariantMap def = f.toMap();
            const QString name = def.value(QStringLiteral("name")).toString();
            if (answer->contains(name))
                def.insert(QStringLiteral("value"), answer->value(name));
            f = def;
        }
        QString failure;
        try {
            const QString typed = answer->value(QStringLiteral("BROJ")).toString();
            // The number as the list gave it travels unchanged, blanks included.
            const QString broj = typed == sourceBroj ? typed : ZuvCodeValidation::validCn(typed, true, 5);
            const QJsonObject body{{"source", QJsonObject{{"SIFOJ", answer->value(QStringLiteral("SIFOJ")).toString()},
                                                          {"VRSTA", answer->value(QStringLiteral("VRSTA")).toString()},
                                                          {"BROJ", broj}}},
                                   {"target", QJsonObject::fromVariantMap(target)}};
            std::optional<QJsonObject> done = co_await zuvTwoPhaseOperation(alive, session, QStringLiteral("/rob/nalozi/storno"), body,
                                                                            zuvStornoQuestion, false);
            co_return done;
        } catch (const std::exception& e) {
            failure = robErrorText(e);
        }
        if (!alive)
            co_return std::nullopt;
        co_await ZuvConfirmDialog::inform(alive, failure, QStringLiteral("Storno nije formiran"));
    }
    co_return std::nullopt;
}

} // namespace zuv
