<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="menu.about">
        <source>About %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>Über %1</translation>
    </message>
    <message id="menu.hide">
        <source>Hide %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1 ausblenden</translation>
    </message>
    <message id="menu.quit">
        <source>Quit %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1 beenden</translation>
    </message>
    <message id="window.title">
        <source>%1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1</translation>
    </message>
    <message id="menu.logs">
        <source>Disable logs|Enable logs</source>
        <extracomment>Two texts separated by "|": the title while logs are on (it switches them off), then the title while they are off.</extracomment>
        <translation>Protokolle deaktivieren|Protokolle aktivieren</translation>
    </message>
    <message id="window.explanation">
        <source>Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support.</source>
        <translation>Sammelt Diagnosedaten über diesen Mac und die Vandrell-Produkte in einem Archiv auf Ihrem Schreibtisch. Senden Sie das Archiv an den Vandrell-Support.</translation>
    </message>
    <message id="button.diagnostics">
        <source>Collect Diagnostics</source>
        <translation>Diagnosedaten sammeln</translation>
    </message>
    <message id="status.idle">
        <source>Ready.</source>
        <translation>Bereit.</translation>
    </message>
    <message id="status.running">
        <source>Collecting. This can take several minutes.</source>
        <translation>Sammeln läuft. Das kann einige Minuten dauern.</translation>
    </message>
    <message id="status.saved">
        <source>Archive saved: %1</source>
        <translation>Archiv gespeichert: %1</translation>
    </message>
    <message id="message.notwritten">
        <source>No archive was written. The collected data stays in the folder %1.</source>
        <translation>Es wurde kein Archiv geschrieben. Die gesammelten Daten bleiben im Ordner %1.</translation>
    </message>
    <message id="button.stop">
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message id="status.stopping">
        <source>Stopping. The archive will hold what was collected so far.</source>
        <translation>Wird gestoppt. Das Archiv enthält, was bis jetzt gesammelt wurde.</translation>
    </message>
    <message id="question.stopquit">
        <source>A collection is running. Stop it and quit? The archive will hold only what was collected so far.</source>
        <translation>Eine Sammlung läuft. Stoppen und beenden? Das Archiv enthält dann nur, was bis jetzt gesammelt wurde.</translation>
    </message>
    <message id="summary.steps">
        <source>Steps: %1</source>
        <extracomment>%1 lists the steps per outcome, e.g. "52 ok, 3 empty, 1 denied".</extracomment>
        <translation>Schritte: %1</translation>
    </message>
    <message id="summary.denied">
        <source>Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy &amp; Security, then run it again.</source>
        <translation>Einige Daten konnten nicht gelesen werden: Der Zugriff wurde verweigert. Geben Sie VandrellProfiler in den Systemeinstellungen unter „Datenschutz &amp; Sicherheit“ den Festplattenvollzugriff und starten Sie es dann erneut.</translation>
    </message>
    <message id="summary.sha256">
        <source>Archive SHA-256: %1</source>
        <extracomment>%1 is the archive's SHA-256 checksum in hex.</extracomment>
        <translation>SHA-256 des Archivs: %1</translation>
    </message>
    <message id="summary.sealedfor">
        <source>Encrypted for support (any of these keys decrypts it): %1</source>
        <extracomment>%1 lists the keys (fingerprint and user ID) the archive was encrypted to.</extracomment>
        <translation>Für den Support verschlüsselt (jeder dieser Schlüssel entschlüsselt es): %1</translation>
    </message>
    <message id="summary.sealedsha256">
        <source>Encrypted archive SHA-256: %1</source>
        <extracomment>%1 is the SHA-256 checksum of the encrypted archive, in hex.</extracomment>
        <translation>SHA-256 des verschlüsselten Archivs: %1</translation>
    </message>
    <message id="summary.innerzipsha256">
        <source>SHA-256 of the zip inside: %1</source>
        <extracomment>%1 is the SHA-256 checksum of the zip inside the encrypted archive, in hex.</extracomment>
        <translation>SHA-256 des enthaltenen Zip-Archivs: %1</translation>
    </message>
    <message id="check.encrypt">
        <source>Encrypt for support</source>
        <translation>Für den Support verschlüsseln</translation>
    </message>
    <message id="check.redact">
        <source>Hide personal data</source>
        <translation>Persönliche Daten ausblenden</translation>
    </message>
    <message id="redaction.none">
        <source>No personal data was found to hide.</source>
        <translation>Es wurden keine persönlichen Daten zum Ausblenden gefunden.</translation>
    </message>
    <message id="redaction.hidden">
        <source>Personal data was hidden behind placeholders: %1.</source>
        <extracomment>%1 lists how many values of each kind were hidden, e.g. "2 accounts, 1 host name".</extracomment>
        <translation>Persönliche Daten wurden durch Platzhalter ersetzt: %1.</translation>
    </message>
    <message id="redaction.unreadable">
        <source>%1 (could not be read, not hidden)</source>
        <extracomment>%1 is a kind of personal data in its one form, e.g. "serial number".</extracomment>
        <translation>%1 (nicht lesbar, nicht ausgeblendet)</translation>
    </message>
    <message id="redaction.mapfailed">
        <source>The list of hidden values could not be written to %1.</source>
        <translation>Die Liste der ausgeblendeten Werte konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message id="step.systemreport">
        <source>Reading the system report</source>
        <translation>Systembericht wird gelesen</translation>
    </message>
    <message id="step.systemreport.applications">
        <source>Listing installed applications</source>
        <translation>Installierte Programme werden aufgelistet</translation>
    </message>
    <message id="step.systemreport.profiles">
        <source>Reading configuration profiles</source>
        <translation>Konfigurationsprofile werden gelesen</translation>
    </message>
    <message id="step.systemreport.firewall">
        <source>Reading the firewall settings</source>
        <translation>Firewall-Einstellungen werden gelesen</translation>
    </message>
    <message id="step.systemreport.hardware">
        <source>Reading the hardware overview</source>
        <translation>Hardware-Übersicht wird gelesen</translation>
    </message>
    <message id="step.systemreport.securitychip">
        <source>Reading the security chip details</source>
        <translation>Angaben zum Sicherheitschip werden gelesen</translation>
    </message>
    <message id="step.systemreport.installhistory">
        <source>Reading the installation history</source>
        <translation>Installationsverlauf wird gelesen</translation>
    </message>
    <message id="step.systemreport.language">
        <source>Reading language and region settings</source>
        <translation>Sprach- und Regionseinstellungen werden gelesen</translation>
    </message>
    <message id="step.systemreport.network">
        <source>Reading the network settings</source>
        <translation>Netzwerkeinstellungen werden gelesen</translation>
    </message>
    <message id="step.systemreport.locations">
        <source>Reading the network locations</source>
        <translation>Netzwerkumgebungen werden gelesen</translation>
    </message>
    <message id="step.systemreport.storage">
        <source>Reading disk details</source>
        <translation>Angaben zu den Speichermedien werden gelesen</translation>
    </message>
    <message id="step.systemreport.software">
        <source>Reading the macOS version</source>
        <translation>macOS-Version wird gelesen</translation>
    </message>
    <message id="step.fulldiskaccess">
        <source>Checking which apps have Full Disk Access</source>
        <translation>Programme mit Festplattenvollzugriff werden geprüft</translation>
    </message>
    <message id="step.top">
        <source>Measuring processor and memory use</source>
        <translation>Prozessor- und Speichernutzung wird gemessen</translation>
    </message>
    <message id="step.launchitems">
        <source>Listing background services</source>
        <translation>Hintergrunddienste werden aufgelistet</translation>
    </message>
    <message id="step.users">
        <source>Listing user accounts</source>
        <translation>Benutzerkonten werden aufgelistet</translation>
    </message>
    <message id="step.launchdconf">
        <source>Reading the startup configuration</source>
        <translation>Startkonfiguration wird gelesen</translation>
    </message>
    <message id="step.adware">
        <source>Looking for known adware</source>
        <translation>Nach bekannter Adware wird gesucht</translation>
    </message>
    <message id="step.appearance">
        <source>Reading the appearance setting</source>
        <translation>Darstellungseinstellung wird gelesen</translation>
    </message>
    <message id="step.keychains">
        <source>Listing keychains</source>
        <translation>Schlüsselbunde werden aufgelistet</translation>
    </message>
    <message id="step.gatekeeper">
        <source>Checking Gatekeeper</source>
        <translation>Gatekeeper wird geprüft</translation>
    </message>
    <message id="step.sip">
        <source>Checking System Integrity Protection</source>
        <translation>Systemintegritätsschutz wird geprüft</translation>
    </message>
    <message id="step.timemachine">
        <source>Reading the Time Machine settings</source>
        <translation>Time-Machine-Einstellungen werden gelesen</translation>
    </message>
    <message id="step.filevault">
        <source>Checking FileVault</source>
        <translation>FileVault wird geprüft</translation>
    </message>
    <message id="step.kexts">
        <source>Listing kernel extensions</source>
        <translation>Kernel-Erweiterungen werden aufgelistet</translation>
    </message>
    <message id="step.systemextensions">
        <source>Listing system extensions</source>
        <translation>Systemerweiterungen werden aufgelistet</translation>
    </message>
    <message id="step.services">
        <source>Listing running system services</source>
        <translation>Laufende Systemdienste werden aufgelistet</translation>
    </message>
    <message id="step.processes">
        <source>Listing running processes</source>
        <translation>Laufende Prozesse werden aufgelistet</translation>
    </message>
    <message id="step.kextpolicy">
        <source>Reading the kernel extension approvals</source>
        <translation>Freigaben für Kernel-Erweiterungen werden gelesen</translation>
    </message>
    <message id="step.safari">
        <source>Checking Safari and its extensions</source>
        <translation>Safari und seine Erweiterungen werden geprüft</translation>
    </message>
    <message id="step.chrome">
        <source>Checking Chrome and its extensions</source>
        <translation>Chrome und seine Erweiterungen werden geprüft</translation>
    </message>
    <message id="step.firefox">
        <source>Checking Firefox and its extensions</source>
        <translation>Firefox und seine Erweiterungen werden geprüft</translation>
    </message>
    <message id="step.productlogs">
        <source>Copying the logs of the Vandrell products</source>
        <translation>Protokolle der Vandrell-Produkte werden kopiert</translation>
    </message>
    <message id="step.crashreports">
        <source>Copying crash reports</source>
        <translation>Absturzberichte werden kopiert</translation>
    </message>
    <message id="step.productdata">
        <source>Copying the data of the Vandrell products</source>
        <translation>Daten der Vandrell-Produkte werden kopiert</translation>
    </message>
    <message id="step.productsettings">
        <source>Copying the settings of the Vandrell products</source>
        <translation>Einstellungen der Vandrell-Produkte werden kopiert</translation>
    </message>
    <message id="step.permissions">
        <source>Checking file permissions of the Vandrell products</source>
        <translation>Dateiberechtigungen der Vandrell-Produkte werden geprüft</translation>
    </message>
    <message id="step.signatures">
        <source>Checking code signatures of the Vandrell products</source>
        <translation>Codesignaturen der Vandrell-Produkte werden geprüft</translation>
    </message>
    <message id="step.versions">
        <source>Reading the versions of the Vandrell products</source>
        <translation>Versionen der Vandrell-Produkte werden gelesen</translation>
    </message>
    <message id="step.unifiedlog">
        <source>Reading the system log of the last six hours</source>
        <translation>Systemprotokoll der letzten sechs Stunden wird gelesen</translation>
    </message>
    <message id="step.systemlog">
        <source>Reading the system log</source>
        <translation>Systemprotokoll wird gelesen</translation>
    </message>
    <message id="step.installlog">
        <source>Reading the installation log</source>
        <translation>Installationsprotokoll wird gelesen</translation>
    </message>
    <message id="step.tracecloud">
        <source>Tracing the route to the Vandrell cloud</source>
        <translation>Route zur Vandrell-Cloud wird verfolgt</translation>
    </message>
    <message id="step.product.antivirus">
        <source>Collecting data of the antivirus</source>
        <translation>Daten des Virenschutzes werden gesammelt</translation>
    </message>
    <message id="step.antivirus.console">
        <source>Reading the version of the antivirus console</source>
        <translation>Version der Virenschutz-Konsole wird gelesen</translation>
    </message>
    <message id="step.antivirus.updatereports">
        <source>Copying the antivirus update reports</source>
        <translation>Aktualisierungsberichte des Virenschutzes werden kopiert</translation>
    </message>
    <message id="step.antivirus.traceupdates">
        <source>Tracing the route to the update servers</source>
        <translation>Route zu den Aktualisierungsservern wird verfolgt</translation>
    </message>
    <message id="step.antivirus.state">
        <source>Copying the antivirus state</source>
        <translation>Zustand des Virenschutzes wird kopiert</translation>
    </message>
    <message id="step.antivirus.updatesettings">
        <source>Copying the antivirus update settings</source>
        <translation>Aktualisierungseinstellungen des Virenschutzes werden kopiert</translation>
    </message>
    <message id="step.antivirus.engines">
        <source>Reading the versions of the scan engines</source>
        <translation>Versionen der Scan-Engines werden gelesen</translation>
    </message>
    <message id="step.antivirus.cache">
        <source>Listing the scan cache</source>
        <translation>Scan-Cache wird aufgelistet</translation>
    </message>
    <message id="step.product.agent">
        <source>Collecting data of the agent</source>
        <translation>Daten des Agenten werden gesammelt</translation>
    </message>
    <message id="step.product.vpn">
        <source>Collecting data of the VPN client</source>
        <translation>Daten des VPN-Clients werden gesammelt</translation>
    </message>
    <message id="step.product.parental">
        <source>Collecting data of the parental control</source>
        <translation>Daten der Kindersicherung werden gesammelt</translation>
    </message>
    <message id="step.product.passwords">
        <source>Collecting data of the password manager</source>
        <translation>Daten des Passwort-Managers werden gesammelt</translation>
    </message>
    <message id="step.archive">
        <source>Writing the archive to your Desktop</source>
        <translation>Archiv wird auf Ihren Schreibtisch geschrieben</translation>
    </message>
    <message id="step.stage.system">
        <source>Collecting information about this Mac</source>
        <translation>Informationen über diesen Mac werden gesammelt</translation>
    </message>
    <message id="step.stage.browsers">
        <source>Checking the web browsers</source>
        <translation>Webbrowser werden geprüft</translation>
    </message>
    <message id="step.stage.apps">
        <source>Collecting information about the Vandrell products</source>
        <translation>Informationen über die Vandrell-Produkte werden gesammelt</translation>
    </message>
    <message id="step.stage.archive">
        <source>Writing the archive to your Desktop</source>
        <translation>Archiv wird auf Ihren Schreibtisch geschrieben</translation>
    </message>
    <message id="progress.done">
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message id="progress.alive">
        <source>%1 (%2 s)</source>
        <extracomment>%1 is what is being done, %2 how many seconds it has been running.</extracomment>
        <translation>%1 (%2 s)</translation>
    </message>
    <message id="progress.others">
        <source>%1, and %2 more at the same time</source>
        <extracomment>%1 is what is being done longest, %2 how many other steps run beside it.</extracomment>
        <translation>%1 und %2 weitere gleichzeitig</translation>
    </message>
    <message id="progress.elapsed">
        <source>Elapsed: %1</source>
        <extracomment>%1 is minutes and seconds, as 2:05.</extracomment>
        <translation>Vergangene Zeit: %1</translation>
    </message>
    <message id="send.button">
        <source>Send to support…</source>
        <extracomment>Shown after an archive was saved, when an upload address is configured.</extracomment>
        <translation>An den Support senden…</translation>
    </message>
    <message id="send.title">
        <source>Send to Support</source>
        <extracomment>Title of the dialog that sends the archive.</extracomment>
        <translation>An den Support senden</translation>
    </message>
    <message id="send.prompt">
        <source>Enter the upload code that support gave you for your case. The archive stays on your Desktop whatever happens.</source>
        <translation>Geben Sie den Upload-Code ein, den Ihnen der Support für Ihren Fall gegeben hat. Das Archiv bleibt in jedem Fall auf Ihrem Schreibtisch.</translation>
    </message>
    <message id="send.placeholder">
        <source>Upload code</source>
        <translation>Upload-Code</translation>
    </message>
    <message id="send.send">
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message id="send.cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="send.close">
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message id="send.preparing">
        <source>Preparing the archive…</source>
        <extracomment>Shown while the archive's checksum is computed.</extracomment>
        <translation>Archiv wird vorbereitet…</translation>
    </message>
    <message id="send.progress">
        <source>%1% sent (%2 of %3)</source>
        <extracomment>%1 is the share sent, %2 and %3 amounts such as 12.5 MiB.</extracomment>
        <translation>%1 % gesendet (%2 von %3)</translation>
    </message>
    <message id="send.left">
        <source>%1 left</source>
        <extracomment>%1 is minutes and seconds, as 2:05.</extracomment>
        <translation>noch %1</translation>
    </message>
    <message id="send.line">
        <source>Sending %1% (%2)</source>
        <extracomment>The command line's progress line while sending; %1 is the share sent, %2 the amounts, rate and time left.</extracomment>
        <translation>Wird gesendet: %1 % (%2)</translation>
    </message>
    <message id="send.amount">
        <source>%1 of %2</source>
        <extracomment>%1 and %2 are amounts such as 12.5 MiB.</extracomment>
        <translation>%1 von %2</translation>
    </message>
    <message id="send.cannot">
        <source>Cannot send to support: %1</source>
        <extracomment>The check before collecting failed; %1 is the reason.</extracomment>
        <translation>Senden an den Support nicht möglich: %1</translation>
    </message>
    <message id="send.nothing">
        <source>Nothing was collected (--upload-anyway collects and keeps the archive).</source>
        <translation>Es wurde nichts gesammelt (--upload-anyway sammelt trotzdem und behält das Archiv).</translation>
    </message>
    <message id="send.anyway">
        <source>Collecting anyway; the archive will not be sent.</source>
        <translation>Es wird trotzdem gesammelt; das Archiv wird nicht gesendet.</translation>
    </message>
    <message id="send.receipt">
        <source>Sent to support. Quote this upload ID: %1</source>
        <extracomment>%1 is the upload ID the customer quotes to support.</extracomment>
        <translation>An den Support gesendet. Nennen Sie diese Upload-ID: %1</translation>
    </message>
    <message id="send.confirmed">
        <source>SHA-256 (confirmed by the server): %1</source>
        <extracomment>%1 is the archive's SHA-256.</extracomment>
        <translation>SHA-256 (vom Server bestätigt): %1</translation>
    </message>
    <message id="send.unconfirmed">
        <source>SHA-256 (the server did not confirm it): %1</source>
        <extracomment>%1 is the archive's SHA-256.</extracomment>
        <translation>SHA-256 (vom Server nicht bestätigt): %1</translation>
    </message>
    <message id="send.failed">
        <source>Not sent: %1
