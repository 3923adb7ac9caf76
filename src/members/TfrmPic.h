#pragma once
#include <QDialog>
#include <QImage>

class QLabel;

// "照片信息": shows a picture at its actual size (scrolled when larger than the screen).
class TfrmPic : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPic(const QImage &image, QWidget *parent = nullptr);
    QLabel *pictureLabel() const { return m_picture; }

private:
    QLabel *m_picture;
};
