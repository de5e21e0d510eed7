#pragma once

#include <QMainWindow>

#include "AppView.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QPushButton;
class AppDelegate;

// The one window and the application menu.
class MainWindow : public QMainWindow, public AppView {
    Q_OBJECT
  public:
    explicit MainWindow(AppDelegate& delegate, QWidget* parent = nullptr);

    void setTitles(const Titles& titles) override;
    void setLogsTitle(const QString& title) override;
    void setRedactionChecked(bool checked) override;
    void setEncryptionOffered(bool offered, bool checked) override;
    void setDiagnosticsEnabled(bool enabled) override;
    void setStopAvailable(bool available) override;
    void setProgressVisible(bool visible) override;
    void setProgress(int percent, const QString& step, const QString& elapsed) override;
    void setStatus(const QString& text) override;
    void setSummary(const QString& text) override;
    void revealArchive(const QString& archivePath) override;
    void showArchiveNotWritten(const QString& archivePath, const QString& message) override;
    bool confirmPreflight(const kelvarin::PreflightReport& report) override;
    void showRunRefused(const QString& message) override;

    // How long Stop stays inert after a start: the second click of a
    // double-click must not stop the run it started.
    static constexpr int kStopGuardMs = 1500;

  protected:
    // During a run: asks whether to stop it and quit once its archive is
    // written.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // After an archive was saved: the button that sends it to support, when
    // an upload address is configured (revealArchive offers it).
    void offerSending(const QString& archivePath);

  private:
    void createMenu();
    void createRunControls(QWidget* central, QVBoxLayout* layout);
    void createProgress(QWidget* central, QVBoxLayout* layout);
    void createResult(QWidget* central, QVBoxLayout* layout);
    // The delegate's signals: quitting after a stopped run, Stop's guard.
    void followDelegate();
    void showAbout();
    void buttonPressed();
    void updateButton();
    // The summary label's height for the scroll area's current width.
    void fitSummary();

    AppDelegate& delegate_;
    QAction* menuAbout_ = nullptr;
    QAction* menuHide_ = nullptr;
    QAction* menuQuit_ = nullptr;
    QAction* menuLogs_ = nullptr;
    QLabel* heading_ = nullptr;
    QPushButton* btnDiagnostics_ = nullptr;
    QCheckBox* hidePersonalData_ = nullptr;
    QCheckBox* encryptForSupport_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* stepLabel_ = nullptr;
    QLabel* elapsedLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QPushButton* btnSend_ = nullptr;
    QString savedArchive_;
    QScrollArea* summaryArea_ = nullptr;
    bool startEnabled_ = true;
    bool stopAvailable_ = false;
    bool quitAfterRun_ = false;
    bool stopGuard_ = false;
    int guardGeneration_ = 0;
};
