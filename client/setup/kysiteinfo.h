#pragma once

#include "client/setup/kysitedetails.h"

#include <QDialog>

struct siteInfo;

namespace Ui {
class KYSiteInfo;
}

// "Site Settings": a site's identity as read-only values and its address,
// port and login as fields. Opened when a site without a login is to be
// shown, so that the operator enters one. The caller fills it, runs it and
// writes the fields back after an acceptance; the dialog keeps no record.
class KYSiteInfo : public QDialog
{
    Q_OBJECT

public:
    explicit KYSiteInfo(QWidget *parent = nullptr);
    ~KYSiteInfo() override;

    void setSiteInfo(const siteInfo *site);
    void getSiteInfo(siteInfo *site) const;

public slots:
    // Refused, with the dialog left open, while a field does not fit the record.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::KYSiteInfo *ui;
    KYSiteDetails m_details;
};
