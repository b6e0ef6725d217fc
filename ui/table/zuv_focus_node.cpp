/*
 * Answers whether the keyboard focus lies in one attached widget, re-checking on each
 * application-wide focus change and emitting focusChanged only when the answer flips.
 */
#include "ui/table/zuv_focus_node.h"

#include <QApplication>
#include <QWidget>

namespace zuv {

ZuvFocusNode::ZuvFocusNode(QString label, QObject* parent)
    : QObject(parent)
    , m_label(std::move(label))
{
    connect(qApp, &QApplication::focusChanged, this, [this] { followFocus(); });
}

ZuvFocusNode::~ZuvFocusNode()
{
    disconnect(qApp, nullptr, this, nullptr);
}

bool ZuvFocusNode::hasFocus() const
{
    QWidget* focused = QApplication::focusWidget();
    return m_target && focused && (focused == m_target || m_target->isAncestorOf(focused));
}

void ZuvFocusNode::requestFocus()
{
    if (!m_target) {
        m_pendingRequest = true;
        return;
    }
    m_pendingRequest = false;
    m_target->setFocus(Qt::OtherFocusReason);
}

void ZuvFocusNode::attach(QWidget* target)
{
    if (m_target == target)
        return;
    m_target = target;
    if (m_target && m_pendingRequest)
        requestFocus();
    // The application's focus may not change when the target does, so the answer is checked again
    // here.
    followFocus();
}

void ZuvFocusNode::detach(QWidget* target)
{
    // An element that has already been replaced cannot detach its successor.
    if (m_target != target)
        return;
    m_target = nullptr;
    followFocus();
}

void ZuvFocusNode::followFocus()
{
    const bool now = hasFocus();
    if (now == m_hadFocus)
        return;
    m_hadFocus = now;
    emit focusChanged(now);
}

} // namespace zuv
