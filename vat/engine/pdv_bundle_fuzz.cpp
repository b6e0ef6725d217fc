// A period's calculation archive "obracun.zip" (downloaded from the server or copied by hand): it
// is read or refused with its message; every entry read has a name that stays inside the folder it
// is unpacked into and the digest its manifest gives, and the entries written again read back the
// same.

#include "platform/zuv_fuzz_input.h"
#include "vat/engine/pdv_bundle.h"

#include <QDir>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly<std::runtime_error>([&] {
        const zuv::PdvBundle bundle = zuv::pdvReadBundle(zuv::fuzz::bytesOf(data, size), qint64(64) * 1024 * 1024);
        const QJsonObject files = bundle.manifest.value(QStringLiteral("files")).toObject();
        const QString root = QStringLiteral("/verzije/x");
        for (const auto& [name, bytes] : bundle.entries) {
            if (!QDir::cleanPath(root + u'/' + name).startsWith(root + u'/')
                || files.value(name).toObject().value(QStringLiteral("sha256")).toString() != zuv::pdvSha256(bytes))
                std::terminate();
        }
        const auto text = [](const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); };
        const QJsonObject& m = bundle.manifest;
        const QJsonObject period = m.value(QStringLiteral("period")).toObject();
        const zuv::PdvBundleIdentity identity{text(m, "firm_id"), text(m, "pib"), text(period, "date_from"), text(period, "date_to"),
                                              text(m, "calculation_sha256")};
        (void)zuv::pdvBundleBelongsTo(bundle.manifest, identity);
        if (zuv::pdvReadBundle(zuv::pdvWriteBundle(bundle.entries, identity)).entries != bundle.entries)
            std::terminate();
    });
    return 0;
}
