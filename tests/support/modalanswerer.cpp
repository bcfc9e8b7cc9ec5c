/*
 * Filters the events of the whole application for dialogs being shown and answers each from a
 * zero-delay timer. The timer is needed because Show arrives before exec() has a loop that could
 * be ended. Message boxes are settled from the public fields, other dialogs from the handler
 * queue.
 */
#include "tests/support/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

ModalAnswerer::ModalAnswerer()
{
    qApp->installEventFilter(this);
}

ModalAnswerer::~ModalAnswerer()
{
    qApp->removeEventFilter(this);
}

bool ModalAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        // Answered once its exec() runs its own event loop.
        if (window->isWindow() && qobject_cast<QDialog *>(window))
            QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window)] { answer(target); });
    }
    return QObject::eventFilter(watched, event);
}

void ModalAnswerer::answer(QPointer<QWidget> window)
{
    // The dialog may have been deleted or hidden before the timer fired. Checking the ignore list
    // here lets a test call ignore() right after show().
    if (!window || !window->isVisible() || m_ignored.contains(window.data()))
        return;
    if (auto *box = qobject_cast<QMessageBox *>(window.data())) {
        boxes << box->text();
        boxTitles << box->windowTitle();
        QAbstractButton *button = box->button(QMessageBox::StandardButton(boxAnswer));
        if (!button && box->buttons().size() == 1)
            button = box->buttons().first();
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    auto *dialog = qobject_cast<QDialog *>(window.data());
    if (m_handlers.isEmpty()) {
        // A dialog the test shows itself (not modal) is the test's own.
        if (window->windowModality() == Qt::NonModal)
            return;
        unexpected << window->objectName();
        if (dialog)
            dialog->reject();
        return;
    }
    // Taken off the queue before it runs: a handler that opens another dialog re-enters this
    // method, which must find the next handler.
    const Handler handler = m_handlers.takeFirst();
    handler(window.data());
}

void ModalAnswerer::ignore(QWidget *window)
{
    m_ignored.append(window);
}
