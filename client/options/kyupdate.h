#pragma once

#include "common/options/kyupdateserver.h"

#include <QDialog>
#include <QPointer>

#include "common/options/kygetver.h"
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QProgressBar;

// One version check: the query runs on a KYGetVer worker; the answer is
// judged against the client's version and the update policy. A silent check
// (after start-up) asks the operator only as the policy says and is never
// shown itself; an interactive check (the Update action) shows this dialog.
// Either way exactly one sigUpdateTessiv(agreed, version) comes out.
class KYUpdate : public QDialog
{
    Q_OBJECT

public:
    KYUpdate(int currentVersion, int updatePolicy, QWidget *parent, const KYUpdateServer &server = KYUpdateServer());
    ~KYUpdate() override;

    // Starts the query (nothing is sent before).
    void startCheck(bool interactive);

    // The form.
    QGridLayout *gridLayout;
    QLabel *labelStatus;
    QProgressBar *progressBar;
    QDialogButtonBox *buttonBox;

    int version() const { return m_version; }
    bool answered() const { return !getVer; }

signals:
    void sigUpdateTessiv(bool res, int ver = 0);

public slots:
    void slotGetVer(bool ok, int newVersion, int releaseKind);
    void slotAccepted();
    void slotRejected();

protected:
    void changeEvent(QEvent *event) override;

private:
    void fixSize(int width, int height, int ruWidth, int ruHeight);
    QString retrievingText() const;

    QWidget *parentWidget;
    int m_version;
    int updatePolicy;
    bool interactive = false;
    // Cleared by the answer; a worker freed at program end clears it too.
    QPointer<KYGetVer> getVer;
    bool m_russian = false;
};
