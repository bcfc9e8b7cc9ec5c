#include "tests/support/modalanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTest>

namespace {
constexpr int kLookMs = 20;
}

void clearApplicationExit()
{
    // exec() clears the pending end before and after its own loop.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

QStringList shownMessageBoxTexts()
{
    QStringList texts;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            texts << box->text();
    }
    return texts;
}

ModalAnswer::ModalAnswer(QMessageBox::StandardButton button)
    : m_button(button)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::look);
    m_timer.start(kLookMs);
    qApp->installEventFilter(this);
}

bool ModalAnswer::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog run again right after it ended (an empty name asked anew) is
    // never seen hidden between two looks: its showing makes it new.
    if (event->type() == QEvent::Show && watched->isWidgetType())
        m_handled.removeAll(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void ModalAnswer::look()
{
    // A window that was hidden may show again later: forget it then.
    m_handled.removeIf([](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || m_handled.contains(window) || m_ignored.contains(window))
            continue;
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            m_handled.append(box);
            m_texts.append(box->text());
            const QMessageBox::StandardButton wanted = m_button;
            // From a timer of its own: an answer may open the next modal
            // window, and a timer is never run again inside its own slot.
            QTimer::singleShot(0, box, [box, wanted] {
                if (QAbstractButton *button = box->button(wanted))
                    button->click();
                else
                    QTest::keyClick(box, Qt::Key_Escape);
            });
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(window)) {
            if (m_queued.isEmpty() && !m_dialogHandler)
                continue;
            m_handled.append(dialog);
            const std::function<void(QDialog *)> handler =
                m_queued.isEmpty() ? m_dialogHandler : m_queued.takeFirst();
            QTimer::singleShot(0, dialog, [handler, dialog] { handler(dialog); });
            return;
        }
    }
}
