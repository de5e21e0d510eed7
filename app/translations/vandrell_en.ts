<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="menu.about">
        <source>About %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>About %1</translation>
    </message>
    <message id="menu.hide">
        <source>Hide %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>Hide %1</translation>
    </message>
    <message id="menu.quit">
        <source>Quit %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>Quit %1</translation>
    </message>
    <message id="window.title">
        <source>%1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1</translation>
    </message>
    <message id="menu.logs">
        <source>Disable logs|Enable logs</source>
        <extracomment>Two texts separated by "|": the title while logs are on (it switches them off), then the title while they are off.</extracomment>
        <translation>Disable logs|Enable logs</translation>
    </message>
    <message id="window.explanation">
        <source>Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support.</source>
        <translation>Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support.</translation>
    </message>
    <message id="button.diagnostics">
        <source>Collect Diagnostics</source>
        <translation>Collect Diagnostics</translation>
    </message>
    <message id="status.idle">
        <source>Ready.</source>
        <translation>Ready.</translation>
    </message>
    <message id="status.running">
        <source>Collecting. This can take several minutes.</source>
        <translation>Collecting. This can take several minutes.</translation>
    </message>
    <message id="status.saved">
        <source>Archive saved: %1</source>
        <translation>Archive saved: %1</translation>
    </message>
    <message id="message.notwritten">
        <source>No archive was written. The collected data stays in the folder %1.</source>
        <translation>No archive was written. The collected data stays in the folder %1.</translation>
    </message>
    <message id="button.stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="status.stopping">
        <source>Stopping. The archive will hold what was collected so far.</source>
        <translation>Stopping. The archive will hold what was collected so far.</translation>
    </message>
    <message id="question.stopquit">
        <source>A collection is running. Stop it and quit? The archive will hold only what was collected so far.</source>
        <translation>A collection is running. Stop it and quit? The archive will hold only what was collected so far.</translation>
    </message>
    <message id="summary.steps">
        <source>Steps: %1</source>
        <extracomment>%1 lists the steps per outcome, e.g. "52 ok, 3 empty, 1 denied".</extracomment>
        <translation>Steps: %1</translation>
    </message>
    <message id="summary.denied">
        <source>Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy &amp; Security, then run it again.</source>
        <translation>Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy &amp; Security, then run it again.</translation>
    </message>
    <message id="summary.sha256">
        <source>Archive SHA-256: %1</source>
        <extracomment>%1 is the archive's SHA-256 checksum in hex.</extracomment>
        <translation>Archive SHA-256: %1</translation>
    </message>
    <message id="summary.sealedfor">
        <source>Encrypted for support (any of these keys decrypts it): %1</source>
        <extracomment>%1 lists the keys (fingerprint and user ID) the archive was encrypted to.</extracomment>
        <translation>Encrypted for support (any of these keys decrypts it): %1</translation>
    </message>
    <message id="summary.sealedsha256">
        <source>Encrypted archive SHA-256: %1</source>
        <extracomment>%1 is the SHA-256 checksum of the encrypted archive, in hex.</extracomment>
        <translation>Encrypted archive SHA-256: %1</translation>
    </message>
    <message id="summary.innerzipsha256">
        <source>SHA-256 of the zip inside: %1</source>
        <extracomment>%1 is the SHA-256 checksum of the zip inside the encrypted archive, in hex.</extracomment>
        <translation>SHA-256 of the zip inside: %1</translation>
    </message>
    <message id="check.encrypt">
        <source>Encrypt for support</source>
        <translation>Encrypt for support</translation>
    </message>
    <message id="check.redact">
        <source>Hide personal data</source>
        <translation>Hide personal data</translation>
    </message>
    <message id="redaction.none">
        <source>No personal data was found to hide.</source>
        <translation>No personal data was found to hide.</translation>
    </message>
    <message id="redaction.hidden">
        <source>Personal data was hidden behind placeholders: %1.</source>
        <extracomment>%1 lists how many values of each kind were hidden, e.g. "2 accounts, 1 host name".</extracomment>
        <translation>Personal data was hidden behind placeholders: %1.</translation>
    </message>
    <message id="redaction.unreadable">
        <source>%1 (could not be read, not hidden)</source>
        <extracomment>%1 is a kind of personal data in its one form, e.g. "serial number".</extracomment>
        <translation>%1 (could not be read, not hidden)</translation>
    </message>
    <message id="redaction.mapfailed">
        <source>The list of hidden values could not be written to %1.</source>
        <translation>The list of hidden values could not be written to %1.</translation>
    </message>
    <message id="step.systemreport">
        <source>Reading the system report</source>
        <translation>Reading the system report</translation>
    </message>
    <message id="step.systemreport.applications">
        <source>Listing installed applications</source>
        <translation>Listing installed applications</translation>
    </message>
    <message id="step.systemreport.profiles">
        <source>Reading configuration profiles</source>
        <translation>Reading configuration profiles</translation>
    </message>
    <message id="step.systemreport.firewall">
        <source>Reading the firewall settings</source>
        <translation>Reading the firewall settings</translation>
    </message>
    <message id="step.systemreport.hardware">
        <source>Reading the hardware overview</source>
        <translation>Reading the hardware overview</translation>
    </message>
    <message id="step.systemreport.securitychip">
        <source>Reading the security chip details</source>
        <translation>Reading the security chip details</translation>
    </message>
    <message id="step.systemreport.installhistory">
        <source>Reading the installation history</source>
        <translation>Reading the installation history</translation>
    </message>
    <message id="step.systemreport.language">
        <source>Reading language and region settings</source>
        <translation>Reading language and region settings</translation>
    </message>
    <message id="step.systemreport.network">
        <source>Reading the network settings</source>
        <translation>Reading the network settings</translation>
    </message>
    <message id="step.systemreport.locations">
        <source>Reading the network locations</source>
        <translation>Reading the network locations</translation>
    </message>
    <message id="step.systemreport.storage">
        <source>Reading disk details</source>
        <translation>Reading disk details</translation>
    </message>
    <message id="step.systemreport.software">
        <source>Reading the macOS version</source>
        <translation>Reading the macOS version</translation>
    </message>
    <message id="step.fulldiskaccess">
        <source>Checking which apps have Full Disk Access</source>
        <translation>Checking which apps have Full Disk Access</translation>
    </message>
    <message id="step.top">
        <source>Measuring processor and memory use</source>
        <translation>Measuring processor and memory use</translation>
    </message>
    <message id="step.launchitems">
        <source>Listing background services</source>
        <translation>Listing background services</translation>
    </message>
    <message id="step.users">
        <source>Listing user accounts</source>
        <translation>Listing user accounts</translation>
    </message>
    <message id="step.launchdconf">
        <source>Reading the startup configuration</source>
        <translation>Reading the startup configuration</translation>
    </message>
    <message id="step.adware">
        <source>Looking for known adware</source>
        <translation>Looking for known adware</translation>
    </message>
    <message id="step.appearance">
        <source>Reading the appearance setting</source>
        <translation>Reading the appearance setting</translation>
    </message>
    <message id="step.keychains">
        <source>Listing keychains</source>
        <translation>Listing keychains</translation>
    </message>
    <message id="step.gatekeeper">
        <source>Checking Gatekeeper</source>
        <translation>Checking Gatekeeper</translation>
    </message>
    <message id="step.sip">
        <source>Checking System Integrity Protection</source>
        <translation>Checking System Integrity Protection</translation>
    </message>
    <message id="step.timemachine">
        <source>Reading the Time Machine settings</source>
        <translation>Reading the Time Machine settings</translation>
    </message>
    <message id="step.filevault">
        <source>Checking FileVault</source>
        <translation>Checking FileVault</translation>
    </message>
    <message id="step.kexts">
        <source>Listing kernel extensions</source>
        <translation>Listing kernel extensions</translation>
    </message>
    <message id="step.systemextensions">
        <source>Listing system extensions</source>
        <translation>Listing system extensions</translation>
    </message>
    <message id="step.services">
        <source>Listing running system services</source>
        <translation>Listing running system services</translation>
    </message>
    <message id="step.processes">
        <source>Listing running processes</source>
        <translation>Listing running processes</translation>
    </message>
    <message id="step.kextpolicy">
        <source>Reading the kernel extension approvals</source>
        <translation>Reading the kernel extension approvals</translation>
    </message>
    <message id="step.safari">
        <source>Checking Safari and its extensions</source>
        <translation>Checking Safari and its extensions</translation>
    </message>
    <message id="step.chrome">
        <source>Checking Chrome and its extensions</source>
        <translation>Checking Chrome and its extensions</translation>
    </message>
    <message id="step.firefox">
        <source>Checking Firefox and its extensions</source>
        <translation>Checking Firefox and its extensions</translation>
    </message>
    <message id="step.productlogs">
        <source>Copying the logs of the Vandrell products</source>
        <translation>Copying the logs of the Vandrell products</translation>
    </message>
    <message id="step.crashreports">
        <source>Copying crash reports</source>
        <translation>Copying crash reports</translation>
    </message>
    <message id="step.productdata">
        <source>Copying the data of the Vandrell products</source>
        <translation>Copying the data of the Vandrell products</translation>
    </message>
    <message id="step.productsettings">
        <source>Copying the settings of the Vandrell products</source>
        <translation>Copying the settings of the Vandrell products</translation>
    </message>
    <message id="step.permissions">
        <source>Checking file permissions of the Vandrell products</source>
        <translation>Checking file permissions of the Vandrell products</translation>
    </message>
    <message id="step.signatures">
        <source>Checking code signatures of the Vandrell products</source>
        <translation>Checking code signatures of the Vandrell products</translation>
    </message>
    <message id="step.versions">
        <source>Reading the versions of the Vandrell products</source>
        <translation>Reading the versions of the Vandrell products</translation>
    </message>
    <message id="step.unifiedlog">
        <source>Reading the system log of the last six hours</source>
        <translation>Reading the system log of the last six hours</translation>
    </message>
    <message id="step.systemlog">
        <source>Reading the system log</source>
        <translation>Reading the system log</translation>
    </message>
    <message id="step.installlog">
        <source>Reading the installation log</source>
        <translation>Reading the installation log</translation>
    </message>
    <message id="step.tracecloud">
        <source>Tracing the route to the Vandrell cloud</source>
        <translation>Tracing the route to the Vandrell cloud</translation>
    </message>
    <message id="step.product.antivirus">
        <source>Collecting data of the antivirus</source>
        <translation>Collecting data of the antivirus</translation>
    </message>
    <message id="step.antivirus.console">
        <source>Reading the version of the antivirus console</source>
        <translation>Reading the version of the antivirus console</translation>
    </message>
    <message id="step.antivirus.updatereports">
        <source>Copying the antivirus update reports</source>
        <translation>Copying the antivirus update reports</translation>
    </message>
    <message id="step.antivirus.traceupdates">
        <source>Tracing the route to the update servers</source>
        <translation>Tracing the route to the update servers</translation>
    </message>
    <message id="step.antivirus.state">
        <source>Copying the antivirus state</source>
        <translation>Copying the antivirus state</translation>
    </message>
    <message id="step.antivirus.updatesettings">
        <source>Copying the antivirus update settings</source>
        <translation>Copying the antivirus update settings</translation>
    </message>
    <message id="step.antivirus.engines">
        <source>Reading the versions of the scan engines</source>
        <translation>Reading the versions of the scan engines</translation>
    </message>
    <message id="step.antivirus.cache">
        <source>Listing the scan cache</source>
        <translation>Listing the scan cache</translation>
    </message>
    <message id="step.product.agent">
        <source>Collecting data of the agent</source>
        <translation>Collecting data of the agent</translation>
    </message>
    <message id="step.product.vpn">
        <source>Collecting data of the VPN client</source>
        <translation>Collecting data of the VPN client</translation>
    </message>
    <message id="step.product.parental">
        <source>Collecting data of the parental control</source>
        <translation>Collecting data of the parental control</translation>
    </message>
    <message id="step.product.passwords">
        <source>Collecting data of the password manager</source>
        <translation>Collecting data of the password manager</translation>
    </message>
    <message id="step.archive">
        <source>Writing the archive to your Desktop</source>
        <translation>Writing the archive to your Desktop</translation>
    </message>
    <message id="step.stage.system">
        <source>Collecting information about this Mac</source>
        <translation>Collecting information about this Mac</translation>
    </message>
    <message id="step.stage.browsers">
        <source>Checking the web browsers</source>
        <translation>Checking the web browsers</translation>
    </message>
    <message id="step.stage.apps">
        <source>Collecting information about the Vandrell products</source>
        <translation>Collecting information about the Vandrell products</translation>
    </message>
    <message id="step.stage.archive">
        <source>Writing the archive to your Desktop</source>
        <translation>Writing the archive to your Desktop</translation>
    </message>
    <message id="progress.done">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="progress.alive">
        <source>%1 (%2 s)</source>
        <extracomment>%1 is what is being done, %2 how many seconds it has been running.</extracomment>
        <translation>%1 (%2 s)</translation>
    </message>
    <message id="progress.others">
        <source>%1, and %2 more at the same time</source>
        <extracomment>%1 is what is being done longest, %2 how many other steps run beside it.</extracomment>
        <translation>%1, and %2 more at the same time</translation>
    </message>
    <message id="progress.elapsed">
        <source>Elapsed: %1</source>
        <extracomment>%1 is minutes and seconds, as 2:05.</extracomment>
        <translation>Elapsed: %1</translation>
    </message>
    <message id="send.button">
        <source>Send to support…</source>
        <extracomment>Shown after an archive was saved, when an upload address is configured.</extracomment>
        <translation>Send to support…</translation>
    </message>
    <message id="send.title">
        <source>Send to Support</source>
        <extracomment>Title of the dialog that sends the archive.</extracomment>
        <translation>Send to Support</translation>
    </message>
    <message id="send.prompt">
        <source>Enter the upload code that support gave you for your case. The archive stays on your Desktop whatever happens.</source>
        <translation>Enter the upload code that support gave you for your case. The archive stays on your Desktop whatever happens.</translation>
    </message>
    <message id="send.placeholder">
        <source>Upload code</source>
        <translation>Upload code</translation>
    </message>
    <message id="send.send">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="send.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="send.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="send.preparing">
        <source>Preparing the archive…</source>
        <extracomment>Shown while the archive's checksum is computed.</extracomment>
        <translation>Preparing the archive…</translation>
    </message>
    <message id="send.progress">
        <source>%1% sent (%2 of %3)</source>
        <extracomment>%1 is the share sent, %2 and %3 amounts such as 12.5 MiB.</extracomment>
        <translation>%1% sent (%2 of %3)</translation>
    </message>
    <message id="send.left">
        <source>%1 left</source>
        <extracomment>%1 is minutes and seconds, as 2:05.</extracomment>
        <translation>%1 left</translation>
    </message>
    <message id="send.line">
        <source>Sending %1% (%2)</source>
        <extracomment>The command line's progress line while sending; %1 is the share sent, %2 the amounts, rate and time left.</extracomment>
        <translation>Sending %1% (%2)</translation>
    </message>
    <message id="send.amount">
        <source>%1 of %2</source>
        <extracomment>%1 and %2 are amounts such as 12.5 MiB.</extracomment>
        <translation>%1 of %2</translation>
    </message>
    <message id="send.cannot">
        <source>Cannot send to support: %1</source>
        <extracomment>The check before collecting failed; %1 is the reason.</extracomment>
        <translation>Cannot send to support: %1</translation>
    </message>
    <message id="send.nothing">
        <source>Nothing was collected (--upload-anyway collects and keeps the archive).</source>
        <translation>Nothing was collected (--upload-anyway collects and keeps the archive).</translation>
    </message>
    <message id="send.anyway">
        <source>Collecting anyway; the archive will not be sent.</source>
        <translation>Collecting anyway; the archive will not be sent.</translation>
    </message>
    <message id="send.receipt">
        <source>Sent to support. Quote this upload ID: %1</source>
        <extracomment>%1 is the upload ID the customer quotes to support.</extracomment>
        <translation>Sent to support. Quote this upload ID: %1</translation>
    </message>
    <message id="send.confirmed">
        <source>SHA-256 (confirmed by the server): %1</source>
        <extracomment>%1 is the archive's SHA-256.</extracomment>
        <translation>SHA-256 (confirmed by the server): %1</translation>
    </message>
    <message id="send.unconfirmed">
        <source>SHA-256 (the server did not confirm it): %1</source>
        <extracomment>%1 is the archive's SHA-256.</extracomment>
        <translation>SHA-256 (the server did not confirm it): %1</translation>
    </message>
    <message id="send.failed">
        <source>Not sent: %1
