#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppView.h"
#include "Collector.h"
#include "KelvarinCollector.h"

// Owns the collector for the life of the application and runs one
// collection at a time on its own serial thread.
class AppDelegate : public QObject {
    Q_OBJECT
  public:
    // What the delegate reads of its surroundings; tests replace them.
    struct Dependencies {
        std::unique_ptr<Collector> collector;  // null: the real facade with RebrandData
        std::function<std::optional<std::string>(const std::string&)>
            bundleString;              // null: the main bundle
        std::string bundleIdentifier;  // empty with a null bundleString: the main bundle's
        // Settings of the real facade (command bound, jobs); none: defaults.
        CollectorSettings settings;
    };

    AppDelegate();
    explicit AppDelegate(Dependencies deps);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The controls; connected once, before launching finishes.
    void setView(AppView* view) { view_ = view; }

    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    void toggleLogs();
    void runDiagnostics();
    // Stops the run in progress: its tools are killed, no further step
    // starts, and the archive holds what was collected. The run then ends
    // as usual (runFinished).
    void stopRun();
    // Hiding personal data: remembered between runs of the application.
    void setRedaction(bool on);
    bool redaction() const { return redaction_; }
    // Sealing the archive for the edition's support keys: on by default
    // when the edition has keys, remembered between runs.
    void setEncryption(bool on);
    bool encryption() const { return encryption_; }

    bool isRunning() const { return running_; }
    // The collector, for the window's send (not during a run).
    Collector& collector() { return *kelvarin_; }
    bool isStopping() const { return stopping_; }
    QString queueLabel() const { return supportQueue_.objectName(); }
    QString applicationName() const { return appName_; }

  Q_SIGNALS:
    // Emitted on the GUI thread once the controls are back after a run.
    void runFinished(const QString& archivePath, bool written);
    // The run has passed its checks and collects: from now on it may be stopped.
    void collectionStarted();

  public:
    // Whether the last run ended stopped.
    bool lastRunStopped() const { return lastStopped_; }

  private:
    void startCollection(const kelvarin::PreflightReport& report);
    void finishRun(const QString& archivePath, bool written, bool stopped, const QString& message,
                   const QString& summary);
    void backToIdle();

    AppView* view_ = nullptr;
    QThread supportQueue_;
    QObject* worker_ = nullptr;  // lives on supportQueue_
    std::unique_ptr<Collector> kelvarin_;
    std::function<std::optional<std::string>(const std::string&)> bundleString_;
    QString appName_;
    bool running_ = false;
    bool stopping_ = false;
    bool redaction_ = false;
    bool encryption_ = true;
    std::vector<std::string> editionKeys_;
    bool lastStopped_ = false;
    // The status line the last run ended with (or "Ready."), shown again
    // when a new run's checks are cancelled.
    QString lastResult_;
};
