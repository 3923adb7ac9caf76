#pragma once
#include <QProgressDialog>

// The small progress window of the maintenance commands ("进程......", 0 to 10000).
class TfrmProgress : public QProgressDialog {
    Q_OBJECT
public:
    TfrmProgress(const QString &text, QWidget *parent = nullptr);
    // Shows `value` of 10000 at once, before the work that follows blocks the event loop.
    void step(int value);
    void finish() { step(maximum()); }
};
