#pragma once

// ZaradeHomePage: the payroll module's page until the module exists; registered with the module
// selector as "Z".

#include <QWidget>

namespace zuv {

class ZaradeHomePage : public QWidget
{
    Q_OBJECT
public:
    explicit ZaradeHomePage(QWidget* parent = nullptr);
};

} // namespace zuv
