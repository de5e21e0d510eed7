#pragma once

#include <QMainWindow>

#include "AppView.h"

class QAction;
class QCheckBox;
class QLabel;
class QProgressBar;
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
    void setDiagnosticsEnabled(bool enabled) override;
    void setProgressVisible(bool visible) override;
    void setProgress(int percent, const QString& step, const QString& elapsed) override;
    void setStatus(const QString& text) override;
    void setSummary(const QString& text) override;
    void revealArchive(const QString& archivePath) override;
    void showArchiveNotWritten(const QString& archivePath, const QString& keptFolder) override;

  private:
    void showAbout();

    AppDelegate& delegate_;
    QAction* menuAbout_ = nullptr;
    QAction* menuHide_ = nullptr;
    QAction* menuQuit_ = nullptr;
    QAction* menuLogs_ = nullptr;
    QLabel* heading_ = nullptr;
    QPushButton* btnDiagnostics_ = nullptr;
    QCheckBox* hidePersonalData_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* stepLabel_ = nullptr;
    QLabel* elapsedLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
};
