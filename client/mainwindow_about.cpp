// The Help menu's About box.
#include "client/kyabout.h"
#include "client/mainwindow.h"

void MainWindow::helpAbout()
{
    KYAbout about(QStringLiteral("Dravik Lumoran Tessiv Pro"), QStringLiteral("Dravik, Inc."), this);
    about.exec();
}
