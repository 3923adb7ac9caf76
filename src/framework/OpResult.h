#pragma once
#include <QString>
#include <utility>

namespace vt {

// Outcome of one operation for the window that called it: on refusal, the exact message
// to show and the field to focus (empty when no field is to blame).
struct OpResult {
    bool ok = true;
    QString message;
    QString field;

    static OpResult success(QString m = {}) {
        OpResult r;
        r.message = std::move(m);
        return r;
    }
    static OpResult fail(QString m, QString f = {}) {
        OpResult r;
        r.ok = false;
        r.message = std::move(m);
        r.field = std::move(f);
        return r;
    }
    explicit operator bool() const { return ok; }
};

} // namespace vt
