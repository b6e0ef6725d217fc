/*
 * Turns a failed VAT server call into text for the screen while holding back wording it does not
 * know. A stored exception is rethrown once to sort it into a small record, and the safe details
 * are then built from that record: known texts and field names first, or else one general line,
 * with HTTP statuses last. The second public function shows the full message of three exception
 * types and falls back on the safe details for the rest. The static lists and patterns are built
 * on first use and only read afterwards.
 */
#include "vat/pdv_workflow_text.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace zuv {

namespace {

// A server text is shown only if it equals one of these exactly, so a changed letter or full stop
// on the server drops it to the general line.
const QStringList& knownTexts()
{
    static const QStringList texts{
        QStringLiteral("Neispravan period PDV obračuna."),
        QStringLiteral("Period mora pripadati izabranoj poslovnoj godini."),
        QStringLiteral("Prosledite izuzete vrste naloga iz PDV parametara."),
        QStringLiteral("SEF kartice zahtevaju ceo mesec ili ceo kvartal. Izaberite redovan poreski period."),
        QStringLiteral("SEF okruženje mora biti M ili D."),
        QStringLiteral("API_ERAC nije popunjen"),
        QStringLiteral("API_ERAC_DEMO nije popunjen"),
        QStringLiteral("API_ERAC nije ispravan"),
        QStringLiteral("API_ERAC_DEMO nije ispravan"),
    };
    return texts;
}

// The class name of the failure without its namespaces.
QString typeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free below, which also accepts
    // the null of a failed call. The mangled name then serves instead.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    // "std::runtime_error" has its last "::" at 3, so the name starts at 5: "runtime_error".
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

// What describe() learned. Only an ApiRequestError sets refused and only an HttpError sets timeout
// or network; the message stays empty when the exception carries no readable text.
struct Failure
{
    QString message;
    bool refused = false;
    bool timeout = false;
    bool network = false;
    QString type;
};

Failure describe(const std::exception_ptr& failure)
{
    Failure f;
    // Rethrowing a null pointer is undefined, so it is answered before the try.
    if (!failure) {
        f.type = QStringLiteral("nepoznata");
        return f;
    }
    // Handlers are tried from the top, so the general ones must stay last. typeid on the caught
    // reference names the thrown class, even when a base class handler caught it.
    try {
        std::rethrow_exception(failure);
    } catch (const server::ApiRequestError& e) {
        f.message = e.message();
        f.refused = true;
        f.type = typeName(typeid(e));
    } catch (const server::HttpError& e) {
        f.message = e.message();
        f.timeout = e.kind() == server::HttpError::Kind::Timeout;
        f.network = e.kind() == server::HttpError::Kind::Connection || e.kind() == server::HttpError::Kind::NameLookup
                    || e.kind() == server::HttpError::Kind::Tls || e.kind() == server::HttpError::Kind::Aborted;
        f.type = typeName(typeid(e));
    } catch (const AppError& e) {
        f.message = e.message();
        f.type = typeName(typeid(e));
    } catch (const ZuvError& e) {
        f.message = e.message();
        f.type = typeName(typeid(e));
    } catch (const std::exception& e) {
        f.message = QString::fromUtf8(e.what());
        f.type = typeName(typeid(e));
    } catch (...) {
        f.type = QStringLiteral("nepoznata");
    }
    return f;
}

} // namespace

QString pdvSafeFailureDetails(const std::exception_ptr& failure)
{
    const Failure f = describe(failure);
    static const QRegularExpression sefPrefix(QStringLiteral("^SEF HTTP \\d{3}:\\s*"));
    QString text = f.message.trimmed();
    // Without the prefix the rest can match a known text or parse as JSON. The untouched f.message
    // still holds the status for the search below.
    text.remove(sefPrefix);

    QStringList lines;
    if (f.refused) {
        if (knownTexts().contains(text))
            lines.append(text);
        // Plain text does not parse and gives a document that is no object, so the whole block is
        // skipped for it.
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        if (json.isObject()) {
            const QJsonObject object = json.object();
            for (const char* key : {"detail", "message", "title"}) {
                const QJsonValue value = object.value(QLatin1String(key));
                if (value.isString() && knownTexts().contains(value.toString()))
                    lines.append(value.toString());
            }
            const QJsonValue errors = object.value(QLatin1String("errors"));
            if (errors.isObject()) {
                // Only the names from this list are printed, in this order whatever the order in
                // the reply; the values under them never are.
                for (const char* name : {"TaxId", "Year", "VatPeriodRange", "VatPeriod"})
                    if (errors.toObject().contains(QLatin1String(name)))
                        lines.append(QStringLiteral("SEF prijavljuje neispravno polje: ") + QLatin1String(name)
                                     + QLatin1Char('.'));
            }
        }
    }

    QStringList codes;
    static const QRegularExpression status(QStringLiteral("HTTP\\s+(\\d{3})"));
    // Statuses are collected for every kind of failure, each once and in order of appearance:
    // "HTTP 500: HTTP 503, HTTP 500" gives HTTP 500, HTTP 503.
    for (auto it = status.globalMatch(f.message); it.hasNext();) {
        const QString code = QStringLiteral("HTTP ") + it.next().captured(1);
        if (!codes.contains(code))
            codes.append(code);
    }

    QString general;
    // The first match wins, from the most specific cause to the least. A timeout whose message
    // holds "HTTP 504" is therefore told as a timeout, with the status still added at the end.
    if (f.message.contains(QLatin1String("Connection closed before full header was received")))
        general = QStringLiteral("HTTPS veza je prekinuta pre prijema kompletnog HTTP zaglavlja.");
    else if (f.timeout)
        general = QStringLiteral("Isteklo je vreme čekanja na odgovor.");
    else if (f.network)
        general = QStringLiteral("Greška mrežne/HTTPS veze.");
    else if (!codes.isEmpty())
        general = QStringLiteral("Server je odbio zahtev ili nije uspeo da ga obradi.");
    else
        general = QStringLiteral("Zahtev nije završen; tip greške: ") + f.type + QLatin1Char('.');

    // "detail" and "title" often carry the same text, which should appear once. The general line
    // is used only when nothing specific was found.
    lines.removeDuplicates();
    QStringList result = lines.isEmpty() ? QStringList{general} : lines;
    if (!codes.isEmpty())
        result.append(codes.join(QStringLiteral(", ")));
    return result.join(QLatin1Char('\n'));
}

QString pdvFailureText(const std::exception_ptr& failure)
{
    try {
        // Messages of these three types are returned whole, without the filter of known texts.
        std::rethrow_exception(failure);
    } catch (const ZuvError& e) {
        return e.message();
    } catch (const server::ApiRequestError& e) {
        return e.message();
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
        return pdvSafeFailureDetails(failure);
    }
}

} // namespace zuv
