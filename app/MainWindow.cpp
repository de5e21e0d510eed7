#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "AppDelegate.h"
#include "FileReveal.h"
#include "LocalizedStrings.h"
#include "RebrandData.h"
#include "SendDialog.h"
#include "SendStrings.h"

MainWindow::MainWindow(AppDelegate& delegate, QWidget* parent)
    : QMainWindow(parent), delegate_(delegate) {
    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Vandrell Profiler"));
    menuAbout_ = appMenu->addAction(QString(), this, &MainWindow::showAbout);
    menuAbout_->setMenuRole(QAction::AboutRole);
    appMenu->addSeparator();
    menuLogs_ = appMenu->addAction(QString(), this, [this] { delegate_.toggleLogs(); });
    appMenu->addSeparator();
    menuHide_ = appMenu->addAction(QString(), this, &QWidget::showMinimized);
    menuHide_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menuQuit_ = appMenu->addAction(QString(), qApp, &QCoreApplication::quit);
    menuQuit_->setShortcut(QKeySequence::Quit);
    menuQuit_->setMenuRole(QAction::QuitRole);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);

    heading_ = new QLabel(central);
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    heading_->setFont(headingFont);
    layout->addWidget(heading_);

    auto* explanation = new QLabel(LocalizedStrings::explanation(), central);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    layout->addSpacing(6);

    btnDiagnostics_ = new QPushButton(LocalizedStrings::diagnosticsButton(), central);
    btnDiagnostics_->setDefault(true);
    btnDiagnostics_->setMinimumHeight(48);
    QFont buttonFont = btnDiagnostics_->font();
    buttonFont.setPointSizeF(buttonFont.pointSizeF() * 1.2);
    buttonFont.setBold(true);
    btnDiagnostics_->setFont(buttonFont);
    connect(btnDiagnostics_, &QPushButton::clicked, this, &MainWindow::buttonPressed);
    // Quit only once the stopped run has written its archive.
    connect(&delegate_, &AppDelegate::runFinished, this, [this] {
        if (quitAfterRun_) QCoreApplication::quit();
    });
    layout->addWidget(btnDiagnostics_);

    hidePersonalData_ = new QCheckBox(LocalizedStrings::redactCheckbox(), central);
    hidePersonalData_->setObjectName(QStringLiteral("hidePersonalData"));
    connect(hidePersonalData_, &QCheckBox::toggled, this,
            [this](bool on) { delegate_.setRedaction(on); });
    layout->addWidget(hidePersonalData_);
    // Hidden until the edition turns out to have support keys.
    encryptForSupport_ = new QCheckBox(LocalizedStrings::encryptCheckbox(), central);
    encryptForSupport_->setObjectName(QStringLiteral("encryptForSupport"));
    encryptForSupport_->setVisible(false);
    connect(encryptForSupport_, &QCheckBox::toggled, this,
            [this](bool on) { delegate_.setEncryption(on); });
    layout->addWidget(encryptForSupport_);

    progressIndicator_ = new QProgressBar(central);
    progressIndicator_->setTextVisible(true);
    layout->addWidget(progressIndicator_);
    // What runs on the left, the time the run has taken on the right.
    auto* stepRow = new QHBoxLayout;
    stepLabel_ = new QLabel(central);
    stepLabel_->setTextFormat(Qt::PlainText);
    // Long words (German, several steps at once) wrap instead of pushing
    // the elapsed time out of the window.
    stepLabel_->setWordWrap(true);
    stepLabel_->setMinimumWidth(1);
    elapsedLabel_ = new QLabel(central);
    elapsedLabel_->setTextFormat(Qt::PlainText);
    elapsedLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette dim = stepLabel_->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    stepLabel_->setPalette(dim);
    elapsedLabel_->setPalette(dim);
    stepRow->addWidget(stepLabel_, 1);
    stepRow->addWidget(elapsedLabel_);
    layout->addLayout(stepRow);

    layout->addStretch(1);
    statusLabel_ = new QLabel(central);
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(statusLabel_);
    // Selectable, so the archive's checksum and a step's name can be copied.
    summaryLabel_ = new QLabel(central);
    summaryLabel_->setObjectName(QStringLiteral("summary"));
    summaryLabel_->setTextFormat(Qt::PlainText);
    summaryLabel_->setWordWrap(true);
    summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    summaryLabel_->setVisible(false);
    layout->addWidget(summaryLabel_);
    btnSend_ = new QPushButton(SendStrings::sendButton(), central);
    btnSend_->setObjectName(QStringLiteral("sendToSupport"));
    btnSend_->setVisible(false);
    connect(btnSend_, &QPushButton::clicked, this, [this] {
        auto settings = SendDialog::configured(RebrandData().supportUploadUrl());
        if (!settings || savedArchive_.isEmpty()) return;
        SendDialog dialog(savedArchive_, *settings, this);
        dialog.exec();
    });
    layout->addWidget(btnSend_, 0, Qt::AlignLeft);

    setCentralWidget(central);
    resize(540, 350);
}

