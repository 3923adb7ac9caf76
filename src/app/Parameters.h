#pragma once
#include <QString>

namespace vt {

// The loaded business and workstation parameters.
struct Parameters {
    QString 店铺编号 = QStringLiteral("0001");
    QString 店铺名称;
    int Pagesize = 100;
};

} // namespace vt
