#pragma once

// The VAT page's record tabs. PdvSefPage ("SEF"): the period's PE, ZE and EPP records, each an
// evidence panel, and the actions that download them anew, fetch the input-invoice list and start
// the comparisons. PdvPreliminaryPage ("Preliminarna prijava"): the period's returns in one full
// panel. PdvEvidencePanel: one kind's records, opened, made anew, and for returns the 2027 XML
// and the sending to the tax administration.
//
//   auto* tab = new PdvSefPage(options, parent);   // a whole month or quarter only

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"
#include "vat/workflow/pdv_position_analytics.h"

#include <QDate>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class QPushButton;

namespace zuv {

class ZuvTable;

class PdvApi;
class ZuvBusyIndicator;
class ZuvElidedLabel;

struct PdvSefOptions
{
    bool approved = false;
    std::optional<QString> supersedes;
    std::shared_ptr<PdvApi> api;
    AppSession session;
    QDate from, to;
    // The books (codes joined by ", ") holding an individual record's id; none without books.
    std::function<QString(const QString& id)> booksOf;
    // The page's handler of the comparison and report codes (INPUT_LIST, LINK_COMPARE, ...).
    std::function<QCoro::Task<void>(QString code)> onReport;
    // The page's comparison of a return with the books' proposal (the preliminary tab).
    std::function<void(const QString& id)> onCompare;
};

// The period map of the record requests: supersedes (when given), date_from, date_to.
ZuvJsonMap pdvSefPeriodMap(const QDate& from, const QDate& to, const std::optional<QString>& supersedes);

// Downloads the kinds of a whole month or quarter (PE, ZE, EPP with records; then PPP with
// preliminary), one after another; the errors, one line a kind ("zbirne evidencije: ..."). Stops
// when isCurrent turns false; another period gives the one error of the rule.
QCoro::Task<QStringList> pdvRefreshSefForPeriod(std::shared_ptr<PdvApi> api, QDate from, QDate to, bool includeRecords,
                                                std::function<bool()> isCurrent, std::function<void(const QString&)> onProgress,
                                                std::optional<QString> supersedes, bool includePreliminary = true);

// A panel's records sorted by id as a whole number, highest first (a non-number counts as 0).
void pdvSortEvidence(const QString& kind, QList<ZuvJsonMap>& records);
// The list rows of a kind's records (ID, NUMBER, STATUS, DATE, TYPE, VAT, DATE_STATUS, ...).
QList<ZuvJsonMap> pdvEvidenceRows(const QString& kind, const QList<ZuvJsonMap>& records, const PdvSefOptions& options, bool onlyRecorded);

// The period's saved SEF documents for the calculation archive, from the server's "archive-data":
// "SEF/liste.json", each document under "SEF/" with, by its name, a return's forms
// ("prijava_<id>/Prilog_1.pdf", "PPP_PDV.pdf", "Prilog_2.pdf" with Appendix 2), its analytics
// ("prijava_<id>/analitika.zip" or ".csv" and "Analitika_Priloga_1.pdf") or the document's fields
// as a PDF. AppError "Arhiva nije potpuna. ..." when the server names missing documents.
// firmName: the company of a return that names none.
QCoro::Task<QList<std::pair<QString, QByteArray>>> pdvSefArchiveEntries(std::shared_ptr<PdvApi> api, QDate from, QDate to, QString firmName);

struct PdvFormGroupStates;

class PdvEvidencePanel : public QWidget
{
    Q_OBJECT
public:
    PdvEvidencePanel(bool compact, QString kind, PdvSefOptions options, std::function<void()> onDetail, QWidget* parent = nullptr);

    // True when a list was loaded and shown; false on failure or a reply made stale.
    QCoro::Task<bool> load(bool refresh);
    void setPageBusy(bool busy);

    bool loading() const { return m_loading; }
    QString status() const;
    QString selectedId() const { return m_selectedId.value_or(QString()); }
    QList<ZuvJsonMap> listRows() const;
    ZuvTable* grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshView();
    void select(const QString& id);
    bool selectedSubmitted() const;
    QCoro::Task<void> open();
    QCoro::Task<void> createNew();
    QCoro::Task<void> sendAdministration();
    QCoro::Task<void> xml2027(bool profile);
    QCoro::Task<PdvPositionAnalytics> analytics(QString id, ZuvJsonMap period, bool refresh);
    ZuvJsonMap periodMap() const;
    void setStatus(const QString& text);

    bool m_compact;
    QString m_kind;
    PdvSefOptions m_options;
    std::function<void()> m_onDetail;
    bool m_pageBusy = false;
    bool m_loading = false;
    bool m_onlyRecorded = false;
    bool m_loadedOnce = false;
    QString m_status;
    QString m_service;
    int m_generation = 0;
    QList<ZuvJsonMap> m_records;
    std::optional<QString> m_selectedId;
    QSet<QString> m_sentToAdministration;
    std::shared_ptr<std::optional<PdvPositionAnalytics>> m_analytics;
    // The record groups the operator folded, kept for the records this panel opens.
    std::shared_ptr<PdvFormGroupStates> m_groupStates;

    QLabel* m_header = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvTable* m_grid = nullptr;
    ZuvElidedLabel* m_statusLabel = nullptr;
    QCheckBox* m_recorded = nullptr;
    QList<QPair<QPushButton*, std::function<bool()>>> m_buttons;
};

// Below this width the SEF tab puts its two columns one under the other and scrolls.
inline constexpr int kPdvSefNarrowWidth = 950;

class PdvSefPage : public QWidget
{
    Q_OBJECT
public:
    explicit PdvSefPage(PdvSefOptions options, QWidget* parent = nullptr);

    PdvEvidencePanel* panel(const QString& kind) const;
    bool busy() const { return m_busy; }
    QString status() const { return m_status; }
    QString inputSavedAt() const { return m_inputSavedAt; }
    bool narrow() const { return m_isNarrow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The action buttons as wide as their block less 48 pixels, at most 700.
    void sizeActionButtons();
    QCoro::Task<void> run(QString code);
    void refreshView();
    void placeColumns();
    bool current(const QDate& from, const QDate& to, const QString& firm) const;

    PdvSefOptions m_options;
    bool m_busy = false;
    QString m_status;
    QString m_inputSavedAt;
    QMap<QString, PdvEvidencePanel*> m_panels;
    QList<QPair<QPushButton*, bool>> m_actions; // and whether an approved period disables it
    QPushButton* m_print = nullptr;
    ZuvElidedLabel* m_savedAt = nullptr;
    QWidget* m_actionsBlock = nullptr;
    QScrollArea* m_actionsScroll = nullptr;
    QPushButton* m_inputGet = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvElidedLabel* m_statusLabel = nullptr;
    QWidget* m_leftBox = nullptr;
    QWidget* m_rightBox = nullptr;
    QWidget* m_wide = nullptr;
    QHBoxLayout* m_wideRow = nullptr;
    QScrollArea* m_narrow = nullptr;
    QVBoxLayout* m_narrowColumn = nullptr;
    bool m_isNarrow = false;
    bool m_placed = false;
};

class PdvPreliminaryPage : public QWidget
{
    Q_OBJECT
public:
    explicit PdvPreliminaryPage(PdvSefOptions options, QWidget* parent = nullptr);
    PdvEvidencePanel* panel() const { return m_panel; }

private:
    PdvEvidencePanel* m_panel = nullptr;
};

} // namespace zuv
