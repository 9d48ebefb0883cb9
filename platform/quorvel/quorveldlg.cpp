// The suite's feedback module: GetAppEntryObject hands out one entry object whose "trigger" opens
// the feedback dialog for an application. A sent text is appended to feedback.jsonl in the suite's
// data folder, one JSON object a line.

#include "corvane/orx.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

void storeFeedback(const QString &appName, const QString &text)
{
    const QString dir = orx::dirs::harlwickHome();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    // What the user wrote is theirs alone, like the suite's log and telemetry.
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/feedback.jsonl")).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return;
    const QJsonObject line {{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                            {QStringLiteral("app"), appName},
                            {QStringLiteral("text"), text}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

class FeedbackEntry : public QObject
{
    Q_OBJECT
public:
    // The dialog's code goes with this library when it is unloaded.
    ~FeedbackEntry() override { delete dialog; }

    Q_INVOKABLE void trigger(QWidget *parent, const QString &appName, const QString &extra, QObject *caller)
    {
        Q_UNUSED(extra);
        Q_UNUSED(caller);
        ++triggerCount;
        setProperty("triggerCount", triggerCount);
        if (dialog) {
            dialog->raise();
            dialog->activateWindow();
            return;
        }
        dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("quorvelFeedbackDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("Feedback"));
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(QStringLiteral("Tell us what you think:"), dialog));
        auto *edit = new QPlainTextEdit(dialog);
        layout->addWidget(edit);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        QPushButton *send = buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::AcceptRole);
        layout->addWidget(buttons);
        connect(send, &QPushButton::clicked, dialog, [this, edit, appName] {
            if (!edit->toPlainText().trimmed().isEmpty())
                storeFeedback(appName, edit->toPlainText());
            dialog->accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        dialog->resize(360, 240);
        dialog->show();
    }

private:
    int triggerCount = 0;
    QPointer<QDialog> dialog;
};

} // namespace

extern "C" __attribute__((visibility("default"))) QObject *GetAppEntryObject()
{
    static FeedbackEntry entry;
    return &entry;
}

#include "quorveldlg.moc"
