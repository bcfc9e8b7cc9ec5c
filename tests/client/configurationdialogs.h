#pragma once

#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kyexportconf.h"
#include "client/options/kyimportconf.h"
#include "client/options/kyimportpw.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <functional>

// An entry of the Setup menu, chosen as an operator does: the menu opened
// from the menu bar, the entry clicked.
inline void chooseFromSetupMenu(MainWindow &window, QAction *action)
{
    QMenuBar *bar = window.menuBar();
    QMenu *menu = window.ui->menuSetup;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    const QRect entry = menu->actionGeometry(action);
    QVERIFY(!entry.isEmpty());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, entry.center());
}

// Answers the dialogs of an export into `folder` and of the import of that
// export, both under `password`, ending with the import's "Restart".
inline std::function<void(QDialog *)> configurationDialogAnswers(const QString &folder, const QString &password)
{
    return [folder, password](QDialog *dialog) {
        if (auto *exportDialog = qobject_cast<KYExportConf *>(dialog)) {
            exportDialog->editSavedir->setText(folder);
            exportDialog->editPassword->setText(password);
            exportDialog->editRePassword->setText(password);
            QTest::mouseClick(exportDialog->btnOk, Qt::LeftButton);
        } else if (auto *chooser = qobject_cast<QFileDialog *>(dialog)) {
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Import Folder"));
            chooser->setDirectory(folder + QStringLiteral("/tessivexport"));
            QMetaObject::invokeMethod(chooser, "accept");
        } else if (auto *passwordDialog = qobject_cast<KYImportPW *>(dialog)) {
            QTest::keyClicks(passwordDialog->editPassword, password);
            QTest::mouseClick(passwordDialog->btnOk, Qt::LeftButton);
        } else if (auto *import = qobject_cast<KYImportConf *>(dialog)) {
            QTest::mouseClick(import->PB_restart, Qt::LeftButton);
        }
    };
}
