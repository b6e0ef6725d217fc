#pragma once

#include "goods/posting/posting_result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

namespace zuv {

struct PostingProgress
{
    int current = 0;
    int total = 0;
    QString vnal;
    QString nalog;
    QString text;
};

struct PostingPreparation
{
    PostingResult result;
    bool showEntries = true;
};

// One posting run on a thread of its own: the tables and sources go in as copies, progress comes
// back once per document, the result once. Cancelling ends the caller's wait at once; the run
// stops at its next check and its result is dropped. One worker serves one run.
class RobKontiranjeWorker : public QObject
{
    Q_OBJECT
public:
    using Progress = std::function<void(const PostingProgress&)>;

    explicit RobKontiranjeWorker(QObject* parent = nullptr);
    ~RobKontiranjeWorker() override;

    // Throws ZuvCancelled ("Obrada je prekinuta") when cancelled, ZuvError with the run's failure
    // ("Priprema je već pokrenuta." for a second run).
    QCoro::Task<PostingPreparation> prepare(QJsonObject tables, bool official, Progress onProgress,
                                            QHash<QString, QString> sources, QString vnal);
    void cancel();
    bool cancelled() const;

    struct Shared;

signals:
    // The run ended: with its result, its failure or the cancellation.
    void ended();

private:
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
};

} // namespace zuv
