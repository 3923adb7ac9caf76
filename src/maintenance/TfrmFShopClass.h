/*
 * Declares the shop dictionary form as a subclass of the shared dictionary base.
 */
#pragma once
#include "app/TfrmDictionaryBase.h"

// The chain's shops ("连锁店信息").
class TfrmFShopClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmFShopClass(vt::TDM &dm, QWidget *parent = nullptr);
};
