#pragma once

// "Kartica robe": the movements of one article in a period, with running quantity and value
// balances computed exactly on the workstation, a totals band and the caption of period and
// warehouses.

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "goods/rob_records.h"
#include "platform/zuv_scoped_override.h"

#include <QDate>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zuv {

class RobCodeChoice;
class FinReportFooter;
class RobOutputFooter;
class ZuvReportParametersToggle;
class ZuvReportPresentation;
class ZuvBusyIndicator;
struct ZuvReportPresentationInputs;
struct RobKarticaOutput;
class ZuvFocusNode;
class ZuvTable;

// What an opener presets; `autoShow` runs the card at once (the order kind is then not sent).
struct RobKarticaPreset
{
    QString sifraRobe;
    QString nazivRobe, jm; // of the outputs' article line
    QString magacin;
    QString partnerUlaz, partnerIzlaz;
    std::optional<QDate> datumOd, datumDo;
    bool datumNaloga = false; // changes by the order's date; the remembered choice when not run at once
    bool autoShow = false;
};

class EracRow;

// The e-invoice a stock-card row was linked to, as the e-invoice repository finds it: the row's
// invoice number, else its document number; the SEF environment as its raw "ESERV".
EracRow robEracRowFromKartica(const RobKarticaRow& row);
// The remembered parameters of the stock card, per firm: "arven.rob.kartica.", the firm id, "."
// and the name.
QString robKarticaPreferenceKey(const QString& firmId, const QString& name);

// The request of one run, its keys in the order the server reads them.
QJsonObject robKarticaRequest(const AppSession& session, const QStringList& magacini, const QString& sifra, const QDate& od,
                              const QDate& doDatuma, const QString& vrstaDok, const QString& brojDok, const QString& vrstaNaloga,
                              bool datumNaloga, bool sortDtLast);

class RobKarticaRobePage : public QWidget
{
    Q_OBJECT

public:
    RobKarticaRobePage(AppSession session, RobKarticaPreset preset = {}, QWidget* parent = nullptr);

    // Whether a card shown as the main window's page sizes that window (on by default); tests that
    // lay their own window out turn it off until the returned override goes.
    static ZuvScopedOverride setSizesMainWindow(bool sizes);

