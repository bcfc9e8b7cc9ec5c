// The name character rule shared by the site, folder and favourite group
// dialogs: what is removed, where the cursor and focus go, and how it warns.
#include "client/setup/kyfoldername.h"
#include "client/setup/kynamerule.h"
#include "tests/support/modalexpectation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestNameRule : public QObject
{
    Q_OBJECT

private slots:
    void messages();
    void boxForm_data();
    void boxForm();
    void labelFormKeepsEarlierWarning();
    void folderNameDialog();
};

void TestNameRule::messages()
{
    QCOMPARE(int(strlen(KYNameRule::kSiteNameMessage)), 73);
    QCOMPARE(int(strlen(KYNameRule::kShortMessage)), 60);
    QCOMPARE(QByteArray(KYNameRule::kForbidden), QByteArray("\\/:*?\"<>|,"));
}

void TestNameRule::boxForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warned");
    QTest::newRow("slash and colon") << "a/b:c" << "abc" << true;
    QTest::newRow("every occurrence") << "a,,b" << "ab" << true;
    QTest::newRow("only forbidden") << "<>|" << "" << true;
    QTest::newRow("clean") << "Lobby 2" << "Lobby 2" << false;
    QTest::newRow("blanks pass") << "  Gate  " << "  Gate  " << false;
    QTest::newRow("double quote") << "a\"b" << "ab" << true;
    QTest::newRow("all ten") << "x\\/:*?\"<>|,y" << "xy" << true;
    QTest::newRow("non-ASCII kept") << QString::fromUtf8("Caf\u00e9*Nord") << QString::fromUtf8("Caf\u00e9Nord")
                                    << true;
}

void TestNameRule::boxForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, warned);

    QWidget window;
    QLineEdit field(&window);
    window.show();
    field.setText(typed);
    field.setCursorPosition(0);

    QString boxText;
    QString boxTitle;
    int boxes = 0;
    // The box is modal: close it from inside its own event loop.
    ModalExpectation expectation;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            boxText = box->text();
            boxTitle = box->windowTitle();
            box->accept();
        }
    });
    closer.start(10);

    const bool cleaned = KYNameRule::applyWithBox(&field, QString::fromLatin1(KYNameRule::kSiteNameMessage));
    closer.stop();

    QCOMPARE(cleaned, warned);
    QCOMPARE(field.text(), expected);
    QCOMPARE(boxes, warned ? 1 : 0);
    if (warned) {
        QCOMPARE(boxText, QString::fromLatin1(KYNameRule::kSiteNameMessage));
        QCOMPARE(boxTitle, QStringLiteral("Dravik Lumoran Tessiv Pro"));
        QCOMPARE(field.cursorPosition(), expected.size());
        QVERIFY(!field.hasSelectedText());
    } else {
        QCOMPARE(field.cursorPosition(), 0);
    }
}

void TestNameRule::labelFormKeepsEarlierWarning()
{
    QLineEdit field;
    QLabel label;
    const QString message = QString::fromLatin1(KYNameRule::kShortMessage);

    field.setText(QStringLiteral("a/b"));
    QVERIFY(KYNameRule::applyWithLabel(&field, &label, message));
    QCOMPARE(field.text(), QStringLiteral("ab"));
    QCOMPARE(label.text(), message);

    field.setText(QStringLiteral("Lobby 2"));
    QVERIFY(!KYNameRule::applyWithLabel(&field, &label, message));
    QCOMPARE(field.text(), QStringLiteral("Lobby 2"));
    QCOMPARE(label.text(), message);
}

void TestNameRule::folderNameDialog()
{
    KYFolderName dialog(QStringLiteral("My Site"));
    dialog.setWindowTitle(QStringLiteral("Add new folder"));
    dialog.show();
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("editName"));
    auto *warning = dialog.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(field && warning);
    QCOMPARE(dialog.minimumSize(), QSize(481, 78));
    // The proposed name is selected whole: the first key replaces it.
    QCOMPARE(field->selectedText(), QStringLiteral("My Site"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Yard|2"));
    QTest::keyClick(field, Qt::Key_Tab);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(dialog.getName(), QStringLiteral("Yard2"));
    QCOMPARE(warning->text(), QString::fromLatin1(KYNameRule::kShortMessage));
    QCOMPARE(field->cursorPosition(), 5);

    // A clean name later leaves the warning where it is.
    field->setText(QStringLiteral("Yard 3"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(dialog.getName(), QStringLiteral("Yard 3"));
    QCOMPARE(warning->text(), QString::fromLatin1(KYNameRule::kShortMessage));

    // A language change puts the form's texts back: title, empty name and warning.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Favorite Group"));
    QVERIFY(dialog.getName().isEmpty());
    QVERIFY(warning->text().isEmpty());
}

QTEST_MAIN(TestNameRule)
#include "tst_namerule.moc"
