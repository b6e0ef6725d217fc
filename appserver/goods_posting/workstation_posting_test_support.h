#pragma once

// What a workstation sends to accept a goods posting: the posting engine run over the tables a
// preparation handed out, with the firm's FGLOBAL row, as the posting dialog runs it.

#include "goods/posting/rob_kontiranje_engine.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zuv::test {

struct WorkstationPosting
{
    QJsonArray lines;
    QJsonArray updates;
};

inline WorkstationPosting workstationPosting(const QJsonObject& prepared, bool official)
{
    QJsonObject tables = prepared.value(QStringLiteral("tables")).toObject();
    for (const QJsonValue& r : tables.value(QStringLiteral("FGLOBAL")).toArray()) {
        if (r.toObject().value(QStringLiteral("ID")).toString().trimmed() == u"*")
            tables.insert(QStringLiteral("FGLOBAL"), QJsonArray{r});
    }
    RobKontiranjeEngine::Options options;
    for (const QJsonValue& r : tables.value(QStringLiteral("SOURCES")).toArray())
        options.sources.insert(r.toObject().value(QStringLiteral("NAME")).toString(), r.toObject().value(QStringLiteral("SOURCE")).toString());
    RobKontiranjeEngine run(tables, official, std::move(options));
    const PostingResult result = run.prepare();
    return {result.payload(), result.updatesPayload()};
}

} // namespace zuv::test
