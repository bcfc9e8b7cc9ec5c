#include "client/shell/modalwindowtrace.h"

#include "platform/log/tracelog.h"

#include <QEvent>
#include <QMessageBox>
#include <QWidget>

bool ModalWindowTrace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        const auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && window->windowModality() == Qt::ApplicationModal) {
            const auto *box = qobject_cast<const QMessageBox *>(window);
            KY_LOG << "modal window shown:" << window->metaObject()->className() << window->windowTitle()
                   << (box ? box->text() : QString());
        }
    }
    return QObject::eventFilter(watched, event);
}
