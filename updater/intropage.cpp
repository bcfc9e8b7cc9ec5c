/*
 * Shows the offered version, or that there is none, and lets the user go on only in the first
 * case. The hidden nextBox is a mandatory field, so Next stays off until slotNextOk checks it.
 */
#include "updater/intropage.h"

#include "platform/log/tracelog.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

IntroPage::IntroPage(const QString &version, QWidget *parent)
    : QWizardPage(parent), label(new QLabel), nextBox(new QCheckBox)
{
    setTitle(tr("Introduction"));
    label->setObjectName(QStringLiteral("introLabel"));
    nextBox->hide();
    if (!version.isEmpty()) {
        label->setText(tr("Welcome to the Tessiv Pro version %1 Update Wizard.").arg(version));
        // Deferred because a mandatory field counts as filled only when it differs from its
        // recorded starting value, which must be the unchecked one.
        QTimer::singleShot(0, this, &IntroPage::slotNextOk);
        KY_LOG << "Offered version:" << version;
    } else {
        label->setText(QStringLiteral("<h4>") + tr("No updates available") + QStringLiteral("!</h4>"));
        KY_LOG << "No updates available";
    }
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout;
    layout->addWidget(label);
    layout->addWidget(nextBox);
    setLayout(layout);
    registerField(QStringLiteral("nextVersion*"), nextBox);
}

void IntroPage::slotNextOk()
{
    nextBox->setChecked(true);
}
