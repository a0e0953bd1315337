#include "MessageBoxSeam.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

namespace {

QMessageBox::Icon iconOf(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Question:
        return QMessageBox::Question;
    case MessageBoxIcon::Critical:
        return QMessageBox::Critical;
    case MessageBoxIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButton buttonOf(MessageBoxAnswer answer)
{
    switch (answer) {
    case MessageBoxAnswer::Yes:
        return QMessageBox::Yes;
    case MessageBoxAnswer::No:
        return QMessageBox::No;
    case MessageBoxAnswer::Ok:
        break;
    }
    return QMessageBox::Ok;
}

} // namespace

MessageBoxAnswer showMessageBox(QWidget* parent, const MessageBoxRequest& request)
{
    const QMessageBox::StandardButtons buttons = request.buttons == MessageBoxButtons::YesNo
                                                     ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(iconOf(request.icon), request.title, request.prompt, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(buttonOf(request.defaultButton));
    if (!request.details.isEmpty()) {
        const QList<QAbstractButton*> others = box.buttons();
        box.setDetailedText(request.details);
        for (QAbstractButton* const showDetails : box.buttons()) {
            if (request.detailsWhenShown && !others.contains(showDetails)) {
                // Once the box's own handler has shown or hidden them.
                QObject::connect(
                    showDetails, &QAbstractButton::clicked, &box,
                    [&box, &request] {
                        const auto* shown = box.findChild<QTextEdit*>();
                        if (shown != nullptr && shown->isVisibleTo(&box)) {
                            const QString details = request.detailsWhenShown(&box);
                            if (details != box.detailedText()) {
                                box.setDetailedText(details);
                            }
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    if (request.report) {
        QPushButton* const showReport = box.addButton(QStringLiteral("Show Report"), QMessageBox::ActionRole);
        showReport->setObjectName(QStringLiteral("showReport"));
        // Every button of a message box closes it; this one only opens the
        // page, and the question stays.
        showReport->disconnect();
        QObject::connect(showReport, &QPushButton::clicked, &box, [&box, &request] { request.report(&box); });
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageBoxAnswer::Yes;
    case QMessageBox::No:
        return MessageBoxAnswer::No;
    default:
        break;
    }
    // Escape or the close box on a Yes/No box counts as No.
    return request.buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
}