The archive stays at %2</source>
        <extracomment>%1 is the reason, %2 the archive's path.</extracomment>
        <translation>Not sent: %1
The archive stays at %2</translation>
    </message>
    <message id="question.stop">
        <source>Stop collecting? The archive will hold only what was collected so far.</source>
        <translation>Stop collecting? The archive will hold only what was collected so far.</translation>
    </message>
    <message id="status.stopped">
        <source>Collection stopped: the archive holds what was collected before the stop. Archive: %1</source>
        <translation>Collection stopped: the archive holds what was collected before the stop. Archive: %1</translation>
    </message>
    <message id="message.quitsaved">
        <source>The archive was saved: %1</source>
        <translation>The archive was saved: %1</translation>
    </message>
    <message id="answer.stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="answer.goon">
        <source>Go on</source>
        <translation>Go on</translation>
    </message>
    <message id="answer.anyway">
        <source>Collect anyway</source>
        <translation>Collect anyway</translation>
    </message>
    <message id="answer.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="menu.logs.tip">
        <source>Switches detailed logging of the Vandrell products on or off. Support may ask you to switch it on before you collect.</source>
        <translation>Switches detailed logging of the Vandrell products on or off. Support may ask you to switch it on before you collect.</translation>
    </message>
    <message id="progress.stopped">
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message id="progress.line">
        <source>[%1] %2% %3</source>
        <translation>[%1] %2% %3</translation>
    </message>
    <message id="outcome.ok">
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message id="outcome.empty">
        <source>nothing found</source>
        <translation>nothing found</translation>
    </message>
    <message id="outcome.skipped">
        <source>skipped</source>
        <translation>skipped</translation>
    </message>
    <message id="outcome.missing">
        <source>not found</source>
        <translation>not found</translation>
    </message>
    <message id="outcome.denied">
        <source>denied</source>
        <translation>denied</translation>
    </message>
    <message id="outcome.failed">
        <source>failed</source>
        <translation>failed</translation>
    </message>
    <message id="outcome.timeout">
        <source>timed out</source>
        <translation>timed out</translation>
    </message>
    <message id="outcome.cancelled">
        <source>stopped</source>
        <translation>stopped</translation>
    </message>
    <message id="reason.missing">
        <source>something it reads is not there</source>
        <translation>something it reads is not there</translation>
    </message>
    <message id="reason.denied">
        <source>could not read: permission denied</source>
        <translation>could not read: permission denied</translation>
    </message>
    <message id="reason.timeout">
        <source>a tool did not answer in time and was stopped</source>
        <translation>a tool did not answer in time and was stopped</translation>
    </message>
    <message id="reason.failed">
        <source>could not be done</source>
        <translation>could not be done</translation>
    </message>
    <message id="reason.cancelled">
        <source>the run was stopped before this step</source>
        <translation>the run was stopped before this step</translation>
    </message>
    <message id="reason.samename">
        <source>a report of the same name is already there</source>
        <translation>a report of the same name is already there</translation>
    </message>
    <message id="reason.archive">
        <source>the archive could not be written</source>
        <translation>the archive could not be written</translation>
    </message>
    <message id="summary.problem">
        <source>%1: %2 (%3)</source>
        <translation>%1: %2 (%3)</translation>
    </message>
    <message id="summary.productstep">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="summary.notrun">
        <source>%1 steps did not start: the collection was stopped before them.</source>
        <translation>%1 steps did not start: the collection was stopped before them.</translation>
    </message>
    <message id="product.korvonix">
        <source>Antivirus</source>
        <translation>Antivirus</translation>
    </message>
    <message id="product.agent">
        <source>Agent</source>
        <translation>Agent</translation>
    </message>
    <message id="product.vpn">
        <source>VPN client</source>
        <translation>VPN client</translation>
    </message>
    <message id="product.mirel">
        <source>Parental control</source>
        <translation>Parental control</translation>
    </message>
    <message id="product.passwordmanager">
        <source>Password manager</source>
        <translation>Password manager</translation>
    </message>
    <message id="kind.account">
        <source>account|accounts</source>
        <extracomment>The one form, then the form for every other count.</extracomment>
        <translation>account|accounts</translation>
    </message>
    <message id="kind.fullname">
        <source>full name|full names</source>
        <translation>full name|full names</translation>
    </message>
    <message id="kind.home">
        <source>home folder|home folders</source>
        <translation>home folder|home folders</translation>
    </message>
    <message id="kind.host">
        <source>host name|host names</source>
        <translation>host name|host names</translation>
    </message>
    <message id="kind.serial">
        <source>serial number|serial numbers</source>
        <translation>serial number|serial numbers</translation>
    </message>
    <message id="kind.hwuuid">
        <source>hardware UUID|hardware UUIDs</source>
        <translation>hardware UUID|hardware UUIDs</translation>
    </message>
    <message id="kind.udid">
        <source>provisioning ID|provisioning IDs</source>
        <translation>provisioning ID|provisioning IDs</translation>
    </message>
    <message id="kind.wifi">
        <source>Wi-Fi network|Wi-Fi networks</source>
        <translation>Wi-Fi network|Wi-Fi networks</translation>
    </message>
    <message id="kind.ipv4">
        <source>IPv4 address|IPv4 addresses</source>
        <translation>IPv4 address|IPv4 addresses</translation>
    </message>
    <message id="kind.ipv6">
        <source>IPv6 address|IPv6 addresses</source>
        <translation>IPv6 address|IPv6 addresses</translation>
    </message>
    <message id="kind.mac">
        <source>MAC address|MAC addresses</source>
        <translation>MAC address|MAC addresses</translation>
    </message>
    <message id="kind.email">
        <source>e-mail address|e-mail addresses</source>
        <translation>e-mail address|e-mail addresses</translation>
    </message>
    <message id="redaction.failed.one">
        <source>Hiding personal data failed for 1 file, so it was left out of the archive:</source>
        <translation>Hiding personal data failed for 1 file, so it was left out of the archive:</translation>
    </message>
    <message id="redaction.failed">
        <source>Hiding personal data failed for %1 files, so they were left out of the archive:</source>
        <extracomment>%1 is a number of files, more than one.</extracomment>
        <translation>Hiding personal data failed for %1 files, so they were left out of the archive:</translation>
    </message>
    <message id="redaction.item">
        <source>%1 (%2)</source>
        <extracomment>%1 is a file left out of the archive, %2 why hiding failed for it.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message id="redaction.omitted.one">
        <source>Left out on purpose: 1 file in which personal data cannot be hidden (a database or other binary file):</source>
        <translation>Left out on purpose: 1 file in which personal data cannot be hidden (a database or other binary file):</translation>
    </message>
    <message id="redaction.omitted">
        <source>Left out on purpose: %1 files in which personal data cannot be hidden (databases and other binary files):</source>
        <extracomment>%1 is a number of files, more than one.</extracomment>
        <translation>Left out on purpose: %1 files in which personal data cannot be hidden (databases and other binary files):</translation>
    </message>
    <message id="leftout.personal">
        <source>personal data stayed in it and could not be hidden</source>
        <translation>personal data stayed in it and could not be hidden</translation>
    </message>
    <message id="leftout.uncheckable">
        <source>it could not be checked for personal data</source>
        <translation>it could not be checked for personal data</translation>
    </message>
    <message id="notwritten.archiver">
        <source>No archive was written: the archiver failed.</source>
        <translation>No archive was written: the archiver failed.</translation>
    </message>
    <message id="notwritten.save">
        <source>No archive was written: it could not be saved in %1.</source>
        <translation>No archive was written: it could not be saved in %1.</translation>
    </message>
    <message id="notwritten.redaction">
        <source>No archive was written: personal data could not be hidden safely.</source>
        <translation>No archive was written: personal data could not be hidden safely.</translation>
    </message>
    <message id="notwritten.unknown">
        <source>No archive was written.</source>
        <translation>No archive was written.</translation>
    </message>
    <message id="notwritten.sealing">
        <source>No archive was written: it could not be encrypted for support.</source>
        <translation>No archive was written: it could not be encrypted for support.</translation>
    </message>
    <message id="todo.sealing">
        <source>What to do: check the support key files you were given, then collect again.</source>
        <translation>What to do: check the support key files you were given, then collect again.</translation>
    </message>
    <message id="todo.archiver">
        <source>What to do: make room on the disk of the temporary folder, then collect again.</source>
        <translation>What to do: make room on the disk of the temporary folder, then collect again.</translation>
    </message>
    <message id="todo.save">
        <source>What to do: make sure your Desktop has free space and that you may write to it, then collect again.</source>
        <translation>What to do: make sure your Desktop has free space and that you may write to it, then collect again.</translation>
    </message>
    <message id="todo.redaction">
        <source>What to do: collect again; if this happens again, tell Vandrell support.</source>
        <translation>What to do: collect again; if this happens again, tell Vandrell support.</translation>
    </message>
    <message id="kept.user">
        <source>The collected data stays in the folder %1.</source>
        <translation>The collected data stays in the folder %1.</translation>
    </message>
    <message id="kept.admin">
        <source>The collected data stays in the folder %1. That folder belongs to the administrator of this Mac (root), so you cannot open it: tell Vandrell support its name, and support will ask your administrator to send it.</source>
        <translation>The collected data stays in the folder %1. That folder belongs to the administrator of this Mac (root), so you cannot open it: tell Vandrell support its name, and support will ask your administrator to send it.</translation>
    </message>
    <message id="preflight.noaccess.user">
        <source>VandrellProfiler cannot read data that macOS protects with Full Disk Access, so the archive will lack it. To grant the access: open System Settings &gt; Privacy &amp; Security &gt; Full Disk Access, switch on VandrellProfiler (add it with + if it is not listed), then start VandrellProfiler again.</source>
        <translation>VandrellProfiler cannot read data that macOS protects with Full Disk Access, so the archive will lack it. To grant the access: open System Settings &gt; Privacy &amp; Security &gt; Full Disk Access, switch on VandrellProfiler (add it with + if it is not listed), then start VandrellProfiler again.</translation>
    </message>
    <message id="preflight.noaccess.admin">
        <source>This run cannot read data that macOS protects with Full Disk Access, so the archive will lack it. Give Full Disk Access to the program that starts it (for example Terminal) in System Settings &gt; Privacy &amp; Security &gt; Full Disk Access.</source>
        <translation>This run cannot read data that macOS protects with Full Disk Access, so the archive will lack it. Give Full Disk Access to the program that starts it (for example Terminal) in System Settings &gt; Privacy &amp; Security &gt; Full Disk Access.</translation>
    </message>
    <message id="preflight.goon">
        <source>Collect without Full Disk Access?</source>
        <translation>Collect without Full Disk Access?</translation>
    </message>
    <message id="preflight.goon.keys">
        <source>[Y/n]</source>
        <translation>[Y/n]</translation>
    </message>
    <message id="preflight.nospace">
        <source>Not enough free space: the collection needs about %1 in %2, and there are %3 free.</source>
        <translation>Not enough free space: the collection needs about %1 in %2, and there are %3 free.</translation>
    </message>
    <message id="preflight.keys">
        <source>The archive could not be encrypted for support (%1): a check before collecting refused the run; nothing was collected. What to do: check the support key files you were given, then collect again.</source>
        <translation>The archive could not be encrypted for support (%1): a check before collecting refused the run; nothing was collected. What to do: check the support key files you were given, then collect again.</translation>
    </message>
    <message id="preflight.noplace">
        <source>This run as root found no folder that only root can change, so it does not start: %1 or a folder above it can be written by others. Nothing was collected. What to do: make sure only root can write to %1 and the folders above it, then collect again.</source>
        <extracomment>%1 is root's own working place, e.g. /private/var/root/Library/Caches/Kelvarin/.</extracomment>
        <translation>This run as root found no folder that only root can change, so it does not start: %1 or a folder above it can be written by others. Nothing was collected. What to do: make sure only root can write to %1 and the folders above it, then collect again.</translation>
    </message>
    <message id="preflight.nospace.todo">
        <source>Free some space, then collect again.</source>
        <translation>Free some space, then collect again.</translation>
    </message>
    <message id="preflight.nospace.ignore">
        <source>Free some space, then collect again, or start with --ignore-space to collect anyway.</source>
        <translation>Free some space, then collect again, or start with --ignore-space to collect anyway.</translation>
    </message>
    <message id="signal.stopping">
        <source>Stopping: the archive will hold what was collected so far (a second signal quits at once).</source>
        <translation>Stopping: the archive will hold what was collected so far (a second signal quits at once).</translation>
    </message>
    <message id="signal.quit">
        <source>Quit at once; the collected data stays in %1</source>
        <translation>Quit at once; the collected data stays in %1</translation>
    </message>
    <message id="status.checking">
        <source>Checking access and free space...</source>
        <translation>Checking access and free space...</translation>
    </message>
    <message id="summary.notrun.one">
        <source>1 step did not start: the collection was stopped before it.</source>
        <translation>1 step did not start: the collection was stopped before it.</translation>
    </message>
    <message id="usage.error">
        <source>%1 (see --help)</source>
        <translation>%1 (see --help)</translation>
    </message>
    <message id="usage.unexpected">
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unexpected argument &quot;%1&quot;</translation>
    </message>
    <message id="usage.headlessonly">
        <source>%1 applies to --headless only</source>
        <translation>%1 applies to --headless only</translation>
    </message>
    <message id="usage.seconds">
        <source>%1 needs a positive number of seconds</source>
        <translation>%1 needs a positive number of seconds</translation>
    </message>
    <message id="usage.jobs">
        <source>%1 needs a whole number from 1 to %2</source>
        <translation>%1 needs a whole number from 1 to %2</translation>
    </message>
    <message id="usage.archivename">
        <source>invalid archive name &quot;%1&quot;: give a plain file name without &quot;/&quot;</source>
        <translation>invalid archive name &quot;%1&quot;: give a plain file name without &quot;/&quot;</translation>
    </message>
    <message id="usage.needs">
        <source>%1 needs %2</source>
        <translation>%1 needs %2</translation>
    </message>
    <message id="usage.exclusive">
        <source>%1 and %2 exclude each other</source>
        <translation>%1 and %2 exclude each other</translation>
    </message>
    <message id="usage.exits">
        <source>Exit status:
  0  the archive was written (and sent, when asked)
  1  no archive was written; the collected data stays in the folder named
  2  the command line is wrong, or there is no display for the window
  3  the run was stopped; the archive holds what was collected before the stop
  4  the archive was written (or, with --send, exists) but was not sent
  5  a check before the run refused it; nothing was collected
  128+N  a second stop signal N ended the program at once; the working folder stays
