#include "QtMessages.h"

#include <QtGlobal>
#include <atomic>

#include "kelvarin/StandardError.h"

namespace {

std::atomic<QtMessageHandler> qtOwn{nullptr};

void inTurn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    kelvarin::StandardErrorLock lock;
    if (QtMessageHandler own = qtOwn.load()) own(type, context, message);
}

}  // namespace

void serializeQtMessages() {
    QtMessageHandler previous = qInstallMessageHandler(inTurn);
    // A second call must not make the handler call itself.
    if (previous != inTurn) qtOwn.store(previous);
}