The archive stays at %2</source>
        <extracomment>%1 is the reason, %2 the archive's path.</extracomment>
        <translation>Nicht gesendet: %1
Das Archiv bleibt unter %2</translation>
    </message>
    <message id="send.why.code">
        <source>the server did not accept the upload code</source>
        <extracomment>Why an upload failed. English shows the program's own, more detailed words (with the status or the detail); a table gives a plain sentence.</extracomment>
        <translation>Der Server hat den Upload-Code nicht angenommen</translation>
    </message>
    <message id="send.why.size">
        <source>the archive is larger than the server accepts</source>
        <translation>Das Archiv ist größer, als der Server annimmt</translation>
    </message>
    <message id="send.why.hash">
        <source>the server computed another SHA-256</source>
        <translation>Der Server hat eine andere SHA-256 berechnet</translation>
    </message>
    <message id="send.why.nottus">
        <source>the address does not take resumable uploads</source>
        <translation>Die Adresse nimmt keine fortsetzbaren Uploads an</translation>
    </message>
    <message id="send.why.certificate">
        <source>the server's certificate could not be verified</source>
        <translation>Das Zertifikat des Servers konnte nicht geprüft werden</translation>
    </message>
    <message id="send.why.proxy">
        <source>the proxy refused the credentials (407)</source>
        <translation>Der Proxy hat die Zugangsdaten abgelehnt (407)</translation>
    </message>
    <message id="send.why.unreachable">
        <source>the server could not be reached</source>
        <translation>Der Server war nicht erreichbar</translation>
    </message>
    <message id="send.why.unreadable">
        <source>the archive could not be read</source>
        <translation>Das Archiv konnte nicht gelesen werden</translation>
    </message>
    <message id="send.why.cancelled">
        <source>the upload was cancelled</source>
        <translation>Das Senden wurde abgebrochen</translation>
    </message>
    <message id="send.connecting">
        <source>Connecting to support…</source>
        <translation>Verbindung zum Support wird aufgebaut…</translation>
    </message>
    <message id="send.retrying">
        <source>Connection lost, trying again in %1 s (attempt %2 of %3)…</source>
        <translation>Verbindung unterbrochen, neuer Versuch in %1 s (Versuch %2 von %3)…</translation>
    </message>
    <message id="send.resume">
        <source>What was sent stays on the server: the same --send again goes on from there.</source>
        <translation>Was schon gesendet wurde, bleibt auf dem Server: Dasselbe --send noch einmal setzt dort fort.</translation>
    </message>
    <message id="send.resume.window">
        <source>What was sent stays on the server: Send again goes on from there.</source>
        <translation>Was gesendet wurde, bleibt auf dem Server: Erneutes Senden setzt dort fort.</translation>
    </message>
    <message id="send.advice.code">
        <source>Check the code support gave you and try again.</source>
        <translation>Prüfen Sie den Code, den Ihnen der Support gegeben hat, und versuchen Sie es erneut.</translation>
    </message>
    <message id="send.advice.connection">
        <source>Check your internet connection and press Send Again.</source>
        <translation>Prüfen Sie Ihre Internetverbindung und klicken Sie auf „Erneut senden“.</translation>
    </message>
    <message id="send.advice.connection.cli">
        <source>Check the internet connection and run the same command again.</source>
        <translation>Prüfen Sie die Internetverbindung und führen Sie denselben Befehl erneut aus.</translation>
    </message>
    <message id="send.cancel.question">
        <source>Stop sending? What was sent so far can stay on the server, so that the next Send goes on from there.</source>
        <translation>Senden abbrechen? Was bisher gesendet wurde, kann auf dem Server bleiben, damit das nächste Senden dort fortsetzt.</translation>
    </message>
    <message id="send.cancel.keep">
        <source>Keep for Later</source>
        <translation>Für später behalten</translation>
    </message>
    <message id="send.cancel.delete">
        <source>Delete It</source>
        <translation>Löschen</translation>
    </message>
    <message id="send.cancel.goon">
        <source>Go On Sending</source>
        <translation>Weiter senden</translation>
    </message>
    <message id="send.why.unconfirmed">
        <source>the server says it holds the whole archive; its SHA-256 was not confirmed in this run</source>
        <translation>Der Server gibt an, das ganze Archiv zu haben; seine SHA-256 wurde bei diesem Senden nicht bestätigt</translation>
    </message>
    <message id="send.why.https">
        <source>the upload address is not a secure https:// address, so nothing was sent; ask support for the right address</source>
        <translation>Die Upload-Adresse ist keine sichere https://-Adresse, deshalb wurde nichts gesendet; fragen Sie den Support nach der richtigen Adresse</translation>
    </message>
    <message id="question.stop">
        <source>Stop collecting? The archive will hold only what was collected so far.</source>
        <translation>Sammeln stoppen? Das Archiv enthält dann nur, was bis jetzt gesammelt wurde.</translation>
    </message>
    <message id="status.stopped">
        <source>Collection stopped: the archive holds what was collected before the stop. Archive: %1</source>
        <translation>Sammlung gestoppt: Das Archiv enthält, was vor dem Stopp gesammelt wurde. Archiv: %1</translation>
    </message>
    <message id="message.quitsaved">
        <source>The archive was saved: %1</source>
        <translation>Das Archiv wurde gespeichert: %1</translation>
    </message>
    <message id="answer.stop">
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message id="answer.goon">
        <source>Go on</source>
        <translation>Weiter</translation>
    </message>
    <message id="answer.anyway">
        <source>Collect anyway</source>
        <translation>Trotzdem sammeln</translation>
    </message>
    <message id="answer.cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="menu.logs.tip">
        <source>Switches detailed logging of the Vandrell products on or off. Support may ask you to switch it on before you collect.</source>
        <translation>Schaltet die ausführliche Protokollierung der Vandrell-Produkte ein oder aus. Der Support bittet Sie eventuell, sie vor dem Sammeln einzuschalten.</translation>
    </message>
    <message id="progress.stopped">
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message id="progress.line">
        <source>[%1] %2% %3</source>
        <translation>[%1] %2 % %3</translation>
    </message>
    <message id="outcome.ok">
        <source>ok</source>
        <translation>in Ordnung</translation>
    </message>
    <message id="outcome.empty">
        <source>nothing found</source>
        <translation>nichts gefunden</translation>
    </message>
    <message id="outcome.skipped">
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message id="outcome.missing">
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message id="outcome.denied">
        <source>denied</source>
        <translation>verweigert</translation>
    </message>
    <message id="outcome.failed">
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message id="outcome.timeout">
        <source>timed out</source>
        <translation>Zeit überschritten</translation>
    </message>
    <message id="outcome.cancelled">
        <source>stopped</source>
        <translation>gestoppt</translation>
    </message>
    <message id="reason.missing">
        <source>something it reads is not there</source>
        <translation>etwas, das dieser Schritt liest, ist nicht vorhanden</translation>
    </message>
    <message id="reason.denied">
        <source>could not read: permission denied</source>
        <translation>konnte nicht lesen: Zugriff verweigert</translation>
    </message>
    <message id="reason.timeout">
        <source>a tool did not answer in time and was stopped</source>
        <translation>ein Programm hat nicht rechtzeitig geantwortet und wurde beendet</translation>
    </message>
    <message id="reason.failed">
        <source>could not be done</source>
        <translation>konnte nicht ausgeführt werden</translation>
    </message>
    <message id="reason.cancelled">
        <source>the run was stopped before this step</source>
        <translation>die Sammlung wurde vor diesem Schritt gestoppt</translation>
    </message>
    <message id="reason.samename">
        <source>a report of the same name is already there</source>
        <translation>ein Bericht gleichen Namens ist schon vorhanden</translation>
    </message>
    <message id="reason.archive">
        <source>the archive could not be written</source>
        <translation>das Archiv konnte nicht geschrieben werden</translation>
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
        <translation>%1 Schritte wurden nicht begonnen: Die Sammlung wurde vorher gestoppt.</translation>
    </message>
    <message id="product.korvonix">
        <source>Antivirus</source>
        <translation>Virenschutz</translation>
    </message>
    <message id="product.agent">
        <source>Agent</source>
        <translation>Agent</translation>
    </message>
    <message id="product.vpn">
        <source>VPN client</source>
        <translation>VPN-Client</translation>
    </message>
    <message id="product.mirel">
        <source>Parental control</source>
        <translation>Kindersicherung</translation>
    </message>
    <message id="product.passwordmanager">
        <source>Password manager</source>
        <translation>Passwort-Manager</translation>
    </message>
    <message id="kind.account">
        <source>account|accounts</source>
        <extracomment>The one form, then the form for every other count.</extracomment>
        <translation>Benutzerkonto|Benutzerkonten</translation>
    </message>
    <message id="kind.fullname">
        <source>full name|full names</source>
        <translation>vollständiger Name|vollständige Namen</translation>
    </message>
    <message id="kind.home">
        <source>home folder|home folders</source>
        <translation>Benutzerordner|Benutzerordner</translation>
    </message>
    <message id="kind.host">
        <source>host name|host names</source>
        <translation>Rechnername|Rechnernamen</translation>
    </message>
    <message id="kind.serial">
        <source>serial number|serial numbers</source>
        <translation>Seriennummer|Seriennummern</translation>
    </message>
    <message id="kind.hwuuid">
        <source>hardware UUID|hardware UUIDs</source>
        <translation>Hardware-UUID|Hardware-UUIDs</translation>
    </message>
    <message id="kind.udid">
        <source>provisioning ID|provisioning IDs</source>
        <translation>Bereitstellungs-ID|Bereitstellungs-IDs</translation>
    </message>
    <message id="kind.wifi">
        <source>Wi-Fi network|Wi-Fi networks</source>
        <translation>WLAN-Netz|WLAN-Netze</translation>
    </message>
    <message id="kind.ipv4">
        <source>IPv4 address|IPv4 addresses</source>
        <translation>IPv4-Adresse|IPv4-Adressen</translation>
    </message>
    <message id="kind.ipv6">
        <source>IPv6 address|IPv6 addresses</source>
        <translation>IPv6-Adresse|IPv6-Adressen</translation>
    </message>
    <message id="kind.mac">
        <source>MAC address|MAC addresses</source>
        <translation>MAC-Adresse|MAC-Adressen</translation>
    </message>
    <message id="kind.email">
        <source>e-mail address|e-mail addresses</source>
        <translation>E-Mail-Adresse|E-Mail-Adressen</translation>
    </message>
    <message id="redaction.failed.one">
        <source>Hiding personal data failed for 1 file, so it was left out of the archive:</source>
        <translation>Das Ausblenden persönlicher Daten ist bei 1 Datei fehlgeschlagen, daher fehlt sie im Archiv:</translation>
    </message>
    <message id="redaction.failed">
        <source>Hiding personal data failed for %1 files, so they were left out of the archive:</source>
        <extracomment>%1 is a number of files, more than one.</extracomment>
        <translation>Das Ausblenden persönlicher Daten ist bei %1 Dateien fehlgeschlagen, daher fehlen sie im Archiv:</translation>
    </message>
    <message id="redaction.item">
        <source>%1 (%2)</source>
        <extracomment>%1 is a file left out of the archive, %2 why hiding failed for it.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message id="redaction.omitted.one">
        <source>Left out on purpose: 1 file in which personal data cannot be hidden (a database or other binary file):</source>
        <translation>Absichtlich nicht ins Archiv aufgenommen: 1 Datei, in der sich persönliche Daten nicht ausblenden lassen (eine Datenbank oder andere Binärdatei):</translation>
    </message>
    <message id="redaction.omitted">
        <source>Left out on purpose: %1 files in which personal data cannot be hidden (databases and other binary files):</source>
        <extracomment>%1 is a number of files, more than one.</extracomment>
        <translation>Absichtlich nicht ins Archiv aufgenommen: %1 Dateien, in denen sich persönliche Daten nicht ausblenden lassen (Datenbanken und andere Binärdateien):</translation>
    </message>
    <message id="leftout.personal">
        <source>personal data stayed in it and could not be hidden</source>
        <translation>persönliche Daten blieben darin und ließen sich nicht ausblenden</translation>
    </message>
    <message id="leftout.uncheckable">
        <source>it could not be checked for personal data</source>
        <translation>sie konnte nicht auf persönliche Daten geprüft werden</translation>
    </message>
    <message id="notwritten.archiver">
        <source>No archive was written: the archiver failed.</source>
        <translation>Es wurde kein Archiv geschrieben: Das Packprogramm ist fehlgeschlagen.</translation>
    </message>
    <message id="notwritten.save">
        <source>No archive was written: it could not be saved in %1.</source>
        <translation>Es wurde kein Archiv geschrieben: Es konnte nicht in %1 gespeichert werden.</translation>
    </message>
    <message id="notwritten.redaction">
        <source>No archive was written: personal data could not be hidden safely.</source>
        <translation>Es wurde kein Archiv geschrieben: Persönliche Daten konnten nicht sicher verborgen werden.</translation>
    </message>
    <message id="notwritten.unknown">
        <source>No archive was written.</source>
        <translation>Es wurde kein Archiv geschrieben.</translation>
    </message>
    <message id="notwritten.sealing">
        <source>No archive was written: it could not be encrypted for support.</source>
        <translation>Es wurde kein Archiv geschrieben: Es konnte nicht für den Support verschlüsselt werden.</translation>
    </message>
    <message id="todo.sealing">
        <source>What to do: check the support key files you were given, then collect again.</source>
        <translation>Was tun: Prüfen Sie die Schlüsseldateien, die Sie vom Support erhalten haben, und sammeln Sie dann erneut.</translation>
    </message>
    <message id="todo.archiver">
        <source>What to do: make room on the disk of the temporary folder, then collect again.</source>
        <translation>Was tun: Schaffen Sie Platz auf dem Laufwerk des temporären Ordners und sammeln Sie dann erneut.</translation>
    </message>
    <message id="todo.save">
        <source>What to do: make sure your Desktop has free space and that you may write to it, then collect again.</source>
        <translation>Was tun: Sorgen Sie für freien Platz auf Ihrem Schreibtisch und dafür, dass Sie dort schreiben dürfen, und sammeln Sie dann erneut.</translation>
    </message>
    <message id="todo.redaction">
        <source>What to do: collect again; if this happens again, tell Vandrell support.</source>
        <translation>Was tun: Sammeln Sie erneut; wenn es wieder geschieht, wenden Sie sich an den Vandrell-Support.</translation>
    </message>
    <message id="kept.user">
        <source>The collected data stays in the folder %1.</source>
        <translation>Die gesammelten Daten bleiben im Ordner %1.</translation>
    </message>
    <message id="kept.admin">
        <source>The collected data stays in the folder %1. That folder belongs to the administrator of this Mac (root), so you cannot open it: tell Vandrell support its name, and support will ask your administrator to send it.</source>
        <translation>Die gesammelten Daten bleiben im Ordner %1. Dieser Ordner gehört dem Administrator dieses Mac (root), deshalb können Sie ihn nicht öffnen: Nennen Sie dem Vandrell-Support seinen Namen, der Support bittet dann Ihren Administrator, ihn zu senden.</translation>
    </message>
    <message id="preflight.noaccess.user">
        <source>VandrellProfiler cannot read data that macOS protects with Full Disk Access, so the archive will lack it. To grant the access: open System Settings &gt; Privacy &amp; Security &gt; Full Disk Access, switch on VandrellProfiler (add it with + if it is not listed), then start VandrellProfiler again.</source>
        <translation>VandrellProfiler kann Daten nicht lesen, die macOS mit dem Festplattenvollzugriff schützt; sie fehlen dann im Archiv. So erteilen Sie den Zugriff: Öffnen Sie Systemeinstellungen &gt; Datenschutz &amp; Sicherheit &gt; Festplattenvollzugriff, schalten Sie VandrellProfiler ein (fügen Sie es mit + hinzu, falls es fehlt) und starten Sie VandrellProfiler dann neu.</translation>
    </message>
    <message id="preflight.noaccess.admin">
        <source>This run cannot read data that macOS protects with Full Disk Access, so the archive will lack it. Give Full Disk Access to the program that starts it (for example Terminal) in System Settings &gt; Privacy &amp; Security &gt; Full Disk Access.</source>
        <translation>Dieser Lauf kann Daten nicht lesen, die macOS mit dem Festplattenvollzugriff schützt; sie fehlen dann im Archiv. Erteilen Sie dem Programm, das ihn startet (etwa Terminal), den Festplattenvollzugriff unter Systemeinstellungen &gt; Datenschutz &amp; Sicherheit &gt; Festplattenvollzugriff.</translation>
    </message>
    <message id="preflight.goon">
        <source>Collect without Full Disk Access?</source>
        <translation>Ohne Festplattenvollzugriff sammeln?</translation>
    </message>
    <message id="preflight.goon.keys">
        <source>[Y/n]</source>
        <translation>[J/n]</translation>
    </message>
    <message id="preflight.nospace">
        <source>Not enough free space: the collection needs about %1 in %2, and there are %3 free.</source>
        <translation>Nicht genug freier Speicher: Die Sammlung braucht etwa %1 in %2, frei sind %3.</translation>
    </message>
    <message id="preflight.keys">
        <source>The archive could not be encrypted for support (%1): a check before collecting refused the run; nothing was collected. What to do: check the support key files you were given, then collect again.</source>
        <translation>Das Archiv kann nicht für den Support verschlüsselt werden (%1): Eine Prüfung vor dem Sammeln hat den Lauf abgelehnt; es wurde nichts gesammelt. Was tun: Prüfen Sie die Schlüsseldateien, die Sie vom Support erhalten haben, und sammeln Sie dann erneut.</translation>
    </message>
    <message id="preflight.noplace">
        <source>This run as root found no folder that only root can change, so it does not start: %1 or a folder above it can be written by others. Nothing was collected. What to do: make sure only root can write to %1 and the folders above it, then collect again.</source>
        <extracomment>%1 is root's own working place, e.g. /private/var/root/Library/Caches/Kelvarin/.</extracomment>
        <translation>Dieser Lauf als root hat keinen Ordner gefunden, den nur root ändern kann, und startet daher nicht: In %1 oder einem Ordner darüber können andere schreiben. Es wurde nichts gesammelt. Was tun: Sorgen Sie dafür, dass nur root in %1 und den Ordnern darüber schreiben kann, und sammeln Sie dann erneut.</translation>
    </message>
    <message id="preflight.nospace.todo">
        <source>Free some space, then collect again.</source>
        <translation>Schaffen Sie Platz und sammeln Sie dann erneut.</translation>
    </message>
    <message id="preflight.nospace.ignore">
        <source>Free some space, then collect again, or start with --ignore-space to collect anyway.</source>
        <translation>Schaffen Sie Platz und sammeln Sie dann erneut, oder starten Sie mit --ignore-space, um trotzdem zu sammeln.</translation>
    </message>
    <message id="signal.stopping">
        <source>Stopping: the archive will hold what was collected so far (a second signal quits at once).</source>
        <translation>Wird gestoppt: Das Archiv enthält, was bis jetzt gesammelt wurde (ein zweites Signal beendet sofort).</translation>
    </message>
    <message id="signal.quit">
        <source>Quit at once; the collected data stays in %1</source>
        <translation>Sofort beendet; die gesammelten Daten bleiben in %1</translation>
    </message>
    <message id="status.checking">
        <source>Checking access and free space...</source>
        <translation>Zugriff und freier Speicher werden geprüft …</translation>
    </message>
    <message id="summary.notrun.one">
        <source>1 step did not start: the collection was stopped before it.</source>
        <translation>1 Schritt wurde nicht begonnen: Die Sammlung wurde vorher gestoppt.</translation>
    </message>
    <message id="usage.error">
        <source>%1 (see --help)</source>
        <translation>%1 (siehe --help)</translation>
    </message>
    <message id="usage.unexpected">
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message id="usage.headlessonly">
        <source>%1 applies to --headless only</source>
        <translation>%1 gilt nur mit --headless</translation>
    </message>
    <message id="usage.seconds">
        <source>%1 needs a positive number of seconds</source>
        <translation>%1 braucht eine positive Zahl von Sekunden</translation>
    </message>
    <message id="usage.jobs">
        <source>%1 needs a whole number from 1 to %2</source>
        <translation>%1 braucht eine ganze Zahl von 1 bis %2</translation>
    </message>
    <message id="usage.archivename">
        <source>invalid archive name &quot;%1&quot;: give a plain file name without &quot;/&quot;</source>
        <translation>ungültiger Archivname „%1“: Geben Sie einen einfachen Dateinamen ohne „/“ an</translation>
    </message>
    <message id="usage.needs">
        <source>%1 needs %2</source>
        <translation>%1 braucht %2</translation>
    </message>
    <message id="usage.exclusive">
        <source>%1 and %2 exclude each other</source>
        <translation>%1 und %2 schließen einander aus</translation>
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
        <translation>Exit-Status:
  0  Das Archiv wurde geschrieben (und, wenn verlangt, gesendet)
  1  Es wurde kein Archiv geschrieben; die gesammelten Daten bleiben im genannten Ordner
  2  Die Befehlszeile ist falsch, oder es gibt keinen Bildschirm für das Fenster
  3  Die Sammlung wurde gestoppt; das Archiv enthält, was bis dahin gesammelt wurde
  4  Das Archiv wurde geschrieben (oder besteht, mit --send), aber nicht gesendet
  5  Eine Prüfung vor der Sammlung hat sie abgelehnt; es wurde nichts gesammelt
  128+N  Ein zweites Stoppsignal N hat das Programm sofort beendet; der Arbeitsordner bleibt
