/*
 * Sends one archive through an upload that lives on the sender's stack, while another thread may
 * cancel it. The mutex guards the pointer to that upload and the request remembered when there is
 * none.
 */
#include "Collector.h"

kelvarin::UploadResult Collector::sendArchive(const std::string& archive,
                                              const kelvarin::UploadSettings& settings,
                                              const kelvarin::UploadProgressObserver& progress) {
    kelvarin::SupportUpload upload(settings);
    {
        std::lock_guard lock(sendMutex_);
        sending_ = &upload;
        // A cancel asked for before the upload existed still holds.
        if (cancelAsked_) upload.cancel(keepAsked_);
    }
    // Runs without the lock, so cancelSending can reach the upload meanwhile.
    auto result = upload.send(archive, progress);
    std::lock_guard lock(sendMutex_);
    sending_ = nullptr;
    cancelAsked_ = false;
    return result;
}

void Collector::cancelSending(bool keep) {
    std::lock_guard lock(sendMutex_);
    if (sending_) {
        sending_->cancel(keep);
    } else {
        cancelAsked_ = true;
        keepAsked_ = keep;
    }
}