    QLineEdit* articleField() const { return m_sifra; }
    QLineEdit* fromField() const { return m_od; }
    QLineEdit* toField() const { return m_do; }
    // "Magacin" from the code list of warehouses, the operator's only.
    RobCodeChoice* warehouseChoice() const { return m_magacin; }
    // "Dobavljač (ulaz)" and "Kupac (izlaz)": the inputs of one supplier, the outputs to one customer.
    RobCodeChoice* supplierChoice() const { return m_partnerUlaz; }
    RobCodeChoice* customerChoice() const { return m_partnerIzlaz; }
    QPushButton* showButton() const { return m_show; }
    // "Parametri izveštaja" over the panel, and "Dodatne opcije" over its further options.
    ZuvReportParametersToggle* parametersToggle() const { return m_paramsToggle; }
    QToolButton* extraOptionsToggle() const { return m_extraToggle; }
    QWidget* extraOptions() const { return m_extra; }
    // The partners, "Vrsta naloga", "Oznake dokumenata" and "Broj dokumenta", in that order.
    QList<QWidget*> optionFields() const { return m_optionFields; }
    QCheckBox* sortDtLastBox() const { return m_sortDtLast; }
    QCheckBox* orderDateBox() const { return m_datumNaloga; }
    QCheckBox* rucRabatBox() const { return m_rucRabat; }
    QCheckBox* dtLastColumnBox() const { return m_dtLastColumn; }
    ZuvTable* table() const { return m_table; }
    QString message() const;
    QString context() const;
    // The report's context line, centred under the article line.
    QLabel* contextLabel() const { return m_context; }
    // The thin bar that runs while the card, the start data or a linked e-invoice is read.
    ZuvBusyIndicator* busyBar() const { return m_busy; }
    // "Kartica robe: " with the article's code, name and unit once the name is known.
    QString articleLine() const;
    // "Broj stavki: " and the number of shown rows.
    QString countLine() const;
    // Beside the article line: the search dialog "Pretraga Kartice robe".
    QPushButton* searchButton() const { return m_search; }
    QString filter() const { return m_filter; }
    bool loading() const { return m_loading; }
    const QList<RobKarticaRow>& rows() const { return m_rows; }
    RobOutputFooter* outputs() const { return m_outputs; }
    FinReportFooter* footer() const { return m_footer; }
    QToolButton* backButton() const { return m_back; }
    ZuvReportPresentation* presentation() const { return m_presentation; }
    // What the PDF and the workbook hold now: every loaded row.
    RobKarticaOutput output() const;
    // Opens the SEF PDF or an attachment of the row's e-invoice (its index among the rows).
    QCoro::Task<void> openErac(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> start();
    // The main window's size for the card, once it has first been drawn.
    void expandWindow();
    // The name and unit of the article in the field, as the article search finds it; false when
    // it finds no article of that code.
    QCoro::Task<bool> lookUpArticle();
    // Enter in the article field: a known code runs the card, another opens the picker.
    QCoro::Task<void> checkArticle();
    QCoro::Task<void> pickArticle();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The options block by the panel's width: one wrapping row under 900 px, else two rows.
    void arrangeOptions(bool wide);
    void loadPreferences();
    void savePreference(const QString& name, const QVariant& value) const;
    QCoro::Task<void> runReport();
    QCoro::Task<void> openTableSearch();
    void findInTable(const QString& text, bool fromCurrent);
    QStringList selectedMags() const;
    QString currentContext() const;
    void redraw();
    ZuvReportPresentationInputs presentationInputs() const;

    AppSession m_session;
    RobKarticaPreset m_preset;
    RobApi m_api;
    QList<RobMagacin> m_magacini;
    QLineEdit* m_sifra = nullptr;
    QLineEdit* m_od = nullptr;
    QLineEdit* m_do = nullptr;
    QLineEdit* m_vrstaDok = nullptr;
    QLineEdit* m_brojDok = nullptr;
    QLineEdit* m_vrstaNaloga = nullptr;
    RobCodeChoice* m_magacin = nullptr;
    RobCodeChoice* m_partnerUlaz = nullptr;
    RobCodeChoice* m_partnerIzlaz = nullptr;
    QCheckBox* m_datumNaloga = nullptr;
    QCheckBox* m_sortDtLast = nullptr;
    QCheckBox* m_rucRabat = nullptr;
    QCheckBox* m_dtLastColumn = nullptr;
    QPushButton* m_show = nullptr;
    QWidget* m_params = nullptr;
    ZuvReportParametersToggle* m_paramsToggle = nullptr;
    QToolButton* m_extraToggle = nullptr;
    QWidget* m_extra = nullptr;
    QList<QWidget*> m_optionFields;
    bool m_optionsWide = false;
    QLabel* m_article = nullptr;
    QPushButton* m_search = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_context = nullptr;
    QLabel* m_message = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    RobOutputFooter* m_outputs = nullptr;
    FinReportFooter* m_footer = nullptr;
    QToolButton* m_back = nullptr;
    ZuvReportPresentation* m_presentation = nullptr;
    std::shared_ptr<int> m_resultToken; // a new one per shown result
    QList<RobKarticaRow> m_rows;
    // The table's filter, the last text searched, and the selected row among the shown ones (-1
    // for none); the shown rows as indices into m_rows.
    QString m_filter;
    QString m_lastSearch;
    int m_selected = -1;
    QList<int> m_displayed;
    QString m_rememberedMagacin, m_rememberedUlaz, m_rememberedIzlaz;
    // Of the article whose code the field holds (found for that code, else empty).
    QString m_naziv, m_jm, m_articleOf;
    QString m_shownContext;
    bool m_loading = true;
    bool m_shown = false;
    bool m_windowSized = false;
};

} // namespace zuv
