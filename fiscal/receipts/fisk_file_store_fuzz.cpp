// The workstation's cache of receipt files (files on disk anyone may have changed): a stored file
// of any content, its check sum right, is read or passed over without failing, an XML one only
// when it reads as XML. The first byte chooses XML or JSON, the rest is the file.

#include "fiscal/receipts/fisk_file_store.h"
#include "platform/zuv_fuzz_input.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static QTemporaryDir dir;
    const zuv::FiskFileStore store(dir.path());
    const QString pfr = QStringLiteral("AB12CD34-EF56GH78-1");
    const QString kind = data[0] % 2 ? QStringLiteral("xml") : QStringLiteral("json");
    const QByteArray content = zuv::fuzz::bytesOf(data + 1, size - 1);
    const QString base = QDir(dir.path()).filePath(zuv::FiskFileStore::key(pfr));
    const QJsonObject meta{{"pfr", pfr},
                           {"kind", kind},
                           {"sha256", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}};
    for (const auto& [name, bytes] : {std::pair{base + QStringLiteral(".meta.json"), QJsonDocument(meta).toJson()},
                                      std::pair{base + u'.' + kind, content}}) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::terminate();
    }
    const std::optional<QJsonObject> read = store.read(pfr);
    if (read && kind == u"xml" && read->value(QStringLiteral("type")).toString() != u"raw")
        std::terminate();
    return 0;
}
