#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace zuv {

// A handle on a screen element's keyboard focus that the element's owner keeps and releases: it
// moves the focus to the element and tells when the element (or anything inside it, such as a
// grid's cell editor) gains or loses the focus. The element attaches itself; a node serves one
// element at a time, and a focus asked for before the element attached is given when it does.
class ZuvFocusNode : public QObject
{
    Q_OBJECT
public:
    explicit ZuvFocusNode(QString label = {}, QObject* parent = nullptr);
    ~ZuvFocusNode() override;

    QString label() const { return m_label; }
    QWidget* target() const { return m_target; }
    bool hasFocus() const;
    void requestFocus();

    // By the element that carries this focus.
    void attach(QWidget* target);
    void detach(QWidget* target);

signals:
    void focusChanged(bool hasFocus);

private:
    void followFocus();

    QString m_label;
    QPointer<QWidget> m_target;
    bool m_hadFocus = false;
    bool m_pendingRequest = false;
};

} // namespace zuv
