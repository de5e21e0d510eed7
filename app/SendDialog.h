#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <thread>

#include "Collector.h"
#include "kelvarin/SupportUpload.h"

class QAbstractButton;
class QLabel;
class QMessageBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// Sends a saved archive to support: asks for the upload code, shows a
// progress bar with Cancel, then the receipt (selectable, to be quoted) or
// why nothing was sent and where the archive stays.
class SendDialog : public QDialog {
    Q_OBJECT
  public:
    // `settings` without the code; the dialog asks for it. The upload goes
    // through `collector` (which outlives the dialog), as a run does.
    SendDialog(Collector& collector, QString archivePath, kelvarin::UploadSettings settings,
               QWidget* parent = nullptr);
    ~SendDialog() override;

    // The window's upload settings: the address from the edition, else the
    // setting "upload/url", else VANDRELL_UPLOAD_URL; a CA bundle from
    // "upload/ca" or VANDRELL_UPLOAD_CA. nullopt: sending is not offered.
    static std::optional<kelvarin::UploadSettings> configured(const std::string& editionEndpoint);

    // For tests and pictures: the code field, the button that sends, the
    // receipt.
    QLineEdit* codeField() const { return code_; }
    QPushButton* sendButton() const { return send_; }
    QLabel* resultLabel() const { return result_; }
    QPushButton* cancelButton() const { return cancel_; }
    // After a failure: back to the code, to send again.
    QPushButton* sendAgainButton() const { return again_; }
    // The question Cancel asks while sending (keep the partial upload for
    // later, the default, or delete it); null before it was first asked.
    QMessageBox* cancelQuestion() const { return question_; }
    bool finished() const { return done_; }

  Q_SIGNALS:
    void sendingFinished(bool sent);

  protected:
    void reject() override;

  private:
    void start();
    void progress(const kelvarin::UploadProgress& p);
    void finish(const kelvarin::UploadResult& result);
    void askToCancel();
    void stop(bool keep);

    QString archive_;
    kelvarin::UploadSettings settings_;
    Collector& collector_;
    bool sending_ = false;  // the upload was started
    std::thread worker_;
    bool done_ = false;

    QStackedWidget* pages_ = nullptr;
    QLineEdit* code_ = nullptr;
    QPushButton* send_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* again_ = nullptr;
    QMessageBox* question_ = nullptr;
    QAbstractButton* keep_ = nullptr;
    QAbstractButton* delete_ = nullptr;
};
