/*
 * Writes receipts into a temporary folder and reads them back, both untouched and after the files
 * on disk have been changed. Refused receipts are told by the message of their AppError, and
 * damaged or foreign files by an empty result from read().
 */
#include "fiscal/receipts/fisk_file_store.h"

#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuv {
namespace {

const QString kPfr = QStringLiteral("AB12CD34-AB12CD34-101");

class FiskFiles : public ::testing::Test
{
protected:
    QString path(const QString& suffix) const { return QDir(store.folder()).filePath(FiskFileStore::key(kPfr) + suffix); }
    // Returns the message of a refused write, or an empty text when the file was stored.
    QString failure(const QJsonObject& file) const
    {
        try {
            store.write(kPfr, file);
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }

    // Has to stay above store, whose initializer already uses it; members are built in the order
    // they are declared.
    QTemporaryDir dir;
    // Neither "a" nor "FISK" exists at first, so write() has to create the whole path.
    FiskFileStore store{dir.filePath(QStringLiteral("a/FISK"))};
};

TEST_F(FiskFiles, XmlIsStoredAsItsTextAndComesBackAsRaw)
{
    // The type "xml" and the member "extra" are not expected back, but the two leading spaces of
    // raw are: trimming serves only to recognise the "<".
    const QJsonObject reply{{"ok", true}, {"pfr", kPfr}, {"type", "xml"}, {"raw", "  <Racun><Iznos>1</Iznos></Racun>"}, {"extra", 1}};
    EXPECT_EQ(failure(reply), QString());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral(".xml"))));
    EXPECT_EQ(store.read(kPfr), (QJsonObject{{"ok", true}, {"pfr", kPfr}, {"type", "raw"}, {"raw", "  <Racun><Iznos>1</Iznos></Racun>"}}));
    EXPECT_EQ(FiskFileStore::key(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST_F(FiskFiles, JsonIsStoredWholeAndAChangedByteIsAMiss)
{
    const QJsonObject reply{{"ok", true}, {"pfr", kPfr}, {"type", "json"}, {"data", QJsonObject{{"pfr", kPfr}}}};
    EXPECT_EQ(failure(reply), QString());
    EXPECT_EQ(store.read(kPfr), reply);
    QFile content(path(QStringLiteral(".json")));
    ASSERT_TRUE(content.open(QIODevice::ReadWrite));
    QByteArray bytes = content.readAll();
    // Changes one byte and keeps the length, while the meta file still holds the checksum of the
    // earlier content.
    bytes[bytes.size() - 2] = 'X';
    content.seek(0);
    content.write(bytes);
    content.close();
    EXPECT_FALSE(store.read(kPfr));
    // Written again, it is served again.
    EXPECT_EQ(failure(reply), QString());
    EXPECT_EQ(store.read(kPfr), reply);
    // The last write's kind decides; the other content file stays unread.
    EXPECT_EQ(failure({{"raw", "<a/>"}}), QString());
    EXPECT_EQ(store.read(kPfr)->value(QStringLiteral("raw")).toString(), QStringLiteral("<a/>"));
}

TEST_F(FiskFiles, BadFilesAreRefusedAndForeignMetaIsAMiss)
{
    EXPECT_EQ(failure({{"ok", true}, {"raw", ""}}), QStringLiteral("Prazan fiskalni fajl."));
    EXPECT_FALSE(failure({{"raw", "<a><b></a>"}}).isEmpty());
    // Both refusals come before the folder is made, so a bad receipt leaves nothing on disk.
    EXPECT_FALSE(QDir(store.folder()).exists());
    EXPECT_FALSE(store.read(kPfr));

    // An empty "data" object is enough, since write() asks only whether the key is there.
    EXPECT_EQ(failure({{"data", QJsonObject()}}), QString());
    QFile meta(path(QStringLiteral(".meta.json")));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const QByteArray metaText = meta.readAll();
    meta.close();
    // The order of the members is fixed by metaBytes(); a QJsonObject would put kind before pfr.
    EXPECT_TRUE(metaText.startsWith("{\"pfr\":\"" + kPfr.toUtf8() + "\",\"kind\":\"json\",\"sha256\":\"")) << metaText.constData();
    QJsonObject m = QJsonDocument::fromJson(metaText).object();
    // Only the PFR is changed; kind, checksum and content still fit, so the miss can come only
    // from comparing the PFR.
    m.insert(QStringLiteral("pfr"), QStringLiteral("OTHER-PFR-1"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meta.write(QJsonDocument(m).toJson());
    meta.close();
    EXPECT_FALSE(store.read(kPfr));
}

} // namespace
} // namespace zuv
