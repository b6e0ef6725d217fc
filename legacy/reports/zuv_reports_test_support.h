/*
 * Serves program sources from a map instead of the disk: text goes in under an upper-cased name
 * and is found again through resolve() and read().
 */
#pragma once

// Program files held in memory for the tests of report runs.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_sources.h"
#include "testing/zuv_test_support.h"

#include <QFile>
#include <QMap>

namespace zuv::test {

// Names match without regard to case, with or without their extension.
class MapSources : public ZuvSources
{
public:
    // Adding a name again, in whatever case, replaces its text.
    void add(const QString& name, const QString& text) { m_files.insert(name.toUpper(), text); }
    void addFixture(const QString& name)
    {
        QFile file(sourceDir() + QStringLiteral("/testdata/reports/") + name);
        file.open(QIODevice::ReadOnly);
        add(name, QString::fromUtf8(file.readAll()));
    }
    QString read(const QString& name) override
    {
        const auto resolved = resolve(name);
        if (!resolved)
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        // resolve() returns the stored key itself, so this lookup finds the entry.
        return m_files.value(*resolved);
    }
    std::optional<QString> resolve(const QString& name) override
    {
        const QString upper = name.toUpper();
        if (m_files.contains(upper))
            return upper;
        // An exact name wins. After that the order of this list decides: IZV finds IZV.CMD before
        // IZV.FRP when both were added.
        for (const char* ext : {".CMD", ".FRP", ".IO", ".MNU", ".ICH"})
            if (m_files.contains(upper + QLatin1String(ext)))
                return upper + QLatin1String(ext);
        return std::nullopt;
    }

private:
    QMap<QString, QString> m_files;
};

} // namespace zuv::test
