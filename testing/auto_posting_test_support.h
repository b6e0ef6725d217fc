#pragma once

// Helpers of this folder's tests: fixtures from testdata/auto_posting, inputs and readable values.

#include "app/server/http_client.h"
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_test_support.h"

#include <QFile>
#include <QUrlQuery>

#include <functional>
#include <string>

namespace zuv::test {

inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(sourceDir() + QStringLiteral("/testdata/auto_posting/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline ZuvRecord xmlInput(const QByteArray& bytes, const QString& source = QStringLiteral("SEF"))
{
    ZuvRecord input = apMap();
    input->set(QStringLiteral("xml_base64"), QString::fromLatin1(bytes.toBase64()));
    input->set(QStringLiteral("source"), source);
    return input;
}

// The code lists a document of the demo supplier's schema is prepared with: its three accounts
// (the supplier's kept by partner) and the order kind 20.
inline ZuvValue demoSupplierSchemaTables()
{
    ZuvList chart;
    for (const char* account : {"5400", "2700", "4350"})
        chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? "4" : ""}}));
    return ZuvValue(apMap({{"S_KP", apList(std::move(chart))}, {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "20"}}))})}}));
}

// A received invoice as the register hands it to the workstation for posting (its XML2).
inline QByteArray storedInvoiceXml(const QString& serverUrl, const QString& token, const QString& firmId, const QString& year,
                                   const QString& invoiceId)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("firm_id"), firmId);
    q.addQueryItem(QStringLiteral("pos_god"), year);
    q.addQueryItem(QStringLiteral("direction"), QStringLiteral("IN"));
    q.addQueryItem(QStringLiteral("invoice_id"), invoiceId);
    server::HttpRequest r;
    r.method = "GET";
    r.url = QUrl(serverUrl + QStringLiteral("/erac/xml2/file?") + q.toString(QUrl::FullyEncoded));
    r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
    return server::HttpClient::perform(r).body;
}

// The message of the failure, or "OK".
inline std::string failureOf(const std::function<void()>& run)
{
    try {
        run();
        return "OK";
    } catch (const AppError& e) {
        return e.message().toStdString();
    } catch (const ZuvError& e) {
        return e.message().toStdString();
    } catch (const ZuvNumberError& e) {
        return e.message().toStdString();
    }
}

// The canonical text of a value at a "/"-separated path of keys and list positions.
inline std::string textAt(const ZuvValue& root, const QString& path)
{
    ZuvValue value = root;
    for (const QString& step : path.split(u'/')) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        if (isIndex) {
            const ZuvList& items = apItems(value);
            if (index < 0 || size_t(index) >= items.size())
                return "<none>";
            value = items[size_t(index)];
        } else {
            if (!value.isRecord() || !value.record() || !std::as_const(*value.record()).find(step))
                return "<none>";
            value = apGet(value, step);
        }
    }
    return AutoPostingLocalEngine::s(value).toStdString();
}

inline std::string textAt(const ZuvRecord& root, const char* path)
{
    return textAt(ZuvValue(root), QString::fromUtf8(path));
}

inline ZuvValue num(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

} // namespace zuv::test
