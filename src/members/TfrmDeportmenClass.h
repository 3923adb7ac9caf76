/*
 * Declares the member department dictionary window (会员部门类型).
 */
#pragma once
#include "app/TfrmDictionaryBase.h"

// The member departments (会员部门类型).
class TfrmDeportmenClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmDeportmenClass(vt::TDM &dm, QWidget *parent = nullptr);
};
