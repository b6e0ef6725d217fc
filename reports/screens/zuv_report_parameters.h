#pragma once

#include "reports/screens/zuv_parameter_lookup.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;

class ZuvDialogSurface;
class ZuvParameterChoiceField;

// Proportions and density of a parameters form.
struct ZuvParameterLayout
{
    int labelFlex = 3;
    int inputFlex = 2;
    bool focusAcceptFirst = false;
    int maxWidth = 460;
    bool showTitle = true;
    bool compact = false;
    // Above 0 the fields scroll in a gutter this wide at the right, its thumb thumbWidth across;
    // 0 gives a plain scroll bar.
    int gutterWidth = 0;
    int thumbWidth = 12;
};

// A code field the caller resolves itself: `find` turns typed text into a code without a picker
// (none: no match), `pick` opens the caller's own picker on the text (none: closed without a choice).
struct ZuvParameterCodeHooks
{
    std::function<QCoro::Task<std::optional<QString>>(QString text)> find;
    std::function<QCoro::Task<std::optional<QString>>(QString text)> pick;
};

struct ZuvReportParametersOptions
{
    // Recomputes fields while the user types: (values, changed field or none) → field name → patch.
    std::function<QCoro::Task<QVariantMap>(QVariantMap values, std::optional<QString> changed)> resolve;
    QSet<QString> resolveOn;
    // Drawn without a frame and the outer margin.
    bool embedded = false;
    ZuvParameterLayout layout;
    // Gets the answer (none for a cancel) instead of the form closing its dialog.
    std::function<void(std::optional<QVariantMap>)> onSubmit;
    // Field name → the caller's own look-up of that code field.
    QHash<QString, ZuvParameterCodeHooks> codeHooks;
};

// The keyboard-driven form of a "parameters" question: one row per field (text, number, date, yes/no,
// a choice or a code looked up with F2), every value checked with its message under the field, and
// the answer of every field's value. Enter goes to the next field once the one left is valid,
// Ctrl+Enter accepts, Esc cancels.
class ZuvReportParameters : public QFrame
{
    Q_OBJECT

public:
    ZuvReportParameters(QVariantMap question, ZuvDesktopSession session, ZuvReportParametersOptions options = {},
                        QWidget* parent = nullptr);
    ~ZuvReportParameters() override;

    // The widgets of a field, for the keyboard and for tests.
    QWidget* input(const QString& name) const;
    QString message(const QString& name) const;
    QString text(const QString& name) const;
    QPushButton* acceptButton() const { return m_accept; }
    QString lookupFailure() const;
    QString resolveFailure() const;

    // The message of a value by the form's rules, or none.
    std::optional<QString> validate(const QVariantMap& definition, const QString& text) const;
    // The answer: every field's name to its value.
    QVariantMap values() const;

    // Accept (all checks first) and cancel, as the keys do.
    QCoro::Task<void> accept();
    void cancel();

    // The list behind a code field (exact: the code itself).
    QCoro::Task<ZuvLookupPage> readLookup(QVariantMap definition, QString search, bool exact = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Field
    {
        QVariantMap def;
        QString name;
        QString type;
        QString text;
        bool checked = false;
        QWidget* row = nullptr;
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
        QCheckBox* check = nullptr;
        ZuvParameterChoiceField* choice = nullptr;
        QToolButton* button = nullptr;
        QLabel* message = nullptr;
        bool readonly() const;
    };

    void build();
    QWidget* buildField(Field& f);
    ZuvParameterChoiceField* makeChoice(Field& f, QWidget* parent);
    void replaceChoice(Field& f);
    Field* field(const QString& name);
    const Field* field(const QString& name) const;
    QVariantMap resolverValues() const;
    QList<QWidget*> focusOrder() const;
    QWidget* focusWidget(const Field& f) const;
    void focusInitial();
    void move(QWidget* from, int step);
    QCoro::Task<void> advance(QString name, bool check);
    QCoro::Task<bool> leaveCheck(QString name);
    QCoro::Task<bool> checkLookup(QString name, bool force);
    QCoro::Task<bool> pick(QString name);
    QCoro::Task<void> pickAndAdvance(QString name);
    QCoro::Task<void> openingResolve();
    QCoro::Task<void> calendarAndAdvance(QString name);
    QCoro::Task<void> leaveAndMove(QString name, int step);
    QCoro::Task<bool> calendar(QString name);
    QCoro::Task<void> resolve(std::optional<QString> changed);
    QCoro::Task<void> waitPendingResolve();
    void userChanged(Field& f, const QString& text);
    void setSourceValue(const QString& name, const QString& code);
    void setText(Field& f, const QString& text);
    std::optional<QString> accountFor(const Field& f) const;
    QString code(const Field& f, const QString& text) const;
    void refresh();
    void submit(std::optional<QVariantMap> answer);
    Field* fieldOf(QObject* widget);

    QVariantMap m_question;
    ZuvDesktopSession m_session;
    ZuvReportParametersOptions m_options;
    std::vector<Field> m_fields;
    QSet<QString> m_edited;
    bool m_checking = false;
    bool m_resolving = false;
    bool m_interacted = false;
    bool m_submitted = false;
    int m_resolveCounter = 0;
    QString m_resolveFailure;
    QString m_lookupFailure;
    QLabel* m_lookupFailureLabel = nullptr;
    QLabel* m_resolveFailureLabel = nullptr;
    ZuvBusyIndicator* m_resolveBusy = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
    std::optional<QList<ZuvLookupRow>> m_goodsKinds;
    std::optional<QList<ZuvLookupRow>> m_financeKinds;
    QHash<QString, QList<ZuvLookupRow>> m_orders;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Shows the form as a dialog over `context`: the answer, or none when the user cancelled.
QCoro::Task<std::optional<QVariantMap>> showZuvReportParameters(QWidget* context, QVariantMap question, ZuvDesktopSession session,
                                                                ZuvReportParametersOptions options = {});

// A date typed as dd.mm.yyyy (an optional final point) that exists in the calendar; none otherwise.
std::optional<QDate> zuvParameterDate(const QString& text);

} // namespace zuv
