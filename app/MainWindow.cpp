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
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <iostream>

#include "AppDelegate.h"
#include "FileReveal.h"
#include "LocalizedStrings.h"
#include "RebrandData.h"
#include "SendDialog.h"
#include "SendStrings.h"

MainWindow::MainWindow(AppDelegate& delegate, QWidget* parent)
    : QMainWindow(parent), delegate_(delegate) {
    createMenu();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);
    createRunControls(central, layout);
    createProgress(central, layout);
    layout->addStretch(1);
    createResult(central, layout);
    setCentralWidget(central);
    followDelegate();
    // Room for the summary's scroll area below the status line.
    resize(540, 540);
}

void MainWindow::createMenu() {
    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Vandrell Profiler"));
    menuAbout_ = appMenu->addAction(QString(), this, &MainWindow::showAbout);
    menuAbout_->setMenuRole(QAction::AboutRole);
    appMenu->addSeparator();
    menuLogs_ = appMenu->addAction(QString(), this, [this] { delegate_.toggleLogs(); });
    menuLogs_->setToolTip(LocalizedStrings::logsExplanation());
    menuLogs_->setStatusTip(LocalizedStrings::logsExplanation());
    appMenu->setToolTipsVisible(true);
    appMenu->addSeparator();
    menuHide_ = appMenu->addAction(QString(), this, &QWidget::showMinimized);
    menuHide_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menuQuit_ = appMenu->addAction(QString(), qApp, &QCoreApplication::quit);
    // Ctrl+Q on every desktop: some platforms bind no key to the standard Quit.
    menuQuit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menuQuit_->setMenuRole(QAction::QuitRole);
}

// The heading, what the application does, the one button and the switches.
void MainWindow::createRunControls(QWidget* central, QVBoxLayout* layout) {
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
    btnDiagnostics_->setObjectName(QStringLiteral("collectDiagnostics"));
    connect(btnDiagnostics_, &QPushButton::clicked, this, &MainWindow::buttonPressed);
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
}

// The bar, what runs on the left and the time the run has taken on the right.
void MainWindow::createProgress(QWidget* central, QVBoxLayout* layout) {
    progressIndicator_ = new QProgressBar(central);
    progressIndicator_->setTextVisible(true);
    // "46 %" in German.
    progressIndicator_->setFormat(LocalizedStrings::progressBarFormat());
    layout->addWidget(progressIndicator_);
    auto* stepRow = new QHBoxLayout;
    stepLabel_ = new QLabel(central);
    stepLabel_->setTextFormat(Qt::PlainText);
    // Long words (German, several steps at once) wrap instead of pushing
    // the elapsed time out of the window.
    stepLabel_->setWordWrap(true);
    stepLabel_->setMinimumWidth(1);
    elapsedLabel_ = new QLabel(central);
    elapsedLabel_->setTextFormat(Qt::PlainText);
    // Two lines kept for the step: a wrapped German step moves nothing below.
    stepLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stepLabel_->setMinimumHeight(2 * stepLabel_->fontMetrics().lineSpacing());
    elapsedLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    stepRow->addWidget(stepLabel_, 1, Qt::AlignTop);
    stepRow->addWidget(elapsedLabel_, 0, Qt::AlignTop);
    layout->addLayout(stepRow);
}

// The status line, the closing summary and the button that sends the archive.
void MainWindow::createResult(QWidget* central, QVBoxLayout* layout) {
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
    // Under the status line, not floating in the middle of a taller area.
    summaryLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    // In a scroll area of bounded height: a long summary scrolls, the window
    // keeps its size.
    summaryArea_ = new QScrollArea(central);
    summaryArea_->setObjectName(QStringLiteral("summaryArea"));
    summaryArea_->setWidget(summaryLabel_);
    summaryArea_->setWidgetResizable(true);
    summaryArea_->setFrameShape(QFrame::NoFrame);
    summaryArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    summaryArea_->setMaximumHeight(200);
    summaryArea_->setVisible(false);
    // The area sizes its label to the viewport and not to the wrapped
    // text's height: the label is told that height whenever the viewport's
    // width changes (a scroll bar coming or going), so the last lines are
    // reached by scrolling and never cut off or under the bar.
    summaryArea_->viewport()->installEventFilter(this);
    // It takes the room the stretch above would (up to its bound).
    layout->addWidget(summaryArea_, 100);
    btnSend_ = new QPushButton(SendStrings::sendButton(), central);
    btnSend_->setObjectName(QStringLiteral("sendToSupport"));
    btnSend_->setVisible(false);
    connect(btnSend_, &QPushButton::clicked, this, [this] {
        auto settings = SendDialog::configured(RebrandData().supportUploadUrl());
        if (!settings || savedArchive_.isEmpty()) return;
        SendDialog dialog(delegate_.collector(), savedArchive_, *settings, this);
        dialog.exec();
    });
    layout->addWidget(btnSend_, 0, Qt::AlignLeft);
}

