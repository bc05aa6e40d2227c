#include "TembraDesignSystem/Meetings/SummaryClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "TembraDesignSystem/Meetings/SummaryRendering.h"

namespace TembraDesignSystem::SummaryClipboard {

void copy(const MeetingDetail& detail) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // setText alone would leave other applications' rich types beside ours on some platforms;
    // clearing first makes the plain text the clipboard's only content.
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(QString::fromStdString(SummaryRendering::plainText(detail)),
                       QClipboard::Clipboard);
}

}  // namespace TembraDesignSystem::SummaryClipboard
