/*
 * Walks the user through one upload on three stacked pages: entering the code, sending, and the
 * result. Sending runs on a worker thread, which touches no widget itself: its progress and its
 * result are posted to the dialog's own thread and handled there. The flags sending_ and done_
 * tell the states apart, and an upload is under way exactly while the first is set and the second
 * is not. Cancelling only asks the collector to stop; the dialog moves on when the worker delivers
 * its result. A failed attempt can lead back to the first page for another round.
 */
#include "SendDialog.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "SendStrings.h"
#include "UploadOptions.h"

SendDialog::SendDialog(Collector& collector, QString archivePath, kelvarin::UploadSettings settings,
                       QWidget* parent)
    : QDialog(parent),
      archive_(std::move(archivePath)),
      settings_(std::move(settings)),
      collector_(collector) {
    setWindowTitle(SendStrings::dialogTitle());
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    // The pages are addressed by index elsewhere: 0 asks for the code, 1 sends, 2 shows the
    // result. The order of the addWidget calls below sets these numbers.
    layout->addWidget(pages_);

    // Asking for the code.
    auto* ask = new QWidget(pages_);
    auto* askLayout = new QVBoxLayout(ask);
    auto* prompt = new QLabel(SendStrings::codePrompt(), ask);
    prompt->setWordWrap(true);
    askLayout->addWidget(prompt);
    code_ = new QLineEdit(ask);
    code_->setObjectName(QStringLiteral("uploadCode"));
    code_->setPlaceholderText(SendStrings::codePlaceholder());
    code_->setEchoMode(QLineEdit::Password);
    askLayout->addWidget(code_);
    auto* askButtons = new QDialogButtonBox(ask);
    send_ = askButtons->addButton(SendStrings::send(), QDialogButtonBox::AcceptRole);
    send_->setDefault(true);
    send_->setEnabled(false);
    askButtons->addButton(SendStrings::cancel(), QDialogButtonBox::RejectRole);
    // A code of blanks only counts as empty, matching the trimming in start(). This also disables
    // the button when start() clears the field.
    connect(code_, &QLineEdit::textChanged, this,
            [this](const QString& t) { send_->setEnabled(!t.trimmed().isEmpty()); });
    connect(askButtons, &QDialogButtonBox::accepted, this, &SendDialog::start);
    connect(askButtons, &QDialogButtonBox::rejected, this, &SendDialog::reject);
    askLayout->addWidget(askButtons);
    pages_->addWidget(ask);

    // Sending.
    auto* sending = new QWidget(pages_);
    auto* sendingLayout = new QVBoxLayout(sending);
    bar_ = new QProgressBar(sending);
    // Thousandths, not percent, so that the bar moves in finer steps; progress() computes the same
    // unit.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    sendingLayout->addWidget(bar_);
    status_ = new QLabel(SendStrings::preparing(), sending);
    status_->setObjectName(QStringLiteral("sendStatus"));
    status_->setTextFormat(Qt::PlainText);
    sendingLayout->addWidget(status_);
    auto* sendingButtons = new QHBoxLayout;
    sendingButtons->addStretch(1);
    cancel_ = new QPushButton(SendStrings::cancel(), sending);
    connect(cancel_, &QPushButton::clicked, this, &SendDialog::askToCancel);
    sendingButtons->addWidget(cancel_);
    sendingLayout->addLayout(sendingButtons);
    pages_->addWidget(sending);

    // The receipt, or why nothing was sent.
    auto* done = new QWidget(pages_);
    auto* doneLayout = new QVBoxLayout(done);
    result_ = new QLabel(done);
    result_->setObjectName(QStringLiteral("receipt"));
    // The receipt contains the upload ID and failure texts as they come; plain text keeps Qt from
    // reading markup into them.
    result_->setTextFormat(Qt::PlainText);
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    doneLayout->addWidget(result_);
    auto* doneButtons = new QDialogButtonBox(done);
    // After a failure the advice says "press Send again": back to the code.
    again_ = doneButtons->addButton(SendStrings::sendAgain(), QDialogButtonBox::ActionRole);
    again_->setVisible(false);
    connect(again_, &QPushButton::clicked, this, [this] {
        // Both flags go back to their first state, or askToCancel(), progress() and reject() would
        // still take the old attempt as finished. The code was cleared by start(), so it has to be
        // entered again.
        done_ = false;
        sending_ = false;
        again_->setVisible(false);
        pages_->setCurrentIndex(0);
        code_->setFocus();
    });
    doneButtons->addButton(SendStrings::close(), QDialogButtonBox::AcceptRole);
    connect(doneButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    doneLayout->addWidget(doneButtons);
    pages_->addWidget(done);

    resize(520, 170);
}

SendDialog::~SendDialog() {
    // Closed unasked (the window quits): what was sent stays for later.
    if (sending_ && !done_) collector_.cancelSending(true);
    // The worker uses collector_ and settings_ through this, so it must have ended before the
    // members go. Destroying a joinable std::thread would also end the program.
    if (worker_.joinable()) worker_.join();
}

std::optional<kelvarin::UploadSettings> SendDialog::configured(const std::string& editionEndpoint) {
    kelvarin::UploadSettings s;
    QSettings stored;
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    // The first address that is not empty wins: edition, then stored setting, then environment.
    // The code stays unset here, because start() fills it in.
    s.endpoint = editionEndpoint;
    if (s.endpoint.empty())
        s.endpoint = stored.value(QStringLiteral("upload/url")).toString().toStdString();
    if (s.endpoint.empty()) s.endpoint = env("VANDRELL_UPLOAD_URL");
    if (s.endpoint.empty()) return std::nullopt;
    std::string ca = stored.value(QStringLiteral("upload/ca")).toString().toStdString();
    if (ca.empty()) ca = env("VANDRELL_UPLOAD_CA");
    // A CA file that cannot be taken leaves the system's CAs alone: the
    // upload then fails on the certificate and says so.
    if (!ca.empty())
        s.extraCaPem = kelvarin::readNamedFile(ca, kelvarin::kCaFileBytes).text.value_or("");
    return s;
}

// Starts one attempt. worker_ must not be joinable here, since assigning over a running thread
// ends the program; finish() joins it before Send Again can lead back.
void SendDialog::start() {
    // The worker reads settings_ without a lock, so nothing may change it from here until finish()
    // has joined the thread.
    settings_.code = code_->text().trimmed().toStdString();
    code_->clear();
    status_->setText(SendStrings::preparing());
    bar_->setValue(0);
    cancel_->setEnabled(true);
    pages_->setCurrentIndex(1);
    sending_ = true;
    QPointer<SendDialog> self(this);
    worker_ = std::thread([this, self, path = archive_.toStdString()] {
        auto result =
            collector_.sendArchive(path, settings_, [self](const kelvarin::UploadProgress& p) {
                // Widgets may be used only on the GUI thread, so the report is queued to the
                // dialog's thread. It is captured by copy because the reference need not outlive
                // this callback.
                QMetaObject::invokeMethod(
                    self,
                    [self, p] {
                        if (self) self->progress(p);
                    },
                    Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(
            self,
            [self, result] {
                if (self) self->finish(result);
            },
            Qt::QueuedConnection);
    });
}

void SendDialog::progress(const kelvarin::UploadProgress& p) {
    if (done_) return;
    using Stage = kelvarin::UploadProgress::Stage;
    // These stages have no amount to show; the bar keeps its last position and only the text
    // changes.
    if (p.stage == Stage::Connecting || p.stage == Stage::Waiting) {
        status_->setText(QString::fromStdString(uploadProgressLine(p)));
        return;
    }
    // Multiplying before dividing keeps the fraction: 512 of 2048 bytes gives 250, shown as 25%. A
    // total of zero counts as complete and avoids a division by zero.
    int permille = p.total ? static_cast<int>(p.sent * 1000 / p.total) : 1000;
    bar_->setValue(permille);
    QString rate, left;
    if (p.bytesPerSecond > 0)
        rate = QString::fromStdString(formatBytes(static_cast<uint64_t>(p.bytesPerSecond))) +
               QStringLiteral("/s");
    if (p.remaining) {
        // Minutes and two-digit seconds: 125 becomes "2:05". Minutes do not roll over into hours,
        // so 3725 becomes "62:05".
        long long s = p.remaining->count();
        left = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    status_->setText(
        SendStrings::progress(permille / 10, QString::fromStdString(formatBytes(p.sent)),
                              QString::fromStdString(formatBytes(p.total)), rate, left));
}

void SendDialog::finish(const kelvarin::UploadResult& r) {
    // Posting this call was the worker's last step, so the join hardly waits. It leaves worker_
    // free for another start().
    if (worker_.joinable()) worker_.join();
    done_ = true;
    if (r.sent())
        result_->setText(SendStrings::receipt(QString::fromStdString(r.uploadId),
                                              QString::fromStdString(r.sha256), r.hashConfirmed));
    else {
        // The library's own words (the connection library's detail) go to
        // the log; the customer reads ours.
        qInfo().noquote() << "Upload not sent:" << QString::fromStdString(r.reason);
        QString text = SendStrings::notSent(SendStrings::reason(r), archive_);
        // Without resumable there is no partial upload to go on from, so the hint is left out.
        if (r.problem == kelvarin::UploadProblem::Cancelled && r.resumable)
            text += QLatin1Char('\n') + SendStrings::resumeLaterWindow();
        if (QString advice = SendStrings::advice(r.problem, true); !advice.isEmpty())
            text += QLatin1Char('\n') + advice;
        result_->setText(text);
    }
    // The upload ended while the question was still open, so there is nothing left to decide.
    if (question_) question_->close();
    // Only where another try can help; a wrong address stays wrong.
    again_->setVisible(!r.sent() && r.problem != kelvarin::UploadProblem::NotHttps);
    pages_->setCurrentIndex(2);
    // Emitted last, so that a receiver already finds finished() true and the result text in place.
    Q_EMIT sendingFinished(r.sent());
}

void SendDialog::askToCancel() {
    if (!sending_ || done_) return;
    // Built on first use and reused afterwards, so the buttons are connected once.
    if (!question_) {
        question_ = new QMessageBox(QMessageBox::Question, SendStrings::dialogTitle(),
                                    SendStrings::cancelQuestion(), QMessageBox::NoButton, this);
        keep_ = question_->addButton(SendStrings::keepForLater(), QMessageBox::AcceptRole);
        delete_ = question_->addButton(SendStrings::deleteUpload(), QMessageBox::DestructiveRole);
        question_->addButton(SendStrings::goOnSending(), QMessageBox::RejectRole);
        question_->setDefaultButton(static_cast<QPushButton*>(keep_));
        connect(question_, &QMessageBox::buttonClicked, this, [this](QAbstractButton* b) {
            // The third button matches neither pointer, so choosing it leaves the upload running.
            if (b == keep_ || b == delete_) stop(b == keep_);
        });
    }
    // open() returns at once, unlike exec(), so sending goes on and progress still shows behind
    // the question.
    question_->open();
}

void SendDialog::stop(bool keep) {
    // One request is enough; start() enables the button again for the next attempt.
    cancel_->setEnabled(false);
    if (sending_ && !done_) collector_.cancelSending(keep);
}

// Escape and the window's close button also end up here through QDialog, so they cannot skip the
// question while an upload runs.
void SendDialog::reject() {
    // Closing while sending asks as Cancel does; the dialog closes once the
    // upload has stopped.
    if (sending_ && !done_) {
        askToCancel();
        return;
    }
    QDialog::reject();
}
