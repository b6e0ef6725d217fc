#pragma once

#include "legacy/data/zuv_route.h"
#include "reports/host/zuv_document_workspace.h"

#include <QJsonObject>
#include <QJsonValue>

#include <memory>
#include <optional>

namespace zuv {

class ZuvDocumentVarState;
class ZuvLocalControl;
class ZuvLocalEngine;
class ZuvLocalFiles;
class ZuvReportDocumentServices;
class ZuvRuntime;

// What a report run offers its programs beyond the engine: the document workspace as the run's
// document request channel, the legacy file functions over it, the document's own variables
// (ERAC_VAR.CMD, VARIABLE), the e-invoice document services, the host functions CHOICEFILE,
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
    ZuvReportDocumentServices& services() { return *m_services; }
    // Before the entry program runs: an e-invoice document program (ERAC_DOK.CMD) opens its
    // document session, or takes the one the context brought, and fills the workspace from it.
    // Any other entry leaves the workspace inert.
    void prepare(const QString& entry, const QJsonValue& bootstrap);
    // Writes every open file handle; the first failure is raised.
    void closeFiles();
    // Ends the document session; a failure is of no consequence to the run.
    void closeServices();

    // The document a run works on: VRSTA, SIFOJ and BROJ of the current record of the work area
    // that A_RU names.
    static QJsonObject documentKey(ZuvRuntime& runtime);

private:
    void registerFunctions();

    ZuvLocalEngine& m_engine;
    ZuvLocalControl& m_control;
    ZuvDocumentWorkspace m_workspace;
    std::unique_ptr<ZuvLocalFiles> m_files;
    std::unique_ptr<ZuvDocumentVarState> m_variables;
    std::unique_ptr<ZuvReportDocumentServices> m_services;
    int m_selections = 0;
};

// The entry program of a debug run of an e-invoice document: the arguments' `debug_entry`, else
// their `report_entry`, else the edited file, the first that is ERAC_DOK.CMD; none otherwise.
std::optional<QString> zuvEracDebugEntry(const QString& editedFile, const QJsonObject& arguments);

} // namespace zuv
