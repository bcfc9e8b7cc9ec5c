// A test program whose functions each run a modal window that no test
// answers: the unexpected-modal watch linked into every test program must
// fail them, naming the window.
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

class UnexpectedModalProbe : public QObject
{
    Q_OBJECT

private slots:
    void messageBox()
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Probe title"), QStringLiteral("Nobody answers this"));
        box.exec();
    }

    void dialog()
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Probe dialog"));
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("A label of the dialog"), &dialog));
        dialog.exec();
    }
};

QTEST_MAIN(UnexpectedModalProbe)
#include "unexpectedmodalprobe.moc"
