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
        <source>A collection is running. Stop it and quit?</source>
        <translation>Eine Sammlung läuft. Stoppen und beenden?</translation>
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
        <source>Hidden personal data: none found.</source>
        <translation>Ausgeblendete persönliche Daten: keine gefunden.</translation>
    </message>
    <message id="redaction.hidden">
        <source>Hidden personal data: %1.</source>
        <extracomment>%1 lists the kinds of data and how many values of each were hidden.</extracomment>
        <translation>Ausgeblendete persönliche Daten: %1.</translation>
    </message>
    <message id="redaction.leftout">
        <source>Left out of the archive: %1 (%2)</source>
        <extracomment>%1 is a file of the collection, %2 why it could not go into the archive.</extracomment>
        <translation>Nicht ins Archiv aufgenommen: %1 (%2)</translation>
    </message>
    <message id="redaction.unreadable">
        <source>%1 could not be read</source>
        <extracomment>%1 is a kind of personal data, e.g. &quot;serial number&quot;.</extracomment>
        <translation>%1 konnte nicht gelesen werden</translation>
    </message>
    <message id="redaction.failure">
        <source>Hiding personal data failed for %1 item(s): they still held a personal value after redaction and were left out.</source>
        <extracomment>%1 is a number of files.</extracomment>
        <translation>Ausblenden persönlicher Daten fehlgeschlagen für %1 Element(e): sie enthielten danach noch einen persönlichen Wert und wurden nicht aufgenommen.</translation>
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
        <source>%1 (%2 s)</source>
        <extracomment>%1 is what is being done, %2 how many seconds it has been running.</extracomment>
        <translation>%1 (%2 s)</translation>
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
</context>
</TS>
