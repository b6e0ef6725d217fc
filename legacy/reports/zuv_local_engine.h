#pragma once

#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/layout/zuv_frp_pdf.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

class ZuvDataSource;
class ZuvError;
class ZuvDbf;
class ZuvFrp;
class ZuvInvoiceRuntime;
class ZuvIo;
class ZuvMenu;
class ZuvLocalData;
class ZuvSql;
class ZuvRuntime;
class ZuvSources;
class ZuvTaxRuntime;
class ZuvXprSession;

// One run of a firm's legacy report or print program on the workstation: a fresh runtime with the
// legacy function libraries, the entry program run by its extension, and the compiled FRP reports
// and XPR pages it produces, in production order, returned as one PDF. One engine runs one report.
class ZuvLocalEngine
{
public:
    // Shows a menu and gives the chosen item number (from 1), 0 for no choice.
    using ChooseMenuItem = std::function<int(const QString& title, const QStringList& items)>;

    struct Options
    {
        std::function<ZuvValue()> applicationRights;
        // Work areas opened at the start, in order, and the alias selected afterwards.
        std::vector<std::pair<QString, std::vector<ZuvRecord>>> areas;
        std::optional<QString> selected;
    };

    ZuvLocalEngine(ChooseMenuItem chooseMenuItem, std::shared_ptr<ZuvDataSource> dataSource, QString directory,
                   ZuvFrpPdf pdf, ZuvSources& sources, const std::vector<std::pair<QString, ZuvValue>>& variables,
                   Options options = {});
    ~ZuvLocalEngine();
    ZuvLocalEngine(const ZuvLocalEngine&) = delete;
    ZuvLocalEngine& operator=(const ZuvLocalEngine&) = delete;

    // Runs the entry program and gives the PDF of its reports (empty bytes when returnFinalPdf is
    // false, or for no output where that is allowed). ZuvCancelled for a cancelled run.
    QByteArray execute(const QString& entry, const ZuvList& args = {}, const QStringList& parameters = {},
                       bool returnFinalPdf = true, bool allowNoOutput = false);
    // Runs a program file by its extension.
    ZuvValue dispatch(const QString& name, const ZuvList& args = {});
    QString resolve(const QString& name);
    // Moves the pending FRP reports into the final list.
    void finish();
    ZuvValue option(const QString& name, const ZuvValue& fallback = {});
    static QString withExtension(const QString& name, const QString& extension);
    void cancel();
    void recordMenuChoice(int choice);
    void initializeParameters();

    ZuvValue callFrp(const ZuvList& args);
    QString callFrp2(const ZuvList& args);
    QList<ZuvLine> inlineFrp(const QList<ZuvLine>& lines);
    ZuvValue evaluateInlineFrp(const QList<ZuvLine>& lines);

    ZuvRuntime& runtime() { return *m_runtime; }
    ZuvFrp& frp() { return *m_frp; }
    ZuvXprSession& xpr() { return *m_xpr; }
    ZuvDbf& dbf() { return *m_dbf; }
    ZuvSql& sql() { return *m_sql; }
    ZuvMenu& menu() { return *m_menu; }
    ZuvFrpPdf& pdf() { return m_pdf; }
    ZuvInvoiceRuntime& invoices() { return *m_invoices; }
    ZuvTaxRuntime& taxSettings() { return *m_taxSettings; }

    // The run's final output, in production order.
    QList<ZuvFrpPrepared> reports;
    QList<ZuvFrpPrepared> pendingReports;

    std::function<void()> onFinished;
    std::function<void(const ZuvError&)> onFailed;
    std::function<void(const QString& target, const QByteArray& pdf)> savePdf;
    std::function<void(const QByteArray& pdf)> showPdf;
    std::function<ZuvValue(const ZuvList& args)> documentVariables;

private:
    void put(const QString& name, const ZuvValue& value);
    QByteArray renderAll(const QList<ZuvFrpPrepared>& list);
    void registerFunctions();

    ChooseMenuItem m_chooseMenuItem;
    std::shared_ptr<ZuvDataSource> m_dataSource;
    QString m_directory;
    ZuvFrpPdf m_pdf;
    ZuvSources& m_sources;
    std::function<ZuvValue()> m_applicationRights;
    std::unique_ptr<ZuvRuntime> m_runtime;
    std::unique_ptr<ZuvDbf> m_dbf;
    std::unique_ptr<ZuvSql> m_sql;
    std::unique_ptr<ZuvLocalData> m_dictionaries;
    std::unique_ptr<ZuvFrp> m_frp;
    std::unique_ptr<ZuvXprSession> m_xpr;
    std::unique_ptr<ZuvIo> m_io;
    std::unique_ptr<ZuvMenu> m_menu;
    std::shared_ptr<ZuvInvoiceRuntime> m_invoices;
    std::shared_ptr<ZuvTaxRuntime> m_taxSettings;
    int m_groupStart = 0;
    QStringList m_frpCallStack;
    int m_inlineFrpCount = 0;
    bool m_running = false;
    bool m_used = false;
    bool m_menuWithoutChoice = false;
};

} // namespace zuv
