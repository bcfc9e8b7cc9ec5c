// Linked into every test program (an object library, so its start-up hook is
// kept): fails the running test when an application-modal window starts its
// own event loop while the test expects none (ModalExpectation).
#include "tests/support/modalexpectation.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// An answerer the test did not declare (a timer of its own that clicks the
// box) has long had its turn by then: its timer is due before this one.
constexpr int kUnansweredMs = 5000;

// What the window says: its class, title and texts.
QString describe(const QWidget *window)
{
    QString text = QString::fromLatin1(window->metaObject()->className()) + QStringLiteral(" \"") +
                   window->windowTitle() + QStringLiteral("\"");
    QStringList lines;
    if (const auto *box = qobject_cast<const QMessageBox *>(window)) {
        lines << box->text() << box->informativeText();
    } else {
        const QList<QLabel *> labels = window->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (label->isVisibleTo(window))
                lines << label->text();
        }
    }
    lines.removeAll(QString());
    if (!lines.isEmpty())
        text += QStringLiteral(": ") + lines.join(QStringLiteral(" | ")).simplified();
    return text;
}

class UnexpectedModalWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowModality() != Qt::ApplicationModal || ModalExpectation::any())
            return false;
        // A window the test shows and drives itself stays at the test's own
        // loop level; one run with exec() is checked from its own loop.
        const int shownAt = QThread::currentThread()->loopLevel();
        QPointer<QWidget> guard(window);
        QTimer::singleShot(kUnansweredMs, window, [guard, shownAt] {
            if (!guard || !guard->isVisible() || ModalExpectation::any() ||
                QThread::currentThread()->loopLevel() <= shownAt)
                return;
            fail(guard);
        });
        return false;
    }

private:
    static void fail(QWidget *window)
    {
        const QByteArray message = "unexpected modal window " + describe(window).toUtf8();
        if (!QTest::currentTestFunction()) {
            std::fprintf(stderr, "FAIL: %s (outside any test function)\n", message.constData());
            std::abort();
        }
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        // Closed as Escape would, so the test goes on to its end.
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    }
};

void installUnexpectedModalWatch()
{
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        application->installEventFilter(new UnexpectedModalWatch(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installUnexpectedModalWatch)
