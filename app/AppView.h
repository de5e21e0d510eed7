#pragma once

#include <QString>

#include "kelvarin/Preflight.h"

// The controls the delegate drives. Every call comes on the GUI thread.
class AppView {
  public:
    virtual ~AppView() = default;

    struct Titles {
        QString about;
        QString hide;
        QString quit;
        QString window;
    };
    virtual void setTitles(const Titles& titles) = 0;
    virtual void setLogsTitle(const QString& title) = 0;
    // The "Hide personal data" switch, shown in the remembered state.
    virtual void setRedactionChecked(bool /*checked*/) {}
    // The "Encrypt for support" switch: shown only when the edition ships
    // support keys, in the remembered state.
    virtual void setEncryptionOffered(bool /*offered*/, bool /*checked*/) {}

    virtual void setDiagnosticsEnabled(bool enabled) = 0;
    // While a run may be stopped, the button stops it instead.
    virtual void setStopAvailable(bool /*available*/) {}
    virtual void setProgressVisible(bool visible) = 0;
    // percent -1: the run has not reported yet (a busy bar). `step` says
    // what runs, `elapsed` how long the run has taken, both in the
    // customer's words.
    virtual void setProgress(int percent, const QString& step, const QString& elapsed) = 0;
    virtual void setStatus(const QString& text) = 0;
    // The closing summary of a run under the status line; empty hides it.
    virtual void setSummary(const QString& /*text*/) {}

    // Shows the archive in the file manager.
    virtual void revealArchive(const QString& archivePath) = 0;
    // Tells the user that no archive was written: `message` says why, what
    // to do and where the data stayed.
    virtual void showArchiveNotWritten(const QString& archivePath, const QString& message) = 0;
    // The checks before a run found something the customer should know
    // (no Full Disk Access, too little room): true to collect all the same.
    virtual bool confirmPreflight(const kelvarin::PreflightReport& /*report*/) { return true; }
    // The checks before a run refused it (a support key that cannot be
    // used): `message` says why and what to do; nothing was collected.
    virtual void showRunRefused(const QString& /*message*/) {}
};
