#pragma once
#include "app/TfrmDictionaryBase.h"

// The identity-document types (证件类型), offered by the member editor.
class TfrmPaperClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmPaperClass(vt::TDM &dm, QWidget *parent = nullptr);
};
