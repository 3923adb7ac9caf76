#pragma once
#include "app/TfrmDictionaryBase.h"

// The storage places (货位类型), offered by the goods editor.
class TfrmPosClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmPosClass(vt::TDM &dm, QWidget *parent = nullptr);
};