</translation>
    </message>
    <message id="message.nodisplay">
        <source>There is no display to show the window on; use --headless to collect without a window.</source>
        <translation>Es gibt keinen Bildschirm, auf dem das Fenster erscheinen kann; sammeln Sie mit --headless ohne Fenster.</translation>
    </message>
    <message id="message.noroute">
        <source>The standard output and error could not be set up; nothing was collected.</source>
        <translation>Standardausgabe und Standardfehlerausgabe konnten nicht eingerichtet werden; es wurde nichts gesammelt.</translation>
    </message>
    <message id="send.noarchive">
        <source>There is no archive at %1; nothing was sent.</source>
        <translation>Unter %1 gibt es kein Archiv; es wurde nichts gesendet.</translation>
    </message>
    <message id="preflight.declined">
        <source>Nothing was collected: you chose not to collect without Full Disk Access.</source>
        <translation>Es wurde nichts gesammelt: Sie wollten nicht ohne Festplattenvollzugriff sammeln.</translation>
    </message>
    <message id="summary.denied.plain">
        <source>Some data could not be read: access was denied (the steps are listed below).</source>
        <translation>Einige Daten konnten nicht gelesen werden: Der Zugriff wurde verweigert (die Schritte stehen unten).</translation>
    </message>
    <message id="summary.denied.admin">
        <source>Some data could not be read: access was denied. Give Full Disk Access to the program that starts this run (for example Terminal) in System Settings, Privacy &amp; Security, then run it again.</source>
        <translation>Einige Daten konnten nicht gelesen werden: Der Zugriff wurde verweigert. Geben Sie dem Programm, das diese Sammlung startet (zum Beispiel Terminal), in den Systemeinstellungen unter „Datenschutz &amp; Sicherheit“ den Festplattenvollzugriff und starten Sie die Sammlung dann erneut.</translation>
    </message>
    <message id="notwritten.save.desktop">
        <source>No archive was written: it could not be saved on your Desktop.</source>
        <translation>Es wurde kein Archiv geschrieben: Es konnte nicht auf Ihrem Schreibtisch gespeichert werden.</translation>
    </message>
    <message id="step.systemreport.summary">
        <source>Reading the system report</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Systembericht lesen</translation>
    </message>
    <message id="step.systemreport.applications.summary">
        <source>Listing installed applications</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Installierte Programme auflisten</translation>
    </message>
    <message id="step.systemreport.profiles.summary">
        <source>Reading configuration profiles</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Konfigurationsprofile lesen</translation>
    </message>
    <message id="step.systemreport.firewall.summary">
        <source>Reading the firewall settings</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Firewall-Einstellungen lesen</translation>
    </message>
    <message id="step.systemreport.hardware.summary">
        <source>Reading the hardware overview</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Hardware-Übersicht lesen</translation>
    </message>
    <message id="step.systemreport.securitychip.summary">
        <source>Reading the security chip details</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Angaben zum Sicherheitschip lesen</translation>
    </message>
    <message id="step.systemreport.installhistory.summary">
        <source>Reading the installation history</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Installationsverlauf lesen</translation>
    </message>
    <message id="step.systemreport.language.summary">
        <source>Reading language and region settings</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Sprach- und Regionseinstellungen lesen</translation>
    </message>
    <message id="step.systemreport.network.summary">
        <source>Reading the network settings</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Netzwerkeinstellungen lesen</translation>
    </message>
    <message id="step.systemreport.locations.summary">
        <source>Reading the network locations</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Netzwerkumgebungen lesen</translation>
    </message>
    <message id="step.systemreport.storage.summary">
        <source>Reading disk details</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Angaben zu den Speichermedien lesen</translation>
    </message>
    <message id="step.systemreport.software.summary">
        <source>Reading the macOS version</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>macOS-Version lesen</translation>
    </message>
    <message id="step.fulldiskaccess.summary">
        <source>Checking which apps have Full Disk Access</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Programme mit Festplattenvollzugriff prüfen</translation>
    </message>
    <message id="step.top.summary">
        <source>Measuring processor and memory use</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Prozessor- und Speichernutzung messen</translation>
    </message>
    <message id="step.launchitems.summary">
        <source>Listing background services</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Hintergrunddienste auflisten</translation>
    </message>
    <message id="step.users.summary">
        <source>Listing user accounts</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Benutzerkonten auflisten</translation>
    </message>
    <message id="step.launchdconf.summary">
        <source>Reading the startup configuration</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Startkonfiguration lesen</translation>
    </message>
    <message id="step.adware.summary">
        <source>Looking for known adware</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Nach bekannter Adware suchen</translation>
    </message>
    <message id="step.appearance.summary">
        <source>Reading the appearance setting</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Darstellungseinstellung lesen</translation>
    </message>
    <message id="step.keychains.summary">
        <source>Listing keychains</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Schlüsselbunde auflisten</translation>
    </message>
    <message id="step.gatekeeper.summary">
        <source>Checking Gatekeeper</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Gatekeeper prüfen</translation>
    </message>
    <message id="step.sip.summary">
        <source>Checking System Integrity Protection</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Systemintegritätsschutz prüfen</translation>
    </message>
    <message id="step.timemachine.summary">
        <source>Reading the Time Machine settings</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Time-Machine-Einstellungen lesen</translation>
    </message>
    <message id="step.filevault.summary">
        <source>Checking FileVault</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>FileVault prüfen</translation>
    </message>
    <message id="step.kexts.summary">
        <source>Listing kernel extensions</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Kernel-Erweiterungen auflisten</translation>
    </message>
    <message id="step.systemextensions.summary">
        <source>Listing system extensions</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Systemerweiterungen auflisten</translation>
    </message>
    <message id="step.services.summary">
        <source>Listing running system services</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Laufende Systemdienste auflisten</translation>
    </message>
    <message id="step.processes.summary">
        <source>Listing running processes</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Laufende Prozesse auflisten</translation>
    </message>
    <message id="step.kextpolicy.summary">
        <source>Reading the kernel extension approvals</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Freigaben für Kernel-Erweiterungen lesen</translation>
    </message>
    <message id="step.safari.summary">
        <source>Checking Safari and its extensions</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Safari und seine Erweiterungen prüfen</translation>
    </message>
    <message id="step.chrome.summary">
        <source>Checking Chrome and its extensions</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Chrome und seine Erweiterungen prüfen</translation>
    </message>
    <message id="step.firefox.summary">
        <source>Checking Firefox and its extensions</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Firefox und seine Erweiterungen prüfen</translation>
    </message>
    <message id="step.productlogs.summary">
        <source>Copying the logs of the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Protokolle der Vandrell-Produkte kopieren</translation>
    </message>
    <message id="step.crashreports.summary">
        <source>Copying crash reports</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Absturzberichte kopieren</translation>
    </message>
    <message id="step.productdata.summary">
        <source>Copying the data of the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Daten der Vandrell-Produkte kopieren</translation>
    </message>
    <message id="step.productsettings.summary">
        <source>Copying the settings of the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Einstellungen der Vandrell-Produkte kopieren</translation>
    </message>
    <message id="step.permissions.summary">
        <source>Checking file permissions of the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Dateiberechtigungen der Vandrell-Produkte prüfen</translation>
    </message>
    <message id="step.signatures.summary">
        <source>Checking code signatures of the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Codesignaturen der Vandrell-Produkte prüfen</translation>
    </message>
    <message id="step.versions.summary">
        <source>Reading the versions of the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Versionen der Vandrell-Produkte lesen</translation>
    </message>
    <message id="step.unifiedlog.summary">
        <source>Reading the system log of the last six hours</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Systemprotokoll der letzten sechs Stunden lesen</translation>
    </message>
    <message id="step.systemlog.summary">
        <source>Reading the system log</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Systemprotokoll lesen</translation>
    </message>
    <message id="step.installlog.summary">
        <source>Reading the installation log</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Installationsprotokoll lesen</translation>
    </message>
    <message id="step.tracecloud.summary">
        <source>Tracing the route to the Vandrell cloud</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Route zur Vandrell-Cloud verfolgen</translation>
    </message>
    <message id="step.product.antivirus.summary">
        <source>Collecting data of the antivirus</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Daten des Virenschutzes sammeln</translation>
    </message>
    <message id="step.antivirus.console.summary">
        <source>Reading the version of the antivirus console</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Version der Virenschutz-Konsole lesen</translation>
    </message>
    <message id="step.antivirus.updatereports.summary">
        <source>Copying the antivirus update reports</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Aktualisierungsberichte des Virenschutzes kopieren</translation>
    </message>
    <message id="step.antivirus.traceupdates.summary">
        <source>Tracing the route to the update servers</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Route zu den Aktualisierungsservern verfolgen</translation>
    </message>
    <message id="step.antivirus.state.summary">
        <source>Copying the antivirus state</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Zustand des Virenschutzes kopieren</translation>
    </message>
    <message id="step.antivirus.updatesettings.summary">
        <source>Copying the antivirus update settings</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Aktualisierungseinstellungen des Virenschutzes kopieren</translation>
    </message>
    <message id="step.antivirus.engines.summary">
        <source>Reading the versions of the scan engines</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Versionen der Scan-Engines lesen</translation>
    </message>
    <message id="step.antivirus.cache.summary">
        <source>Listing the scan cache</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Scan-Cache auflisten</translation>
    </message>
    <message id="step.product.agent.summary">
        <source>Collecting data of the agent</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Daten des Agenten sammeln</translation>
    </message>
    <message id="step.product.vpn.summary">
        <source>Collecting data of the VPN client</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Daten des VPN-Clients sammeln</translation>
    </message>
    <message id="step.product.parental.summary">
        <source>Collecting data of the parental control</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Daten der Kindersicherung sammeln</translation>
    </message>
    <message id="step.product.passwords.summary">
        <source>Collecting data of the password manager</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Daten des Passwort-Managers sammeln</translation>
    </message>
    <message id="step.archive.summary">
        <source>Writing the archive to your Desktop</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Archiv auf Ihren Schreibtisch schreiben</translation>
    </message>
    <message id="step.stage.system.summary">
        <source>Collecting information about this Mac</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Informationen über diesen Mac sammeln</translation>
    </message>
    <message id="step.stage.browsers.summary">
        <source>Checking the web browsers</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Webbrowser prüfen</translation>
    </message>
    <message id="step.stage.apps.summary">
        <source>Collecting information about the Vandrell products</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Informationen über die Vandrell-Produkte sammeln</translation>
    </message>
    <message id="step.stage.archive.summary">
        <source>Writing the archive to your Desktop</source>
        <extracomment>The step in the closing summary, before its outcome.</extracomment>
        <translation>Archiv auf Ihren Schreibtisch schreiben</translation>
    </message>
    <message id="outcome.cut">
        <source>cut short</source>
        <translation>abgebrochen</translation>
    </message>
    <message id="reason.cut">
        <source>stopped with the collection; what it had read is in the archive</source>
        <translation>mit der Sammlung gestoppt; was er bis dahin gelesen hatte, ist im Archiv</translation>
    </message>
    <message id="reason.rootonly">
        <source>only a run as administrator (root) may read it; support rarely needs it</source>
        <translation>nur ein Lauf als Administrator (root) darf das lesen; der Support braucht es selten</translation>
    </message>
    <message id="reason.skipped">
        <source>not needed on this Mac</source>
        <translation>auf diesem Mac nicht nötig</translation>
    </message>
    <message id="size.bytes">
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message id="progress.ended">
        <source>%1: finished</source>
        <translation>%1: beendet</translation>
    </message>
    <message id="usage.unknown">
        <source>unknown option %1</source>
        <translation>unbekannte Option %1</translation>
    </message>
    <message id="usage.retries">
        <source>--upload-retries needs a whole number from 0 to 1000</source>
        <translation>--upload-retries braucht eine ganze Zahl von 0 bis 1000</translation>
    </message>
    <message id="usage.retrytime">
        <source>--upload-retry-time needs a positive number of seconds</source>
        <translation>--upload-retry-time braucht eine positive Zahl von Sekunden</translation>
    </message>
    <message id="usage.needsupload">
        <source>%1 needs --upload or --send</source>
        <translation>%1 braucht --upload oder --send</translation>
    </message>
    <message id="usage.noaddress">
        <source>no upload address: give --upload URL</source>
        <translation>keine Upload-Adresse: Geben Sie --upload URL an</translation>
    </message>
    <message id="usage.https">
        <source>the upload address must begin with https://</source>
        <translation>die Upload-Adresse muss mit https:// beginnen</translation>
    </message>
    <message id="usage.nocode">
        <source>no upload code: set VANDRELL_UPLOAD_CODE or give --upload-code-file FILE</source>
        <translation>kein Upload-Code: Setzen Sie VANDRELL_UPLOAD_CODE oder geben Sie --upload-code-file FILE an</translation>
    </message>
    <message id="usage.codefile">
        <source>the upload code file %1 was not taken: %2</source>
        <translation>die Datei mit dem Upload-Code %1 wurde nicht verwendet: %2</translation>
    </message>
    <message id="usage.proxyfile">
        <source>the proxy credentials file %1 was not taken: %2</source>
        <translation>die Datei mit den Proxy-Zugangsdaten %1 wurde nicht verwendet: %2</translation>
    </message>
    <message id="usage.cafile">
        <source>the CA file %1 was not taken: %2</source>
        <translation>die CA-Datei %1 wurde nicht verwendet: %2</translation>
    </message>
    <message id="file.missing">
        <source>it does not exist</source>
        <translation>sie existiert nicht</translation>
    </message>
    <message id="file.maynotread">
        <source>you may not read it</source>
        <translation>Sie dürfen sie nicht lesen</translation>
    </message>
    <message id="file.symlink">
        <source>it is a symbolic link</source>
        <translation>sie ist ein symbolischer Link</translation>
    </message>
    <message id="file.notregular">
        <source>it is not a regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message id="file.toolarge">
        <source>it is larger than %1</source>
        <translation>sie ist größer als %1</translation>
    </message>
    <message id="file.userrights">
        <source>it could not be opened with %1's rights</source>
        <translation>sie konnte mit den Rechten von %1 nicht geöffnet werden</translation>
    </message>
    <message id="file.notroots">
        <source>a run as root takes only a file of root's that no one else may write</source>
        <translation>ein Lauf als root verwendet nur eine Datei von root, die niemand sonst schreiben darf</translation>
    </message>
    <message id="file.unreadable">
        <source>it could not be read</source>
        <translation>sie konnte nicht gelesen werden</translation>
    </message>
    <message id="file.empty">
        <source>its first line is empty</source>
        <translation>ihre erste Zeile ist leer</translation>
    </message>
    <message id="help.description">
        <source>Collects diagnostic information about this Mac and the Vandrell products into a zip archive on the Desktop.</source>
        <translation>Sammelt Diagnosedaten über diesen Mac und die Vandrell-Produkte in einem ZIP-Archiv auf dem Schreibtisch.</translation>
    </message>
    <message id="help.help">
        <source>Show this help, the exit statuses included.</source>
        <translation>Zeigt diese Hilfe, mit den Exit-Status.</translation>
    </message>
    <message id="help.version">
        <source>Show the version.</source>
        <translation>Zeigt die Version.</translation>
    </message>
    <message id="help.headless">
        <source>Run one collection without a window: progress on standard error, the archive path on standard output.</source>
        <translation>Führt eine Sammlung ohne Fenster aus: Fortschritt auf der Standardfehlerausgabe, der Pfad des Archivs auf der Standardausgabe.</translation>
    </message>
    <message id="help.archivename">
        <source>Name of the archive on the Desktop, without ".zip" (headless only).</source>
        <translation>Name des Archivs auf dem Schreibtisch, ohne „.zip“ (nur mit --headless).</translation>
    </message>
    <message id="help.commandtimeout">
        <source>Time bound of every tool a collection starts, in seconds (default %1); the archive step gets at least the default.</source>
        <translation>Zeitgrenze jedes Werkzeugs, das eine Sammlung startet, in Sekunden (Standard %1); der Archivschritt bekommt mindestens den Standard.</translation>
    </message>
    <message id="help.jobs">
        <source>How many tools a collection runs at once (default %1); 1 runs every step in turn.</source>
        <translation>Wie viele Werkzeuge eine Sammlung gleichzeitig ausführt (Standard %1); 1 führt jeden Schritt nacheinander aus.</translation>
    </message>
    <message id="help.timelimit">
        <source>Bound of the whole collection, in seconds: when it expires the run stops and the archive holds what was collected (exit status 3; headless only).</source>
        <translation>Zeitgrenze der ganzen Sammlung, in Sekunden: Läuft sie ab, stoppt der Lauf und das Archiv enthält, was gesammelt wurde (Exit-Status 3; nur mit --headless).</translation>
    </message>
    <message id="help.redact">
        <source>Hide personal data (names, host, serial number, addresses, e-mail addresses) behind placeholders before the archive is written (headless only).</source>
        <translation>Verbirgt persönliche Daten (Namen, Rechnername, Seriennummer, Adressen, E-Mail-Adressen) hinter Platzhaltern, bevor das Archiv geschrieben wird (nur mit --headless).</translation>
    </message>
    <message id="help.redactionmap">
        <source>With --redact: write which placeholder stands for which value to FILE (readable by its owner only); it never goes into the archive.</source>
        <translation>Mit --redact: schreibt in FILE, welcher Platzhalter für welchen Wert steht (nur für seinen Eigentümer lesbar); es kommt nie ins Archiv.</translation>
    </message>
    <message id="help.encryptto">
        <source>Seal the archive for support: encrypt it to the OpenPGP public key in FILE (armored or binary; repeat for several keys, any one decrypts). The Desktop then gets NAME.zip.gpg, never the plain zip (headless only).</source>
        <translation>Versiegelt das Archiv für den Support: verschlüsselt es für den öffentlichen OpenPGP-Schlüssel in FILE (ASCII oder binär; für mehrere Schlüssel wiederholen, jeder entschlüsselt). Der Schreibtisch bekommt dann NAME.zip.gpg, nie das unverschlüsselte ZIP (nur mit --headless).</translation>
    </message>
    <message id="help.noencrypt">
        <source>Write the plain zip even when this edition seals archives for its support team (headless only).</source>
        <translation>Schreibt das unverschlüsselte ZIP, auch wenn diese Ausgabe Archive für ihren Support versiegelt (nur mit --headless).</translation>
    </message>
    <message id="help.quiet">
        <source>Print no progress: only the archive path (headless only).</source>
        <translation>Zeigt keinen Fortschritt: nur den Pfad des Archivs (nur mit --headless).</translation>
    </message>
    <message id="help.ignorespace">
        <source>Collect even when the check before the run finds too little free space in the temporary folder or on the Desktop (headless only).</source>
        <translation>Sammelt auch, wenn die Prüfung vor dem Lauf zu wenig freien Platz im temporären Ordner oder auf dem Schreibtisch findet (nur mit --headless).</translation>
    </message>
    <message id="help.upload">
        <source>After the run, send the archive to support at URL (a resumable upload over HTTPS). The upload code comes from the environment variable VANDRELL_UPLOAD_CODE or --upload-code-file.</source>
        <translation>Sendet das Archiv nach dem Lauf an den Support unter URL (ein fortsetzbarer Upload über HTTPS). Der Upload-Code kommt aus der Umgebungsvariablen VANDRELL_UPLOAD_CODE oder aus --upload-code-file.</translation>
    </message>
    <message id="help.codefile">
        <source>Read the upload code that support gave for the case from FILE (its first line).</source>
        <translation>Liest den Upload-Code, den der Support für den Fall gegeben hat, aus FILE (seiner ersten Zeile).</translation>
    </message>
    <message id="help.send">
        <source>Send an existing ARCHIVE to support without collecting; an earlier unfinished upload of it is resumed.</source>
        <translation>Sendet ein vorhandenes ARCHIVE an den Support, ohne zu sammeln; ein früherer unvollständiger Upload davon wird fortgesetzt.</translation>
    </message>
    <message id="help.proxy">
        <source>Send through the proxy at URL instead of the one the system names (HTTPS_PROXY, ALL_PROXY, NO_PROXY).</source>
        <translation>Sendet über den Proxy unter URL statt über den, den das System nennt (HTTPS_PROXY, ALL_PROXY, NO_PROXY).</translation>
    </message>
    <message id="help.proxyuserfile">
        <source>Proxy credentials as "user:password" in the first line of FILE (Basic, Digest or NTLM).</source>
        <translation>Proxy-Zugangsdaten als „benutzer:passwort“ in der ersten Zeile von FILE (Basic, Digest oder NTLM).</translation>
    </message>
    <message id="help.uploadca">
        <source>Trust the CA certificates in FILE (PEM) besides the system's for the upload address.</source>
        <translation>Vertraut für die Upload-Adresse den CA-Zertifikaten in FILE (PEM) neben denen des Systems.</translation>
    </message>
    <message id="help.anyway">
        <source>When the check of the upload address fails before the run, collect anyway and keep the archive.</source>
        <translation>Schlägt die Prüfung der Upload-Adresse vor dem Lauf fehl: trotzdem sammeln und das Archiv behalten.</translation>
    </message>
    <message id="help.retries">
        <source>Attempts after a broken connection before the upload gives up (default %1).</source>
        <translation>Versuche nach einer abgebrochenen Verbindung, bevor der Upload aufgibt (Standard %1).</translation>
    </message>
    <message id="help.retrytime">
        <source>Seconds the attempts after a broken connection may take together (default %1).</source>
        <translation>Sekunden, die die Versuche nach einer abgebrochenen Verbindung zusammen dauern dürfen (Standard %1).</translation>
    </message>
    <message id="send.why.net.name">
        <source>the server's name was not found; check the internet connection or the upload address</source>
        <translation>der Name des Servers wurde nicht gefunden; prüfen Sie die Internetverbindung oder die Upload-Adresse</translation>
    </message>
    <message id="send.why.net.refused">
        <source>nothing answered at the server's address (the connection was refused)</source>
        <translation>unter der Adresse des Servers hat nichts geantwortet (die Verbindung wurde abgelehnt)</translation>
    </message>
    <message id="send.why.net.timeout">
        <source>the server did not answer in time</source>
        <translation>der Server hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message id="send.why.net.cut">
        <source>the connection broke off</source>
        <translation>die Verbindung ist abgebrochen</translation>
    </message>
    <message id="send.why.net.tls">
        <source>a secure connection to the server could not be set up</source>
        <translation>eine sichere Verbindung zum Server kam nicht zustande</translation>
    </message>
    <message id="send.why.net.trust">
        <source>the server's certificate is not trusted, so nothing was sent</source>
        <translation>dem Zertifikat des Servers wird nicht vertraut, deshalb wurde nichts gesendet</translation>
    </message>
    <message id="send.why.net.proxyname">
        <source>the proxy's name was not found</source>
        <translation>der Name des Proxys wurde nicht gefunden</translation>
    </message>
    <message id="send.why.net.proxy">
        <source>the proxy refused to pass the connection on</source>
        <translation>der Proxy hat die Verbindung nicht weitergeleitet</translation>
    </message>
    <message id="send.why.unreachable.cause">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="send.why.protocol">
        <source>the server gave an answer this program does not understand</source>
        <translation>der Server hat eine Antwort gegeben, die dieses Programm nicht versteht</translation>
    </message>
    <message id="send.cli.sent">
        <source>Sent to support: %1, SHA-256 confirmed by the server</source>
        <translation>An den Support gesendet: %1, SHA-256 vom Server bestätigt</translation>
    </message>
    <message id="send.cli.sent.unconfirmed">
        <source>Sent to support: %1, the server did not confirm the SHA-256</source>
        <translation>An den Support gesendet: %1, der Server hat die SHA-256 nicht bestätigt</translation>
    </message>
    <message id="send.cli.notsent">
        <source>Not sent to support: %1; the archive stays at %2</source>
        <translation>Nicht an den Support gesendet: %1; das Archiv bleibt unter %2</translation>
    </message>
    <message id="progress.bar">
        <source>%p%</source>
        <extracomment>The window's bar; %p is the percentage.</extracomment>
        <translation>%p %</translation>
    </message>
    <message id="send.retrying.none">
        <source>Support cannot be reached, trying again in %1 s (attempt %2 of %3)…</source>
        <translation>Der Support ist nicht erreichbar, neuer Versuch in %1 s (Versuch %2 von %3)…</translation>
    </message>
    <message id="send.again">
        <source>Send Again…</source>
        <translation>Erneut senden…</translation>
    </message>
</context>
</TS>
