#pragma once

#include "client/setup/kysitedetails.h"

#include <QDialog>

struct siteInfo;

namespace Ui {
class KYSiteEdit;
}

// "Site Edit": the site information dialog with a New Name field, guarded by
// the name character rule. The caller refuses a name another site has.
class KYSiteEdit : public QDialog
{
    Q_OBJECT

public:
    explicit KYSiteEdit(QWidget *parent = nullptr);
    ~KYSiteEdit() override;

    void setSiteInfo(const siteInfo *site);
    void getSiteInfo(siteInfo *site) const;
    QString getNewName() const;

public slots:
    // Refused, with the dialog left open, while a field does not fit the record.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void slotFinishedSiteName();

private:
    Ui::KYSiteEdit *ui;
    KYSiteDetails m_details;
};
