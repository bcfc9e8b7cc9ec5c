#pragma once

#include <QWizardPage>

class QCheckBox;
class QLabel;

// The wizard's first page: which release is offered, or that none is.
class IntroPage : public QWizardPage
{
    Q_OBJECT

public:
    // version: the display version, empty when no update is offered.
    explicit IntroPage(const QString &version, QWidget *parent = nullptr);

private slots:
    void slotNextOk();

private:
    QLabel *label;
    QCheckBox *nextBox; // never shown: checked, it lets Next on
};
