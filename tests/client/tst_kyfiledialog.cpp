// The save dialog every command that writes a local file uses: a name typed
// without a suffix gets the one of the filter chosen when the dialog closes,
// a name with a suffix of its own is kept, and replacing a file is asked
// about under the name that will be written.
#include "client/shell/kyfiledialog.h"
#include "tests/support/dialogactions.h"
#include "tests/support/modalexpectation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <functional>

namespace {

// The ";;" parts one filter from the next. The first one is what the dialog starts on when the
// caller names no other, so a bare "saved1" here becomes "saved1.jpg".
const QString kCaptureFilters = QStringLiteral("JPEG (*.jpg);;PNG (*.png);;BMP (*.bmp)");
const QString kBackupFilters = QStringLiteral("DVR files (*.qbv);;Executable files (*.exe)");

// Answers the modal windows that show while it lives: the file dialog with
// `answer`, a message box (the question before replacing a file) with Yes,
// keeping its text.
class Operator
{
public:
    // Must be built before the call that opens the dialog: getSaveFileName blocks until the dialog
    // closes, and only this timer, served by the dialog's own event loop, can act in the meantime.
    explicit Operator(std::function<void(QFileDialog *)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        // The connection ends with m_timer, which is a member, so the lambda does not run after
        // this object is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // While the replace question is up, it is the active modal widget in front of the
            // still open file dialog, so a later tick finds it here.
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                // Read before the click, which closes the box.
                questions << box->text();
                box->button(QMessageBox::Yes)->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(modal); files && files != m_answered) {
                // Marked before the queued answer runs, or the next tick, 10 ms later, could
                // answer the same dialog a second time.
                m_answered = files;
                // Copied now because the tests look at the list after the dialog has closed.
                filters = files->nameFilters();
                // Out of this handler: a box the answer raises is answered by it.
                QMetaObject::invokeMethod(files, [this, files] { m_answer(files); }, Qt::QueuedConnection);
            }
        });
        m_timer.start();
    }

    QStringList filters;
    // In the order the boxes came up; empty means nothing was asked.
    QStringList questions;

private:
    ModalExpectation m_expectation;
    QTimer m_timer;
    // Becomes null when the dialog is destroyed, so a later dialog at the same address still
    // counts as unanswered.
    QPointer<QFileDialog> m_answered;
    std::function<void(QFileDialog *)> m_answer;
};

} // namespace

class TestKYFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void filterSuffix_data();
    void filterSuffix();
    void typedNames_data();
    void typedNames();
    void replacingIsAskedUnderTheWrittenName();
    void cancelChoosesNothing();
};

// The first pattern decides, and only a literal suffix counts: one holding a wildcard gives an
// empty string, which means that nothing is appended.
void TestKYFileDialog::filterSuffix_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("layout") << "Layout File (*.lay)" << "lay";
    QTest::newRow("several patterns: the first") << "JPEG (*.jpg *.jpeg)" << "jpg";
    QTest::newRow("patterns alone") << "*.xls" << "xls";
    QTest::newRow("any file") << "All Files (*.*)" << "";
    QTest::newRow("any name") << "Everything (*)" << "";
    QTest::newRow("a wildcard in the suffix") << "Parts (*.r[0-9][0-9])" << "";
    QTest::newRow("no pattern") << "Layout File" << "";
}

void TestKYFileDialog::filterSuffix()
{
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QCOMPARE(KYFileDialog::filterSuffix(filter), suffix);
}

