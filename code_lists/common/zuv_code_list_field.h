#pragma once

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zuv {

struct ZuvCodeListFieldOptions
{
    QString accountCode;
    bool enabled = true;
    // Replaces the built-in check: answers whether the typed text is accepted; nothing is written back.
    std::function<QCoro::Task<bool>(QString text)> onCheck;
    // Together they give the built-in check through ZuvSifarnik::resolve.
    std::optional<SifarnikRepository> repository;
    QString table;
};

// Shows a short message at the bottom of the screen (dialog or window) that holds the context.
void zuvShowTransientMessage(QWidget* context, const QString& text);

// A code field: an outlined line with its label and a search button ("Izbor iz šifarnika (F2)").
class ZuvCodeListField : public QWidget
{
    Q_OBJECT

public:
    ZuvCodeListField(const QString& label, std::function<void()> pick, ZuvCodeListFieldOptions options,
                     QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    QLabel* label() const { return m_label; }
    QString text() const;
    void setText(const QString& text);
    void setFieldEnabled(bool enabled);
    void setOnCheck(std::function<QCoro::Task<bool>(QString text)> onCheck) { m_options.onCheck = std::move(onCheck); }

    // The check of Enter: resolved code written back, then the focus moves on, or the picker opens.
    QCoro::Task<void> check();
    // A check of Enter waits for its look-up: the focus, the message or the picker are still to come.
    bool checking() const { return m_checks > 0; }
    // The check of leaving a typed code by Tab or a click: an accepted code is taken as on Enter;
    // one that is not is said, and the text stays for the user to mend.
    QCoro::Task<void> checkOnLeave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Checks the typed text and writes an accepted code back: whether it passed, none when the
    // check failed (said as a message) or the text changed meanwhile.
    QCoro::Task<std::optional<bool>> settleTyped();

    std::function<void()> m_pick;
    ZuvCodeListFieldOptions m_options;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    // The text last set or accepted; leaving the field with another text checks it.
    QString m_accepted;
    int m_checks = 0;
};

struct ZuvDictionarySelectorOptions
{
    AppSession session;
    QString table;
    QString label;
    QString value;
    std::function<void(const QString& code)> onChanged;
    bool enabled = true;
    std::optional<QSet<QString>> allowedCodes;
    QString accountCode;
};

// The self-contained code field of report parameters and detail forms: it owns its text, checks a
// typed code on Enter, opens the picker on F2, on its button or when a typed code is not accepted,
// and hands every accepted code to onChanged.
class ZuvDictionarySelector : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvDictionarySelector(ZuvDictionarySelectorOptions options, QWidget* parent = nullptr);

    // The caller's rebuild: a value other than the previous one replaces the field text.
    void update(ZuvDictionarySelectorOptions options);

    ZuvCodeListField* field() const { return m_field; }
    bool choosing() const { return m_choosing; }

    QCoro::Task<bool> checkText(QString text);
    QCoro::Task<void> choose();

private:
    ZuvDictionarySelectorOptions m_options;
    ZuvCodeListField* m_field = nullptr;
    bool m_choosing = false;
};

} // namespace zuv
