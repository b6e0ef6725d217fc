#pragma once

#include "app/session/app_session.h"

#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace zuv {

// One stored choice of the report pages' presentation, shared by every page of the process that
// uses the same key: true is the table, false the PDF.
class ZuvReportPresentationChoice : public QObject
{
    Q_OBJECT

public:
    bool value() const { return m_value; }
    void setValue(bool value);

signals:
    void changed(bool value);

private:
    bool m_value = true;
};

// The operator's choice between the tabular and the PDF presentation of report pages, stored per
// server registration, user and operator; the table when nothing is stored.
class ZuvReportPresentationPreferences
{
public:
    // "zuv.reports.tabular.v1." and the base64url text (with "=" padding) of the compact JSON
    // array [server registration (else the central server URL), user id, operator id].
    static QString key(const AppSession& session);
    // The process-wide notifier of the session's key.
    static ZuvReportPresentationChoice* listenable(const AppSession& session);
    // The stored choice; a save that started meanwhile wins.
    static QCoro::Task<bool> load(AppSession session);
    // AppError("Podešavanje nije sačuvano.") when the store did not write it.
    static QCoro::Task<void> save(AppSession session, bool tabular);
};

// "Period: " and both dates as dd.mm.yyyy (empty for none).
QString zuvReportPeriod(const QVariant& from, const QVariant& to);

// What the parts of a report page's body ask of its presentation: is the table shown, does a
// footer inside offer "PDF prikaz", and what that button does (none: disabled).
class ZuvReportResultScope : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvReportResultScope(QWidget* parent = nullptr);

    bool tabular() const { return m_tabular; }
    bool showPdf() const { return m_showPdf; }
    const std::function<void()>& onPdf() const { return m_onPdf; }
    // Tells the dependants when tabular or showPdf differs or onPdf comes or goes.
    void set(bool tabular, bool showPdf, std::function<void()> onPdf);

    // The nearest scope's tabular; true outside any scope.
    static bool visible(const QWidget* widget);
    static ZuvReportResultScope* maybeOf(const QWidget* widget);
    // True inside a scope on a desktop platform: direct print and PDF buttons give way to the
    // presentation's own PDF action.
    static bool desktopOutput(const QWidget* widget);

signals:
    void changed();

private:
    bool m_tabular = true;
    bool m_showPdf = false;
    std::function<void()> m_onPdf;
};

// The holder of a report page's result table: the table while the table is shown, else the
// centred "Izabran je PDF prikaz izveštaja.".
class ZuvReportResult : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvReportResult(QWidget* child, QWidget* parent = nullptr);
    bool showsChild() const;
    QLabel* pdfNote() const { return m_note; }

protected:
    bool event(QEvent* event) override;

private:
    void follow();

    QStackedLayout* m_stack = nullptr;
    QWidget* m_child = nullptr;
    QLabel* m_note = nullptr;
    QPointer<ZuvReportResultScope> m_scope;
};

// A page's direct print or PDF button: gone in desktop output, where the presentation offers the
// PDF itself.
class ZuvReportDirectOutputAction : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvReportDirectOutputAction(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    bool event(QEvent* event) override;

private:
    QWidget* m_child = nullptr;
};

// The coloured surface of a table part: "header", "footer", "background" or "selection" (rows
// and single cells, selected or not, focused or not).
class ZuvReportSurface : public QFrame
{
    Q_OBJECT

public:
    ZuvReportSurface(QString role, QWidget* child, QWidget* focusNode = nullptr, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setClearWhenIdle(bool clear);
    // The colour role in use now, and whether the box is transparent.
    QString colourRole() const;
    bool transparent() const;
    void restyle();

private:
    QString m_role;
    QPointer<QWidget> m_focusNode;
    bool m_selected = false;
    bool m_clearWhenIdle = false;
};

// The shared footer of report pages: the page's actions at the left (without its direct output
// actions in desktop output), "PDF prikaz" when the nearest scope offers it, "Izlaz" at the right;
// in a row from 680 pixels on, else stacked.
class ZuvFlowLayout;

class FinReportFooter : public QWidget
{
    Q_OBJECT

public:
    FinReportFooter(QList<QWidget*> actions, std::function<void()> exit, QWidget* parent = nullptr);
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* exitButton() const { return m_exit; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QList<QWidget*> m_actions;
    ZuvFlowLayout* m_actionRun = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_exit = nullptr;
    QPointer<ZuvReportResultScope> m_scope;
};

// What a report page hands its presentation at every change of its state.
struct ZuvReportPresentationInputs
{
    AppSession reportSession;
    QString reportTitle;
    QString period;
    // The page's current result; a new result is another object (compared by identity).
    const void* result = nullptr;
    bool hasResult = false;
    bool loading = false;
    std::function<QCoro::Task<QByteArray>()> buildPdf;
    bool pdfInFooter = false;
};

// The whole view of a finance or goods report page: the toolbar with "Tabelarni prikaz" and the PDF
// action, the error line, the title and period line, and the page's body inside its result scope.
// With the PDF presentation chosen, every new result opens its PDF once by itself. Esc anywhere in
// it asks the enclosing page or dialog to close.
class ZuvReportPresentation : public QWidget
{
    Q_OBJECT

public:
    // content: the page's tabular body; footerAction (optional): an extra footer action, with which
    // the presentation builds the footer itself.
    ZuvReportPresentation(ZuvReportPresentationInputs inputs, QWidget* content, QWidget* footerAction = nullptr,
                          QWidget* parent = nullptr);

    void setInputs(ZuvReportPresentationInputs inputs);

    QCheckBox* tabularBox() const { return m_tabular; }
    QPushButton* pdfAction() const { return m_pdf; }
    QString errorText() const;
    QString titleLine() const;
    ZuvReportResultScope* scope() const { return m_scope; }
    FinReportFooter* footer() const { return m_footer; }
    bool isLoaded() const { return m_loaded; }
    bool isPresenting() const { return m_presenting; }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> present(bool explicitly);
    QCoro::Task<void> choose(bool tabular);
    void refresh();
    void listen();
    bool pdfEnabled() const;
    bool stored() const;
    void requestClose();

    ZuvReportPresentationInputs m_inputs;
    QString m_resultPeriod;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_presenting = false;
    QString m_error;
    int m_loadGeneration = 0;
    const void* m_lastPresented = nullptr;
    bool m_presentedOnce = false;
    QMetaObject::Connection m_listening;

    QCheckBox* m_tabular = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_pdf = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_titleLine = nullptr;
    ZuvReportResultScope* m_scope = nullptr;
    ZuvReportResultScope* m_footerScope = nullptr;
    FinReportFooter* m_footer = nullptr;
};

} // namespace zuv