// An empty shownFirst leaves the dialog on its first filter, and an empty chosenFilter leaves the
// filter as it was shown.
void TestKYFileDialog::typedNames_data()
{
    QTest::addColumn<QString>("filters");
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("chosenFilter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("layout without suffix") << "Layout File (*.lay)" << "" << "" << "my" << "my.lay";
    QTest::newRow("layout with its suffix") << "Layout File (*.lay)" << "" << "" << "my.lay" << "my.lay";
    // The name's own suffix wins even though no filter offers "v2".
    QTest::newRow("another suffix is kept") << "Layout File (*.lay)" << "" << "" << "my.v2" << "my.v2";
    QTest::newRow("first of several filters") << kCaptureFilters << "" << "" << "saved1" << "saved1.jpg";
    QTest::newRow("filter chosen in the dialog") << kCaptureFilters << "" << "BMP (*.bmp)" << "saved1"
                                                 << "saved1.bmp";
    QTest::newRow("filter shown first") << kBackupFilters << "Executable files (*.exe)" << "" << "dl1"
                                        << "dl1.exe";
    // Opens on "exe" and closes on "qbv": the filter at closing time counts, not the preselected
    // one, so "dl1" becomes "dl1.qbv".
    QTest::newRow("filter changed back") << kBackupFilters << "Executable files (*.exe)" << "DVR files (*.qbv)"
                                         << "dl1" << "dl1.qbv";
    QTest::newRow("any file adds nothing") << "Backup File (*.qbv);;All Files (*.*)" << "" << "All Files (*.*)"
                                           << "dl1" << "dl1";
}

void TestKYFileDialog::typedNames()
{
    QFETCH(QString, filters);
    QFETCH(QString, shownFirst);
    QFETCH(QString, chosenFilter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString shown;
    Operator answer([&](QFileDialog *dialog) {
        // Taken before selectNameFilter below changes it.
        shown = dialog->selectedNameFilter();
        if (!chosenFilter.isEmpty())
            dialog->selectNameFilter(chosenFilter);
        chooseFile(dialog, folder.filePath(typed));
    });
    // Goes both ways: it preselects a filter on entry and holds the one in force at closing on
    // return.
    QString selected = shownFirst;
    const QString path =
        KYFileDialog::getSaveFileName(nullptr, QStringLiteral("Save"), folder.path(), filters, &selected);
    QCOMPARE(answer.filters, filters.split(QStringLiteral(";;")));
    QCOMPARE(shown, shownFirst.isEmpty() ? answer.filters.first() : shownFirst);
    QCOMPARE(path, folder.filePath(written));
    QCOMPARE(selected, chosenFilter.isEmpty() ? shown : chosenFilter);
    // The folder is new and empty, so there is nothing to replace.
    QVERIFY(answer.questions.isEmpty());
}

// "my" typed where "my.lay" is: the question names the file that is
// replaced; "my" itself never gets in the way.
void TestKYFileDialog::replacingIsAskedUnderTheWrittenName()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty file is enough, since only its existence raises the question.
    QFile old(folder.filePath(QStringLiteral("my.lay")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    Operator answer([&](QFileDialog *dialog) { chooseFile(dialog, folder.filePath(QStringLiteral("my"))); });
    const QString path = KYFileDialog::getSaveFileName(nullptr, QStringLiteral("Save Layout File"), folder.path(),
                                                       QStringLiteral("Layout File (*.lay)"));
    QCOMPARE(path, folder.filePath(QStringLiteral("my.lay")));
    // Exactly one: asking about "my" as well as "my.lay" would make two.
    QCOMPARE(answer.questions.size(), 1);
    QVERIFY2(answer.questions.first().contains(QLatin1String("my.lay")), qPrintable(answer.questions.first()));
}

void TestKYFileDialog::cancelChoosesNothing()
{
    Operator answer([](QFileDialog *dialog) { dialog->reject(); });
    // Not the first of the filters, so a cancel that reset the variable to "JPEG (*.jpg)" would
    // show.
    QString selected = QStringLiteral("PNG (*.png)");
    QVERIFY(KYFileDialog::getSaveFileName(nullptr, QStringLiteral("Save"), QDir::homePath(), kCaptureFilters,
                                          &selected)
                .isEmpty());
    QCOMPARE(selected, QStringLiteral("PNG (*.png)"));
}

QTEST_MAIN(TestKYFileDialog)
#include "tst_kyfiledialog.moc"
