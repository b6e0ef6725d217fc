#pragma once

// PdvWorkflowInputs: the SEF input-invoice list of one recapitulation run. The server's stored copy
// is asked for while the run is prepared; a fresh list is downloaded from SEF only when a step
// needs it, once per run, shared by every step that waits for it.
//
//   PdvWorkflowInputs inputs(std::move(setup));   // request, period, PIB, service, callbacks
//   inputs.loadCached();     // true: installed from the stored copy
//   inputs.ensure();         // installed, downloading when needed (PdvInputDownloadFailure)
//
// Called on the run's worker; ensure may be called from several steps at once (one download).

#include "platform/zuv_ordered_json.h"

#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace zuv {

class PdvWorkflowInputs
{
public:
    // A VAT server action ("sef-input-csv") with its body; its reply or a failure.
    using Request = std::function<ZuvJsonMap(const QString& action, const ZuvJsonMap& body)>;
    using Install = std::function<void(const ZuvJsonList& rows)>;

    struct Setup
    {
        Request request;
        QString dateFrom, dateTo, pib, service;
        // Hands accepted rows to the run.
        Install install;
        // ZuvCancelled once the run is abandoned or stopped.
        std::function<void()> checkCancelled;
        std::function<void(const QString&)> onStatus;
        std::function<void(const QString&)> addMessage;
        // The lines of a failed call that are safe to show.
        std::function<QString(const std::exception_ptr&)> safeDetails;
    };
    explicit PdvWorkflowInputs(Setup setup);

    bool loadCached();
    void ensure();
    bool installed() const;

private:
    void prepare();
    void installReply(const ZuvJsonMap& reply);
    ZuvJsonMap body(const char* flag) const;

    Setup m;

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_installed = false;
    bool m_pending = false;
    std::exception_ptr m_lastFailure;
    int m_generation = 0;
};

} // namespace zuv
