#pragma once
#include "app/TfrmDictionaryBase.h"

// The origins (产地类型), offered by the goods editor.
class TfrmAreaClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmAreaClass(vt::TDM &dm, QWidget *parent = nullptr);
};
