#pragma once
#include "app/TfrmDictionaryBase.h"

// The types of daily income and expenses (日常收支类型).
class TfrmInAndOutClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmInAndOutClass(vt::TDM &dm, QWidget *parent = nullptr);
};