void MainWindow::followDelegate() {
    // Quit only once the stopped run has written its archive, and say
    // where it went: the window that showed it is about to go.
    connect(&delegate_, &AppDelegate::runFinished, this,
            [this](const QString& archivePath, bool written) {
                if (!quitAfterRun_) return;
                QString said = written ? LocalizedStrings::quitArchiveSaved(archivePath)
                                       : statusLabel_->text();
                std::cerr << said.toStdString() << std::endl;
                QMessageBox::information(this, windowTitle(), said);
                QCoreApplication::quit();
            });
    // Stop becomes available a moment after the collection starts.
    connect(&delegate_, &AppDelegate::collectionStarted, this, [this] {
        stopGuard_ = true;
        updateButton();
        QTimer::singleShot(kStopGuardMs, this, [this, generation = ++guardGeneration_] {
            if (generation != guardGeneration_) return;
            stopGuard_ = false;
            updateButton();
        });
    });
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
    // One button: it starts a run, and during one it reads "Stop" (inert
    // for a moment after the start, greyed once pressed, until the run has
    // ended).
    btnDiagnostics_->setText(startEnabled_ ? LocalizedStrings::diagnosticsButton()
                                           : LocalizedStrings::stopButton());
    btnDiagnostics_->setEnabled(startEnabled_ || (stopAvailable_ && !stopGuard_));
}

void MainWindow::buttonPressed() {
    if (!delegate_.isRunning()) {
        delegate_.runDiagnostics();
        return;
    }
    if (stopGuard_ || !stopAvailable_) return;
    // A stopped run's archive lacks what was not collected yet: ask first.
    QMessageBox box(QMessageBox::Question, windowTitle(), LocalizedStrings::stopQuestion(),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;
    // The run may have ended while the question was open.
    if (delegate_.isRunning()) delegate_.stopRun();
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
    // A new run clears the last one's summary: its archive is no longer the
    // one to send.
    if (text.isEmpty()) btnSend_->setVisible(false);
    summaryLabel_->setText(text.trimmed());
    summaryArea_->setVisible(!text.isEmpty());
    fitSummary();
    summaryArea_->verticalScrollBar()->setValue(0);
}

void MainWindow::fitSummary() {
    const int width = summaryArea_->viewport()->width();
    summaryLabel_->setMinimumHeight(
        summaryLabel_->text().isEmpty() ? 0 : summaryLabel_->heightForWidth(width));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == summaryArea_->viewport() && event->type() == QEvent::Resize) fitSummary();
    return QMainWindow::eventFilter(watched, event);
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

void MainWindow::showArchiveNotWritten(const QString& /*archivePath*/, const QString& message) {
    // Quitting: the message goes to standard error instead.
    if (quitAfterRun_) return;
    QMessageBox::warning(this, windowTitle(), message);
}

void MainWindow::showRunRefused(const QString& message) {
    QMessageBox::warning(this, windowTitle(), message);
}

bool MainWindow::confirmPreflight(const kelvarin::PreflightReport& report) {
    if (!report.enoughSpace()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        LocalizedStrings::preflightNoSpace(report, false), QMessageBox::NoButton,
                        this);
        QPushButton* cancel =
            box.addButton(LocalizedStrings::answerCancel(), QMessageBox::RejectRole);
        box.addButton(LocalizedStrings::answerCollectAnyway(), QMessageBox::AcceptRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == cancel) return false;
    }
    if (report.fullDiskAccess == kelvarin::PreflightReport::Access::Denied) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        LocalizedStrings::preflightNoAccess(report.userRun) +
                            QStringLiteral("\n\n") + LocalizedStrings::preflightGoOnQuestion(),
                        QMessageBox::NoButton, this);
        QPushButton* cancel =
            box.addButton(LocalizedStrings::answerCancel(), QMessageBox::RejectRole);
        QPushButton* goOn = box.addButton(LocalizedStrings::answerGoOn(), QMessageBox::AcceptRole);
        box.setDefaultButton(goOn);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() != goOn) return false;
    }
    return true;
}

void MainWindow::showAbout() {
    QString name = delegate_.applicationName();
    QMessageBox::about(this, menuAbout_->text(),
                       QStringLiteral("<b>%1</b><br>%2 %3")
                           .arg(name.toHtmlEscaped(), QStringLiteral("Version"),
                                QCoreApplication::applicationVersion().toHtmlEscaped()));
}
