#pragma once

#include "legacy/data/zuv_route.h"
#include "legacy/report_host/zuv_document_workspace.h"

#include <memory>

namespace zuv {

class ZuvLocalControl;
class ZuvLocalEngine;
class ZuvLocalFiles;

// What a report run offers its programs beyond the engine: the document workspace as the run's
// document request channel, the legacy file functions over it, the host functions CHOICEFILE,
// EXEC_WINCMD and NVX_ATTACHMENT_PDF with their questions, and the engine's preview and PDF-save
// hooks.
class ZuvReportRuntimeHost
{
public:
    ZuvReportRuntimeHost(ZuvLocalEngine& engine, ZuvRouteRequest request, ZuvLocalControl& control, QString userFolder);
    ~ZuvReportRuntimeHost();
    ZuvReportRuntimeHost(const ZuvReportRuntimeHost&) = delete;
    ZuvReportRuntimeHost& operator=(const ZuvReportRuntimeHost&) = delete;

    ZuvDocumentWorkspace& workspace() { return m_workspace; }
    // Writes every open file handle; the first failure is raised.
    void closeFiles();

private:
    void registerFunctions();

    ZuvLocalEngine& m_engine;
    ZuvLocalControl& m_control;
    ZuvDocumentWorkspace m_workspace;
    std::unique_ptr<ZuvLocalFiles> m_files;
    int m_selections = 0;
};

} // namespace zuv
