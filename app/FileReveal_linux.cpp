/*
 * Asks the session bus whether a file manager service is running, then whether one can be started,
 * and sends it the file to show. Without a bus, or when neither answer is yes, the file's folder
 * is opened instead. The steps are chained through callbacks, which hold copies of the connection
 * and the path because revealInFileManager has returned by then.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "FileReveal.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

QDBusMessage busCall(const QString& method) {
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    return QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus,
                                          method);
}

void openFolder(const QString& filePath) {
    // absolutePath() leaves out the file name: /tmp/a.zip opens /tmp.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

void showItems(QDBusConnection bus, const QString& filePath) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // send() only queues the message, so false means it could not be queued, not that the service
    // refused it.
    if (!bus.send(call)) openFolder(filePath);
}

// Runs `then` with the reply once it arrives, on the GUI thread.
template <typename Reply, typename Then>
void whenAnswered(const QDBusPendingCall& call, Then then) {
    // The application is the parent, so a watcher still waiting at exit is deleted with it.
    auto* watcher = new QDBusPendingCallWatcher(call, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         Reply reply = *w;
                         // Deferred, because the watcher is still emitting its signal here.
                         w->deleteLater();
                         then(reply);
                     });
}

}  // namespace

void revealInFileManager(const QString& filePath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(filePath);
        return;
    }
    // A running file manager owns the name; an activatable one starts on
    // demand. Neither question blocks: the answers come as events.
    QDBusMessage owned = busCall(QStringLiteral("NameHasOwner"));
    owned << kService;
    whenAnswered<QDBusPendingReply<bool>>(
        bus.asyncCall(owned), [bus, filePath](const QDBusPendingReply<bool>& hasOwner) {
            // An error reply counts as no owner and leads on to the second question.
            if (hasOwner.isValid() && hasOwner.value()) {
                showItems(bus, filePath);
                return;
            }
            whenAnswered<QDBusPendingReply<QStringList>>(
                QDBusConnection(bus).asyncCall(busCall(QStringLiteral("ListActivatableNames"))),
                [bus, filePath](const QDBusPendingReply<QStringList>& names) {
                    if (names.isValid() && names.value().contains(kService))
                        showItems(bus, filePath);
                    else
                        openFolder(filePath);
                });
        });
}
