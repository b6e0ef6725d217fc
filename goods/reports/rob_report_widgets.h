#pragma once

// Small pieces the goods report screens share.

#include "platform/app_error.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

namespace zuv {

// A control with its label above it, `width` wide.
inline QWidget* robLabelled(const QString& label, QWidget* control, int width, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new QLabel(label, box));
    column->addWidget(control);
    box->setFixedWidth(width);
    return box;
}

// The text a failure shows in a page's message line.
inline QString robFailureMessage(const std::exception& e)
{
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromUtf8(e.what());
}

} // namespace zuv
