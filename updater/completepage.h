#pragma once

#include <QWizardPage>

class QCheckBox;

// The wizard's last page: start the new client, open the read-me.
class CompletePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit CompletePage(const QString &version, QWidget *parent = nullptr);

private:
    QCheckBox *launchBox;
    QCheckBox *readmeBox;
};