void MainWindow::setTitles(const Titles& titles) {
    menuAbout_->setText(titles.about);
    menuHide_->setText(titles.hide);
    menuQuit_->setText(titles.quit);
    setWindowTitle(titles.window);
    heading_->setText(titles.window);
    heading_->setVisible(!titles.window.isEmpty());
}

void MainWindow::setLogsTitle(const QString& title) { menuLogs_->setText(title); }

void MainWindow::setRedactionChecked(bool checked) {
    QSignalBlocker quiet(hidePersonalData_);
    hidePersonalData_->setChecked(checked);
}

void MainWindow::setEncryptionOffered(bool offered, bool checked) {
    QSignalBlocker quiet(encryptForSupport_);
    encryptForSupport_->setChecked(checked);
    encryptForSupport_->setVisible(offered);
}

void MainWindow::setDiagnosticsEnabled(bool enabled) {
    startEnabled_ = enabled;
    // A run takes the switches as they were when it started.
    hidePersonalData_->setEnabled(enabled);
    encryptForSupport_->setEnabled(enabled);
    updateButton();
}

void MainWindow::setStopAvailable(bool available) {
    stopAvailable_ = available;
    updateButton();
}

void MainWindow::updateButton() {
    // One button: it starts a run, and during one it reads "Stop" (greyed
    // once pressed, until the run has ended).
    btnDiagnostics_->setText(startEnabled_ ? LocalizedStrings::diagnosticsButton()
                                           : LocalizedStrings::stopButton());
    btnDiagnostics_->setEnabled(startEnabled_ || stopAvailable_);
}

void MainWindow::buttonPressed() {
    if (delegate_.isRunning())
        delegate_.stopRun();
    else
        delegate_.runDiagnostics();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!delegate_.isRunning()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (quitAfterRun_) return;
    auto answer =
        QMessageBox::question(this, windowTitle(), LocalizedStrings::stopAndQuitQuestion(),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The run may have ended while the question was open.
    if (answer != QMessageBox::Yes) return;
    if (!delegate_.isRunning()) {
        QCoreApplication::quit();
        return;
    }
    quitAfterRun_ = true;
    delegate_.stopRun();
}

void MainWindow::setProgressVisible(bool visible) {
    // A new run: the last archive is no longer the one to send.
    if (visible) btnSend_->setVisible(false);
    // Hidden, the bar keeps its room so the window does not jump.
    for (QWidget* w : {static_cast<QWidget*>(progressIndicator_), static_cast<QWidget*>(stepLabel_),
                       static_cast<QWidget*>(elapsedLabel_)}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
        w->setVisible(visible);
    }
}

void MainWindow::setProgress(int percent, const QString& step, const QString& elapsed) {
    // Before the first report the bar is busy.
    progressIndicator_->setRange(0, percent >= 0 ? 100 : 0);
    progressIndicator_->setValue(std::clamp(percent, 0, 100));
    stepLabel_->setText(step);
    elapsedLabel_->setText(elapsed);
}

void MainWindow::setStatus(const QString& text) { statusLabel_->setText(text); }

void MainWindow::setSummary(const QString& text) {
    summaryLabel_->setText(text.trimmed());
    summaryLabel_->setVisible(!text.isEmpty());
    // Room for the whole summary: a cut-off checksum could not be copied.
    if (!text.isEmpty() && isVisible()) {
        centralWidget()->layout()->activate();
        int needed = centralWidget()->layout()->heightForWidth(centralWidget()->width());
        if (needed > centralWidget()->height())
            resize(width(), height() + needed - centralWidget()->height());
    }
}

void MainWindow::offerSending(const QString& archivePath) {
    savedArchive_ = archivePath;
    btnSend_->setVisible(SendDialog::configured(RebrandData().supportUploadUrl()).has_value());
}

void MainWindow::revealArchive(const QString& archivePath) {
    offerSending(archivePath);
    // Quitting: the reveal would outlive the window.
    if (quitAfterRun_) return;
    revealInFileManager(archivePath);
}

void MainWindow::showArchiveNotWritten(const QString& /*archivePath*/, const QString& keptFolder) {
    QMessageBox::warning(this, windowTitle(), LocalizedStrings::archiveNotWritten(keptFolder));
}

void MainWindow::showAbout() {
    QString name = delegate_.applicationName();
    QMessageBox::about(this, menuAbout_->text(),
                       QStringLiteral("<b>%1</b><br>%2 %3")
                           .arg(name.toHtmlEscaped(), QStringLiteral("Version"),
                                QCoreApplication::applicationVersion().toHtmlEscaped()));
}
