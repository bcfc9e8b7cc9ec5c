/*
 * Builds a page with two check boxes and registers both as wizard fields, so that the choices can
 * be read by name.
 */
#include "updater/completepage.h"

#include <QCheckBox>
#include <QVBoxLayout>

CompletePage::CompletePage(const QString &version, QWidget *parent)
    : QWizardPage(parent), launchBox(new QCheckBox), readmeBox(new QCheckBox)
{
    setTitle(tr("Completion"));
    setSubTitle(tr("Complete update Tessiv Pro."));
    launchBox->setText(tr("&Launch Tessiv Pro %1").arg(version));
    launchBox->setChecked(true);
    readmeBox->setText(tr("&Open Readme"));
    readmeBox->setChecked(false);
    auto *layout = new QVBoxLayout;
    layout->addWidget(launchBox);
    layout->addWidget(readmeBox);
    // setLayout also makes the page the parent, and so the owner, of both boxes.
    setLayout(layout);
    registerField(QStringLiteral("launch"), launchBox);
    registerField(QStringLiteral("openReadme"), readmeBox);
}
