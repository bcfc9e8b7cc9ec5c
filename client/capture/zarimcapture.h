#pragma once

#include <QDialog>

class QImage;
namespace Ui {
class ZarimCapture;
}

// The preview of a captured video window, with a memo line and buttons that
// save the picture to a file or print it. The callers fix its size to the
// picture's plus the margins and run it modally.
class ZarimCapture : public QDialog
{
    Q_OBJECT

public:
    explicit ZarimCapture(QWidget *parent = nullptr);
    ~ZarimCapture() override;

    // Takes ownership of the picture.
    void init(QImage *picture, int width, int height);
    const QImage *picture() const { return image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void save();
    void print();

private:
    // "Memo : " and the memo line's text, or empty.
    QString memoLine() const;

    QImage *image = nullptr;
    Ui::ZarimCapture *ui;
};
