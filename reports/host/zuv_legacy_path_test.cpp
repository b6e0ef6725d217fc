/*
 * Checks find and target against a small tree that is built afresh in a temporary folder for each
 * test. The cases cover names matched in other letter cases, names refused for their text alone,
 * case twins, links, and the error numbers for missing or blocked paths. The expected paths start
 * from the canonical root, because that is where the lookup starts.
 */
#include "reports/host/zuv_legacy_path.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

class LegacyPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root is a subfolder of the temporary folder, which leaves a place outside it for a
        // link to point at.
        root = dir.filePath(QStringLiteral("APL"));
        QDir().mkpath(root + QStringLiteral("/Firma_00007/Izvestaji"));
        touch(QStringLiteral("Firma_00007/Izvestaji/Promet.CMD"));
        touch(QStringLiteral("ROBA.FRP"));
    }
    void touch(const QString& name)
    {
        QFile f(root + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    // Gives the message of the ZuvError, or a fixed text when none is thrown, so a missing refusal
    // shows up as a failed comparison.
    QString error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(LegacyPath, FindsNamesWithoutRegardToCaseAndEitherSeparator)
{
    ZuvLegacyPath paths(root);
    // An empty path means that none is expected. "ROBA.FRP/X" runs into a file where a folder is
    // needed, which counts as a missing path when reading.
    const struct { const char* name; const char* path; bool folder; ZuvLegacyPath::Error error; } cases[] = {
        {"FIRMA_00007\\IZVESTAJI\\promet.cmd", "Firma_00007/Izvestaji/Promet.CMD", false, ZuvLegacyPath::Ok},
        {"firma_00007/izvestaji", "Firma_00007/Izvestaji", true, ZuvLegacyPath::Ok},
        {"roba.frp", "ROBA.FRP", false, ZuvLegacyPath::Ok},
        {"NEMA.FRP", "", false, ZuvLegacyPath::FileNotFound},
        {"NEMA/ROBA.FRP", "", false, ZuvLegacyPath::PathNotFound},
        {"ROBA.FRP/X", "", false, ZuvLegacyPath::PathNotFound},
    };
    for (const auto& c : cases) {
        const ZuvLegacyPath::Found found = paths.find(QString::fromLatin1(c.name));
        EXPECT_EQ(found.path, *c.path ? QFileInfo(root).canonicalFilePath() + u'/' + QString::fromLatin1(c.path) : QString()) << c.name;
        EXPECT_EQ(found.folder, c.folder) << c.name;
        EXPECT_EQ(found.error, c.error) << c.name;
    }
}

TEST_F(LegacyPath, RefusesNamesThatLeaveTheRoot)
{
    ZuvLegacyPath paths(root);
    // The text alone decides here: no folder "A" exists, yet "A//B" and "A/" throw instead of
    // reporting a missing path.
    for (const char* bad : {"../APL/ROBA.FRP", "/etc/passwd", "A//B", "C:/X", "./ROBA.FRP", "A/"}) {
        EXPECT_EQ(error([&] { paths.find(QString::fromLatin1(bad)); }), QStringLiteral("Neispravna APL putanja")) << bad;
        EXPECT_EQ(error([&] { paths.target(QString::fromLatin1(bad)); }), QStringLiteral("Neispravna APL putanja")) << bad;
    }
}

TEST_F(LegacyPath, RefusesDuplicatesAndLinksAndCachesListingsUntilInvalidated)
{
    ZuvLegacyPath paths(root);
    EXPECT_EQ(paths.find(QStringLiteral("roba.frp")).error, ZuvLegacyPath::Ok);
    // Needs a file system that tells letter case apart; elsewhere this would reopen ROBA.FRP and
    // no twin would arise.
    touch(QStringLiteral("Roba.frp"));
    // The folder was listed before the second file came.
    EXPECT_EQ(paths.find(QStringLiteral("roba.frp")).error, ZuvLegacyPath::Ok);
    paths.invalidate();
    EXPECT_EQ(error([&] { paths.find(QStringLiteral("roba.frp")); }), QStringLiteral("APL sadrži duple nazive: roba.frp"));

    // Through this link "van/APL/ROBA.FRP" would lead back to a real file, so the error shows that
    // the link itself is refused at the first segment.
    ASSERT_TRUE(QFile::link(dir.path(), root + QStringLiteral("/VAN")));
    paths.invalidate();
    EXPECT_EQ(error([&] { paths.find(QStringLiteral("van/APL/ROBA.FRP")); }), QStringLiteral("APL simboličke veze nisu podržane"));
    EXPECT_EQ(error([&] { paths.target(QStringLiteral("VAN/NOVO.CMD")); }), QStringLiteral("APL simboličke veze nisu podržane"));
}

TEST_F(LegacyPath, TargetsKeepTheCaseOnDiskAndTellMissingFolders)
{
    ZuvLegacyPath paths(root);
    const QString real = QFileInfo(root).canonicalFilePath();
    // The two folders take their case from the disk, while the new file's name stays as written.
    EXPECT_EQ(paths.target(QStringLiteral("FIRMA_00007/IZVESTAJI/NOVO.CMD")).path, real + QStringLiteral("/Firma_00007/Izvestaji/NOVO.CMD"));
    EXPECT_EQ(paths.target(QStringLiteral("roba.FRP")).path, real + QStringLiteral("/ROBA.FRP"));
    EXPECT_EQ(paths.target(QStringLiteral("NEMA/NOVO.CMD")).error, ZuvLegacyPath::PathNotFound);
    // The same obstacle that find reports as PathNotFound is AccessDenied for a target.
    EXPECT_EQ(paths.target(QStringLiteral("ROBA.FRP/NOVO.CMD")).error, ZuvLegacyPath::AccessDenied);
    EXPECT_EQ(paths.target(QStringLiteral("Firma_00007")).error, ZuvLegacyPath::AccessDenied);
    // With no root on disk even a single-segment name gives PathNotFound, not FileNotFound.
    EXPECT_EQ(ZuvLegacyPath(dir.filePath(QStringLiteral("nema"))).find(QStringLiteral("X")).error, ZuvLegacyPath::PathNotFound);
}

} // namespace
} // namespace zuv