</source>
        <translation>Exit status:
  0  the archive was written (and sent, when asked)
  1  no archive was written; the collected data stays in the folder named
  2  the command line is wrong, or there is no display for the window
  3  the run was stopped; the archive holds what was collected before the stop
  4  the archive was written (or, with --send, exists) but was not sent
  5  a check before the run refused it; nothing was collected
  128+N  a second stop signal N ended the program at once; the working folder stays
</translation>
    </message>
    <message id="message.nodisplay">
        <source>There is no display to show the window on; use --headless to collect without a window.</source>
        <translation>There is no display to show the window on; use --headless to collect without a window.</translation>
    </message>
    <message id="message.noroute">
        <source>The standard output and error could not be set up; nothing was collected.</source>
        <translation>The standard output and error could not be set up; nothing was collected.</translation>
    </message>
    <message id="send.noarchive">
        <source>There is no archive at %1; nothing was sent.</source>
        <translation>There is no archive at %1; nothing was sent.</translation>
    </message>
    <message id="preflight.declined">
        <source>Nothing was collected: you chose not to collect without Full Disk Access.</source>
        <translation>Nothing was collected: you chose not to collect without Full Disk Access.</translation>
    </message>
    <message id="summary.denied.plain">
        <source>Some data could not be read: access was denied (the steps are listed below).</source>
        <translation>Some data could not be read: access was denied (the steps are listed below).</translation>
    </message>
    <message id="summary.denied.admin">
        <source>Some data could not be read: access was denied. Give Full Disk Access to the program that starts this run (for example Terminal) in System Settings, Privacy &amp; Security, then run it again.</source>
        <translation>Some data could not be read: access was denied. Give Full Disk Access to the program that starts this run (for example Terminal) in System Settings, Privacy &amp; Security, then run it again.</translation>
    </message>
    <message id="notwritten.save.desktop">
        <source>No archive was written: it could not be saved on your Desktop.</source>
        <translation>No archive was written: it could not be saved on your Desktop.</translation>
    </message>
</context>
</TS>
