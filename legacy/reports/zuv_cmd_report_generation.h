#pragma once

#include "legacy/interpreter/zuv_sources.h"
#include "legacy/interpreter/zuv_value.h"

#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <optional>

namespace zuv {

class ZuvLocalEngine;

// A report that the server prepared for the client to draw: the request is checked and decoded
// (variables, work areas with their positions, document context, layout versions), the report is
// drawn locally with the firm's own program files, and the answer carries the PDF and the values
// of the variables the server asked back.
class ZuvCmdReportGeneration
{
public:
    using ReadPicture = std::function<std::optional<QByteArray>(const QString& name)>;

    ZuvCmdReportGeneration(ZuvSources& sources, QString directory, ReadPicture readPicture);

    // {"ok": true, "pdf": Base64, "variables": {...}}; ZuvError with the request's or the run's text.
    QJsonObject handle(const QJsonObject& request);

private:
    ZuvSources& m_sources;
    QString m_directory;
    ReadPicture m_readPicture;
};

// One snapshot request of a firm and user: program files from the sources over the local APL
// folder, pictures from the PIC folder beside it, a fresh temporary folder ("zuv-erac-pdf-...")
// that is removed afterwards whatever the outcome.
QJsonObject zuvGenerateCmdReport(const QString& aplFolder, const QString& firmId, const QString& userId,
                                 ZuvSources& sources, const QJsonObject& request);

// Typed values {"type", "value"} of a report snapshot; a block becomes its source text wrapped as
// a ZuvCmdBlockSource object. ZuvError with the snapshot's texts.
ZuvValue zuvDecodeSnapshotValue(const QJsonValue& value, int depth = 0);
QJsonObject zuvEncodeSnapshotValue(const ZuvValue& value);

// The run of one snapshot report: work areas exactly as delivered, no other data, layouts compared
// with the versions the server prepared.
struct ZuvLocalPdfRequest
{
    QString activeAlias;
    std::vector<std::pair<QString, std::vector<ZuvRecord>>> rows;
    std::vector<std::pair<QString, std::int64_t>> positions;
    ZuvRecord documentContext;
    QString report;
    std::vector<std::pair<QString, ZuvValue>> variables;
    std::function<void(ZuvLocalEngine&)> prepare;
    std::function<void(ZuvLocalEngine&)> collect;
};
QByteArray zuvRenderLocalPdf(const ZuvLocalPdfRequest& request, const QString& directory,
                             const ZuvCmdReportGeneration::ReadPicture& readPicture, ZuvSources& sources);

// The program files of a snapshot run: FRP layouts must carry the version (SHA-256 of the text)
// the server prepared them with.
class ZuvContextSources : public ZuvSources
{
public:
    ZuvContextSources(ZuvSources& disk, QHash<QString, QString> sourceHashes);
    QString read(const QString& name) override;
    std::optional<QString> resolve(const QString& name) override;

private:
    ZuvSources& m_disk;
    QHash<QString, QString> m_hashes;
};

} // namespace zuv
