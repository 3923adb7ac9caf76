/*
 * Reads the queryable fields once, then switches between the single- and multi-condition dialogs
 * over that same list until one is accepted or closed in another way.
 */
#include "TfrmQueryDialog.h"
#include "TfrmFind_Multi.h"
#include "TfrmFind_Single.h"
#include "framework/widgets/Messages.h"

namespace vt {

std::optional<QueryDialogResult> QueryDialog(QWidget *parent, const Database &db, const QueryDialogOptions &options)
{
    QList<QueryField> fields;
    try {
        fields = queryFields(db, options.source, options.isStatement, options.excludedFields);
    } catch (const DbError &e) {
        ui::showError(parent, e.message());
        return std::nullopt;
    }
    // Each switch builds a new dialog of the other kind. Any exec() code other than Accepted or
    // kQueryDialogSwitch, such as Rejected, returns nothing.
    bool single = options.single;
    for (;;) {
        int code = 0;
        QueryDialogResult result;
        if (single) {
            TfrmFind_Single d(db, options, fields, parent);
            code = d.exec();
            result = d.queryResult();
        } else {
            TfrmFind_Multi d(db, options, fields, parent);
            code = d.exec();
            result = d.queryResult();
        }
        if (code == QDialog::Accepted)
            return result;
        if (code != kQueryDialogSwitch)
            return std::nullopt;
        single = !single;
    }
}

} // namespace vt
